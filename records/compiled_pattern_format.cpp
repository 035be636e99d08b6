#include "records/compiled_pattern_format.hpp"

#include "records/opcodes.hpp"

namespace vestra {

namespace {

// A property test in a character-type repeat carries the property's bytes
// after its type byte, as the property item does after its opcode.
constexpr int32_t PROPERTY_BYTES = opcode_length(HAVING_PROPERTY) - OPERAND_AT;
static_assert(opcode_length(NOT_HAVING_PROPERTY) == opcode_length(HAVING_PROPERTY));

}  // namespace

int32_t item_length(MV_NATURAL_8_POINTER code) {
    uint8_t op = code.item();
    int32_t length = opcode_length(op);
    // A wide class holds its own length as its operand.
    if (op == WIDE_CHAR_CLASS) return static_cast<int32_t>(operand_of(code));
    if (has_trait(op, TRAIT_NAMED_VERB)) return length + code.item_at(VERB_NAME_LENGTH_AT);
    if (is_char_type_repeat(op) && is_property_type(code.item_at(grid_repeat_operand(op))))
        return length + PROPERTY_BYTES;
    return length;
}

MV_NATURAL_8_POINTER next_item(MV_NATURAL_8_POINTER code) { return code.plus(item_length(code)); }

MV_NATURAL_8_POINTER group_closing_item(MV_NATURAL_8_POINTER opening_item) {
    MV_NATURAL_8_POINTER at = linked_item(opening_item);
    while (at.item() == NEXT_ALTERNATIVE) at = linked_item(at);
    return at;
}

MV_NATURAL_8_POINTER item_after_group(MV_NATURAL_8_POINTER opening_item) {
    MV_NATURAL_8_POINTER closing = group_closing_item(opening_item);
    return closing.plus(opcode_length(closing.item()));
}

}  // namespace vestra
