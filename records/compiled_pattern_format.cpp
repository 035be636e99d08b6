#include "records/compiled_pattern_format.hpp"

#include "records/opcodes.hpp"

namespace vestra {

namespace {

bool is_property_type(uint8_t type) {
    return type == NOT_HAVING_PROPERTY || type == HAVING_PROPERTY;
}

// Where a character-type repeat keeps its type: after the count for the
// counted forms, else right after the opcode.
int32_t char_type_operand(uint8_t op) {
    bool counted = op == CHAR_TYPE_UP_TO || op == CHAR_TYPE_UP_TO_LAZY || op == CHAR_TYPE_EXACTLY ||
                   op == CHAR_TYPE_UP_TO_POSSESSIVE;
    return counted ? 3 : 1;
}

}  // namespace

int32_t item_length(MV_NATURAL_8_POINTER code) {
    uint8_t op = code.item();
    int32_t length = opcode_length(op);
    switch (op) {
        case WIDE_CHAR_CLASS:
            return static_cast<int32_t>(get_2_bytes(code, 1));
        case VERB_MARK:
        case VERB_PRUNE_NAMED:
        case VERB_SKIP_NAMED:
        case VERB_THEN_NAMED:
            return length + code.item_at(1);
        default:
            break;
    }
    bool is_char_type_repeat = op >= CHAR_TYPE_ZERO_OR_MORE && op <= CHAR_TYPE_UP_TO_POSSESSIVE;
    if (is_char_type_repeat && is_property_type(code.item_at(char_type_operand(op))))
        return length + 2;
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
