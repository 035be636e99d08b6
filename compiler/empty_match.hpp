// Whether compiled code could match the empty string: for a group repeated
// without limit (its check-empty form) and for a call into a group still
// open (a call that could loop without consuming anything). Code it cannot
// judge counts as able to match empty, and the walk writes nothing. Tested
// by tests/compiler/empty_match_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// 1 when the branch whose opening item (a group's opener or a
// NEXT_ALTERNATIVE) is at `code` may match the empty string before it ends
// or reaches `end_code`, else 0. Where the code cannot be judged the answer
// is 1: a call to a group not compiled yet, a group still open. A called
// group is judged once however often it is called, and a call back into a
// group being judged counts as one that may match empty, so that chains of
// calls end. The walk keeps its open groups on the heap, not on the
// machine stack.
int32_t branch_may_match_empty(MV_NATURAL_8_POINTER code, MV_NATURAL_8_POINTER end_code,
                               int32_t utf8_mode, MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data);

// 1 unless one of the enclosing branches from `branch_chain` outwards that
// begins at or after `code` cannot match the empty string up to `end_code`.
int32_t chain_may_match_empty(MV_NATURAL_8_POINTER code, MV_NATURAL_8_POINTER end_code,
                              MV_CLASS_POINTER<PD_BRANCH_CHAIN> branch_chain, int32_t utf8_mode,
                              MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data);

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
