// The codes the levels of the backtracking core, their handlers and the
// start loop pass each other: a level's result and the kind of nested call
// a level is. None of them is ever a result of the match entry. Tested by
// tests/matcher/core_test.cpp and tests/matcher/entry_start_test.cpp.
#pragma once

#include <cstdint>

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

}  // namespace vestra
