// The fixed length of a lookbehind branch, and what the compiler makes of
// the measure.
#pragma once

#include <cstdint>

#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// The length in bytes of the branch that follows the 3-byte item at
// `branch_start` and ends at the END_OF_PATTERN its caller wrote after it;
// -1 not fixed, -2 holds a single-byte item, -3 holds a call while `at_end`
// is 0, -4 an opcode it does not know.
int32_t find_fixedlength(MV_NATURAL_8_POINTER branch_start, int32_t utf8_mode, int32_t at_end,
                         MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data);

// Settles the LOOKBEHIND_STEP_BACK item at `step_back` with the branch's
// `measure` (not -3): stores a length and raises the compile data's
// `max_lookbehind`, or returns the error number the measure stands for.
// 0 when settled.
int32_t settle_lookbehind_length(MV_NATURAL_8_POINTER step_back, int32_t measure,
                                 MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data);

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
