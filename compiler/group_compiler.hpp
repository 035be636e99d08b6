// The compiler of one parenthesised group: its branches, the links between
// them, the closing item, and the merge of the branches' first and required
// characters. It and the branch compiler recurse into each other, one level
// per parenthesis; a level the machine stack cannot hold is refused with
// ERROR_NESTED_TOO_DEEPLY. Tested by tests/compiler/group_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_address_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/engine_records.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// Every opening item begins with its opcode and link; the group's extra
// bytes (a capturing group's number, a conditional group's condition item)
// follow, then its first branch.
inline constexpr int32_t OPENING_LINK_END = OPERAND_AT + LINK_SIZE;
// A group with nothing inside and no extra bytes: the opcode and link of
// its opening item, then its closing item.
inline constexpr int32_t EMPTY_GROUP_LENGTH = OPENING_LINK_END + opcode_length(GROUP_END);

// Compiles the group whose opening item the caller has written at the
// position in `code_cell`, with `skip_bytes` extra bytes after its link,
// from the body's first byte in `pattern_cell` to the ")" or NUL that ends
// it. A non-null `length_cell` selects the length
// pass, which adds the group's length to it; a null one the real pass.
// False after a failure, with the number in `error_code_cell` and the place
// where compiling stopped in `pattern_cell`.
bool compile_group_code(
    int32_t options, MV_POINTER_POINTER<MV_NATURAL_8_POINTER> code_cell,
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_cell, MV_INTEGER_32_POINTER error_code_cell,
    bool is_lookbehind, bool reset_bracount, int32_t skip_bytes, int32_t condition_depth,
    MV_NATURAL_32_POINTER first_char_out, MV_INTEGER_32_POINTER first_char_flags_out,
    MV_NATURAL_32_POINTER req_char_out, MV_INTEGER_32_POINTER req_char_flags_out,
    MV_CLASS_POINTER<PD_BRANCH_CHAIN> branch_chain, MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
    MV_INTEGER_32_POINTER length_cell);

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
