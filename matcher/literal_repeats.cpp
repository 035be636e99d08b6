// Literal characters, their negations and every repeat of them.
#include <algorithm>
#include <bit>

#include "matcher/byte_scans.hpp"
#include "matcher/repeat_body.hpp"
#include "matcher/start_study.hpp"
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

// Where a grid repeat's character or type stands: after the count in the
// counted slots, else after the opcode.
constexpr int32_t COUNTED_OPERAND_AT = grid_repeat_operand(LITERAL_UP_TO);
constexpr int32_t UNCOUNTED_OPERAND_AT = grid_repeat_operand(LITERAL_ZERO_OR_MORE);
// A literal repeat ends with its character.
static_assert(opcode_length(LITERAL_UP_TO) == COUNTED_OPERAND_AT + CHARACTER_WIDTH &&
              opcode_length(LITERAL_ZERO_OR_MORE) == UNCOUNTED_OPERAND_AT + CHARACTER_WIDTH);

}  // namespace

REPEAT_BOUNDS grid_repeat_bounds(int32_t slot, CORE_POSITION& code) {
    if (is_counted_slot(slot)) {
        auto count = static_cast<int32_t>(operand_of(code));
        code = code.plus(COUNTED_OPERAND_AT);
        return counted_bounds(slot, count);
    }
    code = code.plus(UNCOUNTED_OPERAND_AT);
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

uint8_t case_flip(PD_MATCH_DATA_HANDLE match_data, uint8_t character) {
    return match_data.fcc().item_at(character);
}

LITERAL_TEST literal_test(PD_MATCH_DATA_HANDLE match_data, uint8_t opcode, uint8_t character) {
    uint8_t other_case = is_caseless_literal(opcode) ? case_flip(match_data, character) : character;
    return {character, other_case, is_negated_literal(opcode)};
}

// A caseless item compares lower-case images.
bool lower_cases_equal(PD_MATCH_DATA_HANDLE match_data, uint8_t byte, uint8_t character) {
    MV_NATURAL_8_POINTER lower_case = match_data.lcc();
    return lower_case.item_at(byte) == lower_case.item_at(character);
}

// Whether an item of a LITERAL or LITERAL_CASELESS run takes `byte`.
bool run_item_takes(PD_MATCH_DATA_HANDLE match_data, uint8_t opcode, uint8_t byte,
                    uint8_t character) {
    return opcode == LITERAL ? byte == character : lower_cases_equal(match_data, byte, character);
}

// The bounds and the character of the repeat-grid literal at `code`,
// which moves past the item.
struct LITERAL_REPEAT {
    REPEAT_BOUNDS bounds;
    uint8_t character;
};

LITERAL_REPEAT literal_repeat_at(CORE_POSITION& code) {
    uint8_t opcode = code.item();
    REPEAT_BOUNDS bounds = grid_repeat_bounds(repeat_slot(opcode), code);
    uint8_t character = code.item();
    code = code.plus(CHARACTER_WIDTH);
    return {bounds, character};
}

void step_over_run_items(CORE_FRAME& frame, int32_t items) {
    frame.subject = frame.subject.plus(items);
    frame.code = frame.code.plus(LITERAL_ITEM_LENGTH * items);
}

// The whole blocks that both the rest of the subject and the rest of the
// code hold from the frame's positions.
int32_t whole_blocks_ahead(const CORE_FRAME& frame) {
    uintptr_t subject = frame.subject.address();
    uintptr_t subject_end = frame.match_data.end_subject().address();
    uintptr_t code = frame.code.address();
    uintptr_t code_end = frame.search->code_end.address();
    if (subject >= subject_end || code >= code_end) return 0;
    uintptr_t blocks = std::min((subject_end - subject) / LITERAL_BLOCK_ITEMS,
                                (code_end - code) / LITERAL_BLOCK_CODE_BYTES);
    return static_cast<int32_t>(std::min<uintptr_t>(blocks, INT32_MAX));
}

// A compared block's bit k stands for its code byte k.
constexpr uint32_t OPCODE_BITS = 0x55555555;
constexpr uint32_t CHARACTER_BITS = 0xAAAAAAAA;

int32_t item_of_bit(uint32_t bits) { return std::countr_zero(bits) / LITERAL_ITEM_LENGTH; }

// The items of a compared block that continue the run: those before the
// first item with another opcode.
int32_t run_items_in_block(uint32_t differences) {
    uint32_t other_opcodes = differences & OPCODE_BITS;
    return other_opcodes == 0 ? LITERAL_BLOCK_ITEMS : item_of_bit(other_opcodes);
}

// Whether the first `items` items of a compared block match the subject:
// every character equal, or, for a caseless run, equal in lower case.
bool block_items_match(const CORE_FRAME& frame, uint32_t differences, int32_t items) {
    uint32_t within =
        items == LITERAL_BLOCK_ITEMS ? ~0u : (1u << (LITERAL_ITEM_LENGTH * items)) - 1;
    uint32_t unequal = differences & CHARACTER_BITS & within;
    if (unequal != 0 && frame.opcode == LITERAL) return false;
    for (; unequal != 0; unequal &= unequal - 1) {
        int32_t item = item_of_bit(unequal);
        if (!lower_cases_equal(frame.match_data, frame.subject.item_at(item),
                               frame.code.item_at(LITERAL_ITEM_LENGTH * item + OPERAND_AT)))
            return false;
    }
    return true;
}

enum class BLOCKS_OUTCOME { MISMATCH, RUN_ENDED, ITEMS_LEFT };

// Compares the run in whole blocks while the subject and the code have
// room for one.
BLOCKS_OUTCOME compare_blocks(CORE_FRAME& frame) {
    for (int32_t blocks = whole_blocks_ahead(frame); blocks > 0; --blocks) {
        uint32_t differences =
            literal_block_differences(frame.subject.address(), frame.code.address(), frame.opcode);
        if (differences == 0) {
            step_over_run_items(frame, LITERAL_BLOCK_ITEMS);
            continue;
        }
        int32_t items = run_items_in_block(differences);
        if (!block_items_match(frame, differences, items)) return BLOCKS_OUTCOME::MISMATCH;
        step_over_run_items(frame, items);
        if (items < LITERAL_BLOCK_ITEMS) return BLOCKS_OUTCOME::RUN_ENDED;
    }
    return BLOCKS_OUTCOME::ITEMS_LEFT;
}

enum class RUN_ITEM { MATCHED, UNEQUAL, AT_SUBJECT_END };

// Compares the run's item at the frame's positions, and steps over it
// when it matches.
[[gnu::always_inline]] inline RUN_ITEM compare_run_item(CORE_FRAME& frame) {
    if (frame.at_subject_end()) return RUN_ITEM::AT_SUBJECT_END;
    uint8_t byte = frame.subject.item();
    uint8_t character = literal_of(frame.code);
    if (!run_item_takes(frame.match_data, frame.opcode, byte, character)) return RUN_ITEM::UNEQUAL;
    step_over_run_items(frame, 1);
    return RUN_ITEM::MATCHED;
}

// How the level ends at an item of the run that did not match.
STEP unmatched_item_ending(CORE_FRAME& frame, RUN_ITEM item) {
    return item == RUN_ITEM::AT_SUBJECT_END ? fail_at_subject_end(frame) : end_with(CORE_NO_MATCH);
}

// Most runs in a pattern are short, or fail within a few bytes: their
// first items are compared one by one, and only a run still going on
// after them in blocks.
constexpr int32_t ITEMS_BEFORE_BLOCKS = 4;

// The run after its first item.
[[gnu::noinline]] STEP match_rest_of_run(CORE_FRAME& frame) {
    int32_t items_before_blocks = ITEMS_BEFORE_BLOCKS - 1;
    do {
        RUN_ITEM item = compare_run_item(frame);
        if (item != RUN_ITEM::MATCHED) return unmatched_item_ending(frame, item);
        if (--items_before_blocks == 0 && frame.code.item() == frame.opcode) {
            BLOCKS_OUTCOME outcome = compare_blocks(frame);
            if (outcome == BLOCKS_OUTCOME::MISMATCH) return end_with(CORE_NO_MATCH);
            if (outcome == BLOCKS_OUTCOME::RUN_ENDED) return continue_with_next_item();
        }
    } while (frame.code.item() == frame.opcode);
    return continue_with_next_item();
}

// A run of consecutive LITERAL items, or of LITERAL_CASELESS items, is
// compared in blocks while the subject and the code have room for one, and
// item by item elsewhere. The results, and the position at which the
// subject-end rule applies, are those of one item at a time; no item of a
// run counts towards a limit.
STEP match_literal_run(CORE_FRAME& frame) {
    RUN_ITEM item = compare_run_item(frame);
    if (item != RUN_ITEM::MATCHED) return unmatched_item_ending(frame, item);
    if (frame.code.item() != frame.opcode) return continue_with_next_item();
    return match_rest_of_run(frame);
}

// A negated single literal.
[[gnu::noinline]] STEP match_not_literal(CORE_FRAME& frame) {
    if (frame.at_subject_end()) return fail_at_subject_end(frame);
    uint8_t character = literal_of(frame.code);
    if (!literal_test(frame.match_data, frame.opcode, character)(frame.subject.item()))
        return end_with(CORE_NO_MATCH);
    frame.subject = frame.subject.plus(1);
    frame.code = frame.code.plus(LITERAL_ITEM_LENGTH);
    return continue_with_next_item();
}

}  // namespace

STEP match_literal(CORE_FRAME& frame) {
    return frame.opcode <= LITERAL_CASELESS ? match_literal_run(frame) : match_not_literal(frame);
}

STEP match_literal_repeat(CORE_FRAME& frame) {
    LITERAL_REPEAT repeat = literal_repeat_at(frame.code);
    return run_repeat(frame, repeat.bounds,
                      literal_test(frame.match_data, frame.opcode, repeat.character));
}

ONE_BYTE_ITEM literal_byte_item(PD_MATCH_DATA_HANDLE match_data, CORE_POSITION code) {
    uint8_t opcode = code.item();
    if (opcode <= LITERAL_CASELESS) {
        uint8_t character = literal_of(code);
        // A LITERAL takes its character alone.
        BYTE_SET bytes =
            opcode == LITERAL ? BYTE_SET::of_byte(character) : BYTE_SET::of_test([&](uint8_t byte) {
                return run_item_takes(match_data, opcode, byte, character);
            });
        return {bytes, SINGLE_REPETITION, code.plus(LITERAL_ITEM_LENGTH)};
    }
    if (opcode <= NOT_LITERAL_CASELESS)
        return {BYTE_SET::of_test(literal_test(match_data, opcode, literal_of(code))),
                SINGLE_REPETITION, code.plus(LITERAL_ITEM_LENGTH)};
    LITERAL_REPEAT repeat = literal_repeat_at(code);
    return {BYTE_SET::of_test(literal_test(match_data, opcode, repeat.character)), repeat.bounds,
            code};
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
