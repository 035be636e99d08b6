// Quantifiers through the compile entry: the repeat grid, the repeat items
// after classes and back references, the possessive forms, the automatic
// possessive test, and their errors. Each pattern sits in a block of
// exactly its own size, so a look-ahead past the terminating NUL shows
// under the sanitizers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/entry_harness.hpp"
#include "tests/compiler/item_cases.hpp"

namespace vestra {
namespace {

using test_support::compile;
using test_support::COMPILE_OUTCOME;
using test_support::ITEM_CODE_CASE;
using test_support::ITEM_ERROR_CASE;
using test_support::ItemCode;
using test_support::ItemError;
using test_support::joined;

// Checks what a quantifier turns into, by compiling small patterns and looking at the result from
// four sides. One table compares the complete items, with class_of building the bitmaps for those
// that hold a class. A second looks at the first opcode alone, to see whether the item that
// follows allows the repeat to become possessive. A third lists the errors with their offsets, and
// the last follows the effect of a repeat on the first and required characters. The tables are
// independent and share no state.
std::vector<uint8_t> class_of(std::initializer_list<uint8_t> members) {
    // One opcode byte and 32 bytes of bitmap, a bit for each of the 256 byte values.
    std::vector<uint8_t> code(33, 0);
    code[0] = CLASS_BITMAP;
    // The byte is chosen by c / 8 and the bit by c % 8, lowest bit first. 'a' is 97, so it sets
    // bit 1 of bitmap byte 12; 'b' sets bit 2 of the same byte, which becomes 0x06. The added 1
    // steps over the opcode.
    for (uint8_t c : members) code[1 + c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    return code;
}

// A single character or type has its count split: the required part comes first and the rest
// follows, so a{2,9}? is exactly 2 and then up to 7. Counts take two bytes, high byte first: 300
// is 0x01, 0x2C. A class keeps its bounds in one range item instead, where a maximum of 0 means no
// limit. A possessive plus either changes the last opcode or puts an atomic group around the
// items; for a{1,3}+ its distance is 3 + 2 + 4 = 9. A minimum of 0 on the next item, as in
// "a+b{00,3}", rules out the automatic possessive form.
INSTANTIATE_TEST_SUITE_P(
    Repeats, ItemCode,
    ::testing::Values(
        ITEM_CODE_CASE{"a*", 0, {LITERAL_ZERO_OR_MORE, 'a'}},
        ITEM_CODE_CASE{"a+?", 0, {LITERAL_ONE_OR_MORE_LAZY, 'a'}},
        ITEM_CODE_CASE{"a?", 0, {LITERAL_OPTIONAL, 'a'}},
        ITEM_CODE_CASE{"a??", 0, {LITERAL_OPTIONAL_LAZY, 'a'}},
        ITEM_CODE_CASE{"a{0,5}", 0, {LITERAL_UP_TO, 0, 5, 'a'}},
        ITEM_CODE_CASE{"a{1,3}", 0, {LITERAL, 'a', LITERAL_UP_TO, 0, 2, 'a'}},
        ITEM_CODE_CASE{"a{1,2}?", 0, {LITERAL, 'a', LITERAL_UP_TO_LAZY, 0, 1, 'a'}},
        ITEM_CODE_CASE{"a{3}", 0, {LITERAL_EXACTLY, 0, 3, 'a'}},
        ITEM_CODE_CASE{"a{300}", 0, {LITERAL_EXACTLY, 0x01, 0x2C, 'a'}},
        ITEM_CODE_CASE{"a{65535}", 0, {LITERAL_EXACTLY, 0xFF, 0xFF, 'a'}},
        ITEM_CODE_CASE{"a{2,}", 0, {LITERAL_EXACTLY, 0, 2, 'a', LITERAL_ZERO_OR_MORE, 'a'}},
        ITEM_CODE_CASE{"a{2,3}", 0, {LITERAL_EXACTLY, 0, 2, 'a', LITERAL_OPTIONAL, 'a'}},
        ITEM_CODE_CASE{"a{2,9}?", 0, {LITERAL_EXACTLY, 0, 2, 'a', LITERAL_UP_TO_LAZY, 0, 7, 'a'}},
        ITEM_CODE_CASE{"a{1}a{1,1}", 0, {LITERAL, 'a', LITERAL, 'a'}},
        ITEM_CODE_CASE{"a{0}b", 0, {LITERAL, 'b'}}, ITEM_CODE_CASE{"[ab]{0}b", 0, {LITERAL, 'b'}},
        ITEM_CODE_CASE{
            "(a)\\1{0}", 0, {CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'a', GROUP_END, 0, 7}},
        ITEM_CODE_CASE{
            "a{,3}", 0, {LITERAL, 'a', LITERAL, '{', LITERAL, ',', LITERAL, '3', LITERAL, '}'}},
        ITEM_CODE_CASE{
            "a{}a{3",
            0,
            {LITERAL, 'a', LITERAL, '{', LITERAL, '}', LITERAL, 'a', LITERAL, '{', LITERAL, '3'}},
        ITEM_CODE_CASE{"(?i)a{2,}",
                       0,
                       {LITERAL_CASELESS_EXACTLY, 0, 2, 'a', LITERAL_CASELESS_ZERO_OR_MORE, 'a'}},
        ITEM_CODE_CASE{"[^a]{2}", 0, {NOT_LITERAL_EXACTLY, 0, 2, 'a'}},
        ITEM_CODE_CASE{"\\d+?", 0, {CHAR_TYPE_ONE_OR_MORE_LAZY, DIGIT_CHAR}},
        ITEM_CODE_CASE{
            ".{2,4}",
            0,
            {CHAR_TYPE_EXACTLY, 0, 2, ANY_BUT_NEWLINE, CHAR_TYPE_UP_TO, 0, 2, ANY_BUT_NEWLINE}},
        ITEM_CODE_CASE{"\\Qa*b\\E+", 0, {LITERAL, 'a', LITERAL, '*', LITERAL_ONE_OR_MORE, 'b'}},
        // Possessive forms.
        ITEM_CODE_CASE{"a*+", 0, {LITERAL_ZERO_OR_MORE_POSSESSIVE, 'a'}},
        ITEM_CODE_CASE{"a?+", 0, {LITERAL_OPTIONAL_POSSESSIVE, 'a'}},
        ITEM_CODE_CASE{"a{0,5}+", 0, {LITERAL_UP_TO_POSSESSIVE, 0, 5, 'a'}},
        ITEM_CODE_CASE{"a{3,5}+",
                       0,
                       {LITERAL_EXACTLY, 0, 3, 'a', LITERAL_UP_TO_POSSESSIVE, 0, 2, 'a'}},
        ITEM_CODE_CASE{
            "a{2,}+", 0, {LITERAL_EXACTLY, 0, 2, 'a', LITERAL_ZERO_OR_MORE_POSSESSIVE, 'a'}},
        ITEM_CODE_CASE{"a{3}+", 0, {LITERAL_EXACTLY, 0, 3, 'a'}},
        ITEM_CODE_CASE{
            "\\d{2,}+",
            0,
            {CHAR_TYPE_EXACTLY, 0, 2, DIGIT_CHAR, CHAR_TYPE_ZERO_OR_MORE_POSSESSIVE, DIGIT_CHAR}},
        ITEM_CODE_CASE{"[^a]++", 0, {NOT_LITERAL_ONE_OR_MORE_POSSESSIVE, 'a'}},
        ITEM_CODE_CASE{
            "a{1,3}+",
            0,
            {ATOMIC_GROUP, 0, 9, LITERAL, 'a', LITERAL_UP_TO, 0, 2, 'a', GROUP_END, 0, 9}},
        ITEM_CODE_CASE{"(?i)a{2,}+",
                       0,
                       {ATOMIC_GROUP, 0, 9, LITERAL_CASELESS_EXACTLY, 0, 2, 'a',
                        LITERAL_CASELESS_ZERO_OR_MORE, 'a', GROUP_END, 0, 9}},
        ITEM_CODE_CASE{"[ab]++", 0,
                       joined({{ATOMIC_GROUP, 0, 37},
                               class_of({'a', 'b'}),
                               {REPEAT_ONE_OR_MORE, GROUP_END, 0, 37}})},
        ITEM_CODE_CASE{"(a)\\1++",
                       0,
                       {CAPTURING_GROUP,
                        0,
                        7,
                        0,
                        1,
                        LITERAL,
                        'a',
                        GROUP_END,
                        0,
                        7,
                        ATOMIC_GROUP,
                        0,
                        7,
                        BACK_REFERENCE,
                        0,
                        1,
                        REPEAT_ONE_OR_MORE,
                        GROUP_END,
                        0,
                        7}},
        // Repeat items after a class.
        ITEM_CODE_CASE{"[ab]*", 0, joined({class_of({'a', 'b'}), {REPEAT_ZERO_OR_MORE}})},
        ITEM_CODE_CASE{"[ab]??", 0, joined({class_of({'a', 'b'}), {REPEAT_OPTIONAL_LAZY}})},
        ITEM_CODE_CASE{"[ab]{1}", 0, joined({class_of({'a', 'b'}), {REPEAT_RANGE, 0, 1, 0, 1}})},
        ITEM_CODE_CASE{"[ab]{2,}?", 0,
                       joined({class_of({'a', 'b'}), {REPEAT_RANGE_LAZY, 0, 2, 0, 0}})},
        // Lazy by default: "?" makes a quantifier greedy, "+" is greedy and
        // possessive.
        ITEM_CODE_CASE{"a*", OPT_LAZY_BY_DEFAULT, {LITERAL_ZERO_OR_MORE_LAZY, 'a'}},
        ITEM_CODE_CASE{"a*?", OPT_LAZY_BY_DEFAULT, {LITERAL_ZERO_OR_MORE, 'a'}},
        ITEM_CODE_CASE{"a*+", OPT_LAZY_BY_DEFAULT, {LITERAL_ZERO_OR_MORE_POSSESSIVE, 'a'}},
        // The automatic possessive form, and where it must not be made.
        ITEM_CODE_CASE{"a+b", 0, {LITERAL_ONE_OR_MORE_POSSESSIVE, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{"a+a", 0, {LITERAL_ONE_OR_MORE, 'a', LITERAL, 'a'}},
        ITEM_CODE_CASE{
            "ab*c", 0, {LITERAL, 'a', LITERAL_ZERO_OR_MORE_POSSESSIVE, 'b', LITERAL, 'c'}},
        ITEM_CODE_CASE{"a*?b", 0, {LITERAL_ZERO_OR_MORE_POSSESSIVE, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{
            "a{2,}b",
            0,
            {LITERAL_EXACTLY, 0, 2, 'a', LITERAL_ZERO_OR_MORE_POSSESSIVE, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{"a{2,5}b",
                       0,
                       {LITERAL_EXACTLY, 0, 2, 'a', LITERAL_UP_TO, 0, 3, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{"a+b{0}a", 0, {LITERAL_ONE_OR_MORE, 'a', LITERAL, 'a'}},
        ITEM_CODE_CASE{"a+b{00,3}", 0, {LITERAL_ONE_OR_MORE, 'a', LITERAL_UP_TO, 0, 3, 'b'}},
        ITEM_CODE_CASE{"a+b{0,}", 0, {LITERAL_ONE_OR_MORE, 'a', LITERAL_ZERO_OR_MORE, 'b'}},
        ITEM_CODE_CASE{
            "a+b{", 0, {LITERAL_ONE_OR_MORE_POSSESSIVE, 'a', LITERAL, 'b', LITERAL, '{'}},
        ITEM_CODE_CASE{
            "a+b{0",
            0,
            {LITERAL_ONE_OR_MORE_POSSESSIVE, 'a', LITERAL, 'b', LITERAL, '{', LITERAL, '0'}},
        ITEM_CODE_CASE{
            "a+ b", OPT_FREE_SPACING, {LITERAL_ONE_OR_MORE_POSSESSIVE, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{
            "a+ # note\n b", OPT_FREE_SPACING, {LITERAL_ONE_OR_MORE_POSSESSIVE, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{
            "a+ b #\n *", OPT_FREE_SPACING, {LITERAL_ONE_OR_MORE, 'a', LITERAL_ZERO_OR_MORE, 'b'}},
        ITEM_CODE_CASE{"a+ #", OPT_FREE_SPACING, {LITERAL_ONE_OR_MORE, 'a'}}));

// Whether an unlimited repeat of a character or type is made possessive,
// from its first opcode.
struct POSSESSIVE_CASE {
    const char* pattern;
    uint32_t options;
    // True for possessive forms made by the compiler itself; none of the patterns in the table
    // asks for one with a plus of its own.
    bool possessive;
};

// GoogleTest finds this overload through the namespace of the type and names the failing case by
// its pattern instead of dumping the bytes of the struct.
void PrintTo(const POSSESSIVE_CASE& c, std::ostream* os) { *os << c.pattern; }

class AutoPossessive : public ::testing::TestWithParam<POSSESSIVE_CASE> {};

TEST_P(AutoPossessive, DependsOnTheNextItem) {
    const POSSESSIVE_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern, static_cast<int32_t>(c.options));
    ASSERT_TRUE(outcome.compiled) << outcome.error;
    // The outermost group's opening item fills bytes 0 to 2, so the repeat under test starts at 3.
    // at() throws on a shorter code instead of reading past its end.
    uint8_t opcode = outcome.code.at(3);
    // The arithmetic below has a meaning for repeat opcodes alone. A pattern that compiled to
    // something else would otherwise get a slot by chance and might pass.
    ASSERT_TRUE(opcode >= LITERAL_ZERO_OR_MORE && opcode <= CHAR_TYPE_UP_TO_POSSESSIVE)
        << int(opcode);
    // This relies on the numbering of the opcodes: from LITERAL_ZERO_OR_MORE on, each family of
    // repeats has 13 opcodes in the same order, with the possessive ones in slots 9 to 12. An
    // opcode 22 above the first is in slot 22 % 13 = 9 and counts as possessive. Adding or
    // reordering repeat opcodes means changing both numbers here.
    int32_t slot = (opcode - LITERAL_ZERO_OR_MORE) % 13;
    EXPECT_EQ(slot >= 9, c.possessive) << int(opcode);
}

// A repeat becomes possessive if the next item must be there and can match nothing that the repeat
// matches, since giving characters back could then never help: \d+ before a qualifies, \d+ before
// \w does not. An optional next item, as in "a+b?", rules it out, because whatever comes after may
// follow directly. A group, a class or the end of the pattern also leaves the repeat as it was,
// even for "a+(b)", where the two characters differ.
INSTANTIATE_TEST_SUITE_P(
    NextItems, AutoPossessive,
    ::testing::Values(
        POSSESSIVE_CASE{"a*\\d", 0, true}, POSSESSIVE_CASE{"\\d+a", 0, true},
        POSSESSIVE_CASE{"\\d+\\s", 0, true}, POSSESSIVE_CASE{"\\w+\\s", 0, true},
        POSSESSIVE_CASE{"\\s+x", 0, true}, POSSESSIVE_CASE{"\\h+\\v", 0, true},
        POSSESSIVE_CASE{"\\v+\\d", 0, true}, POSSESSIVE_CASE{"\\R+a", 0, true},
        POSSESSIVE_CASE{"\\D+5", 0, true}, POSSESSIVE_CASE{"\\W+\\w", 0, true},
        POSSESSIVE_CASE{"\\H+\\h", 0, true}, POSSESSIVE_CASE{"\\V+\\R", 0, true},
        POSSESSIVE_CASE{"[^a]*a", 0, true}, POSSESSIVE_CASE{"a+B", OPT_IGNORE_CASE, true},
        POSSESSIVE_CASE{"[^a]*A", OPT_IGNORE_CASE, true}, POSSESSIVE_CASE{"a+\\x62", 0, true},
        POSSESSIVE_CASE{"a+\\S", 0, false}, POSSESSIVE_CASE{" +\\S", 0, true},
        POSSESSIVE_CASE{"a+A", OPT_IGNORE_CASE, false}, POSSESSIVE_CASE{"a+\\w", 0, false},
        POSSESSIVE_CASE{"\\d+\\w", 0, false}, POSSESSIVE_CASE{"\\w+\\d", 0, false},
        POSSESSIVE_CASE{"a+b?", 0, false}, POSSESSIVE_CASE{"a+b*", 0, false},
        POSSESSIVE_CASE{"a+b{0,3}", 0, false}, POSSESSIVE_CASE{"a+(b)", 0, false},
        POSSESSIVE_CASE{"a+[b]", 0, false}, POSSESSIVE_CASE{"a+.", 0, false},
        POSSESSIVE_CASE{"a+$", 0, false}, POSSESSIVE_CASE{"a+", 0, false},
        POSSESSIVE_CASE{".+a", 0, false}, POSSESSIVE_CASE{"[^a]+b", 0, false},
        POSSESSIVE_CASE{"a+\\R", 0, false}, POSSESSIVE_CASE{"a+\\b", 0, false},
        POSSESSIVE_CASE{"a+\\Qb", 0, false}, POSSESSIVE_CASE{"\\d+\\1(a)", 0, false},
        // Sets that share 0x0B, 0x85 or 0xA0, which lack the white-space
        // type bit but are in the space lists.
        POSSESSIVE_CASE{"\\S+\\h", 0, false}, POSSESSIVE_CASE{"\\S+\\v", 0, false},
        POSSESSIVE_CASE{"\\S+\\R", 0, false}, POSSESSIVE_CASE{"\\h+\\S", 0, false},
        POSSESSIVE_CASE{"\\v+\\S", 0, false}));

// The offset is that of the quantifier's last character: in "a{3,2}" the closing brace at 5, in
// "a**" the second star at 2. In "a*?+" the question mark already belongs to the star, so the plus
// has nothing to repeat. With free spacing, a plus after a space is a quantifier of its own and
// not a possessive mark. 4294967297 is 2^32 + 1 and would pass as a count of 1 if it wrapped.
INSTANTIATE_TEST_SUITE_P(
    Repeats, ItemError,
    ::testing::Values(ITEM_ERROR_CASE{"*a", 0, ERROR_NOTHING_TO_REPEAT, 0},
                      ITEM_ERROR_CASE{"a**", 0, ERROR_NOTHING_TO_REPEAT, 2},
                      ITEM_ERROR_CASE{"a{2}{3}", 0, ERROR_NOTHING_TO_REPEAT, 6},
                      ITEM_ERROR_CASE{"a*?+", 0, ERROR_NOTHING_TO_REPEAT, 3},
                      ITEM_ERROR_CASE{"^*", 0, ERROR_NOTHING_TO_REPEAT, 1},
                      ITEM_ERROR_CASE{"\\b+", 0, ERROR_NOTHING_TO_REPEAT, 2},
                      ITEM_ERROR_CASE{"a|?", 0, ERROR_NOTHING_TO_REPEAT, 2},
                      ITEM_ERROR_CASE{"(?i)+", 0, ERROR_NOTHING_TO_REPEAT, 4},
                      ITEM_ERROR_CASE{"a* +", OPT_FREE_SPACING, ERROR_NOTHING_TO_REPEAT, 3},
                      ITEM_ERROR_CASE{"a{3,2}", 0, ERROR_QUANTIFIER_OUT_OF_ORDER, 5},
                      ITEM_ERROR_CASE{"a{65536}", 0, ERROR_QUANTIFIER_TOO_BIG, 7},
                      ITEM_ERROR_CASE{"a{1,65536}", 0, ERROR_QUANTIFIER_TOO_BIG, 9},
                      // Counts too long for a 32-bit integer saturate.
                      ITEM_ERROR_CASE{"a{4294967297}", 0, ERROR_QUANTIFIER_TOO_BIG, 12},
                      ITEM_ERROR_CASE{"a{99999999999999999999,}", 0, ERROR_QUANTIFIER_TOO_BIG, 22},
                      ITEM_ERROR_CASE{"a{0,99999999999999999999}", 0, ERROR_QUANTIFIER_TOO_BIG, 24},
                      ITEM_ERROR_CASE{"a+\\x{100}", 0, ERROR_HEX_TOO_LARGE, 8}));

// What a repeat does to the first and required characters.
struct REPEAT_CHARS_CASE {
    const char* pattern;
    uint16_t flags;  // besides FLAG_CODE_UNIT_8
    // 0 if FIRST is not among the flags, as for "x*y"; the same goes for req_char and REQ.
    uint16_t first_char;
    uint16_t req_char;
};

void PrintTo(const REPEAT_CHARS_CASE& c, std::ostream* os) { *os << c.pattern; }

class RepeatChars : public ::testing::TestWithParam<REPEAT_CHARS_CASE> {};

TEST_P(RepeatChars, SetsTheFirstAndRequiredCharacters) {
    const REPEAT_CHARS_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern);
    ASSERT_TRUE(outcome.compiled) << outcome.error;
    // Compared as a whole, so a flag that is set without being expected fails the case just as a
    // missing one does.
    EXPECT_EQ(outcome.flags, FLAG_CODE_UNIT_8 | c.flags);
    EXPECT_EQ(outcome.first_char, c.first_char);
    EXPECT_EQ(outcome.req_char, c.req_char);
}

// Short names for the table below, where the two flags are combined in each way that sets at least
// one.
constexpr uint16_t FIRST = FLAG_FIRST_CHAR_SET;
constexpr uint16_t REQ = FLAG_REQ_CHAR_SET;

// An item that may match nothing fixes no character: in "ab*c" the b is passed over and c is
// required, and in "x*y" there is no first character, since the match may begin with x or y. One
// copy is certain in "a+", yet it sets just the first character, while a{3} sets both. In the last
// pattern the one-member class counts as the character a, and c{0} leaves no trace, so b stays the
// required one.
INSTANTIATE_TEST_SUITE_P(Repeats, RepeatChars,
                         ::testing::Values(REPEAT_CHARS_CASE{"a{300}", FIRST | REQ, 'a', 'a'},
                                           REPEAT_CHARS_CASE{"a{3}", FIRST | REQ, 'a', 'a'},
                                           REPEAT_CHARS_CASE{"ab*c", FIRST | REQ, 'a', 'c'},
                                           REPEAT_CHARS_CASE{"a+", FIRST, 'a', 0},
                                           REPEAT_CHARS_CASE{"x*y", REQ, 0, 'y'},
                                           REPEAT_CHARS_CASE{"ab?", FIRST, 'a', 0},
                                           REPEAT_CHARS_CASE{"a[bc]*", FIRST, 'a', 0},
                                           REPEAT_CHARS_CASE{"[a]bc{0}", FIRST | REQ, 'a', 'b'}));

}  // namespace
}  // namespace vestra
