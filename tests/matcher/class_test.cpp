// Character classes with and without their repeat suffixes, on
// hand-assembled code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// A class item over the bytes of `members`; the negated form holds its map
// inverted, as the compiler writes it.
CODE class_of(const std::string& members, bool negated = false) {
    // One bit for each of the 256 byte values, 32 bytes in all. The plain form starts with no byte
    // in the class, the negated form with all of them.
    CODE map(32, negated ? 0xFF : 0x00);
    for (char member : members) {
        // The conversion has to come before the arithmetic: where char is signed, 0xFF would be -1
        // and give a negative shift. As 255 it lands in map byte 31, bit 7.
        auto byte = static_cast<uint8_t>(member);
        // The flip serves both forms: it sets the bit in an empty map and clears it in a full one.
        // For "a", 97, that is bit 1 of map byte 12, giving 0x02 or 0xFD. A member named twice
        // would flip back, so each may appear once only.
        map[byte / 8] = static_cast<uint8_t>(map[byte / 8] ^ (1u << (byte % 8)));
    }
    return CODE{negated ? NEGATED_CLASS_BITMAP : CLASS_BITMAP} + map;
}

struct CLASS_CASE {
    const char* name;
    CODE body;
    std::string subject;
    std::string expected;
    int32_t match_options = 0;
};

// Without a suffix the class takes exactly one byte. Strings with a zero byte are built with an
// explicit length, as they would otherwise end at it. The partial rows begin with a literal so
// that a byte has been taken before the end is met.
TEST(ClassSingle, OneByteOfTheMap) {
    for (const CLASS_CASE& c : std::vector<CLASS_CASE>{
             {"[ab]", class_of("ab"), "xb", "1 [1,2]"},
             {"[ab], none", class_of("ab"), "xyz", "-1"},
             {"[^a]", class_of("a", true), "ab", "1 [1,2]"},
             {"[^a], only a", class_of("a", true), "aa", "-1"},
             {"[\\x00\\xff]", class_of(std::string("\0\xff", 2)), std::string("a\xff", 2),
              "1 [1,2]"},
             {"all-ones negated maps", class_of("", true) + class_of("", true) + class_of("", true),
              std::string("\0\x80\xff", 3), "1 [0,3]"},
             {"a[b], soft", literal("a") + class_of("b"), "a", "-12 [0,1]", SOFT},
             {"a[b], hard", literal("a") + class_of("b"), "a", "-12 [0,1]", HARD},
         }) {
        EXPECT_EQ(describe_hand_match(c.body, c.subject, c.match_options), c.expected) << c.name;
    }
}

// In a range suffix a maximum of 0 means no limit, so {2,} is written as 2, 0. The limit row shows
// a lazy range running out: on "aaab", start 0 takes two bytes and still faces an "a", so it
// fails; start 1 takes two and finds the "b", giving [1,4].
TEST(ClassRepeat, EverySuffix) {
    for (const CLASS_CASE& c : std::vector<CLASS_CASE>{
             {"[ab]*b", class_of("ab") + CODE{REPEAT_ZERO_OR_MORE} + literal("b"), "abab",
              "1 [0,4]"},
             {"[ab]*?b", class_of("ab") + CODE{REPEAT_ZERO_OR_MORE_LAZY} + literal("b"), "aab",
              "1 [0,3]"},
             {"[ab]*?c stops outside the class",
              class_of("ab") + CODE{REPEAT_ZERO_OR_MORE_LAZY} + literal("c"), "axc", "1 [2,3]"},
             {"[ab]+", class_of("ab") + CODE{REPEAT_ONE_OR_MORE}, "xbax", "1 [1,3]"},
             {"[ab]+?", class_of("ab") + CODE{REPEAT_ONE_OR_MORE_LAZY}, "ab", "1 [0,1]"},
             {"[ab]?b", class_of("ab") + CODE{REPEAT_OPTIONAL} + literal("b"), "b", "1 [0,1]"},
             {"[ab]??b", class_of("ab") + CODE{REPEAT_OPTIONAL_LAZY} + literal("b"), "bb",
              "1 [0,1]"},
             {"[ab]{2,}", class_of("ab") + range_suffix(REPEAT_RANGE, 2, 0), "xabab", "1 [1,5]"},
             {"[ab]{2,} too few", class_of("ab") + range_suffix(REPEAT_RANGE, 2, 0), "xa", "-1"},
             {"[ab]{1,2}", class_of("ab") + range_suffix(REPEAT_RANGE, 1, 2), "abab", "1 [0,2]"},
             {"[ab]{1,3}?b", class_of("ab") + range_suffix(REPEAT_RANGE_LAZY, 1, 3) + literal("b"),
              "aab", "1 [0,3]"},
             {"[a]{0,2}?b, limit",
              class_of("a") + range_suffix(REPEAT_RANGE_LAZY, 0, 2) + literal("b"), "aaab",
              "1 [1,4]"},
             {"[^a]{3}", class_of("a", true) + range_suffix(REPEAT_RANGE, 3, 3), "xyzw", "1 [0,3]"},
             {"[ab]*x, hard", class_of("ab") + CODE{REPEAT_ZERO_OR_MORE} + literal("x"), "ab",
              "-12 [0,2]", HARD},
             {"[ab]*x, soft", class_of("ab") + CODE{REPEAT_ZERO_OR_MORE} + literal("x"), "ab",
              "-12 [0,2]", SOFT},
         }) {
        EXPECT_EQ(describe_hand_match(c.body, c.subject, c.match_options), c.expected) << c.name;
    }
}

// Entries to the top of a level: 2 when no nested call is made (the
// outermost group continues from the top of the first level).
TEST(ClassRepeat, NestedCallsOnlyAtBacktrackingPoints) {
    struct CASE {
        const char* name;
        CODE body;
        std::string subject;
        uint32_t calls;
    };
    // A fixed count leaves nothing to choose and adds no call. The greedy star on an empty subject
    // tries the rest once, 2 + 1 = 3. The lazy star on "abc" tries it at offsets 0, 1 and 2 before
    // "c" fits, 2 + 3 = 5.
    for (const CASE& c : std::vector<CASE>{
             {"no suffix", class_of("ab"), "a", 2},
             {"{3,3}", class_of("ab") + range_suffix(REPEAT_RANGE, 3, 3), "abab", 2},
             {"* at the end tries the rest once", class_of("ab") + CODE{REPEAT_ZERO_OR_MORE}, "",
              3},
             {"*? tries the rest before each byte",
              class_of("ab") + CODE{REPEAT_ZERO_OR_MORE_LAZY} + literal("c"), "abc", 5},
         }) {
        HAND_MATCH m(pattern(c.body), c.subject);
        EXPECT_EQ(m.run(), CORE_MATCH) << c.name;
        // The count means something only after the run above, and a change in it points to a
        // repeat that nests more or less often even where the match result stays the same.
        EXPECT_EQ(m.calls(), c.calls) << c.name;
    }
}

// Classes as the compiler writes them.
TEST(ClassRepeat, CompiledForms) {
    // The sources add what the hand-made maps leave out: ranges, a type inside a class, and
    // caseless letters, where [a-c]+ takes "AbC" whole.
    expect_compiled_cases({
        {"[ab]{2,}", "xabab", "1 [1,5]"},
        {"[^a]", "ab", "1 [1,2]"},
        {"[ab]*?c", "abc", "1 [0,3]"},
        {"[a-c]{3}", "xabcd", "1 [1,4]"},
        {"(?i)[a-c]+", "xAbC", "1 [1,4]"},
        {"[^\\x00-\\x7f]+", "a\x80\xff", "1 [1,3]"},
        {"[\\d_]+", "-1_2-", "1 [1,4]"},
        {"[ab]*x", "ab", "-12 [0,2]", HARD},
    });
}

}  // namespace
}  // namespace vestra::matcher_test
