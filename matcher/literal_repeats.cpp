// Literal characters, their negations and every repeat of them.
#include "matcher/repeat_body.hpp"
#include "records/constant_table.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

const MV_STATIC<MV_INTEGER_8_ARRAY>& repeat_min_table() {
    static ONCE<MV_STATIC<MV_INTEGER_8_ARRAY>> table;
    return constant_table_of(table, REPEAT_MINIMA);
}

const MV_STATIC<MV_INTEGER_8_ARRAY>& repeat_max_table() {
    static ONCE<MV_STATIC<MV_INTEGER_8_ARRAY>> table;
    return constant_table_of(table, REPEAT_MAXIMA);
}

REPEAT_BOUNDS repeat_bounds_of_kind(int32_t kind) {
    int32_t maximum = REPEAT_MAXIMA[static_cast<size_t>(kind)];
    return {REPEAT_MINIMA[static_cast<size_t>(kind)],
            maximum == 0 ? UNLIMITED_REPEAT_COUNT : maximum, (kind & 1) != 0, false};
}

namespace {

// Slots of a repeat-grid block.
enum GRID_SLOT : int32_t {
    SLOT_UP_TO = 6,
    SLOT_UP_TO_LAZY = 7,
    SLOT_EXACTLY = 8,
    SLOT_ZERO_OR_MORE_POSSESSIVE = 9,
    SLOT_ONE_OR_MORE_POSSESSIVE = 10,
    SLOT_OPTIONAL_POSSESSIVE = 11,
    SLOT_UP_TO_POSSESSIVE = 12,
    GRID_BLOCK_SIZE = 13,
};

REPEAT_BOUNDS counted_bounds(int32_t slot, int32_t count) {
    switch (slot) {
        case SLOT_UP_TO:
            return {0, count, false, false};
        case SLOT_UP_TO_LAZY:
            return {0, count, true, false};
        case SLOT_EXACTLY:
            return {count, count, false, false};
        default:
            return {0, count, false, true};
    }
}

REPEAT_BOUNDS possessive_bounds(int32_t slot) {
    switch (slot) {
        case SLOT_ZERO_OR_MORE_POSSESSIVE:
            return {0, UNLIMITED_REPEAT_COUNT, false, true};
        case SLOT_ONE_OR_MORE_POSSESSIVE:
            return {1, UNLIMITED_REPEAT_COUNT, false, true};
        default:
            return {0, 1, false, true};
    }
}

bool is_counted_slot(int32_t slot) {
    return (slot >= SLOT_UP_TO && slot <= SLOT_EXACTLY) || slot == SLOT_UP_TO_POSSESSIVE;
}

}  // namespace

REPEAT_BOUNDS grid_repeat_bounds(int32_t slot, CORE_POSITION& code) {
    if (is_counted_slot(slot)) {
        int32_t count = get_2_bytes(code, 1);
        code = code.plus(3);
        return counted_bounds(slot, count);
    }
    code = code.plus(1);
    if (slot >= SLOT_ZERO_OR_MORE_POSSESSIVE) return possessive_bounds(slot);
    return repeat_bounds_of_kind(slot);
}

namespace {

// The byte test of a literal block: the character or its other case (the
// same byte when case does not matter), or, negated, neither of them.
struct LITERAL_TEST {
    uint8_t character;
    uint8_t other_case;
    bool negated;

    bool operator()(uint8_t byte) const {
        bool equal = byte == character || byte == other_case;
        return equal != negated;
    }
};

bool is_negated_literal(uint8_t opcode) {
    return (opcode >= NOT_LITERAL && opcode <= NOT_LITERAL_CASELESS) ||
           (opcode >= NOT_LITERAL_ZERO_OR_MORE && opcode <= NOT_LITERAL_CASELESS_UP_TO_POSSESSIVE);
}

bool is_caseless_literal(uint8_t opcode) {
    return opcode == LITERAL_CASELESS || opcode == NOT_LITERAL_CASELESS ||
           (opcode >= LITERAL_CASELESS_ZERO_OR_MORE &&
            opcode <= LITERAL_CASELESS_UP_TO_POSSESSIVE) ||
           opcode >= NOT_LITERAL_CASELESS_ZERO_OR_MORE;
}

uint8_t case_flip(const CORE_FRAME& frame, uint8_t character) {
    return frame.match_data.fcc().item_at(character);
}

LITERAL_TEST literal_test(const CORE_FRAME& frame, uint8_t opcode, uint8_t character) {
    uint8_t other_case = is_caseless_literal(opcode) ? case_flip(frame, character) : character;
    return {character, other_case, is_negated_literal(opcode)};
}

// A single literal other than the plain one; a caseless one compares
// lower-case images.
bool single_literal_matches(const CORE_FRAME& frame, uint8_t byte, uint8_t character) {
    if (frame.opcode != LITERAL_CASELESS) return literal_test(frame, frame.opcode, character)(byte);
    MV_NATURAL_8_POINTER lower_case = frame.match_data.lcc();
    return lower_case.item_at(byte) == lower_case.item_at(character);
}

}  // namespace

STEP match_literal(CORE_FRAME& frame) {
    if (frame.at_subject_end()) return fail_at_subject_end(frame);
    uint8_t character = frame.code.item_at(1);
    uint8_t byte = frame.subject.item();
    bool matched = frame.opcode == LITERAL ? byte == character
                                           : single_literal_matches(frame, byte, character);
    if (!matched) return end_with(CORE_NO_MATCH);
    frame.subject = frame.subject.plus(1);
    frame.code = frame.code.plus(2);
    return continue_with_next_item();
}

STEP match_literal_repeat(CORE_FRAME& frame) {
    uint8_t opcode = frame.opcode;
    REPEAT_BOUNDS bounds =
        grid_repeat_bounds((opcode - LITERAL_ZERO_OR_MORE) % GRID_BLOCK_SIZE, frame.code);
    uint8_t character = frame.code.item();
    frame.code = frame.code.plus(1);
    return run_repeat(frame, bounds, literal_test(frame, opcode, character));
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
