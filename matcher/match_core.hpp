// The backtracking core: interprets the compiled code from one position
// against the subject from another, trying every point it may have to come
// back to by a nested call of itself. Every level counts against the match
// limit and asks the depth limit and the machine-stack guard first, so a
// search ends with a result instead of running on or off the stack. Tested
// by tests/matcher/core_test.cpp.
#pragma once

#include <cstdint>

#include "matcher/core_codes.hpp"
#include "matcher/exec_results.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra {

namespace P_VESTRA_EXEC_STATIC {

// One level of the core. The entry calls it once per start position with
// the start position, the first code item, the start position again, 2,
// its match data, a null chain and depth 0, after setting the match data's
// `start_match_ptr` and `start_used_ptr` to the start position and
// `match_call_count`, `match_function_type` and `end_offset_top` to 0.
// Returns a CORE_* code or a negative EXEC_* code. The core returns
// EXEC_DEPTH_LIMIT before the machine stack runs out.
//
// With a null `code_pointer` (and every other pointer null, 0 offsets in
// use, depth 0) it is the stack probe: it reads no match data and returns
// minus the number of bytes between the storage of two nested levels,
// a value that is never positive.
int32_t match_here(MV_NATURAL_8_POINTER subject_pointer, MV_NATURAL_8_POINTER code_pointer,
                   MV_NATURAL_8_POINTER match_start, int32_t offsets_in_use,
                   MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                   MV_CLASS_POINTER<PD_EPTRBLOCK> group_start_chain, int32_t depth);

}  // namespace P_VESTRA_EXEC_STATIC
}  // namespace vestra
