// What follows a "(": groups and assertions, option settings and their
// scope, comments and callouts, through the compile entry; and the items
// that have no compiler yet, which must fail loudly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.hpp"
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

// The two bytes after an opener are the distance to the item that closes or continues the branch,
// and GROUP_END repeats it as the way back. For "(a)" that is 7: opener 1, link 2, group number 2,
// literal 2. Without a number it is 5, which is also what OPT_EXPLICIT_CAPTURE makes of plain
// parentheses. "(?>(a))" gives 3 + 10 = 13. An empty "(?!)" becomes a lone VERB_FAIL. A comment
// ends at the first ")", so neither the inner "(" nor the backslash in the last row extends it.
INSTANTIATE_TEST_SUITE_P(
    Groups, ItemCode,
    ::testing::Values(
        ITEM_CODE_CASE{"(a)(b)", 0, {CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'a', GROUP_END, 0, 7,  //
                                     CAPTURING_GROUP, 0, 7, 0, 2, LITERAL, 'b', GROUP_END, 0, 7}},
        ITEM_CODE_CASE{"(?:a)(b)",
                       0,
                       {NON_CAPTURING_GROUP, 0, 5, LITERAL, 'a', GROUP_END, 0, 5,  //
                        CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'b', GROUP_END, 0, 7}},
        ITEM_CODE_CASE{"(a)",
                       OPT_EXPLICIT_CAPTURE,
                       {NON_CAPTURING_GROUP, 0, 5, LITERAL, 'a', GROUP_END, 0, 5}},
        ITEM_CODE_CASE{"(?>(a))",
                       0,
                       {ATOMIC_GROUP, 0, 13, CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'a', GROUP_END,
                        0, 7, GROUP_END, 0, 13}},
        ITEM_CODE_CASE{"(?=a)b", 0, {LOOKAHEAD, 0, 5, LITERAL, 'a', GROUP_END, 0, 5, LITERAL, 'b'}},
        ITEM_CODE_CASE{"(?!a)", 0, {NEGATIVE_LOOKAHEAD, 0, 5, LITERAL, 'a', GROUP_END, 0, 5}},
        ITEM_CODE_CASE{"(?!)(?!)", 0, {VERB_FAIL, VERB_FAIL}},
        ITEM_CODE_CASE{"a(?#note)b", 0, {LITERAL, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{"(?#(?i\\)a", 0, {LITERAL, 'a'}}));

// A setting writes no code itself; it changes which opcodes later items get, until the group it
// stands in closes. So in "(?s-i:.a)." the first dot is ANY_CHAR and the last is ANY_BUT_NEWLINE
// again, and in "(?x: a ) b" the space after the group is a literal. In the last row each branch
// is 5 long, so the links forward hold 5, while GROUP_END holds 15, the sum that leads back to the
// opener.
INSTANTIATE_TEST_SUITE_P(
    OptionScopes, ItemCode,
    ::testing::Values(
        ITEM_CODE_CASE{
            "(?i:a)b",
            0,
            {NON_CAPTURING_GROUP, 0, 5, LITERAL_CASELESS, 'a', GROUP_END, 0, 5, LITERAL, 'b'}},
        ITEM_CODE_CASE{
            "((?i)a)b",
            0,
            {CAPTURING_GROUP, 0, 7, 0, 1, LITERAL_CASELESS, 'a', GROUP_END, 0, 7, LITERAL, 'b'}},
        ITEM_CODE_CASE{"(?i-i)a(?-)(?)b", 0, {LITERAL, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{"a(?-i)b", OPT_IGNORE_CASE, {LITERAL_CASELESS, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{
            "(?s-i:.a).",
            OPT_IGNORE_CASE,
            {NON_CAPTURING_GROUP, 0, 6, ANY_CHAR, LITERAL, 'a', GROUP_END, 0, 6, ANY_BUT_NEWLINE}},
        ITEM_CODE_CASE{"(?m)^(?-m)^", 0, {LINE_START_MULTI, LINE_START_SINGLE}},
        ITEM_CODE_CASE{
            "(?x: a ) b",
            0,
            {NON_CAPTURING_GROUP, 0, 5, LITERAL, 'a', GROUP_END, 0, 5, LITERAL, ' ', LITERAL, 'b'}},
        // A setting in an alternative holds for the later ones of its group.
        ITEM_CODE_CASE{"(?:a|(?i)b|c)d", 0, {NON_CAPTURING_GROUP, 0, 5,  LITERAL,          'a',
                                             NEXT_ALTERNATIVE,    0, 5,  LITERAL_CASELESS, 'b',
                                             NEXT_ALTERNATIVE,    0, 5,  LITERAL_CASELESS, 'c',
                                             GROUP_END,           0, 15, LITERAL,          'd'}}));

// After the callout number come two two-byte values: the pattern offset just past the callout and
// the length of the next item. In "(?C)ab" these are 4 and 1; in "(?C012)" they are 7 and 0, since
// nothing follows. The number is read as decimal, so 012 is 12, and a bare "(?C)" means 0.
INSTANTIATE_TEST_SUITE_P(
    Callouts, ItemCode,
    ::testing::Values(
        // A written callout is finished one item later than an automatic
        // one: its length reaches over the item after it.
        ITEM_CODE_CASE{"(?C)ab", 0, {CALLOUT_ITEM, 0, 0, 4, 0, 1, LITERAL, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{"(?C255)a", 0, {CALLOUT_ITEM, 255, 0, 7, 0, 1, LITERAL, 'a'}},
        ITEM_CODE_CASE{"(?C012)", 0, {CALLOUT_ITEM, 12, 0, 7, 0, 0}}));

// Where an option setting stands decides whether it becomes the pattern's
// own options.
struct OPTIONS_CASE {
    const char* pattern;
    // Must equal the whole option word apart from OPT_ANCHOR_START, so an unexpected extra bit
    // fails the row too.
    uint32_t header_options;
    // Either 0 or FLAG_DUPNAMES_CHANGED itself, because it is compared with the masked flags.
    uint16_t dupnames_flag;
};

class OptionSetting : public ::testing::TestWithParam<OPTIONS_CASE> {};

TEST_P(OptionSetting, StoresThePatternOptions) {
    const OPTIONS_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern);
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    // The anchor bit is masked out so that rows list just the bits their settings give.
    EXPECT_EQ(outcome.options & ~uint32_t{OPT_ANCHOR_START}, c.header_options);
    // The same flags word also carries the first and required character bits, which these rows
    // leave unchecked.
    EXPECT_EQ(outcome.flags & FLAG_DUPNAMES_CHANGED, c.dupnames_flag);
}

// Settings at the very start of the pattern reach the header and add up, as "(?i)(?U)a" shows.
// After an item, inside a group or in a later branch they leave the header options at 0. The
// dupnames flag does not follow that rule: "a(?-J)" raises it although the setting comes late and
// switches the option off.
INSTANTIATE_TEST_SUITE_P(
    Places, OptionSetting,
    ::testing::Values(
        OPTIONS_CASE{"(?smx)a", OPT_DOT_MATCHES_NEWLINE | OPT_LINE_ANCHORS | OPT_FREE_SPACING, 0},
        OPTIONS_CASE{"(?i)(?U)a", OPT_IGNORE_CASE | OPT_LAZY_BY_DEFAULT, 0},
        OPTIONS_CASE{"(?X)", OPT_STRICT_ESCAPES, 0}, OPTIONS_CASE{"a(?i)", 0, 0},
        OPTIONS_CASE{"(?:(?i))a", 0, 0}, OPTIONS_CASE{"b|(?i)a", 0, 0},
        OPTIONS_CASE{"(?J)", OPT_DUPLICATE_NAMES, FLAG_DUPNAMES_CHANGED},
        OPTIONS_CASE{"a(?-J)", 0, FLAG_DUPNAMES_CHANGED}));

// The last number is the pattern offset where compiling stops. Unclosed items stop at the end of
// the pattern, as "((a)" does at 4. A wrong character is reported at its own offset: the "q" of
// "(?i-q)" at 4, the "x" of "(?C12x)" at 5. A callout number that is too big is reported after its
// digits, so "(?C256)" stops at 6.
INSTANTIATE_TEST_SUITE_P(
    GroupItems, ItemError,
    ::testing::Values(ITEM_ERROR_CASE{"(", 0, ERROR_MISSING_PARENTHESIS, 1},
                      ITEM_ERROR_CASE{"((a)", 0, ERROR_MISSING_PARENTHESIS, 4},
                      ITEM_ERROR_CASE{"(?=a", 0, ERROR_MISSING_PARENTHESIS, 4},
                      ITEM_ERROR_CASE{"(?", 0, ERROR_BAD_OPTION_LETTER, 2},
                      ITEM_ERROR_CASE{"(?i", 0, ERROR_BAD_OPTION_LETTER, 3},
                      ITEM_ERROR_CASE{"(?i-q)", 0, ERROR_BAD_OPTION_LETTER, 4},
                      ITEM_ERROR_CASE{"(?I)", 0, ERROR_BAD_OPTION_LETTER, 2},
                      ITEM_ERROR_CASE{"(?<", 0, ERROR_BAD_LOOKBEHIND_START, 3},
                      ITEM_ERROR_CASE{"(?<-a)", 0, ERROR_BAD_LOOKBEHIND_START, 3},
                      ITEM_ERROR_CASE{"(?#", 0, ERROR_MISSING_COMMENT_END, 3},
                      ITEM_ERROR_CASE{"(?C", 0, ERROR_MISSING_CALLOUT_END, 3},
                      ITEM_ERROR_CASE{"(?C12x)", 0, ERROR_MISSING_CALLOUT_END, 5},
                      ITEM_ERROR_CASE{"(?C256)", 0, ERROR_CALLOUT_NUMBER_TOO_BIG, 6},
                      // However many digits: refused, never overflowing.
                      ITEM_ERROR_CASE{"(?C99999999999999999999)", 0, ERROR_CALLOUT_NUMBER_TOO_BIG,
                                      23}));

}  // namespace
}  // namespace vestra
