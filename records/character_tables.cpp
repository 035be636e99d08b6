/*
 * Builds the default character tables and the two lists of white-space code points. Constant rows
 * of byte ranges say which bytes belong to each class; the put functions expand them, with the two
 * case maps, into one block of 1088 bytes. Each put function fills its own part of the block, so
 * their order is free. The class and type parts are filled by OR alone, so the block must start
 * zeroed.
 */
#include "records/character_tables.hpp"

#include <initializer_list>

#include "records/constant_table.hpp"

namespace vestra {

namespace {

// An inclusive range of byte values.
struct BYTE_RANGE {
    int32_t first;
    int32_t last;
};

// The bytes of each class bitmap, by the bitmap's offset in the bitmap part.
struct CLASS_MAP_MEMBERS {
    int32_t map;
    // The list does not own its ranges. Their arrays last as long as the constant table that is
    // initialised with them in place; a row filled by a later assignment would dangle.
    std::initializer_list<BYTE_RANGE> ranges;
};

// Bytes from 0x80 up are in no row, so they belong to no class. A row's map must be a multiple of
// 32 and at most 288, or its bits would run into the character types at 832.
const CLASS_MAP_MEMBERS CLASS_MAPS[] = {
    {CLASS_MAP_SPACE, {{0x09, 0x0D}, {' ', ' '}}},
    {CLASS_MAP_XDIGIT, {{'0', '9'}, {'A', 'F'}, {'a', 'f'}}},
    {CLASS_MAP_DIGIT, {{'0', '9'}}},
    {CLASS_MAP_UPPER, {{'A', 'Z'}}},
    {CLASS_MAP_LOWER, {{'a', 'z'}}},
    {CLASS_MAP_WORD, {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}},
    {CLASS_MAP_GRAPH, {{0x21, 0x7E}}},
    {CLASS_MAP_PRINT, {{0x20, 0x7E}}},
    {CLASS_MAP_PUNCT, {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}}},
    {CLASS_MAP_CNTRL, {{0x00, 0x1F}, {0x7F, 0x7F}}},
};

// The bytes that carry one character-type bit.
struct CTYPE_MEMBERS {
    uint8_t bit;
    std::initializer_list<BYTE_RANGE> ranges;
};

// VT is in the space bitmap but is no white space here.
const CTYPE_MEMBERS CTYPES[] = {
    {CTYPE_SPACE, {{0x09, 0x0A}, {0x0C, 0x0D}, {' ', ' '}}},
    {CTYPE_LETTER, {{'A', 'Z'}, {'a', 'z'}}},
    {CTYPE_DIGIT, {{'0', '9'}}},
    {CTYPE_XDIGIT, {{'0', '9'}, {'A', 'F'}, {'a', 'f'}}},
    {CTYPE_WORD, {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}},
    {CTYPE_META,
     {{0x00, 0x00},
      {'$', '$'},
      {'(', '+'},
      {'.', '.'},
      {'?', '?'},
      {'[', '\\'},
      {'^', '^'},
      {'{', '|'}}},
};

bool is_upper(int32_t c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(int32_t c) { return c >= 'a' && c <= 'z'; }

void put_case_maps(const MV_NATURAL_8_ARRAY& tables) {
    for (int32_t c = 0; c < 256; ++c) {
        int32_t lower = is_upper(c) ? c + 0x20 : c;
        // 'A' (0x41) and 'a' (0x61) swap here, while the lower-case map sends both to 0x61. Other
        // bytes map to themselves in both.
        int32_t flipped = is_upper(c) ? c + 0x20 : is_lower(c) ? c - 0x20 : c;
        tables.put_at(static_cast<uint8_t>(lower), LOWER_CASE_MAP_OFFSET + c);
        tables.put_at(static_cast<uint8_t>(flipped), CASE_FLIP_MAP_OFFSET + c);
    }
}

void put_class_maps(const MV_NATURAL_8_ARRAY& tables) {
    for (const CLASS_MAP_MEMBERS& members : CLASS_MAPS) {
        MV_NATURAL_8_POINTER map = tables.plus(CLASS_BITMAPS_OFFSET + members.map);
        for (BYTE_RANGE range : members.ranges) {
            // Byte c / 8 holds c, lowest bit first: '0' to '9' (48 to 57) set all of byte 6 and
            // the low two bits of byte 7.
            for (int32_t c = range.first; c <= range.last; ++c)
                map.put_at(static_cast<uint8_t>(map.item_at(c / 8) | 1 << (c % 8)), c / 8);
        }
    }
}

// One byte per character gathers the bits of every row it is in: 'A' ends as 0x02 | 0x08 | 0x10 =
// 0x1A.
void put_character_types(const MV_NATURAL_8_ARRAY& tables) {
    MV_NATURAL_8_POINTER types = tables.plus(CHARACTER_TYPES_OFFSET);
    for (const CTYPE_MEMBERS& members : CTYPES) {
        for (BYTE_RANGE range : members.ranges) {
            for (int32_t c = range.first; c <= range.last; ++c)
                types.put_at(static_cast<uint8_t>(types.item_at(c) | members.bit), c);
        }
    }
}

}  // namespace

namespace P_VESTRA_CHARTABLES_STATIC {

const MV_STATIC<MV_NATURAL_8_ARRAY>& default_character_tables() {
    static ONCE<MV_STATIC<MV_NATURAL_8_ARRAY>> tables;
    return constant_table(tables, [] {
        MV_NATURAL_8_ARRAY block =
            MV_NATURAL_8_ARRAY::make_with_dimensions({CHARACTER_TABLES_SIZE});
        put_case_maps(block);
        put_class_maps(block);
        put_character_types(block);
        return block;
    });
}

}  // namespace P_VESTRA_CHARTABLES_STATIC

namespace P_VESTRA_TABLES_STATIC {

// The end mark is above 0x10FFFF, the last code point, so no character can equal it.
const MV_STATIC<MV_NATURAL_32_ARRAY>& vertical_white_space_codes() {
    static ONCE<MV_STATIC<MV_NATURAL_32_ARRAY>> codes;
    return constant_table(codes, [] {
        return MV_NATURAL_32_ARRAY::make_from_array(
            {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029, WHITE_SPACE_LIST_END});
    });
}

// 0xA0 counts as white space here but has no space bit in the byte tables.
const MV_STATIC<MV_NATURAL_32_ARRAY>& horizontal_white_space_codes() {
    static ONCE<MV_STATIC<MV_NATURAL_32_ARRAY>> codes;
    return constant_table(codes, [] {
        return MV_NATURAL_32_ARRAY::make_from_array({0x09,   0x20,   0xA0,   0x1680,
                                                     0x180E, 0x2000, 0x2001, 0x2002,
                                                     0x2003, 0x2004, 0x2005, 0x2006,
                                                     0x2007, 0x2008, 0x2009, 0x200A,
                                                     0x202F, 0x205F, 0x3000, WHITE_SPACE_LIST_END});
    });
}

}  // namespace P_VESTRA_TABLES_STATIC

}  // namespace vestra
