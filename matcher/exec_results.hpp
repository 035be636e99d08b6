// The results of the match entry. Those the backtracking core produces
// travel up unchanged through every level to the entry's caller. Tested by
// tests/matcher/entry_results_test.cpp.
#pragma once

#include <cstdint>

namespace vestra {

inline constexpr int32_t EXEC_VECTOR_TOO_SMALL = 0;
inline constexpr int32_t EXEC_NO_MATCH = -1;
inline constexpr int32_t EXEC_NULL_ARGUMENT = -2;
inline constexpr int32_t EXEC_BAD_OPTION = -3;
inline constexpr int32_t EXEC_BAD_MAGIC = -4;
inline constexpr int32_t EXEC_UNKNOWN_OPCODE = -5;
inline constexpr int32_t EXEC_NO_MEMORY = -6;
inline constexpr int32_t EXEC_MATCH_LIMIT = -8;
inline constexpr int32_t EXEC_PARTIAL = -12;
inline constexpr int32_t EXEC_PARTIAL_REFUSED = -13;
inline constexpr int32_t EXEC_INTERNAL_ERROR = -14;
inline constexpr int32_t EXEC_BAD_VECTOR_SIZE = -15;
inline constexpr int32_t EXEC_DEPTH_LIMIT = -21;
inline constexpr int32_t EXEC_BAD_NEWLINE = -23;
inline constexpr int32_t EXEC_BAD_START_OFFSET = -24;
inline constexpr int32_t EXEC_RECURSION_LOOP = -26;
inline constexpr int32_t EXEC_BAD_MODE = -28;
inline constexpr int32_t EXEC_SWAPPED_MAGIC = -29;
inline constexpr int32_t EXEC_BAD_LENGTH = -32;

// The results a pattern from the compiler never earns: a header the
// compiler did not write, an opcode the core does not dispatch, a repeated
// type its handlers do not know. Met anywhere but in a test that feeds the
// engine such code, they are a fault of the engine.
constexpr bool is_engine_fault_result(int32_t rc) {
    return rc == EXEC_BAD_MAGIC || rc == EXEC_SWAPPED_MAGIC || rc == EXEC_BAD_MODE ||
           rc == EXEC_UNKNOWN_OPCODE || rc == EXEC_INTERNAL_ERROR;
}

}  // namespace vestra
