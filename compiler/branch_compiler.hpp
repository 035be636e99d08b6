// The compiler of one branch of a group: the pattern text from a branch's
// first byte to the "|", ")" or NUL that ends it, in either pass. The real
// pass writes no byte past the block the length pass measured
// (ERROR_CODE_OVERFLOW instead), and the length pass stops a length at
// LENGTH_OVERFLOW_LIMIT (ERROR_PATTERN_TOO_LARGE). Tested by
// tests/compiler/branch_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_address_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// Compiles the branch at the pattern position in `pattern_cell` to the code
// position in `code_cell`. A non-null `length_cell` selects the length pass,
// which adds the branch's length to it. 1 on success: both cells are left
// after the branch (the ending byte not consumed) and the four character
// cells hold its first and required characters. 0 after a failure: the
// error number is in `error_code_cell` and the place where compiling
// stopped in `pattern_cell`.
int32_t compile_branch_code(
    MV_INTEGER_32_POINTER options_cell, MV_POINTER_POINTER<MV_NATURAL_8_POINTER> code_cell,
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_cell, MV_INTEGER_32_POINTER error_code_cell,
    MV_NATURAL_32_POINTER first_char_out, MV_INTEGER_32_POINTER first_char_flags_out,
    MV_NATURAL_32_POINTER req_char_out, MV_INTEGER_32_POINTER req_char_flags_out,
    MV_CLASS_POINTER<PD_BRANCH_CHAIN> branch_chain, int32_t condition_depth,
    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, MV_INTEGER_32_POINTER length_cell);

// The length of the newline that starts at `position` by the compile data's
// newline convention, or 0 when none does. A newline test of a type that
// varies notes the length in the compile data's `nllen`.
int32_t newline_length_at(MV_NATURAL_8_POINTER position,
                          MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, int32_t utf8_mode);

// The compile data's own `nllen` field, as the length cell of the newline
// tests.
inline MV_INTEGER_32_POINTER nllen_cell(PD_COMPILE_DATA_HANDLE compile_data) {
    constexpr int32_t nllen_offset = PD_COMPILE_DATA_HANDLE::offset_of("nllen");
    return MV_INTEGER_32_POINTER::make_from_pointer(
        static_cast<uint8_t*>(compile_data.c_pointer()) + nllen_offset);
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
