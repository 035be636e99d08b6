// Counted quantifiers: "{n}", "{n,}" and "{n,m}". A count past the limit is
// ERROR_QUANTIFIER_TOO_BIG however many digits it has, never a wrapped
// value. Tested by tests/compiler/quantifier_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_pointer.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// The largest count, the largest value of a 2-byte operand.
inline constexpr int32_t QUANTIFIER_COUNT_LIMIT = 65535;

// Reads the counts at `position`, the byte after a "{" that
// is_brace_quantifier accepted, and returns the position of the "}", both
// counts stored (the maximum -1 when there is none). A count above the
// limit stores error 5 and one maximum below the minimum error 4, and the
// position where reading stopped is returned, the count cells untouched.
MV_NATURAL_8_POINTER read_brace_quantifier(MV_NATURAL_8_POINTER position,
                                           MV_INTEGER_32_POINTER minimum_cell,
                                           MV_INTEGER_32_POINTER maximum_cell,
                                           MV_INTEGER_32_POINTER error_code);

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
