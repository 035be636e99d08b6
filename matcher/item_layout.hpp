// The matcher's constant steps over items whose kind it knows, or knows to
// be one of a few kinds: the length those kinds share, checked at compile
// time, so that a step stays one add and reads no table. Also the
// character of a single literal item. Tested through the handlers that
// step with them.
#pragma once

#include <cstdint>

#include "memory/mv_pointer.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// The length of the items of kinds FIRST and REST, which must agree on it.
template <OPCODE FIRST, OPCODE... REST>
constexpr int32_t shared_length() {
    static_assert(((opcode_length(REST) == opcode_length(FIRST)) && ...),
                  "the item kinds differ in length");
    return opcode_length(FIRST);
}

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

// The character of a single literal item.
inline uint8_t literal_of(MV_NATURAL_8_POINTER literal_item) {
    return literal_item.item_at(OPERAND_AT);
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
