// Backtracking verbs: the items, their arguments and errors, the captures
// "(*ACCEPT)" closes, and the length pass with long verb items.
#include <gtest/gtest.h>

#include <string>

#include "compiler/verbs.hpp"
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

// A verb with an argument is stored as opcode, length byte, text and a closing zero, and an empty
// argument to "(*COMMIT:)" or "(*ACCEPT:)" gives the same code as none. "(*ACCEPT)" inside
// captures is preceded by a close item for each open group, innermost first. In "(a(b(*ACCEPT)))"
// these count towards the links: group 2 runs 5 + 2 + 3 + 3 + 1 = 14 bytes to its end item, and
// group 1 runs 7 + 14 + 3 = 24. In a lookahead the verb has an opcode of its own.
INSTANTIATE_TEST_SUITE_P(
    Verbs, ItemCode,
    ::testing::Values(
        ITEM_CODE_CASE{"(*MARK:A)(*:B)", 0, {VERB_MARK, 1, 'A', 0, VERB_MARK, 1, 'B', 0}},
        ITEM_CODE_CASE{"(*PRUNE)(*PRUNE:x)(*SKIP)(*SKIP:yz)(*THEN)(*THEN:\\ )",
                       0,
                       {VERB_PRUNE, VERB_PRUNE_NAMED, 1, 'x', 0, VERB_SKIP, VERB_SKIP_NAMED, 2, 'y',
                        'z', 0, VERB_THEN, VERB_THEN_NAMED, 2, '\\', ' ', 0}},
        ITEM_CODE_CASE{"(*F)(*FAIL)(*COMMIT)(*COMMIT:)(*ACCEPT:)",
                       0,
                       {VERB_FAIL, VERB_FAIL, VERB_COMMIT, VERB_COMMIT, VERB_ACCEPT}},
        ITEM_CODE_CASE{"(a(b(*ACCEPT)))",
                       0,
                       {CAPTURING_GROUP,
                        0,
                        24,
                        0,
                        1,
                        LITERAL,
                        'a',  //
                        CAPTURING_GROUP,
                        0,
                        14,
                        0,
                        2,
                        LITERAL,
                        'b',  //
                        CLOSE_CAPTURE,
                        0,
                        2,
                        CLOSE_CAPTURE,
                        0,
                        1,
                        VERB_ACCEPT,  //
                        GROUP_END,
                        0,
                        14,
                        GROUP_END,
                        0,
                        24}},
        ITEM_CODE_CASE{"(?=a(*ACCEPT))",
                       0,
                       {LOOKAHEAD, 0, 6, LITERAL, 'a', VERB_ACCEPT_IN_ASSERTION, GROUP_END, 0, 6}},
        // The argument runs to the first ")", backslashes and all.
        ITEM_CODE_CASE{"(*MARK:a\\)b", 0, {VERB_MARK, 2, 'a', '\\', 0, LITERAL, 'b'}}));

// The last number is the pattern offset reported with the error. For a refused argument or an
// unknown name it is where reading stopped: 8 is the ")" of "(*FAIL:x)", and "(*MARK1)" stops at
// the digit, 6, because a name is made of letters. A quantifier after a verb is reported at the
// quantifier itself, 9 in "(*MARK:a)+".
INSTANTIATE_TEST_SUITE_P(
    Verbs, ItemError,
    ::testing::Values(ITEM_ERROR_CASE{"(*FAIL:x)", 0, ERROR_VERB_ARGUMENT_NOT_ALLOWED, 8},
                      ITEM_ERROR_CASE{"(*COMMIT:x)", 0, ERROR_VERB_ARGUMENT_NOT_ALLOWED, 10},
                      ITEM_ERROR_CASE{"(*ACCEPT:x)", 0, ERROR_VERB_ARGUMENT_NOT_ALLOWED, 10},
                      ITEM_ERROR_CASE{"(*MARK", 0, ERROR_UNKNOWN_VERB, 6},
                      ITEM_ERROR_CASE{"(*FOO)", 0, ERROR_UNKNOWN_VERB, 5},
                      ITEM_ERROR_CASE{"(*mark:x)", 0, ERROR_UNKNOWN_VERB, 8},
                      ITEM_ERROR_CASE{"(*MARK1)", 0, ERROR_UNKNOWN_VERB, 6},
                      ITEM_ERROR_CASE{"(*MARK:)", 0, ERROR_MARK_NEEDS_ARGUMENT, 7},
                      ITEM_ERROR_CASE{"(*:)", 0, ERROR_MARK_NEEDS_ARGUMENT, 3},
                      ITEM_ERROR_CASE{"(*MARK:a)+", 0, ERROR_NOTHING_TO_REPEAT, 9},
                      // Not verbs: groups whose body starts with a "*".
                      ITEM_ERROR_CASE{"(*)", 0, ERROR_NOTHING_TO_REPEAT, 1},
                      ITEM_ERROR_CASE{"(*1)", 0, ERROR_NOTHING_TO_REPEAT, 1}));

TEST(VerbArgument, Of255BytesIsTakenAnd256Refused) {
    COMPILE_OUTCOME longest = compile("(*MARK:" + std::string(255, 'x') + ")");
    // Stops the test on failure, since the lines below index into the compiled code.
    ASSERT_TRUE(longest.compiled) << longest.error;
    // Bytes 0 to 2 are the opener around the whole pattern, so the first item starts at 3.
    EXPECT_EQ(longest.code[3], VERB_MARK);
    // The length is kept in one byte, which is why 255 is the longest argument.
    EXPECT_EQ(longest.code[4], 255);
    COMPILE_OUTCOME too_long = compile("(*MARK:" + std::string(256, 'x') + ")");
    EXPECT_EQ(too_long.error, ERROR_VERB_NAME_TOO_LONG);
    // "(*MARK:" is 7 characters, so the error is placed on the ")" after the whole argument, not
    // at its 256th character.
    EXPECT_EQ(too_long.offset, 7 + 256);
}

TEST(VerbFlags, ThenAndAcceptReachTheHeader) {
    EXPECT_EQ(compile("(*THEN)").flags & FLAG_HAS_THEN, FLAG_HAS_THEN);
    EXPECT_EQ(compile("(*THEN:x)").flags & FLAG_HAS_THEN, FLAG_HAS_THEN);
    EXPECT_EQ(compile("(*PRUNE)").flags & FLAG_HAS_THEN, 0);
    // "(*ACCEPT)" ends the match early: nothing after it is required.
    COMPILE_OUTCOME accept = compile("a(*ACCEPT)b");
    ASSERT_TRUE(accept.compiled);
    // A required 'b' would wrongly reject the subject "a", which this pattern matches.
    EXPECT_EQ(accept.flags & FLAG_REQ_CHAR_SET, 0);
}

// The length pass keeps only the item being measured in its workspace; a
// verb item far longer than the workspace's margin, deep inside groups
// whose frames fill the workspace, is counted, not written. A machine
// whose stack holds fewer levels (a sanitizer build) refuses the nesting
// instead, cleanly.
TEST(VerbLengthPass, LongItemsInsideDeepGroupsFitTheWorkspace) {
    // The mark item takes 258 bytes: opcode, length, 255 characters and the zero. It comes at the
    // deepest point, when 1320 groups are open.
    std::string deep_mark;
    for (int i = 0; i < 1320; ++i) deep_mark += "(?:";
    deep_mark += "(*MARK:" + std::string(255, 'x') + ")";
    for (int i = 0; i < 1320; ++i) deep_mark += ")";
    COMPILE_OUTCOME mark = compile(deep_mark);
    EXPECT_TRUE(mark.compiled || mark.error == 19) << mark.error << " " << mark.message;

    // Here the long item is a single "(*ACCEPT)", which writes 600 close items of 3 bytes and its
    // own opcode, 1801 bytes in all.
    std::string deep_accept;
    for (int i = 0; i < 600; ++i) deep_accept += "(";
    deep_accept += "(*ACCEPT)";
    for (int i = 0; i < 600; ++i) deep_accept += ")";
    COMPILE_OUTCOME accept = compile(deep_accept);
    // The nesting was refused, so there is no code to look at.
    if (accept.error == 19) return;
    ASSERT_TRUE(accept.compiled) << accept.error << " " << accept.message;
    // Innermost first: group 600 down to group 1.
    size_t close = 3 + 600 * 5;
    EXPECT_EQ(accept.code[close], CLOSE_CAPTURE);
    EXPECT_EQ(accept.code[close + 1] * 256 + accept.code[close + 2], 600);
    // The last of the 600 close items starts 3 * 599 bytes further on; its low number byte is 2
    // bytes in and must name group 1.
    EXPECT_EQ(accept.code[close + 3 * 599 + 2], 1);
    EXPECT_EQ(accept.code[close + 3 * 600], VERB_ACCEPT);
}

TEST(VerbTable, NamesAndEntriesAgree) {
    using namespace P_VESTRA_COMPILE_STATIC;
    // The nine names are those the cases above use, counting the empty one of "(*:". They have 34
    // letters, and one more byte for each name gives the 43 below, so adding a name changes both
    // numbers.
    ASSERT_EQ(verb_table_count().item(), 9);
    EXPECT_EQ(verb_name_text().item().total_count(), 43);
    // Entries are found by position, so a row added or dropped before this one would pair names
    // with the wrong opcodes and show here.
    EXPECT_EQ(verb_table().item().item_at(6).op_arg, VERB_PRUNE_NAMED);
}

}  // namespace
}  // namespace vestra
