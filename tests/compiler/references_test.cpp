// Named groups and their table, back references by name, subroutine calls
// and the fix-up of calls to groups compiled later, through the compile
// entry.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/code_assembler.hpp"
#include "tests/compiler/entry_harness.hpp"
#include "tests/compiler/item_cases.hpp"

namespace vestra {
namespace {

using test_support::call;
using test_support::capture;
using test_support::compile;
using test_support::COMPILE_OUTCOME;
using test_support::group;
using test_support::ITEM_CODE_CASE;
using test_support::ITEM_ERROR_CASE;
using test_support::ItemCode;
using test_support::ItemError;
using test_support::lit;
using test_support::op;
using test_support::seq;

// Checks that the names and numbers in a pattern lead to the right groups, through the emitted
// items, the errors and the name table. A call holds an offset from the start of the code,
// counting the 3-byte outer frame that the expected lists leave out: in "(?1)(a)" the group lies
// at 3 + 3 = 6. A back reference holds the group number, so moving a group changes the calls to it
// but not the references. The last tests put load on forward calls, with 3000 of them and with a
// very long comment before the group.
INSTANTIATE_TEST_SUITE_P(
    References, ItemCode,
    ::testing::Values(
        // A call forward holds the group's offset once the pattern is done.
        ITEM_CODE_CASE{
            "(?1)(a)",
            0,
            {RECURSIVE_CALL, 0, 6, CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'a', GROUP_END, 0, 7}},
        ITEM_CODE_CASE{
            "(?&n)(?<n>a)",
            0,
            {RECURSIVE_CALL, 0, 6, CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'a', GROUP_END, 0, 7}},
        // Calls to one group side by side, before it, around another group,
        // after it, and with what wraps, copies or skips a call between
        // them: each finds the group's offset.
        ITEM_CODE_CASE{
            "(?2)(a)(?2)(b)(?2)", 0,
            seq({call(19), capture(1, {lit('a')}), call(19), capture(2, {lit('b')}), call(19)})},
        ITEM_CODE_CASE{"(?2)(?2){0}(?2)(x)(y)", 0,
                       seq({call(29), op(SKIP_NEXT_GROUP), group(ATOMIC_GROUP, {call(29)}),
                            call(29), capture(1, {lit('x')}), capture(2, {lit('y')})})},
        ITEM_CODE_CASE{"(?2)(?2)++(?2)(x)(y)", 0,
                       seq({call(28),
                            {NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY, 0, 6},
                            call(28),
                            {GROUP_END_REPEAT_POSSESSIVE, 0, 6},
                            call(28),
                            capture(1, {lit('x')}),
                            capture(2, {lit('y')})})},
        ITEM_CODE_CASE{
            "(?2)(?2){2}(x)(y)", 0,
            seq({call(34), group(ATOMIC_GROUP, {call(34)}), group(ATOMIC_GROUP, {call(34)}),
                 capture(1, {lit('x')}), capture(2, {lit('y')})})},
        ITEM_CODE_CASE{"(a)(?-1)\\g<1>\\g'-1'(?P>n)(?<n>b)(?+1)(c)",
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
                        7,  //
                        RECURSIVE_CALL,
                        0,
                        3,
                        RECURSIVE_CALL,
                        0,
                        3,
                        RECURSIVE_CALL,
                        0,
                        3,
                        RECURSIVE_CALL,
                        0,
                        25,  //
                        CAPTURING_GROUP,
                        0,
                        7,
                        0,
                        2,
                        LITERAL,
                        'b',
                        GROUP_END,
                        0,
                        7,
                        RECURSIVE_CALL,
                        0,
                        38,  //
                        CAPTURING_GROUP,
                        0,
                        7,
                        0,
                        3,
                        LITERAL,
                        'c',
                        GROUP_END,
                        0,
                        7}},
        ITEM_CODE_CASE{
            "(?:a(?R)|b(?0))",
            0,
            {NON_CAPTURING_GROUP, 0, 8, LITERAL, 'a', RECURSIVE_CALL, 0, 0, NEXT_ALTERNATIVE, 0, 8,
             LITERAL, 'b', RECURSIVE_CALL, 0, 0, GROUP_END, 0, 16}},
        // A call out of a branch that consumes first cannot loop.
        ITEM_CODE_CASE{"(a|b(?1))",
                       0,
                       {CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'a', NEXT_ALTERNATIVE, 0, 8, LITERAL,
                        'b', RECURSIVE_CALL, 0, 3, GROUP_END, 0, 15}},
        ITEM_CODE_CASE{"(?<n>a)(?P=n)\\k<n>\\k'n'\\k{n}\\g{n}",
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
                        7,  //
                        BACK_REFERENCE,
                        0,
                        1,
                        BACK_REFERENCE,
                        0,
                        1,
                        BACK_REFERENCE,
                        0,
                        1,
                        BACK_REFERENCE,
                        0,
                        1,
                        BACK_REFERENCE,
                        0,
                        1}},
        ITEM_CODE_CASE{"(?i)(?<n>a)(?P=n)",
                       0,
                       {CAPTURING_GROUP, 0, 7, 0, 1, LITERAL_CASELESS, 'a', GROUP_END, 0, 7,
                        BACK_REFERENCE_CASELESS, 0, 1}},
        ITEM_CODE_CASE{
            "(?P=n)(?<n>a)",
            0,
            {BACK_REFERENCE, 0, 1, CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'a', GROUP_END, 0, 7}},
        // Named groups capture even where plain ones do not.
        ITEM_CODE_CASE{"(?<n>a)(b)",
                       OPT_EXPLICIT_CAPTURE,
                       {CAPTURING_GROUP, 0, 7, 0, 1, LITERAL, 'a', GROUP_END, 0, 7,
                        NON_CAPTURING_GROUP, 0, 5, LITERAL, 'b', GROUP_END, 0, 5}},
        // A group that refers to itself by name is made atomic.
        ITEM_CODE_CASE{"(?<n>a(?P=n))",
                       0,
                       {ATOMIC_GROUP, 0, 16, CAPTURING_GROUP, 0, 10, 0, 1, LITERAL, 'a',
                        BACK_REFERENCE, 0, 1, GROUP_END, 0, 10, GROUP_END, 0, 16}},
        // The atomic wrapper moves the group up: calls into it, compiled
        // before or listed for the end, follow.
        ITEM_CODE_CASE{"((b)\\1(?2))",
                       0,
                       {ATOMIC_GROUP,
                        0,
                        27,
                        CAPTURING_GROUP,
                        0,
                        21,
                        0,
                        1,  //
                        CAPTURING_GROUP,
                        0,
                        7,
                        0,
                        2,
                        LITERAL,
                        'b',
                        GROUP_END,
                        0,
                        7,
                        BACK_REFERENCE,
                        0,
                        1,
                        RECURSIVE_CALL,
                        0,
                        11,
                        GROUP_END,
                        0,
                        21,
                        GROUP_END,
                        0,
                        27}},
        ITEM_CODE_CASE{"(a\\1(?2))(b)",
                       0,
                       {ATOMIC_GROUP,
                        0,
                        19,
                        CAPTURING_GROUP,
                        0,
                        13,
                        0,
                        1,
                        LITERAL,
                        'a',
                        BACK_REFERENCE,
                        0,
                        1,
                        RECURSIVE_CALL,
                        0,
                        25,
                        GROUP_END,
                        0,
                        13,
                        GROUP_END,
                        0,
                        19,  //
                        CAPTURING_GROUP,
                        0,
                        7,
                        0,
                        2,
                        LITERAL,
                        'b',
                        GROUP_END,
                        0,
                        7}},
        // The group is found by the compiler's own reading of the text:
        // a verb's argument holds no group.
        ITEM_CODE_CASE{"(*:()(?&n)(?<n>a)(b)",
                       0,
                       {VERB_MARK,
                        1,
                        '(',
                        0,
                        RECURSIVE_CALL,
                        0,
                        10,  //
                        CAPTURING_GROUP,
                        0,
                        7,
                        0,
                        1,
                        LITERAL,
                        'a',
                        GROUP_END,
                        0,
                        7,
                        CAPTURING_GROUP,
                        0,
                        7,
                        0,
                        2,
                        LITERAL,
                        'b',
                        GROUP_END,
                        0,
                        7}},
        // "(?-x)" is an option setting, not a call.
        ITEM_CODE_CASE{"(?-x) ", OPT_FREE_SPACING, {LITERAL, ' '}}));

// A call to a group that does not exist is reported at the call, not at the end of the pattern,
// although the compiler must know the later groups to decide it: "(?2)(a)" fails at 3. Numbers
// that would wrap are chosen to land on a real target: 65537 in 16 bits and 4294967297 in 32 bits
// both become 1. The names that are too long have 33 letters. "(a|(?1)b)" could loop because its
// second branch calls the group before consuming anything; with the b in front of the call, as in
// a code case above, it compiles.
INSTANTIATE_TEST_SUITE_P(
    References, ItemError,
    ::testing::Values(
        ITEM_ERROR_CASE{"(?<a>x)(?<a>y)", 0, ERROR_DUPLICATE_NAME, 11},
        // Numbers past what 2 bytes hold name no group, never one they wrap to.
        ITEM_ERROR_CASE{"(a)(?65537)", 0, ERROR_NONEXISTENT_SUBPATTERN, 10},
        ITEM_ERROR_CASE{"(a)(?(65537)a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 12},
        ITEM_ERROR_CASE{"(a)(?99999999999)", 0, ERROR_NONEXISTENT_SUBPATTERN, 16},
        ITEM_ERROR_CASE{"(?|(?<a>x)|(?<b>y))", 0, ERROR_DIFFERENT_NAMES_SAME_NUMBER, 15},
        ITEM_ERROR_CASE{"(?<a", 0, ERROR_MISSING_NAME_TERMINATOR, 4},
        ITEM_ERROR_CASE{"(?'a>", 0, ERROR_MISSING_NAME_TERMINATOR, 4},
        ITEM_ERROR_CASE{"(?<abcdefghijklmnopqrstuvwxyzABCDEFG>x)", 0, ERROR_NAME_TOO_LONG, 36},
        ITEM_ERROR_CASE{"(?&abcdefghijklmnopqrstuvwxyzABCDEFG)", 0, ERROR_NAME_TOO_LONG, 36},
        ITEM_ERROR_CASE{"(?Px)", 0, ERROR_BAD_P_GROUP, 3},
        ITEM_ERROR_CASE{"(?&)", 0, ERROR_NAME_EXPECTED, 3},
        ITEM_ERROR_CASE{"(?&n", 0, ERROR_MISSING_NAME_TERMINATOR, 4},
        ITEM_ERROR_CASE{"(?P=m)", 0, ERROR_NONEXISTENT_SUBPATTERN, 5},
        ITEM_ERROR_CASE{"(?P<n>a)(?P>x)", 0, ERROR_NONEXISTENT_SUBPATTERN, 13},
        ITEM_ERROR_CASE{"\\k<m>", 0, ERROR_NONEXISTENT_SUBPATTERN, 4},
        ITEM_ERROR_CASE{"\\g{m}", 0, ERROR_NONEXISTENT_SUBPATTERN, 4},
        ITEM_ERROR_CASE{"(?R)", 0, ERROR_RECURSION_COULD_LOOP, 3},
        ITEM_ERROR_CASE{"((?1))", 0, ERROR_RECURSION_COULD_LOOP, 4},
        ITEM_ERROR_CASE{"(a|(?1)b)", 0, ERROR_RECURSION_COULD_LOOP, 6},
        ITEM_ERROR_CASE{"(?R1)", 0, ERROR_BAD_RECURSION_END, 3},
        ITEM_ERROR_CASE{"(?+x)", 0, ERROR_DIGIT_EXPECTED_AFTER_PLUS, 3},
        ITEM_ERROR_CASE{"(?1x)", 0, ERROR_BAD_RECURSION_END, 3},
        ITEM_ERROR_CASE{"(?+0)", 0, ERROR_ZERO_REFERENCE, 4},
        ITEM_ERROR_CASE{"(?-0)", 0, ERROR_ZERO_REFERENCE, 4},
        ITEM_ERROR_CASE{"(?-2)(a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 4},
        ITEM_ERROR_CASE{"(?2)(a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 3},
        ITEM_ERROR_CASE{"\\g<2>(a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 4},
        ITEM_ERROR_CASE{"\\g'+0'", 0, ERROR_ZERO_REFERENCE, 5},
        // However many digits, a number names no group rather than another.
        ITEM_ERROR_CASE{"(a)(?4294967297)", 0, ERROR_NONEXISTENT_SUBPATTERN, 15},
        ITEM_ERROR_CASE{"(a)(?+4294967296)", 0, ERROR_NONEXISTENT_SUBPATTERN, 16},
        ITEM_ERROR_CASE{"(a)(?-4294967296)", 0, ERROR_NONEXISTENT_SUBPATTERN, 16},
        // Back-reference numbers are checked at full width.
        ITEM_ERROR_CASE{"\\g{65536}", 0, ERROR_NONEXISTENT_SUBPATTERN, 9},
        ITEM_ERROR_CASE{"(a)\\g{65537}", 0, ERROR_NONEXISTENT_SUBPATTERN, 12}));

// The name table: entries sorted by name, a name before its extensions,
// equal names in the order they came.
struct NAME_TABLE_CASE {
    const char* pattern;
    // The bytes in each entry, the same for the whole table: two for the group number, the longest
    // name, and its terminating NUL. With "ab" as the longest name that is 2 + 2 + 1 = 5.
    uint16_t entry_size;
    // Group number and name, listed in the order of the table and not of the pattern.
    std::vector<std::pair<uint16_t, std::string>> entries;
};

class NameTable : public ::testing::TestWithParam<NAME_TABLE_CASE> {};

TEST_P(NameTable, HoldsTheseEntries) {
    const NAME_TABLE_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern);
    // Ends the test here if the pattern failed, so that the message names the compile error
    // instead of a mismatch in the table.
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    EXPECT_EQ(outcome.name_entry_size, c.entry_size);
    // This must stop the test, unlike the size check before it: with fewer entries than expected
    // the loop would read past the end of the table.
    ASSERT_EQ(outcome.name_count, c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
        // Entries are packed without gaps and are found by multiplication. The stride is the
        // expected size, so a wrong entry size shows up in the checks below as well.
        const uint8_t* entry = outcome.name_table.data() + i * c.entry_size;
        // The group number is stored high byte first, as the operands in the code are.
        EXPECT_EQ(entry[0] * 256 + entry[1], c.entries[i].first) << i;
        // The name begins after the two number bytes and is read up to its NUL. A name shorter
        // than the longest leaves bytes behind the NUL, such as one after "a" in an entry of 5;
        // they are not compared.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 2)), c.entries[i].second) << i;
    }
}

// In the first pattern "ab" is group 1 and yet comes second, since the names decide the order and
// not the numbers. (?J) allows a name twice, and its two entries keep the order of their groups, 1
// and then 3. In the fourth pattern both alternatives of (?| number their group 1, and the
// repeated name still gets an entry for each place where it is written.
INSTANTIATE_TEST_SUITE_P(
    Names, NameTable,
    ::testing::Values(NAME_TABLE_CASE{"(?<ab>x)(?<a>y)", 5, {{2, "a"}, {1, "ab"}}},
                      NAME_TABLE_CASE{"(?<b>x)(?<a>y)(?<ab>z)", 5, {{2, "a"}, {3, "ab"}, {1, "b"}}},
                      NAME_TABLE_CASE{
                          "(?J)(?<a>x)(?<b>y)(?<a>z)", 4, {{1, "a"}, {3, "a"}, {2, "b"}}},
                      NAME_TABLE_CASE{"(?|(?<a>x)|(?<a>y))", 4, {{1, "a"}, {1, "a"}}},
                      NAME_TABLE_CASE{"(?'x'a)(?P<>b)", 4, {{2, ""}, {1, "x"}}}));

// Calls are compiled with the group number and patched at the end; the
// patch must find every copy, however far the list has grown.
TEST(ForwardCalls, ManyCallsToOneLaterGroupAreAllPatched) {
    std::string pattern;
    // The calls stand side by side with nothing between them, so the position of each one in the
    // code can be worked out from its index.
    for (int i = 0; i < 3000; ++i) pattern += "(?1)";
    // The group comes last, which makes each of the 3000 a forward call whose target is unknown
    // when it is compiled.
    pattern += "(a)";
    COMPILE_OUTCOME outcome = compile(pattern);
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    for (int i = 0; i < 3000; ++i) {
        // The outer frame takes the first 3 bytes and each call 3 more, so call 0 is at 3, call 1
        // at 6, and the last one at 9000.
        size_t at = 3 + 3 * static_cast<size_t>(i);
        // An assertion and not an expectation, so that one misplaced call ends the test instead of
        // filling the output with thousands of failures.
        ASSERT_EQ(outcome.code[at], RECURSIVE_CALL);
        // The group starts after the frame and the calls, at 3 + 9000 = 9003. That is 35 * 256 +
        // 43, so both operand bytes have to be patched; a target below 256 would not show a high
        // byte left behind. The index printed on failure tells which call was missed.
        ASSERT_EQ(outcome.code[at + 1] * 256 + outcome.code[at + 2], 3 + 3 * 3000) << i;
    }
}

// A name looked up far ahead, past a comment full of "(", costs no
// machine stack per parenthesis.
TEST(ForwardCalls, FindAGroupPastAHugeComment) {
    // (?x) turns on free spacing, which makes the # begin a comment that runs to the newline. The
    // 100000 parentheses are therefore text and open no groups, and the group named n is still
    // number 1. Without the newline the group would be part of the comment as well, and the call
    // would have no target.
    std::string pattern = "(?&n)(?x)#" + std::string(100000, '(') + "\n(?<n>a)";
    COMPILE_OUTCOME outcome = compile(pattern);
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    EXPECT_EQ(outcome.code[3], RECURSIVE_CALL);
    // The option setting and the comment leave no code, so the group follows the call directly: 3
    // bytes of frame and 3 of call put it at 6. Another value would mean that something from the
    // comment was compiled, or that the call was left with the group number 1.
    EXPECT_EQ(outcome.code[4] * 256 + outcome.code[5], 6);
}

}  // namespace
}  // namespace vestra
