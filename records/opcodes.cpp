#include "records/opcodes.hpp"

#include <initializer_list>

#include "records/constant_table.hpp"

namespace vestra::P_VESTRA_TABLES_STATIC {

namespace {

// Stores `lengths` into `table` from element `first` on.
void put_lengths(const MV_NATURAL_8_ARRAY& table, int32_t first,
                 std::initializer_list<uint8_t> lengths) {
    for (uint8_t length : lengths) table.put_at(length, first++);
}

// One block of the repeat grid, in slot order: the counted slots (up to,
// lazy up to, exactly, possessive up to) carry a 2-byte count.
constexpr std::initializer_list<uint8_t> REPEAT_GRID_SLOT_LENGTHS = {2, 2, 2, 2, 2, 2, 4,
                                                                     4, 4, 2, 2, 2, 4};

constexpr OPCODE REPEAT_GRID_BLOCKS[] = {LITERAL_ZERO_OR_MORE, LITERAL_CASELESS_ZERO_OR_MORE,
                                         NOT_LITERAL_ZERO_OR_MORE,
                                         NOT_LITERAL_CASELESS_ZERO_OR_MORE, CHAR_TYPE_ZERO_OR_MORE};

MV_NATURAL_8_ARRAY build_opcode_lengths() {
    MV_NATURAL_8_ARRAY table = MV_NATURAL_8_ARRAY::make_with_dimensions({OPCODE_COUNT});
    put_lengths(table, END_OF_PATTERN,
                {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // END_OF_PATTERN .. ANY_BYTE
                 3, 3,                                         // the property items
                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,           // ANY_LINE_BREAK .. LINE_END_MULTI
                 2, 2, 2, 2});                                 // LITERAL .. NOT_LITERAL_CASELESS
    for (OPCODE block : REPEAT_GRID_BLOCKS) put_lengths(table, block, REPEAT_GRID_SLOT_LENGTHS);
    put_lengths(table, REPEAT_ZERO_OR_MORE,
                {1, 1, 1, 1, 1, 1,  // REPEAT_ZERO_OR_MORE .. REPEAT_OPTIONAL_LAZY
                 5, 5,              // REPEAT_RANGE, REPEAT_RANGE_LAZY
                 33, 33,            // CLASS_BITMAP, NEGATED_CLASS_BITMAP
                 0,                 // WIDE_CHAR_CLASS carries its own length
                 3, 3, 3,           // BACK_REFERENCE, BACK_REFERENCE_CASELESS, RECURSIVE_CALL
                 6,                 // CALLOUT_ITEM
                 3, 3, 3, 3, 3, 3,  // NEXT_ALTERNATIVE .. LOOKBEHIND_STEP_BACK
                 3, 3, 3, 3, 3, 3, 3, 3,  // LOOKAHEAD .. NON_CAPTURING_GROUP_POSSESSIVE
                 5, 5,                    // CAPTURING_GROUP, CAPTURING_GROUP_POSSESSIVE
                 3, 3, 3,  // CONDITIONAL_GROUP, NON_CAPTURING_GROUP_(POSSESSIVE_)CHECK_EMPTY
                 5, 5,     // CAPTURING_GROUP_(POSSESSIVE_)CHECK_EMPTY
                 3,        // CONDITIONAL_GROUP_CHECK_EMPTY
                 3, 3, 3, 3,  // CONDITION_GROUP_SET .. CONDITION_IN_NAMED_RECURSION
                 1,           // CONDITION_DEFINE
                 1, 1, 1,     // SKIPPABLE_GROUP_GREEDY .. SKIPPABLE_GROUP_POSSESSIVE
                 3, 1, 3, 1, 3, 1, 3,  // VERB_MARK .. VERB_THEN_NAMED, names not counted
                 1, 1, 1, 1,           // VERB_COMMIT .. VERB_ACCEPT_IN_ASSERTION
                 3,                    // CLOSE_CAPTURE
                 1});                  // SKIP_NEXT_GROUP
    return table;
}

}  // namespace

const MV_STATIC<MV_NATURAL_8_ARRAY>& opcode_length_table() {
    static ONCE<MV_STATIC<MV_NATURAL_8_ARRAY>> table;
    return constant_table(table, build_opcode_lengths);
}

}  // namespace vestra::P_VESTRA_TABLES_STATIC
