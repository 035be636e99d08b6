// The backtracking core: interprets the compiled code from one position
// against the subject from another, trying every point it may have to come
// back to by a nested call of itself. Every level counts against the match
// limit and asks the depth limit and the machine-stack guard first, so a
// search ends with a result instead of running on or off the stack. Tested
// by tests/matcher/core_test.cpp.
#pragma once

#include <cstdint>

#include "matcher/exec_results.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra {

// Results the levels of the core hand to each other. The entry tells them
// apart; none of them is ever an entry result.
inline constexpr int32_t CORE_MATCH = 1;
inline constexpr int32_t CORE_NO_MATCH = 0;
inline constexpr int32_t CORE_ACCEPT = -999;
inline constexpr int32_t CORE_COMMIT = -998;
inline constexpr int32_t CORE_POSSESSIVE_GROUP_END = -997;
inline constexpr int32_t CORE_ATOMIC_GROUP_END = -996;
inline constexpr int32_t CORE_PRUNE = -995;
inline constexpr int32_t CORE_SKIP = -994;
inline constexpr int32_t CORE_SKIP_TO_MARK = -993;
inline constexpr int32_t CORE_THEN = -992;

// Kinds of nested call, held in the match data's `match_function_type`
// and consumed by the called level.
inline constexpr int32_t CALL_PLAIN = 0;
inline constexpr int32_t CALL_CONDITION_ASSERTION = 1;
inline constexpr int32_t CALL_EMPTY_CAPABLE_GROUP = 2;

// Values of the match data's `partial`.
inline constexpr int32_t PARTIAL_MODE_OFF = 0;
inline constexpr int32_t PARTIAL_MODE_SOFT = 1;
inline constexpr int32_t PARTIAL_MODE_HARD = 2;

// Offset slots a pattern recursion can save in its own level's buffer.
inline constexpr int32_t SAVED_OFFSETS_BUFFER_SIZE = 30;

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
