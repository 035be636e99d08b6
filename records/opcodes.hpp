// The opcodes of compiled code and the length of each item.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "memory/mv_array.hpp"
#include "memory/mv_static.hpp"

namespace vestra {

inline constexpr int32_t OPCODE_COUNT = 156;

// Numbered in order from 0. 33 to 97 is the repeat grid: five blocks of 13
// (literal, caseless literal, negated literal, caseless negated literal,
// character type), each in the same slot order.
enum OPCODE : uint8_t {
    END_OF_PATTERN,
    AT_SUBJECT_START,
    AT_START_OFFSET,
    RESET_MATCH_START,
    NOT_AT_WORD_BOUNDARY,
    AT_WORD_BOUNDARY,
    NON_DIGIT_CHAR,
    DIGIT_CHAR,
    NON_SPACE_CHAR,
    SPACE_CHAR,
    NON_WORD_CHAR,
    WORD_CHAR,
    ANY_BUT_NEWLINE,
    ANY_CHAR,
    ANY_BYTE,
    NOT_HAVING_PROPERTY,
    HAVING_PROPERTY,
    ANY_LINE_BREAK,
    NON_HORIZONTAL_SPACE,
    HORIZONTAL_SPACE,
    NON_VERTICAL_SPACE,
    VERTICAL_SPACE,
    EXTENDED_GRAPHEME,
    AT_END_OR_FINAL_NEWLINE,
    AT_SUBJECT_END,
    LINE_START_SINGLE,
    LINE_START_MULTI,
    LINE_END_SINGLE,
    LINE_END_MULTI,
    LITERAL,
    LITERAL_CASELESS,
    NOT_LITERAL,
    NOT_LITERAL_CASELESS,

    LITERAL_ZERO_OR_MORE,
    LITERAL_ZERO_OR_MORE_LAZY,
    LITERAL_ONE_OR_MORE,
    LITERAL_ONE_OR_MORE_LAZY,
    LITERAL_OPTIONAL,
    LITERAL_OPTIONAL_LAZY,
    LITERAL_UP_TO,
    LITERAL_UP_TO_LAZY,
    LITERAL_EXACTLY,
    LITERAL_ZERO_OR_MORE_POSSESSIVE,
    LITERAL_ONE_OR_MORE_POSSESSIVE,
    LITERAL_OPTIONAL_POSSESSIVE,
    LITERAL_UP_TO_POSSESSIVE,

    LITERAL_CASELESS_ZERO_OR_MORE,
    LITERAL_CASELESS_ZERO_OR_MORE_LAZY,
    LITERAL_CASELESS_ONE_OR_MORE,
    LITERAL_CASELESS_ONE_OR_MORE_LAZY,
    LITERAL_CASELESS_OPTIONAL,
    LITERAL_CASELESS_OPTIONAL_LAZY,
    LITERAL_CASELESS_UP_TO,
    LITERAL_CASELESS_UP_TO_LAZY,
    LITERAL_CASELESS_EXACTLY,
    LITERAL_CASELESS_ZERO_OR_MORE_POSSESSIVE,
    LITERAL_CASELESS_ONE_OR_MORE_POSSESSIVE,
    LITERAL_CASELESS_OPTIONAL_POSSESSIVE,
    LITERAL_CASELESS_UP_TO_POSSESSIVE,

    NOT_LITERAL_ZERO_OR_MORE,
    NOT_LITERAL_ZERO_OR_MORE_LAZY,
    NOT_LITERAL_ONE_OR_MORE,
    NOT_LITERAL_ONE_OR_MORE_LAZY,
    NOT_LITERAL_OPTIONAL,
    NOT_LITERAL_OPTIONAL_LAZY,
    NOT_LITERAL_UP_TO,
    NOT_LITERAL_UP_TO_LAZY,
    NOT_LITERAL_EXACTLY,
    NOT_LITERAL_ZERO_OR_MORE_POSSESSIVE,
    NOT_LITERAL_ONE_OR_MORE_POSSESSIVE,
    NOT_LITERAL_OPTIONAL_POSSESSIVE,
    NOT_LITERAL_UP_TO_POSSESSIVE,

    NOT_LITERAL_CASELESS_ZERO_OR_MORE,
    NOT_LITERAL_CASELESS_ZERO_OR_MORE_LAZY,
    NOT_LITERAL_CASELESS_ONE_OR_MORE,
    NOT_LITERAL_CASELESS_ONE_OR_MORE_LAZY,
    NOT_LITERAL_CASELESS_OPTIONAL,
    NOT_LITERAL_CASELESS_OPTIONAL_LAZY,
    NOT_LITERAL_CASELESS_UP_TO,
    NOT_LITERAL_CASELESS_UP_TO_LAZY,
    NOT_LITERAL_CASELESS_EXACTLY,
    NOT_LITERAL_CASELESS_ZERO_OR_MORE_POSSESSIVE,
    NOT_LITERAL_CASELESS_ONE_OR_MORE_POSSESSIVE,
    NOT_LITERAL_CASELESS_OPTIONAL_POSSESSIVE,
    NOT_LITERAL_CASELESS_UP_TO_POSSESSIVE,

    CHAR_TYPE_ZERO_OR_MORE,
    CHAR_TYPE_ZERO_OR_MORE_LAZY,
    CHAR_TYPE_ONE_OR_MORE,
    CHAR_TYPE_ONE_OR_MORE_LAZY,
    CHAR_TYPE_OPTIONAL,
    CHAR_TYPE_OPTIONAL_LAZY,
    CHAR_TYPE_UP_TO,
    CHAR_TYPE_UP_TO_LAZY,
    CHAR_TYPE_EXACTLY,
    CHAR_TYPE_ZERO_OR_MORE_POSSESSIVE,
    CHAR_TYPE_ONE_OR_MORE_POSSESSIVE,
    CHAR_TYPE_OPTIONAL_POSSESSIVE,
    CHAR_TYPE_UP_TO_POSSESSIVE,

    REPEAT_ZERO_OR_MORE,
    REPEAT_ZERO_OR_MORE_LAZY,
    REPEAT_ONE_OR_MORE,
    REPEAT_ONE_OR_MORE_LAZY,
    REPEAT_OPTIONAL,
    REPEAT_OPTIONAL_LAZY,
    REPEAT_RANGE,
    REPEAT_RANGE_LAZY,
    CLASS_BITMAP,
    NEGATED_CLASS_BITMAP,
    WIDE_CHAR_CLASS,
    BACK_REFERENCE,
    BACK_REFERENCE_CASELESS,
    RECURSIVE_CALL,
    CALLOUT_ITEM,
    NEXT_ALTERNATIVE,
    GROUP_END,
    GROUP_END_REPEAT_GREEDY,
    GROUP_END_REPEAT_LAZY,
    GROUP_END_REPEAT_POSSESSIVE,
    LOOKBEHIND_STEP_BACK,
    LOOKAHEAD,
    NEGATIVE_LOOKAHEAD,
    LOOKBEHIND,
    NEGATIVE_LOOKBEHIND,
    ATOMIC_GROUP,
    ATOMIC_GROUP_NO_CAPTURE,
    NON_CAPTURING_GROUP,
    NON_CAPTURING_GROUP_POSSESSIVE,
    CAPTURING_GROUP,
    CAPTURING_GROUP_POSSESSIVE,
    CONDITIONAL_GROUP,
    NON_CAPTURING_GROUP_CHECK_EMPTY,
    NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY,
    CAPTURING_GROUP_CHECK_EMPTY,
    CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY,
    CONDITIONAL_GROUP_CHECK_EMPTY,
    CONDITION_GROUP_SET,
    CONDITION_NAMED_GROUP_SET,
    CONDITION_IN_RECURSION,
    CONDITION_IN_NAMED_RECURSION,
    CONDITION_DEFINE,
    SKIPPABLE_GROUP_GREEDY,
    SKIPPABLE_GROUP_LAZY,
    SKIPPABLE_GROUP_POSSESSIVE,
    VERB_MARK,
    VERB_PRUNE,
    VERB_PRUNE_NAMED,
    VERB_SKIP,
    VERB_SKIP_NAMED,
    VERB_THEN,
    VERB_THEN_NAMED,
    VERB_COMMIT,
    VERB_FAIL,
    VERB_ACCEPT,
    VERB_ACCEPT_IN_ASSERTION,
    CLOSE_CAPTURE,
    SKIP_NEXT_GROUP,
};

static_assert(SKIP_NEXT_GROUP + 1 == OPCODE_COUNT);

namespace P_VESTRA_TABLES_STATIC {

namespace detail {

using OPCODE_LENGTH_ARRAY = std::array<uint8_t, 256>;

// Stores `lengths` into `table` from element `first` on.
constexpr void put_lengths(OPCODE_LENGTH_ARRAY& table, int32_t first,
                           std::initializer_list<uint8_t> lengths) {
    for (uint8_t length : lengths) table[static_cast<size_t>(first++)] = length;
}

// One block of the repeat grid, in slot order: the counted slots (up to,
// lazy up to, exactly, possessive up to) carry a 2-byte count.
constexpr std::initializer_list<uint8_t> REPEAT_GRID_SLOT_LENGTHS = {2, 2, 2, 2, 2, 2, 4,
                                                                     4, 4, 2, 2, 2, 4};

constexpr OPCODE_LENGTH_ARRAY opcode_lengths() {
    OPCODE_LENGTH_ARRAY table{};
    put_lengths(table, END_OF_PATTERN,
                {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // END_OF_PATTERN .. ANY_BYTE
                 3, 3,                                         // the property items
                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,           // ANY_LINE_BREAK .. LINE_END_MULTI
                 2, 2, 2, 2});                                 // LITERAL .. NOT_LITERAL_CASELESS
    for (OPCODE block :
         {LITERAL_ZERO_OR_MORE, LITERAL_CASELESS_ZERO_OR_MORE, NOT_LITERAL_ZERO_OR_MORE,
          NOT_LITERAL_CASELESS_ZERO_OR_MORE, CHAR_TYPE_ZERO_OR_MORE})
        put_lengths(table, block, REPEAT_GRID_SLOT_LENGTHS);
    put_lengths(table, REPEAT_ZERO_OR_MORE,
                {1,  1,  1, 1, 1, 1,  // REPEAT_ZERO_OR_MORE .. REPEAT_OPTIONAL_LAZY
                 5,  5,               // REPEAT_RANGE, REPEAT_RANGE_LAZY
                 33, 33,              // CLASS_BITMAP, NEGATED_CLASS_BITMAP
                 0,                   // WIDE_CHAR_CLASS carries its own length
                 3,  3,  3,           // BACK_REFERENCE, BACK_REFERENCE_CASELESS, RECURSIVE_CALL
                 6,                   // CALLOUT_ITEM
                 3,  3,  3, 3, 3, 3,  // NEXT_ALTERNATIVE .. LOOKBEHIND_STEP_BACK
                 3,  3,  3, 3, 3, 3, 3, 3,  // LOOKAHEAD .. NON_CAPTURING_GROUP_POSSESSIVE
                 5,  5,                     // CAPTURING_GROUP, CAPTURING_GROUP_POSSESSIVE
                 3,  3,  3,     // CONDITIONAL_GROUP, NON_CAPTURING_GROUP_(POSSESSIVE_)CHECK_EMPTY
                 5,  5,         // CAPTURING_GROUP_(POSSESSIVE_)CHECK_EMPTY
                 3,             // CONDITIONAL_GROUP_CHECK_EMPTY
                 3,  3,  3, 3,  // CONDITION_GROUP_SET .. CONDITION_IN_NAMED_RECURSION
                 1,             // CONDITION_DEFINE
                 1,  1,  1,     // SKIPPABLE_GROUP_GREEDY .. SKIPPABLE_GROUP_POSSESSIVE
                 3,  1,  3, 1, 3, 1, 3,  // VERB_MARK .. VERB_THEN_NAMED, names not counted
                 1,  1,  1, 1,           // VERB_COMMIT .. VERB_ACCEPT_IN_ASSERTION
                 3,                      // CLOSE_CAPTURE
                 1});                    // SKIP_NEXT_GROUP
    return table;
}

}  // namespace detail

// The length of each item, opcode byte included, indexed by any byte value:
// WIDE_CHAR_CLASS holds 0 and the named verbs hold 3, without their names;
// values past the last opcode hold 0. The constant the code walks read.
inline constexpr detail::OPCODE_LENGTH_ARRAY OPCODE_LENGTHS = detail::opcode_lengths();

inline uint8_t opcode_length(uint8_t opcode) { return OPCODE_LENGTHS[opcode]; }

// The same lengths for the 156 opcodes as a table: built on first use from
// OPCODE_LENGTHS and never written.
const MV_STATIC<MV_NATURAL_8_ARRAY>& opcode_length_table();

}  // namespace P_VESTRA_TABLES_STATIC

using P_VESTRA_TABLES_STATIC::opcode_length;
using P_VESTRA_TABLES_STATIC::opcode_length_table;

}  // namespace vestra
