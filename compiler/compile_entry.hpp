// The entry of the pattern compiler: checks the arguments, the options and
// the leading "(*...)" items, compiles the pattern in a length pass and a
// real pass into one block, and studies it for start-of-match hints. A
// failure hands back a null pattern with its number, message and offset and
// keeps no memory; a success's block holds no uninitialised byte. Tested by
// tests/compiler/entry_test.cpp and tests/compiler/entry_random_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_address_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// The compiled pattern, owned by the caller and released with
// free_c_memory; a null pointer after a failure, with the message address
// in `error_text_cell` and the pattern offset where compiling stopped in
// `error_offset_cell`. A null `tables` selects the default tables.
MV_CLASS_POINTER<PD_COMPILED_PATTERN> compile_pattern(
    MV_INTEGER_8_POINTER pattern, int32_t options,
    MV_POINTER_POINTER<MV_INTEGER_8_POINTER> error_text_cell,
    MV_INTEGER_32_POINTER error_offset_cell, MV_NATURAL_8_POINTER tables);

// As compile_pattern, and stores the error number (0 on success) in
// `error_code_cell` unless that is null.
MV_CLASS_POINTER<PD_COMPILED_PATTERN> compile_pattern_with_error_code(
    MV_INTEGER_8_POINTER pattern, int32_t options, MV_INTEGER_32_POINTER error_code_cell,
    MV_POINTER_POINTER<MV_INTEGER_8_POINTER> error_text_cell,
    MV_INTEGER_32_POINTER error_offset_cell, MV_NATURAL_8_POINTER tables);

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
