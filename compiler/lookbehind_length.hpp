// The fixed length of a lookbehind branch, and what the compiler makes of
// the measure. Measuring writes nothing; settling stores only a length that
// fits the 2-byte step back and refuses any other. Tested by
// tests/compiler/lookbehind_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// What find_fixedlength gives besides a length.
inline constexpr int32_t LENGTH_NOT_FIXED = -1;
inline constexpr int32_t LENGTH_HAS_SINGLE_BYTE = -2;
inline constexpr int32_t LENGTH_HAS_CALL = -3;
inline constexpr int32_t LENGTH_UNKNOWN_OPCODE = -4;

// The length in bytes of the one branch that follows the 3-byte item at
// `code` (its group's opening item, the NEXT_ALTERNATIVE before it, or its
// LOOKBEHIND_STEP_BACK), up to the END_OF_PATTERN, NEXT_ALTERNATIVE or
// closing item that ends it. Nested groups count when all their branches
// agree. A subroutine call gives LENGTH_HAS_CALL while `at_end` is 0;
// with `at_end` it counts the called group, measured once however often
// it is called, and a call back into a group being measured (a recursion,
// direct or through other groups) is LENGTH_NOT_FIXED. Lengths saturate
// at the largest 32-bit value. Nothing is written, and the walk keeps its
// open groups on the heap, not on the machine stack.
int32_t find_fixedlength(MV_NATURAL_8_POINTER code, int32_t utf8_mode, int32_t at_end,
                         MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data);

// Settles the LOOKBEHIND_STEP_BACK item at `step_back` with the branch's
// `measure` (not LENGTH_HAS_CALL): stores a length and raises the compile
// data's `max_lookbehind`, or returns the error number the measure stands
// for. 0 when settled.
int32_t settle_lookbehind_length(MV_NATURAL_8_POINTER step_back, int32_t measure,
                                 MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data);

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
