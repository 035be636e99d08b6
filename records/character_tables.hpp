// The default character tables and the white-space code lists that the
// compiler and the matcher classify characters with. Each is one block,
// built on first use and the same for the whole run. Tested by
// tests/records/tables_character_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_array.hpp"
#include "memory/mv_static.hpp"

namespace vestra {

// Layout of every character table block, default or supplied by a caller.
inline constexpr int32_t LOWER_CASE_MAP_OFFSET = 0;
inline constexpr int32_t CASE_FLIP_MAP_OFFSET = 256;
inline constexpr int32_t CLASS_BITMAPS_OFFSET = 512;
inline constexpr int32_t CHARACTER_TYPES_OFFSET = 832;
inline constexpr int32_t CHARACTER_TABLES_SIZE = 1088;

// The class bitmaps, by their offset within the bitmap part.
inline constexpr int32_t CLASS_MAP_SIZE = 32;
inline constexpr int32_t CLASS_MAP_SPACE = 0;
inline constexpr int32_t CLASS_MAP_XDIGIT = 32;
inline constexpr int32_t CLASS_MAP_DIGIT = 64;
inline constexpr int32_t CLASS_MAP_UPPER = 96;
inline constexpr int32_t CLASS_MAP_LOWER = 128;
inline constexpr int32_t CLASS_MAP_WORD = 160;
inline constexpr int32_t CLASS_MAP_GRAPH = 192;
inline constexpr int32_t CLASS_MAP_PRINT = 224;
inline constexpr int32_t CLASS_MAP_PUNCT = 256;
inline constexpr int32_t CLASS_MAP_CNTRL = 288;

// The digits of numbers in pattern text, whatever the tables say.
inline constexpr bool is_decimal_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Bits of a character-type byte.
inline constexpr uint8_t CTYPE_SPACE = 0x01;
inline constexpr uint8_t CTYPE_LETTER = 0x02;
inline constexpr uint8_t CTYPE_DIGIT = 0x04;
inline constexpr uint8_t CTYPE_XDIGIT = 0x08;
inline constexpr uint8_t CTYPE_WORD = 0x10;
inline constexpr uint8_t CTYPE_META = 0x80;

// Ends each white-space code list.
inline constexpr uint32_t WHITE_SPACE_LIST_END = 0xFFFFFFFF;

namespace P_VESTRA_CHARTABLES_STATIC {

// The 1088-byte default tables, built on first use and never written.
const MV_STATIC<MV_NATURAL_8_ARRAY>& default_character_tables();

}  // namespace P_VESTRA_CHARTABLES_STATIC

namespace P_VESTRA_TABLES_STATIC {

// The vertical white-space code points, 8 entries with the end mark.
const MV_STATIC<MV_NATURAL_32_ARRAY>& vertical_white_space_codes();
// The horizontal white-space code points, 20 entries with the end mark.
const MV_STATIC<MV_NATURAL_32_ARRAY>& horizontal_white_space_codes();

}  // namespace P_VESTRA_TABLES_STATIC

using P_VESTRA_CHARTABLES_STATIC::default_character_tables;
using P_VESTRA_TABLES_STATIC::horizontal_white_space_codes;
using P_VESTRA_TABLES_STATIC::vertical_white_space_codes;

}  // namespace vestra
