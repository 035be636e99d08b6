// The opcodes of compiled code from one list: each opcode's number, item
// length and the traits the code walkers ask. OPCODE_LENGTHS and
// OPCODE_TRAITS cover every byte value (length 0 and no trait past the last
// opcode), so a lookup by any byte stays inside them. Tested by
// tests/records/opcode_table_test.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "memory/mv_array.hpp"
#include "memory/mv_static.hpp"

namespace vestra {

// What the code walkers ask of an item without knowing its opcode.
enum OPCODE_TRAIT : uint16_t {
    TRAIT_NONE = 0,
    // Matches exactly one character and holds nothing to walk into.
    TRAIT_ONE_CHARACTER = 1 << 0,
    // A character type item: what a CHAR_TYPE repeat holds.
    TRAIT_CHARACTER_TYPE = 1 << 1,
    // A literal character, caseless or negated.
    TRAIT_LITERAL = 1 << 2,
    // Takes no character and holds nothing to walk into: anchors, callouts,
    // condition items, every verb but the accepts, CLOSE_CAPTURE.
    TRAIT_ZERO_WIDTH = 1 << 3,
    // What a conditional group tests, right after its opener.
    TRAIT_CONDITION = 1 << 4,
    // Opens a group; its branches follow, linked, up to its closing item.
    TRAIT_GROUP_OPENER = 1 << 5,
    TRAIT_ASSERTION = 1 << 6,
    TRAIT_CAPTURING = 1 << 7,
    // A group repeated without an upper limit that stops on an empty
    // iteration.
    TRAIT_CHECKS_EMPTY = 1 << 8,
    // Ends a branch: the next alternative or the group's closing item.
    TRAIT_BRANCH_END = 1 << 9,
    // A verb whose name follows its fixed part (length byte, name, NUL).
    TRAIT_NAMED_VERB = 1 << 10,
};

inline constexpr uint16_t operator|(OPCODE_TRAIT a, OPCODE_TRAIT b) {
    return static_cast<uint16_t>(static_cast<uint16_t>(a) | static_cast<uint16_t>(b));
}

// One block of the repeat grid, in slot order, for the item kind PREFIX
// (LITERAL, LITERAL_CASELESS, NOT_LITERAL, NOT_LITERAL_CASELESS, CHAR_TYPE):
// the counted slots carry a 2-byte count after the opcode.
#define VESTRA_REPEAT_GRID_BLOCK(OP, PREFIX)            \
    OP(PREFIX##_ZERO_OR_MORE, 2, TRAIT_NONE)            \
    OP(PREFIX##_ZERO_OR_MORE_LAZY, 2, TRAIT_NONE)       \
    OP(PREFIX##_ONE_OR_MORE, 2, TRAIT_NONE)             \
    OP(PREFIX##_ONE_OR_MORE_LAZY, 2, TRAIT_NONE)        \
    OP(PREFIX##_OPTIONAL, 2, TRAIT_NONE)                \
    OP(PREFIX##_OPTIONAL_LAZY, 2, TRAIT_NONE)           \
    OP(PREFIX##_UP_TO, 4, TRAIT_NONE)                   \
    OP(PREFIX##_UP_TO_LAZY, 4, TRAIT_NONE)              \
    OP(PREFIX##_EXACTLY, 4, TRAIT_NONE)                 \
    OP(PREFIX##_ZERO_OR_MORE_POSSESSIVE, 2, TRAIT_NONE) \
    OP(PREFIX##_ONE_OR_MORE_POSSESSIVE, 2, TRAIT_NONE)  \
    OP(PREFIX##_OPTIONAL_POSSESSIVE, 2, TRAIT_NONE)     \
    OP(PREFIX##_UP_TO_POSSESSIVE, 4, TRAIT_NONE)

// Every opcode in number order from 0: its name, the length of its item
// with the opcode byte (0 where the item carries its own length; a named
// verb's name is not counted) and its traits. The enum, the length table
// and the trait table come from this list.
#define VESTRA_OPCODES(OP)                                                                        \
    OP(END_OF_PATTERN, 1, TRAIT_NONE)                                                             \
    OP(AT_SUBJECT_START, 1, TRAIT_ZERO_WIDTH)                                                     \
    OP(AT_START_OFFSET, 1, TRAIT_ZERO_WIDTH)                                                      \
    OP(RESET_MATCH_START, 1, TRAIT_ZERO_WIDTH)                                                    \
    OP(NOT_AT_WORD_BOUNDARY, 1, TRAIT_ZERO_WIDTH)                                                 \
    OP(AT_WORD_BOUNDARY, 1, TRAIT_ZERO_WIDTH)                                                     \
    OP(NON_DIGIT_CHAR, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                             \
    OP(DIGIT_CHAR, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                                 \
    OP(NON_SPACE_CHAR, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                             \
    OP(SPACE_CHAR, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                                 \
    OP(NON_WORD_CHAR, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                              \
    OP(WORD_CHAR, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                                  \
    OP(ANY_BUT_NEWLINE, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                            \
    OP(ANY_CHAR, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                                   \
    /* One byte, not one character: lookbehind has no length for it. */                           \
    OP(ANY_BYTE, 1, TRAIT_CHARACTER_TYPE)                                                         \
    OP(NOT_HAVING_PROPERTY, 3, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                        \
    OP(HAVING_PROPERTY, 3, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                            \
    /* One character or a CR LF pair. */                                                          \
    OP(ANY_LINE_BREAK, 1, TRAIT_CHARACTER_TYPE)                                                   \
    OP(NON_HORIZONTAL_SPACE, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                       \
    OP(HORIZONTAL_SPACE, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                           \
    OP(NON_VERTICAL_SPACE, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                         \
    OP(VERTICAL_SPACE, 1, TRAIT_CHARACTER_TYPE | TRAIT_ONE_CHARACTER)                             \
    OP(EXTENDED_GRAPHEME, 1, TRAIT_CHARACTER_TYPE)                                                \
    OP(AT_END_OR_FINAL_NEWLINE, 1, TRAIT_ZERO_WIDTH)                                              \
    OP(AT_SUBJECT_END, 1, TRAIT_ZERO_WIDTH)                                                       \
    OP(LINE_START_SINGLE, 1, TRAIT_ZERO_WIDTH)                                                    \
    OP(LINE_START_MULTI, 1, TRAIT_ZERO_WIDTH)                                                     \
    OP(LINE_END_SINGLE, 1, TRAIT_ZERO_WIDTH)                                                      \
    OP(LINE_END_MULTI, 1, TRAIT_ZERO_WIDTH)                                                       \
    OP(LITERAL, 2, TRAIT_LITERAL | TRAIT_ONE_CHARACTER)                                           \
    OP(LITERAL_CASELESS, 2, TRAIT_LITERAL | TRAIT_ONE_CHARACTER)                                  \
    OP(NOT_LITERAL, 2, TRAIT_LITERAL | TRAIT_ONE_CHARACTER)                                       \
    OP(NOT_LITERAL_CASELESS, 2, TRAIT_LITERAL | TRAIT_ONE_CHARACTER)                              \
    VESTRA_REPEAT_GRID_BLOCK(OP, LITERAL)                                                         \
    VESTRA_REPEAT_GRID_BLOCK(OP, LITERAL_CASELESS)                                                \
    VESTRA_REPEAT_GRID_BLOCK(OP, NOT_LITERAL)                                                     \
    VESTRA_REPEAT_GRID_BLOCK(OP, NOT_LITERAL_CASELESS)                                            \
    VESTRA_REPEAT_GRID_BLOCK(OP, CHAR_TYPE)                                                       \
    /* The repeats of the class before them. */                                                   \
    OP(REPEAT_ZERO_OR_MORE, 1, TRAIT_NONE)                                                        \
    OP(REPEAT_ZERO_OR_MORE_LAZY, 1, TRAIT_NONE)                                                   \
    OP(REPEAT_ONE_OR_MORE, 1, TRAIT_NONE)                                                         \
    OP(REPEAT_ONE_OR_MORE_LAZY, 1, TRAIT_NONE)                                                    \
    OP(REPEAT_OPTIONAL, 1, TRAIT_NONE)                                                            \
    OP(REPEAT_OPTIONAL_LAZY, 1, TRAIT_NONE)                                                       \
    OP(REPEAT_RANGE, 5, TRAIT_NONE)                                                               \
    OP(REPEAT_RANGE_LAZY, 5, TRAIT_NONE)                                                          \
    OP(CLASS_BITMAP, 33, TRAIT_NONE)                                                              \
    OP(NEGATED_CLASS_BITMAP, 33, TRAIT_NONE)                                                      \
    OP(WIDE_CHAR_CLASS, 0, TRAIT_NONE)                                                            \
    OP(BACK_REFERENCE, 3, TRAIT_NONE)                                                             \
    OP(BACK_REFERENCE_CASELESS, 3, TRAIT_NONE)                                                    \
    OP(RECURSIVE_CALL, 3, TRAIT_NONE)                                                             \
    OP(CALLOUT_ITEM, 6, TRAIT_ZERO_WIDTH)                                                         \
    OP(NEXT_ALTERNATIVE, 3, TRAIT_BRANCH_END)                                                     \
    OP(GROUP_END, 3, TRAIT_BRANCH_END)                                                            \
    OP(GROUP_END_REPEAT_GREEDY, 3, TRAIT_BRANCH_END)                                              \
    OP(GROUP_END_REPEAT_LAZY, 3, TRAIT_BRANCH_END)                                                \
    OP(GROUP_END_REPEAT_POSSESSIVE, 3, TRAIT_BRANCH_END)                                          \
    OP(LOOKBEHIND_STEP_BACK, 3, TRAIT_ZERO_WIDTH)                                                 \
    OP(LOOKAHEAD, 3, TRAIT_GROUP_OPENER | TRAIT_ASSERTION)                                        \
    OP(NEGATIVE_LOOKAHEAD, 3, TRAIT_GROUP_OPENER | TRAIT_ASSERTION)                               \
    OP(LOOKBEHIND, 3, TRAIT_GROUP_OPENER | TRAIT_ASSERTION)                                       \
    OP(NEGATIVE_LOOKBEHIND, 3, TRAIT_GROUP_OPENER | TRAIT_ASSERTION)                              \
    OP(ATOMIC_GROUP, 3, TRAIT_GROUP_OPENER)                                                       \
    OP(ATOMIC_GROUP_NO_CAPTURE, 3, TRAIT_GROUP_OPENER)                                            \
    OP(NON_CAPTURING_GROUP, 3, TRAIT_GROUP_OPENER)                                                \
    OP(NON_CAPTURING_GROUP_POSSESSIVE, 3, TRAIT_GROUP_OPENER)                                     \
    OP(CAPTURING_GROUP, 5, TRAIT_GROUP_OPENER | TRAIT_CAPTURING)                                  \
    OP(CAPTURING_GROUP_POSSESSIVE, 5, TRAIT_GROUP_OPENER | TRAIT_CAPTURING)                       \
    OP(CONDITIONAL_GROUP, 3, TRAIT_GROUP_OPENER)                                                  \
    OP(NON_CAPTURING_GROUP_CHECK_EMPTY, 3, TRAIT_GROUP_OPENER | TRAIT_CHECKS_EMPTY)               \
    OP(NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY, 3, TRAIT_GROUP_OPENER | TRAIT_CHECKS_EMPTY)    \
    OP(CAPTURING_GROUP_CHECK_EMPTY, 5, TRAIT_GROUP_OPENER | TRAIT_CAPTURING | TRAIT_CHECKS_EMPTY) \
    OP(CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY, 5,                                                 \
       TRAIT_GROUP_OPENER | TRAIT_CAPTURING | TRAIT_CHECKS_EMPTY)                                 \
    OP(CONDITIONAL_GROUP_CHECK_EMPTY, 3, TRAIT_GROUP_OPENER | TRAIT_CHECKS_EMPTY)                 \
    OP(CONDITION_GROUP_SET, 3, TRAIT_ZERO_WIDTH | TRAIT_CONDITION)                                \
    OP(CONDITION_NAMED_GROUP_SET, 3, TRAIT_ZERO_WIDTH | TRAIT_CONDITION)                          \
    OP(CONDITION_IN_RECURSION, 3, TRAIT_ZERO_WIDTH | TRAIT_CONDITION)                             \
    OP(CONDITION_IN_NAMED_RECURSION, 3, TRAIT_ZERO_WIDTH | TRAIT_CONDITION)                       \
    OP(CONDITION_DEFINE, 1, TRAIT_ZERO_WIDTH | TRAIT_CONDITION)                                   \
    OP(SKIPPABLE_GROUP_GREEDY, 1, TRAIT_NONE)                                                     \
    OP(SKIPPABLE_GROUP_LAZY, 1, TRAIT_NONE)                                                       \
    OP(SKIPPABLE_GROUP_POSSESSIVE, 1, TRAIT_NONE)                                                 \
    OP(VERB_MARK, 3, TRAIT_ZERO_WIDTH | TRAIT_NAMED_VERB)                                         \
    OP(VERB_PRUNE, 1, TRAIT_ZERO_WIDTH)                                                           \
    OP(VERB_PRUNE_NAMED, 3, TRAIT_ZERO_WIDTH | TRAIT_NAMED_VERB)                                  \
    OP(VERB_SKIP, 1, TRAIT_ZERO_WIDTH)                                                            \
    OP(VERB_SKIP_NAMED, 3, TRAIT_ZERO_WIDTH | TRAIT_NAMED_VERB)                                   \
    OP(VERB_THEN, 1, TRAIT_ZERO_WIDTH)                                                            \
    OP(VERB_THEN_NAMED, 3, TRAIT_ZERO_WIDTH | TRAIT_NAMED_VERB)                                   \
    OP(VERB_COMMIT, 1, TRAIT_ZERO_WIDTH)                                                          \
    OP(VERB_FAIL, 1, TRAIT_ZERO_WIDTH)                                                            \
    OP(VERB_ACCEPT, 1, TRAIT_NONE)                                                                \
    OP(VERB_ACCEPT_IN_ASSERTION, 1, TRAIT_NONE)                                                   \
    OP(CLOSE_CAPTURE, 3, TRAIT_ZERO_WIDTH)                                                        \
    OP(SKIP_NEXT_GROUP, 1, TRAIT_NONE)

#define VESTRA_OPCODE_NAME(name, length, traits) name,
enum OPCODE : uint8_t { VESTRA_OPCODES(VESTRA_OPCODE_NAME) };
#undef VESTRA_OPCODE_NAME

#define VESTRA_ONE_OPCODE(...) +1
inline constexpr int32_t OPCODE_COUNT = 0 VESTRA_OPCODES(VESTRA_ONE_OPCODE);
#undef VESTRA_ONE_OPCODE

// The repeat grid: five blocks of one layout, from LITERAL_ZERO_OR_MORE to
// CHAR_TYPE_UP_TO_POSSESSIVE. A slot is an opcode's place in its block.
inline constexpr int32_t REPEAT_GRID_BLOCK_SIZE =
    LITERAL_CASELESS_ZERO_OR_MORE - LITERAL_ZERO_OR_MORE;
enum REPEAT_SLOT : int32_t {
    SLOT_ZERO_OR_MORE = LITERAL_ZERO_OR_MORE - LITERAL_ZERO_OR_MORE,
    SLOT_ZERO_OR_MORE_LAZY = LITERAL_ZERO_OR_MORE_LAZY - LITERAL_ZERO_OR_MORE,
    SLOT_ONE_OR_MORE = LITERAL_ONE_OR_MORE - LITERAL_ZERO_OR_MORE,
    SLOT_ONE_OR_MORE_LAZY = LITERAL_ONE_OR_MORE_LAZY - LITERAL_ZERO_OR_MORE,
    SLOT_OPTIONAL = LITERAL_OPTIONAL - LITERAL_ZERO_OR_MORE,
    SLOT_OPTIONAL_LAZY = LITERAL_OPTIONAL_LAZY - LITERAL_ZERO_OR_MORE,
    SLOT_UP_TO = LITERAL_UP_TO - LITERAL_ZERO_OR_MORE,
    SLOT_UP_TO_LAZY = LITERAL_UP_TO_LAZY - LITERAL_ZERO_OR_MORE,
    SLOT_EXACTLY = LITERAL_EXACTLY - LITERAL_ZERO_OR_MORE,
    SLOT_ZERO_OR_MORE_POSSESSIVE = LITERAL_ZERO_OR_MORE_POSSESSIVE - LITERAL_ZERO_OR_MORE,
    SLOT_ONE_OR_MORE_POSSESSIVE = LITERAL_ONE_OR_MORE_POSSESSIVE - LITERAL_ZERO_OR_MORE,
    SLOT_OPTIONAL_POSSESSIVE = LITERAL_OPTIONAL_POSSESSIVE - LITERAL_ZERO_OR_MORE,
    SLOT_UP_TO_POSSESSIVE = LITERAL_UP_TO_POSSESSIVE - LITERAL_ZERO_OR_MORE,
};
static_assert(CHAR_TYPE_ZERO_OR_MORE + REPEAT_GRID_BLOCK_SIZE == REPEAT_ZERO_OR_MORE);

// The slot of a grid repeat's opcode.
inline constexpr int32_t repeat_slot(uint8_t opcode) {
    return (opcode - LITERAL_ZERO_OR_MORE) % REPEAT_GRID_BLOCK_SIZE;
}
// The slots whose repeat takes at least one character.
inline constexpr bool is_consuming_slot(int32_t slot) {
    return slot == SLOT_ONE_OR_MORE || slot == SLOT_ONE_OR_MORE_LAZY || slot == SLOT_EXACTLY ||
           slot == SLOT_ONE_OR_MORE_POSSESSIVE;
}

namespace P_VESTRA_TABLES_STATIC {

namespace detail {

using OPCODE_LENGTH_ARRAY = std::array<uint8_t, 256>;
using OPCODE_TRAIT_ARRAY = std::array<uint16_t, 256>;

#define VESTRA_OPCODE_LENGTH(name, length, traits) length,
constexpr uint8_t LISTED_LENGTHS[] = {VESTRA_OPCODES(VESTRA_OPCODE_LENGTH)};
#undef VESTRA_OPCODE_LENGTH

#define VESTRA_OPCODE_TRAITS(name, length, traits) static_cast<uint16_t>(traits),
constexpr uint16_t LISTED_TRAITS[] = {VESTRA_OPCODES(VESTRA_OPCODE_TRAITS)};
#undef VESTRA_OPCODE_TRAITS

// A table of every byte value: the listed entries, 0 past the last opcode.
template <class ARRAY, class LISTED>
constexpr ARRAY by_byte_value(const LISTED& listed) {
    ARRAY table{};
    for (size_t op = 0; op < std::size(listed); ++op) table[op] = listed[op];
    return table;
}

}  // namespace detail

// The length of each item, opcode byte included, indexed by any byte value:
// WIDE_CHAR_CLASS holds 0 and the named verbs hold 3, without their names;
// values past the last opcode hold 0. The constant the code walks read.
inline constexpr detail::OPCODE_LENGTH_ARRAY OPCODE_LENGTHS =
    detail::by_byte_value<detail::OPCODE_LENGTH_ARRAY>(detail::LISTED_LENGTHS);

// The traits of each item, indexed by any byte value; none past the last
// opcode.
inline constexpr detail::OPCODE_TRAIT_ARRAY OPCODE_TRAITS =
    detail::by_byte_value<detail::OPCODE_TRAIT_ARRAY>(detail::LISTED_TRAITS);

// Whether the item has any of the traits of `traits`.
inline constexpr bool has_trait(uint8_t opcode, uint16_t traits) {
    return (OPCODE_TRAITS[opcode] & traits) != 0;
}

// Constant where the opcode is: the step over an item of known kind.
inline constexpr uint8_t opcode_length(uint8_t opcode) { return OPCODE_LENGTHS[opcode]; }

// The same lengths for the listed opcodes as a table: built on first use from
// OPCODE_LENGTHS and never written.
const MV_STATIC<MV_NATURAL_8_ARRAY>& opcode_length_table();

}  // namespace P_VESTRA_TABLES_STATIC

using P_VESTRA_TABLES_STATIC::has_trait;
using P_VESTRA_TABLES_STATIC::opcode_length;
using P_VESTRA_TABLES_STATIC::opcode_length_table;
using P_VESTRA_TABLES_STATIC::OPCODE_LENGTHS;
using P_VESTRA_TABLES_STATIC::OPCODE_TRAITS;

// The item kinds a grid repeat can hold.
inline constexpr bool is_grid_repeat(uint8_t opcode) {
    return opcode >= LITERAL_ZERO_OR_MORE && opcode <= CHAR_TYPE_UP_TO_POSSESSIVE;
}
inline constexpr bool is_char_type_repeat(uint8_t opcode) {
    return opcode >= CHAR_TYPE_ZERO_OR_MORE && opcode <= CHAR_TYPE_UP_TO_POSSESSIVE;
}
// The slots that carry a 2-byte count: their items are the longer ones.
inline constexpr bool is_counted_slot(int32_t slot) {
    return OPCODE_LENGTHS[static_cast<size_t>(LITERAL_ZERO_OR_MORE + slot)] == 4;
}
// The type bytes of a property test, which carry two more bytes.
inline constexpr bool is_property_type(uint8_t type) {
    return type == NOT_HAVING_PROPERTY || type == HAVING_PROPERTY;
}

}  // namespace vestra
