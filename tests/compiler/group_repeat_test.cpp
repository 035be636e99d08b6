// Repeats of groups and assertions through the compile entry: copies,
// skippable markers, nested wrappers of optional copies, repeat points,
// check-empty and possessive openers, and the length limit of the copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/entry_harness.hpp"
#include "tests/compiler/item_cases.hpp"

namespace vestra {
namespace {

using test_support::auto_callout;
using test_support::compile;
using test_support::COMPILE_OUTCOME;
using test_support::ITEM_CODE_CASE;
using test_support::ITEM_ERROR_CASE;
using test_support::ItemCode;
using test_support::ItemError;
using test_support::joined;

std::vector<uint8_t> from_hex(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint8_t> bytes;
    for (unsigned byte = 0; in >> std::hex >> byte;) bytes.push_back(static_cast<uint8_t>(byte));
    return bytes;
}

struct WHOLE_CODE_CASE {
    const char* pattern;
    const char* code;  // hex, the outermost group's items and the end
};

class WholeCode : public ::testing::TestWithParam<WHOLE_CODE_CASE> {};

// The measure of the length pass must be exactly what the real pass
// writes, so the block holds the code and nothing more.
TEST_P(WholeCode, CompilesToExactlyThisCode) {
    const WHOLE_CODE_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern);
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    EXPECT_EQ(outcome.code, from_hex(c.code));
}

INSTANTIATE_TEST_SUITE_P(
    GroupRepeats, WholeCode,
    ::testing::Values(
        WHOLE_CODE_CASE{"(a)*", "7D 00 0E 8C 7F 00 07 00 01 1D 61 73 00 07 72 00 0E 00"},
        WHOLE_CODE_CASE{"(a)+?", "7D 00 0D 7F 00 07 00 01 1D 61 74 00 07 72 00 0D 00"},
        WHOLE_CODE_CASE{"(a)??", "7D 00 0E 8D 7F 00 07 00 01 1D 61 72 00 07 72 00 0E 00"},
        WHOLE_CODE_CASE{"(a){0}", "7D 00 0E 9B 7F 00 07 00 01 1D 61 72 00 07 72 00 0E 00"},
        WHOLE_CODE_CASE{"(a){3}",
                        "7D 00 21 7F 00 07 00 01 1D 61 72 00 07 7F 00 07 00 01 1D 61 72 00 07"
                        " 7F 00 07 00 01 1D 61 72 00 07 72 00 21 00"},
        WHOLE_CODE_CASE{"(a){0,2}",
                        "7D 00 1F 8C 7D 00 18 7F 00 07 00 01 1D 61 72 00 07 8C 7F 00 07 00 01"
                        " 1D 61 72 00 07 72 00 18 72 00 1F 00"},
        WHOLE_CODE_CASE{"(a)++", "7D 00 0D 80 00 07 00 01 1D 61 75 00 07 72 00 0D 00"},
        WHOLE_CODE_CASE{"(?:a|b?)+", "7D 00 10 82 00 05 1D 61 71 00 05 25 62 73 00 0A 72 00 10 00"},
        WHOLE_CODE_CASE{"(a|)*", "7D 00 11 8C 84 00 07 00 01 1D 61 71 00 03 73 00 0A 72 00 11 00"},
        WHOLE_CODE_CASE{"(?=a)*", "7D 00 0C 8C 77 00 05 1D 61 72 00 05 72 00 0C 00"},
        // Both copies of a call to a later group reach it after the
        // possessive wrapper has moved them.
        WHOLE_CODE_CASE{"(?:(?1)){2}+(a)",
                        "7D 00 25 7B 00 15 7D 00 06 6F 00 1B 72 00 06 7D 00 06 6F 00 1B 72 00 06"
                        " 72 00 15 7F 00 07 00 01 1D 61 72 00 07 72 00 25 00"}));

const std::vector<uint8_t> GROUP_A = {CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'a', GROUP_END, 0, 7};
const std::vector<uint8_t> SKIP = {SKIPPABLE_GROUP_GREEDY};
// "(?(R)a", up to the end of its first branch.
const std::vector<uint8_t> IF_IN_RECURSION_A = {
    CONDITIONAL_GROUP, 0, 8, CONDITION_IN_RECURSION, 0xFF, 0xFF, LITERAL, 'a'};

INSTANTIATE_TEST_SUITE_P(
    GroupRepeats, ItemCode,
    ::testing::Values(
        ITEM_CODE_CASE{"(a)?", 0, joined({SKIP, GROUP_A})},
        ITEM_CODE_CASE{
            "(a){1}(?:a){1,1}", 0,
            joined({GROUP_A, {NON_CAPTURING_GROUP, 0, 5, LITERAL, 'a', GROUP_END, 0, 5}})},
        ITEM_CODE_CASE{"(a){1,2}?", 0, joined({GROUP_A, {SKIPPABLE_GROUP_LAZY}, GROUP_A})},
        // Each optional copy but the last holds the next inside a wrapper.
        ITEM_CODE_CASE{"(a){2,4}", 0,
                       joined({GROUP_A,
                               GROUP_A,
                               SKIP,
                               {NON_CAPTURING_GROUP, 0, 24},
                               GROUP_A,
                               SKIP,
                               GROUP_A,
                               {GROUP_END, 0, 24}})},
        ITEM_CODE_CASE{"(a){0,3}", 0,
                       joined({SKIP,
                               {NON_CAPTURING_GROUP, 0, 41},
                               GROUP_A,
                               SKIP,
                               {NON_CAPTURING_GROUP, 0, 24},
                               GROUP_A,
                               SKIP,
                               GROUP_A,
                               {GROUP_END, 0, 24, GROUP_END, 0, 41}})},
        ITEM_CODE_CASE{
            "(a){2,}", 0,
            joined({GROUP_A,
                    {CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'a', GROUP_END_REPEAT_GREEDY, 0, 7}})},
        // Possessive forms.
        ITEM_CODE_CASE{"(a)*+",
                       0,
                       {SKIPPABLE_GROUP_POSSESSIVE, CAPTURING_GROUP_POSSESSIVE, 0, 7, 0, 1, LITERAL,
                        'a', GROUP_END_REPEAT_POSSESSIVE, 0, 7}},
        ITEM_CODE_CASE{"(a){2,}+", 0,
                       joined({{ATOMIC_GROUP, 0, 23},
                               GROUP_A,
                               {CAPTURING_GROUP_POSSESSIVE, 0, 7, 0, 1, LITERAL, 'a',
                                GROUP_END_REPEAT_POSSESSIVE, 0, 7},
                               {GROUP_END, 0, 23}})},
        ITEM_CODE_CASE{"(a)?+", 0,
                       joined({{ATOMIC_GROUP, 0, 14}, SKIP, GROUP_A, {GROUP_END, 0, 14}})},
        ITEM_CODE_CASE{"(?>a)*+",
                       0,
                       {SKIPPABLE_GROUP_POSSESSIVE, NON_CAPTURING_GROUP_POSSESSIVE, 0, 5, LITERAL,
                        'a', GROUP_END_REPEAT_POSSESSIVE, 0, 5}},
        ITEM_CODE_CASE{"(?>a)*",
                       0,
                       {SKIPPABLE_GROUP_GREEDY, ATOMIC_GROUP_NO_CAPTURE, 0, 5, LITERAL, 'a',
                        GROUP_END_REPEAT_GREEDY, 0, 5}},
        ITEM_CODE_CASE{
            "(?>a){2,}",
            0,
            {ATOMIC_GROUP_NO_CAPTURE, 0, 5, LITERAL, 'a', GROUP_END, 0, 5, ATOMIC_GROUP_NO_CAPTURE,
             0, 5, LITERAL, 'a', GROUP_END_REPEAT_GREEDY, 0, 5}},
        ITEM_CODE_CASE{"(?:)*+",
                       0,
                       {SKIPPABLE_GROUP_POSSESSIVE, NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY, 0,
                        3, GROUP_END_REPEAT_POSSESSIVE, 0, 3}},
        // A conditional group repeats possessively inside a group of its
        // own, which is the one that checks for an empty iteration.
        ITEM_CODE_CASE{
            "(?(R)a)*+", 0,
            joined({{SKIPPABLE_GROUP_POSSESSIVE, NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY, 0, 14},
                    IF_IN_RECURSION_A,
                    {GROUP_END, 0, 8, GROUP_END_REPEAT_POSSESSIVE, 0, 14}})},
        ITEM_CODE_CASE{"(?(R)a|b)++", 0,
                       joined({{NON_CAPTURING_GROUP_POSSESSIVE, 0, 19},
                               IF_IN_RECURSION_A,
                               {NEXT_ALTERNATIVE, 0, 5, LITERAL, 'b', GROUP_END, 0, 13},
                               {GROUP_END_REPEAT_POSSESSIVE, 0, 19}})},
        ITEM_CODE_CASE{"(?(R)a|)++", 0,
                       joined({{NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY, 0, 17},
                               IF_IN_RECURSION_A,
                               {NEXT_ALTERNATIVE, 0, 3, GROUP_END, 0, 11},
                               {GROUP_END_REPEAT_POSSESSIVE, 0, 17}})},
        // Only a group that may match empty gets the check-empty opener,
        // whichever branch it is, however deep the empty path lies.
        ITEM_CODE_CASE{"(?:)*",
                       0,
                       {SKIPPABLE_GROUP_GREEDY, NON_CAPTURING_GROUP_CHECK_EMPTY, 0, 3,
                        GROUP_END_REPEAT_GREEDY, 0, 3}},
        ITEM_CODE_CASE{"(?:a|b)*",
                       0,
                       {SKIPPABLE_GROUP_GREEDY, NON_CAPTURING_GROUP, 0, 5, LITERAL, 'a',
                        NEXT_ALTERNATIVE, 0, 5, LITERAL, 'b', GROUP_END_REPEAT_GREEDY, 0, 10}},
        ITEM_CODE_CASE{
            "((a)*)+",
            0,
            {CAPTURING_GROUP_CHECK_EMPTY, 0, 16, 0, 1, SKIPPABLE_GROUP_GREEDY, CAPTURING_GROUP, 0,
             7, 0, 2, LITERAL, 'a', GROUP_END_REPEAT_GREEDY, 0, 7, GROUP_END_REPEAT_GREEDY, 0, 16}},
        ITEM_CODE_CASE{"(?:a\\b)+",
                       0,
                       {NON_CAPTURING_GROUP, 0, 6, LITERAL, 'a', AT_WORD_BOUNDARY,
                        GROUP_END_REPEAT_GREEDY, 0, 6}},
        // Assertions can only be made optional.
        ITEM_CODE_CASE{"(?=a)+(?=a){2,5}",
                       0,
                       {LOOKAHEAD, 0, 5, LITERAL, 'a', GROUP_END, 0, 5, LOOKAHEAD, 0, 5, LITERAL,
                        'a', GROUP_END, 0, 5}},
        ITEM_CODE_CASE{
            "(?!a){0,7}",
            0,
            {SKIPPABLE_GROUP_GREEDY, NEGATIVE_LOOKAHEAD, 0, 5, LITERAL, 'a', GROUP_END, 0, 5}},
        ITEM_CODE_CASE{
            "(?=a){0}", 0, {SKIP_NEXT_GROUP, LOOKAHEAD, 0, 5, LITERAL, 'a', GROUP_END, 0, 5}},
        ITEM_CODE_CASE{"(?<=ab)?",
                       0,
                       {SKIPPABLE_GROUP_GREEDY, LOOKBEHIND, 0, 10, LOOKBEHIND_STEP_BACK, 0, 2,
                        LITERAL, 'a', LITERAL, 'b', GROUP_END, 0, 10}},
        // A comment writes nothing but its callout, which the repeat of the
        // group or call before it takes back.
        ITEM_CODE_CASE{"(a)(?#x)+", OPT_AUTO_CALLOUT,
                       joined({auto_callout(0, 3),
                               {CAPTURING_GROUP, 0, 19, 0, 1},
                               auto_callout(1, 1),
                               {LITERAL, 'a'},
                               auto_callout(2, 0),
                               {GROUP_END_REPEAT_GREEDY, 0, 19},
                               auto_callout(9, 0)})},
        ITEM_CODE_CASE{"()\\g<1>(?#x)+", OPT_AUTO_CALLOUT,
                       joined({auto_callout(0, 2),
                               {CAPTURING_GROUP, 0, 11, 0, 1},
                               auto_callout(1, 0),
                               {GROUP_END, 0, 11},
                               auto_callout(2, 5),
                               {ATOMIC_GROUP, 0, 6, RECURSIVE_CALL, 0, 9},
                               {GROUP_END_REPEAT_GREEDY, 0, 6},
                               auto_callout(13, 0)})},
        // A copied back reference and a lazy default.
        ITEM_CODE_CASE{
            "(a)(\\1){2}", 0,
            joined({GROUP_A,
                    {CAPTURING_GROUP, 0, 8, 0, 2, BACK_REFERENCE, 0, 1, GROUP_END, 0, 8},
                    {CAPTURING_GROUP, 0, 8, 0, 2, BACK_REFERENCE, 0, 1, GROUP_END, 0, 8}})},
        ITEM_CODE_CASE{"(a)*?(a)*",
                       OPT_LAZY_BY_DEFAULT,
                       {SKIPPABLE_GROUP_GREEDY,
                        CAPTURING_GROUP,
                        0,
                        7,
                        0,
                        1,
                        LITERAL,
                        'a',
                        GROUP_END_REPEAT_GREEDY,
                        0,
                        7,
                        SKIPPABLE_GROUP_LAZY,
                        CAPTURING_GROUP,
                        0,
                        7,
                        0,
                        2,
                        LITERAL,
                        'a',
                        GROUP_END_REPEAT_LAZY,
                        0,
                        7}}));

// A then verb of a later iteration reaches the alternatives of the earlier
// ones only where the iterations nest: a possessive repeat of a group whose
// body holds one compiles as the atomic group around the greedy repeat,
// header and code.
struct SPELLINGS_CASE {
    const char* pattern;
    const char* atomic;
};

void PrintTo(const SPELLINGS_CASE& c, std::ostream* os) { *os << "'" << c.pattern << "'"; }

class ThenInPossessiveBody : public ::testing::TestWithParam<SPELLINGS_CASE> {};

TEST_P(ThenInPossessiveBody, CompilesAsTheAtomicGroupAroundTheGreedyRepeat) {
    const SPELLINGS_CASE& c = GetParam();
    COMPILE_OUTCOME possessive = compile(c.pattern);
    COMPILE_OUTCOME atomic = compile(c.atomic);
    ASSERT_TRUE(possessive.compiled) << possessive.message;
    ASSERT_TRUE(atomic.compiled) << atomic.message;
    EXPECT_EQ(possessive.code, atomic.code);
    EXPECT_EQ(possessive.size, atomic.size);
    EXPECT_EQ(possessive.flags, atomic.flags);
    EXPECT_EQ(possessive.first_char, atomic.first_char);
    EXPECT_EQ(possessive.req_char, atomic.req_char);
}

INSTANTIATE_TEST_SUITE_P(
    GroupRepeats, ThenInPossessiveBody,
    ::testing::Values(SPELLINGS_CASE{"(?:a(*THEN)b)*+", "(?>(?:a(*THEN)b)*)"},
                      SPELLINGS_CASE{"(a(*THEN)b)++", "(?>(a(*THEN)b)+)"},
                      SPELLINGS_CASE{"(?:a(*THEN)b){2,}+", "(?>(?:a(*THEN)b){2,})"},
                      SPELLINGS_CASE{"(?:a(*THEN:n)b)?+", "(?>(?:a(*THEN:n)b)?)"},
                      SPELLINGS_CASE{"(?:a(*THEN)b){1,3}+", "(?>(?:a(*THEN)b){1,3})"},
                      SPELLINGS_CASE{"(?(R)a(*THEN))*+", "(?>(?(R)a(*THEN))*)"},
                      SPELLINGS_CASE{"(?>a(*THEN))++", "(?>(?>a(*THEN))+)"},
                      SPELLINGS_CASE{"(?:(?:a(*THEN))++b)++", "(?>(?:(?>(?:a(*THEN))+)b)+)"},
                      SPELLINGS_CASE{"(?:(?=a(*THEN))b)*+", "(?>(?:(?=a(*THEN))b)*)"}));

// A then verb outside the body, or one that a call reaches (a call keeps
// it to itself), leaves the possessive form as it is.
INSTANTIATE_TEST_SUITE_P(
    ThenOutsidePossessiveBody, ItemCode,
    ::testing::Values(
        ITEM_CODE_CASE{
            "(?:a(*THEN))(?:b)*+", 0,
            joined({{NON_CAPTURING_GROUP, 0, 6, LITERAL, 'a', VERB_THEN, GROUP_END, 0, 6},
                    {SKIPPABLE_GROUP_POSSESSIVE, NON_CAPTURING_GROUP_POSSESSIVE, 0, 5},
                    {LITERAL, 'b', GROUP_END_REPEAT_POSSESSIVE, 0, 5}})},
        ITEM_CODE_CASE{"(a(*THEN))(?1)*+", 0,
                       joined({{CAPTURING_GROUP, 0, 8, 0, 1, LITERAL, 'a', VERB_THEN},
                               {GROUP_END, 0, 8},
                               {SKIPPABLE_GROUP_POSSESSIVE, NON_CAPTURING_GROUP_POSSESSIVE, 0, 6},
                               {RECURSIVE_CALL, 0, 3, GROUP_END_REPEAT_POSSESSIVE, 0, 6}})}));

// Copy counts up to the limit times long groups pass 32 bits: the
// length pass refuses them at the quantifier's "}" before any length
// wraps.
INSTANTIATE_TEST_SUITE_P(
    GroupRepeats, ItemError,
    ::testing::Values(
        ITEM_ERROR_CASE{"((a){65535}){65535}", 0, ERROR_PATTERN_TOO_LARGE, 18},
        ITEM_ERROR_CASE{"((a){65535}){0,65535}", 0, ERROR_PATTERN_TOO_LARGE, 20},
        ITEM_ERROR_CASE{"((a){0,65535}){2,65535}", 0, ERROR_PATTERN_TOO_LARGE, 22},
        ITEM_ERROR_CASE{"(?:(?:(?:a{9}){9999}){9999}){9999}", 0, ERROR_PATTERN_TOO_LARGE, 33},
        ITEM_ERROR_CASE{"(a)*{2}", 0, ERROR_NOTHING_TO_REPEAT, 6},
        ITEM_ERROR_CASE{"(a)*+?", 0, ERROR_NOTHING_TO_REPEAT, 5},
        // The malformed "\g'" is only recorded: the "+" repeats
        // the call before it across the callout it got.
        ITEM_ERROR_CASE{"()0\\g<>\\g'+", OPT_AUTO_CALLOUT, ERROR_BAD_G_REFERENCE, 11}));

// First and required characters through the header: a group repeated at
// least twice requires its first character again.
struct CHARS_CASE {
    const char* pattern;
    uint16_t flags;  // first and required character bits
    uint16_t first_char;
    uint16_t req_char;
};

class GroupRepeatChars : public ::testing::TestWithParam<CHARS_CASE> {};

TEST_P(GroupRepeatChars, HandBackTheseCharacters) {
    const CHARS_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern);
    ASSERT_TRUE(outcome.compiled) << outcome.error;
    constexpr uint16_t CHAR_BITS = FLAG_FIRST_CHAR_SET | FLAG_REQ_CHAR_SET;
    EXPECT_EQ(outcome.flags & CHAR_BITS, c.flags);
    if ((c.flags & FLAG_FIRST_CHAR_SET) != 0) {
        EXPECT_EQ(outcome.first_char, c.first_char);
    }
    if ((c.flags & FLAG_REQ_CHAR_SET) != 0) {
        EXPECT_EQ(outcome.req_char, c.req_char);
    }
}

INSTANTIATE_TEST_SUITE_P(
    GroupRepeats, GroupRepeatChars,
    ::testing::Values(CHARS_CASE{"(a){2}", FLAG_FIRST_CHAR_SET | FLAG_REQ_CHAR_SET, 'a', 'a'},
                      CHARS_CASE{"(a)", FLAG_FIRST_CHAR_SET, 'a', 0},
                      CHARS_CASE{"(a)+b", FLAG_FIRST_CHAR_SET | FLAG_REQ_CHAR_SET, 'a', 'b'},
                      CHARS_CASE{"(a)*b", FLAG_REQ_CHAR_SET, 0, 'b'},
                      CHARS_CASE{"x(ab)?", FLAG_FIRST_CHAR_SET, 'x', 0}));

// Copying a repeated group whose calls fill the workspace grows it while
// the repeat holds the list's fill mark: the mark must survive the move (the
// sanitizer build sees a use of the freed block otherwise).
TEST(GroupRepeatWorkspace, CopiesSurviveAWorkspaceGrowth) {
    std::string calls;
    for (int i = 0; i < 2000; ++i) calls += "(?1)";
    COMPILE_OUTCOME outcome = compile("(?:" + calls + "){2}(a)");
    EXPECT_TRUE(outcome.compiled) << outcome.message;
}

}  // namespace
}  // namespace vestra
