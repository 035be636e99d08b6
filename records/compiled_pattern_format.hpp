// The compiled pattern as the compiler writes it and the matcher reads it:
// block layout, option word, header flags, newline codes, the 2-byte
// big-endian operands of the code and the rules for walking the code. The
// walkers test no bound: they trust code this compiler wrote. Tested by
// tests/records/format_code_walk_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_pointer.hpp"
#include "records/character_tables.hpp"
#include "records/opcodes.hpp"

namespace vestra {

// Block layout and limits.
inline constexpr uint32_t PATTERN_MAGIC = 0x50435245;
inline constexpr int32_t COMPILED_PATTERN_HEADER_SIZE = 48;
// Width of a group link and of every other 2-byte operand in the code.
inline constexpr int32_t LINK_SIZE = 2;
// The longest compiled code: links and call offsets are LINK_SIZE bytes, so
// longer code could not be linked. Past it the compilation fails with
// ERROR_PATTERN_TOO_LARGE. Tested by tests/driver/bounds_test.cpp
// (CompiledSizeAtTheLimit, CompiledSizeOneByteOver).
inline constexpr int32_t COMPILED_LENGTH_LIMIT = 65536;
// The running length of a compile pass may not pass this.
inline constexpr int32_t LENGTH_OVERFLOW_LIMIT = 0x7FFFFFEB;
// The longest group name, so that a name-table entry (2-byte number, name,
// NUL) stays small; a longer one fails with ERROR_NAME_TOO_LONG, whose
// message states it. Tested by tests/compiler/references_test.cpp.
inline constexpr int32_t GROUP_NAME_LENGTH_LIMIT = 32;
// The most named groups, which bounds the name table beside the code; one
// more fails with ERROR_TOO_MANY_NAMES, whose message states it. Tested by
// tests/driver/bounds_test.cpp (OneNameTooMany).
inline constexpr int32_t GROUP_NAME_COUNT_LIMIT = 10000;
// The group number of a recursion condition that any recursion satisfies.
inline constexpr int32_t ANY_RECURSION = 0xFFFF;

// The option word, shared by compile options and match options.
inline constexpr uint32_t OPT_IGNORE_CASE = 0x00000001;
inline constexpr uint32_t OPT_LINE_ANCHORS = 0x00000002;
inline constexpr uint32_t OPT_DOT_MATCHES_NEWLINE = 0x00000004;
inline constexpr uint32_t OPT_FREE_SPACING = 0x00000008;
inline constexpr uint32_t OPT_ANCHOR_START = 0x00000010;
inline constexpr uint32_t OPT_DOLLAR_AT_END_ONLY = 0x00000020;
inline constexpr uint32_t OPT_STRICT_ESCAPES = 0x00000040;
inline constexpr uint32_t OPT_NOT_LINE_START = 0x00000080;
inline constexpr uint32_t OPT_NOT_LINE_END = 0x00000100;
inline constexpr uint32_t OPT_LAZY_BY_DEFAULT = 0x00000200;
inline constexpr uint32_t OPT_NO_EMPTY_MATCH = 0x00000400;
inline constexpr uint32_t OPT_UTF8 = 0x00000800;
inline constexpr uint32_t OPT_EXPLICIT_CAPTURE = 0x00001000;
inline constexpr uint32_t OPT_SKIP_UTF8_CHECK = 0x00002000;
inline constexpr uint32_t OPT_AUTO_CALLOUT = 0x00004000;
inline constexpr uint32_t OPT_PARTIAL_SOFT = 0x00008000;
inline constexpr uint32_t OPT_FIRST_LINE_ONLY = 0x00040000;
inline constexpr uint32_t OPT_DUPLICATE_NAMES = 0x00080000;
inline constexpr uint32_t OPT_NEWLINE_MASK = 0x00700000;
inline constexpr uint32_t OPT_BSR_ANYCRLF = 0x00800000;
inline constexpr uint32_t OPT_BSR_UNICODE = 0x01000000;
// The "\R" field; both bits set name no convention.
inline constexpr uint32_t OPT_BSR_MASK = OPT_BSR_ANYCRLF | OPT_BSR_UNICODE;
inline constexpr uint32_t OPT_JSCRIPT_COMPAT = 0x02000000;
inline constexpr uint32_t OPT_NO_START_OPT = 0x04000000;
inline constexpr uint32_t OPT_PARTIAL_HARD = 0x08000000;
inline constexpr uint32_t OPT_NO_EMPTY_AT_START = 0x10000000;
inline constexpr uint32_t OPT_UCP = 0x20000000;

// Values of the newline field (the option word masked with OPT_NEWLINE_MASK);
// 0 is the default, LF.
inline constexpr uint32_t OPT_NEWLINE_CR = 0x00100000;
inline constexpr uint32_t OPT_NEWLINE_LF = 0x00200000;
inline constexpr uint32_t OPT_NEWLINE_CRLF = 0x00300000;
inline constexpr uint32_t OPT_NEWLINE_ANY = 0x00400000;
inline constexpr uint32_t OPT_NEWLINE_ANYCRLF = 0x00500000;

// Bits each entry refuses.
inline constexpr uint32_t COMPILE_OPTIONS_REJECTED = 0xD8038580;
inline constexpr uint32_t MATCH_OPTIONS_REJECTED = 0xE20F5A6F;

// Newline conventions, as held in `nltype`.
inline constexpr int32_t NEWLINE_TYPE_FIXED = 0;
inline constexpr int32_t NEWLINE_TYPE_ANY = 1;
inline constexpr int32_t NEWLINE_TYPE_ANYCRLF = 2;

// Header flags.
inline constexpr uint16_t FLAG_CODE_UNIT_8 = 0x0001;
inline constexpr uint16_t FLAG_FIRST_CHAR_SET = 0x0010;
inline constexpr uint16_t FLAG_FIRST_CHAR_CASELESS = 0x0020;
inline constexpr uint16_t FLAG_REQ_CHAR_SET = 0x0040;
inline constexpr uint16_t FLAG_REQ_CHAR_CASELESS = 0x0080;
inline constexpr uint16_t FLAG_START_AT_LINE_START = 0x0100;
inline constexpr uint16_t FLAG_NO_PARTIAL = 0x0200;
inline constexpr uint16_t FLAG_DUPNAMES_CHANGED = 0x0400;
inline constexpr uint16_t FLAG_HAS_CR_OR_LF = 0x0800;
inline constexpr uint16_t FLAG_HAS_THEN = 0x1000;

// Flags of a first or required character while compiling: one of the two
// negative states, or a combination of the two bits.
inline constexpr int32_t CHAR_FLAGS_UNSET = -2;
inline constexpr int32_t CHAR_FLAGS_NONE = -1;
inline constexpr int32_t CHAR_FLAG_CASELESS = 1;
inline constexpr int32_t CHAR_FLAG_VARIES = 2;

// The unsigned 2-byte operand at byte `offset` of `code`, high byte first.
inline uint32_t get_2_bytes(MV_NATURAL_8_POINTER code, int32_t offset) {
    return static_cast<uint32_t>(code.item_at(offset)) << 8 | code.item_at(offset + 1);
}

// Stores the low 16 bits of `value` at byte `offset` of `code`, high byte
// first.
inline void put_2_bytes(MV_NATURAL_8_POINTER code, int32_t offset, uint32_t value) {
    code.put_at(static_cast<uint8_t>(value >> 8), offset);
    code.put_at(static_cast<uint8_t>(value), offset + 1);
}

// The item layout. An item is its opcode byte and operands at fixed offsets
// after it; a 2-byte operand is high byte first. Every reader and writer of
// an operand goes through the names below.

// The length of the items of kinds FIRST and REST, which must agree on it:
// a step over an item known to be one of them stays one add.
template <OPCODE FIRST, OPCODE... REST>
constexpr int32_t shared_length() {
    static_assert(((opcode_length(REST) == opcode_length(FIRST)) && ...),
                  "the item kinds differ in length");
    return opcode_length(FIRST);
}

// Where an item's first operand starts: right after the opcode.
inline constexpr int32_t OPERAND_AT = 1;
// The 2-byte first operand: a link, a group or reference number, a repeat
// count or minimum, a call's offset, a condition's number, a step back.
inline uint32_t operand_of(MV_NATURAL_8_POINTER item) { return get_2_bytes(item, OPERAND_AT); }
inline void set_operand_of(MV_NATURAL_8_POINTER item, uint32_t value) {
    put_2_bytes(item, OPERAND_AT, value);
}

// The link operand of an opening item, a NEXT_ALTERNATIVE or a closing item
// (a closing item's link counts back to its opening item).
inline int32_t link_of(MV_NATURAL_8_POINTER item) { return static_cast<int32_t>(operand_of(item)); }
inline void set_link_of(MV_NATURAL_8_POINTER item, int32_t link) {
    set_operand_of(item, static_cast<uint32_t>(link));
}
// A capturing opening item holds its group number after its link.
inline constexpr int32_t GROUP_NUMBER_AT = OPERAND_AT + LINK_SIZE;
inline uint32_t group_number_of(MV_NATURAL_8_POINTER opening_item) {
    return get_2_bytes(opening_item, GROUP_NUMBER_AT);
}
inline void set_group_number_of(MV_NATURAL_8_POINTER opening_item, uint32_t number) {
    put_2_bytes(opening_item, GROUP_NUMBER_AT, number);
}
// A counted grid repeat holds its count before its literal or type.
inline constexpr int32_t REPEAT_COUNT_SIZE = 2;
// Where a grid repeat keeps its literal or type: after the count for the
// counted slots, else right after the opcode.
inline constexpr int32_t grid_repeat_operand(uint8_t opcode) {
    return is_counted_slot(repeat_slot(opcode)) ? OPERAND_AT + REPEAT_COUNT_SIZE : OPERAND_AT;
}
// A REPEAT_RANGE item holds its minimum, then its maximum (0 for none).
inline constexpr int32_t RANGE_MAXIMUM_AT = OPERAND_AT + 2;
inline uint32_t range_minimum_of(MV_NATURAL_8_POINTER range) { return operand_of(range); }
inline uint32_t range_maximum_of(MV_NATURAL_8_POINTER range) {
    return get_2_bytes(range, RANGE_MAXIMUM_AT);
}
// A class item's map of the bytes it matches follows its opcode.
inline MV_NATURAL_8_POINTER class_map_of(MV_NATURAL_8_POINTER class_item) {
    return class_item.plus(OPERAND_AT);
}
// A conditional group's condition item follows its opening item.
inline MV_NATURAL_8_POINTER condition_of(MV_NATURAL_8_POINTER conditional) {
    return conditional.plus(shared_length<CONDITIONAL_GROUP, CONDITIONAL_GROUP_CHECK_EMPTY>());
}
// A callout item: its number, the pattern offset of the item it stands
// before, and that item's length in the pattern.
inline constexpr int32_t CALLOUT_NUMBER_AT = OPERAND_AT;
inline constexpr int32_t CALLOUT_PATTERN_OFFSET_AT = CALLOUT_NUMBER_AT + 1;
inline constexpr int32_t CALLOUT_PATTERN_LENGTH_AT = CALLOUT_PATTERN_OFFSET_AT + 2;
// A named verb: the name's length, then the name with its NUL.
inline constexpr int32_t VERB_NAME_LENGTH_AT = OPERAND_AT;
inline constexpr int32_t VERB_NAME_AT = VERB_NAME_LENGTH_AT + 1;

// A name table entry: the group number, then the name with its NUL.
inline constexpr int32_t NAME_ENTRY_NAME_AT = 2;
inline uint32_t name_entry_number(MV_NATURAL_8_POINTER entry) { return get_2_bytes(entry, 0); }
inline void set_name_entry_number(MV_NATURAL_8_POINTER entry, uint32_t number) {
    put_2_bytes(entry, 0, number);
}
// The entry of a name of `length` bytes.
inline constexpr int32_t name_entry_size_for(int32_t length) {
    return NAME_ENTRY_NAME_AT + length + 1;
}

// The marker before a group that may be skipped, or is skipped.
inline constexpr int32_t GROUP_MARKER_LENGTH =
    shared_length<SKIPPABLE_GROUP_GREEDY, SKIPPABLE_GROUP_LAZY, SKIPPABLE_GROUP_POSSESSIVE,
                  SKIP_NEXT_GROUP>();
// Every closing item of a group.
inline constexpr int32_t CLOSING_ITEM_LENGTH =
    shared_length<GROUP_END, GROUP_END_REPEAT_GREEDY, GROUP_END_REPEAT_LAZY,
                  GROUP_END_REPEAT_POSSESSIVE>();
// A single literal item, negated or not, caseless or not: the opcode, then
// the character.
inline constexpr int32_t LITERAL_ITEM_LENGTH =
    shared_length<LITERAL, LITERAL_CASELESS, NOT_LITERAL, NOT_LITERAL_CASELESS>();
// The bytes of a literal's character in the code.
inline constexpr int32_t CHARACTER_WIDTH = LITERAL_ITEM_LENGTH - OPERAND_AT;
inline uint8_t literal_of(MV_NATURAL_8_POINTER literal_item) {
    return literal_item.item_at(OPERAND_AT);
}
inline constexpr int32_t CLASS_ITEM_LENGTH = shared_length<CLASS_BITMAP, NEGATED_CLASS_BITMAP>();
inline constexpr int32_t RANGE_ITEM_LENGTH = shared_length<REPEAT_RANGE, REPEAT_RANGE_LAZY>();

// The operands above fill their items exactly, so a change of a length in
// the opcode list or of LINK_SIZE stops the build here.
static_assert(OPERAND_AT + LINK_SIZE == opcode_length(NEXT_ALTERNATIVE));
static_assert(OPERAND_AT + LINK_SIZE == opcode_length(RECURSIVE_CALL));
static_assert(GROUP_NUMBER_AT + 2 == opcode_length(CAPTURING_GROUP));
static_assert(RANGE_MAXIMUM_AT + 2 == opcode_length(REPEAT_RANGE));
static_assert(OPERAND_AT + CLASS_MAP_SIZE == CLASS_ITEM_LENGTH);
static_assert(CALLOUT_PATTERN_LENGTH_AT + 2 == opcode_length(CALLOUT_ITEM));
static_assert(VERB_NAME_AT + 1 == opcode_length(VERB_MARK));

// Walking the code. The item step enters groups: after an opening item
// comes the first item of its first branch.

// One link on from an opening item or a NEXT_ALTERNATIVE: the next branch's
// NEXT_ALTERNATIVE or the group's closing item.
inline MV_NATURAL_8_POINTER linked_item(MV_NATURAL_8_POINTER item) {
    return item.plus(link_of(item));
}
// The first item of the alternative whose head (the opening item or a
// NEXT_ALTERNATIVE) is `head`.
inline MV_NATURAL_8_POINTER alternative_start(MV_NATURAL_8_POINTER head) {
    return head.plus(opcode_length(head.item()));
}
// The opening items that carry a group number.
inline bool is_capturing_opening(uint8_t opcode) { return has_trait(opcode, TRAIT_CAPTURING); }

// Bytes from the item at `code` to the next item.
int32_t item_length(MV_NATURAL_8_POINTER code);
// The item after the one at `code`.
MV_NATURAL_8_POINTER next_item(MV_NATURAL_8_POINTER code);
// From a group's closing item, whose link counts back, its opening item.
inline MV_NATURAL_8_POINTER group_opening_item(MV_NATURAL_8_POINTER closing_item) {
    return closing_item.minus(link_of(closing_item));
}
// From a group's opening item, the group's closing item, found by following
// the links through its branches.
MV_NATURAL_8_POINTER group_closing_item(MV_NATURAL_8_POINTER opening_item);
// The first item after the whole group whose opening item is given.
MV_NATURAL_8_POINTER item_after_group(MV_NATURAL_8_POINTER opening_item);

}  // namespace vestra
