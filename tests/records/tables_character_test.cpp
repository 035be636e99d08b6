/*
 * Checks the shared 1088-byte character table block and the two white space code lists against
 * values worked out independently in the tests. The table tests read through small helpers that
 * add a section's offset to a character code, so a wrong offset shows up as wrong contents. Most
 * loops run over all 256 byte values or the upper half of them, and stream the character into the
 * failure message. The tests only read the shared objects, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <vector>

#include "records/character_tables.hpp"

namespace vestra {
namespace {

const MV_NATURAL_8_ARRAY& tables() { return default_character_tables().item(); }

// `map` is a byte offset into the bitmaps, not an index. Each byte holds eight characters, lowest
// bit first: 0x0B is bit 3 of byte 1. The shift binds tighter than `&`, so the bit is moved down
// before it is masked.
bool in_class_map(int32_t map, int32_t c) {
    return (tables().item_at(CLASS_BITMAPS_OFFSET + map + c / 8) >> (c % 8) & 1) != 0;
}

uint8_t type_byte(int32_t c) { return tables().item_at(CHARACTER_TYPES_OFFSET + c); }

TEST(DefaultCharacterTables, AreOneBlockBuiltOnce) {
    EXPECT_EQ(tables().total_count(), CHARACTER_TABLES_SIZE);
    EXPECT_EQ(tables().byte_count(), 1088);
    EXPECT_TRUE(tables().is_allocated_memory());
    // Comparing addresses shows that repeated calls hand out the same object rather than an equal
    // copy.
    EXPECT_EQ(&default_character_tables(), &default_character_tables());
}

TEST(DefaultCharacterTables, CaseMapsChangeOnlyAsciiLetters) {
    for (int32_t c = 0; c < 256; ++c) {
        // The ranges are plain ASCII, so bytes from 0x80 up must map to themselves in both tables.
        // 'A' (65) becomes 97 in both, while 'a' (97) stays 97 in the first and becomes 65 in the
        // second.
        bool upper = c >= 'A' && c <= 'Z';
        bool lower = c >= 'a' && c <= 'z';
        EXPECT_EQ(tables().item_at(LOWER_CASE_MAP_OFFSET + c), upper ? c + 32 : c) << c;
        EXPECT_EQ(tables().item_at(CASE_FLIP_MAP_OFFSET + c), upper   ? c + 32
                                                              : lower ? c - 32
                                                                      : c)
            << c;
    }
}

// The type byte of every character, as the kinds of character it sums up.
TEST(DefaultCharacterTables, TypeBytesByKindOfCharacter) {
    // 0x0B is left out on purpose: its type byte is expected to be 0.
    const std::vector<int32_t> white_space = {0x09, 0x0A, 0x0C, 0x0D, 0x20};
    const std::vector<int32_t> meta = {0x00, '$', '(',  ')', '*', '+', '.',
                                       '?',  '[', '\\', '^', '{', '|'};
    auto listed = [](const std::vector<int32_t>& list, int32_t c) {
        for (int32_t member : list)
            if (member == c) return true;
        return false;
    };
    for (int32_t c = 0; c < 256; ++c) {
        // The order of the branches matters: hex letters come before the full letter range, or 'A'
        // would expect 0x12 instead of 0x1A. A character that no branch takes, such as ']' or '}',
        // must have type 0.
        uint8_t expected = 0;
        if (c >= '0' && c <= '9')
            expected = 0x1C;
        else if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
            expected = 0x1A;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            expected = 0x12;
        else if (c == '_')
            expected = 0x10;
        else if (listed(white_space, c))
            expected = CTYPE_SPACE;
        else if (listed(meta, c))
            expected = CTYPE_META;
        EXPECT_EQ(type_byte(c), expected) << c;
    }
}

// `members` is the exact size of the class; the two lists are only samples, chosen mostly at the
// edges of its ranges.
struct CLASS_MAP_CASE {
    int32_t map;
    size_t members;
    std::vector<int32_t> some_members;
    std::vector<int32_t> some_others;
};

TEST(DefaultCharacterTables, ClassBitmapsHoldTheirCharacters) {
    const CLASS_MAP_CASE cases[] = {
        {CLASS_MAP_SPACE, 6, {0x09, 0x0B, 0x0D, ' '}, {0x08, 0x0E, 0x85, 0xA0}},
        {CLASS_MAP_XDIGIT, 22, {'0', '9', 'A', 'F', 'a', 'f'}, {'G', 'g', '/'}},
        {CLASS_MAP_DIGIT, 10, {'0', '9'}, {'/', ':', 'a'}},
        {CLASS_MAP_UPPER, 26, {'A', 'Z'}, {'@', '[', 'a'}},
        {CLASS_MAP_LOWER, 26, {'a', 'z'}, {'`', '{', 'A'}},
        {CLASS_MAP_WORD, 63, {'0', 'A', '_', 'z'}, {'-', '`', ' '}},
        {CLASS_MAP_GRAPH, 94, {0x21, 'A', '_', 0x7E}, {' ', 0x7F}},
        {CLASS_MAP_PRINT, 95, {' ', 'A', '_', 0x7E}, {0x1F, 0x7F}},
        {CLASS_MAP_PUNCT, 32, {'!', '/', ':', '@', '[', '_', '`', '{', '~'}, {'0', 'A', ' '}},
        {CLASS_MAP_CNTRL, 33, {0x00, 0x0B, 0x1F, 0x7F}, {' ', 0x80}},
    };
    for (const CLASS_MAP_CASE& each : cases) {
        std::bitset<256> members;
        for (int32_t c = 0; c < 256; ++c) members[c] = in_class_map(each.map, c);
        // The count catches stray or lost bits that the samples miss. For the word map it is 26 +
        // 26 + 10 + 1 = 63.
        EXPECT_EQ(members.count(), each.members) << "map " << each.map;
        for (int32_t c : each.some_members) EXPECT_TRUE(members[c]) << each.map << " " << c;
        for (int32_t c : each.some_others) EXPECT_FALSE(members[c]) << each.map << " " << c;
    }
}

TEST(DefaultCharacterTables, SpaceBitmapBytes) {
    // 0x3E in byte 1 sets bits 1 to 5, which are characters 9 to 13; 0x01 in byte 4 is character
    // 32, the space.
    const uint8_t expected_start[] = {0x00, 0x3E, 0x00, 0x00, 0x01};
    for (int32_t i = 0; i < CLASS_MAP_SIZE; ++i) {
        uint8_t expected = i < 5 ? expected_start[i] : 0;
        EXPECT_EQ(tables().item_at(CLASS_BITMAPS_OFFSET + CLASS_MAP_SPACE + i), expected) << i;
    }
}

TEST(DefaultCharacterTables, HighBytesHaveNoClassAndNoType) {
    for (int32_t c = 0x80; c < 256; ++c) {
        // The ten maps lie back to back, so stepping by the map size visits each one's starting
        // offset.
        for (int32_t map = 0; map < 10 * CLASS_MAP_SIZE; map += CLASS_MAP_SIZE)
            EXPECT_FALSE(in_class_map(map, c)) << map << " " << c;
        EXPECT_EQ(type_byte(c), 0) << c;
    }
}

TEST(DefaultCharacterTables, VerticalTabIsInTheSpaceMapButNoWhiteSpace) {
    EXPECT_TRUE(in_class_map(CLASS_MAP_SPACE, 0x0B));
    EXPECT_TRUE(in_class_map(CLASS_MAP_CNTRL, 0x0B));
    EXPECT_EQ(type_byte(0x0B) & CTYPE_SPACE, 0);
}

TEST(WhiteSpaceCodes, ListsEndWithTheMark) {
    // The closing 0xFFFFFFFF lies above the last Unicode code point, 0x10FFFF, so it cannot be
    // mistaken for a listed character.
    const std::vector<uint32_t> vertical = {0x0A, 0x0B,   0x0C,   0x0D,
                                            0x85, 0x2028, 0x2029, 0xFFFFFFFF};
    const std::vector<uint32_t> horizontal = {
        0x09,   0x20,   0xA0,   0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
        0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000, 0xFFFFFFFF};
    // Copies the end mark too, since it counts as an item; the comparison therefore checks order,
    // length and mark together.
    auto as_vector = [](const MV_NATURAL_32_ARRAY& list) {
        std::vector<uint32_t> codes;
        for (int32_t i = 0; i < list.total_count(); ++i) codes.push_back(list.item_at(i));
        return codes;
    };
    EXPECT_EQ(as_vector(vertical_white_space_codes().item()), vertical);
    EXPECT_EQ(as_vector(horizontal_white_space_codes().item()), horizontal);
    EXPECT_EQ(&vertical_white_space_codes(), &vertical_white_space_codes());
    EXPECT_EQ(&horizontal_white_space_codes(), &horizontal_white_space_codes());
}

}  // namespace
}  // namespace vestra
