// Lookbehind lengths: the measure on hand-assembled code, what the compiler
// makes of a measure, and lookbehinds compiled through the compile entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "compiler/lookbehind_length.hpp"
#include "memory/mv_array.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/code_assembler.hpp"
#include "tests/compiler/entry_harness.hpp"
#include "tests/compiler/item_cases.hpp"

namespace vestra {
namespace {

using namespace P_VESTRA_COMPILE_STATIC;
using namespace test_support;

// Checks how the length of a lookbehind branch is found and what is then done with it.
// Hand-assembled items go to find_fixedlength, which gives a length or a negative reason for
// having none. Such results go to settle_lookbehind_length, which fills the step-back operand or
// returns an error number. The other tests send pattern text through the compile entry and compare
// the items, the error with its offset, or the longest lookbehind. Calls to groups need two steps
// in order: they are resolved first, then measured with at_end set.
constexpr int32_t SATURATED = std::numeric_limits<int32_t>::max();

// The cases of one test share the compile-data record, so measure() has to point it at each new
// array; GoogleTest builds a new fixture for each test.
class LookbehindMeasure : public ::testing::Test {
protected:
    // Measures, as the late re-check does, the lookbehind branch that begins
    // at the `branch`-th step-back item of `code`.
    int32_t measure(BYTES& code, int32_t at_end, int32_t branch = 0) {
        // A resolved call holds an offset from the start of the code. With the start left over
        // from the case before, following a call would lead into another array.
        compile_data_.item().set_start_code(at(code));
        MV_NATURAL_8_POINTER step_back = find_group_by_number(at(code), 0, -1);
        // A step-back item takes 3 bytes, the opcode and a 2-byte operand. Each round starts just
        // past the item found last, so that the search moves on to the next branch instead of
        // finding the same one again.
        for (int32_t i = 0; i < branch; ++i)
            step_back = find_group_by_number(step_back.plus(3), 0, -1);
        // With at_end 0 a call gives -3, to be measured later; with 1 the length of the called
        // group is counted.
        return find_fixedlength(step_back, 0, at_end, compile_data_);
    }

    MV_CLASS_ARRAY<PD_COMPILE_DATA> compile_data_ =
        MV_CLASS_ARRAY<PD_COMPILE_DATA>::make_with_dimensions({1});
};

struct MEASURE_CASE {
    const char* what;
    BYTES branch;
    // Zero or more is a length. -1 stands for a branch with no single length, -2 for one with \C,
    // and -4 for a byte that cannot begin an item there.
    int32_t length;
};

TEST_F(LookbehindMeasure, ItemsAndNestedGroups) {
    BYTES any_class = seq({{CLASS_BITMAP}, BYTES(32, 0xFF)});
    BYTES ab = seq({lit('a'), lit('b')});
    // Zero-width items add nothing, so "a(?=bcd)e" is 2. A repeat after a class counts if its
    // bounds agree: {2} and then x make 3, but {1,2} gives -1. Alternatives must agree as well, so
    // ab against c fails. Measuring stops at (*ACCEPT), which leaves 1 for the a before it.
    MEASURE_CASE cases[] = {
        {"abc", seq({ab, lit('c')}), 3},
        {"a\\d.", seq({lit('a'), op(DIGIT_CHAR), op(ANY_BUT_NEWLINE)}), 3},
        {"\\bab$", seq({op(AT_WORD_BOUNDARY), ab, op(LINE_END_SINGLE)}), 2},
        {"a(*MARK:m)b", seq({lit('a'), {VERB_MARK, 1, 'm', 0}, lit('b')}), 2},
        {"(?:ab|cd)", group(NON_CAPTURING_GROUP, {ab, seq({lit('c'), lit('d')})}), 2},
        {"(?:ab|c)", group(NON_CAPTURING_GROUP, {ab, lit('c')}), -1},
        {"(a)b", seq({capture(1, {lit('a')}), lit('b')}), 2},
        {"a(?=bcd)e", seq({lit('a'), ahead({seq({ab, lit('c')})}), lit('e')}), 2},
        {"x{4}", {LITERAL_EXACTLY, 0, 4, 'x'}, 4},
        {"\\d{3}", {CHAR_TYPE_EXACTLY, 0, 3, DIGIT_CHAR}, 3},
        {"[ab]x", seq({any_class, lit('x')}), 2},
        {"[ab]{2}x", seq({any_class, {REPEAT_RANGE, 0, 2, 0, 2}, lit('x')}), 3},
        {"[ab]{1,2}", seq({any_class, {REPEAT_RANGE, 0, 1, 0, 2}}), -1},
        {"[ab]*", seq({any_class, op(REPEAT_ZERO_OR_MORE)}), -1},
        {"a+", {LITERAL_ONE_OR_MORE, 'a'}, -1},
        {"\\R", op(ANY_LINE_BREAK), -1},
        {"(a)\\1", seq({capture(1, {lit('a')}), {BACK_REFERENCE, 0, 1}}), -1},
        {"(?:a)+", seq({{NON_CAPTURING_GROUP, 0, 5}, lit('a'), {GROUP_END_REPEAT_GREEDY, 0, 5}}),
         -1},
        {"\\C", op(ANY_BYTE), -2},
        {"a repeat suffix alone", op(REPEAT_ZERO_OR_MORE), -4},
        {"a byte that is no opcode", op(200), -4},
        {"a(*ACCEPT)bc", seq({lit('a'), op(VERB_ACCEPT), ab, lit('c')}), 1},
        {"(?(1)ab|cd)", conditional({seq({group_set(1), ab}), seq({lit('c'), lit('d')})}), 2},
        // With one branch written, a false condition matches nothing: the
        // branch must match nothing as well.
        {"(?(1)ab)", conditional({seq({group_set(1), ab})}), -1},
        {"(?(1)\\b)", conditional({seq({group_set(1), op(AT_WORD_BOUNDARY)})}), 0},
        {"(?(DEFINE)a+)x",
         seq({conditional({seq({op(CONDITION_DEFINE), {LITERAL_ONE_OR_MORE, 'a'}})}), lit('x')}),
         1},
    };
    for (MEASURE_CASE& c : cases) {
        BYTES code = pattern({behind({c.branch})});
        EXPECT_EQ(measure(code, 0), c.length) << c.what;
    }
}

// Each branch of a lookbehind has a length of its own; a measure ends at
// the end of its branch, with nothing written into the code.
TEST_F(LookbehindMeasure, OneBranchAtATime) {
    BYTES code = pattern({behind({seq({lit('a'), lit('b')}), lit('c')})});
    BYTES before = code;
    // The branches are 2 and 1 long. Were they compared with each other, as the alternatives of an
    // inner group are, the result would be -1.
    EXPECT_EQ(measure(code, 1, 0), 2);
    EXPECT_EQ(measure(code, 1, 1), 1);
    EXPECT_EQ(code, before);
}

struct CALL_CASE {
    const char* what;
    BYTES pattern_code;
    int32_t branch;
    int32_t length_at_end;
};

// A call counts its group's length once every group is compiled; a call
// back into a group being measured is a recursion, however it is reached.
TEST_F(LookbehindMeasure, CallsAtTheEnd) {
    BYTES ab = seq({lit('a'), lit('b')});
    // In the second case two calls to (ab) and the c make 2 + 2 + 1 = 5. In the fifth, group 1
    // calls group 2, which calls group 1 again while it is still being measured, hence -1. In the
    // last, the branch calls group 2: b is 1, and group 1 adds 1 for its a and nothing for its
    // lookbehind.
    CALL_CASE cases[] = {
        {"(?<=(?1))(ab)", pattern({seq({behind({call(1)}), capture(1, {ab})})}), 0, 2},
        {"(?<=(?1)(?1)c)(ab)",
         pattern({seq({behind({seq({call(1), call(1), lit('c')})}), capture(1, {ab})})}), 0, 5},
        {"(?<=(a(?1)))", pattern({behind({capture(1, {seq({lit('a'), call(1)})})})}), 0, -1},
        {"(?<=(?R))", pattern({behind({call(0)})}), 0, -1},
        {"(?<=(?1))(a(?2))(b(?1))",
         pattern({seq({behind({call(1)}), capture(1, {seq({lit('a'), call(2)})}),
                       capture(2, {seq({lit('b'), call(1)})})})}),
         0, -1},
        {"(?<=(?1))(a(?2)|bc)(d)",
         pattern({seq({behind({call(1)}),
                       capture(1, {seq({lit('a'), call(2)}), seq({lit('b'), lit('c')})}),
                       capture(2, {lit('d')})})}),
         0, 2},
        // The inner lookbehind is passed over while its own branch is
        // measured through the group that holds it.
        {"(a(?<=(?2)))(b(?1))",
         pattern({seq({capture(1, {seq({lit('a'), behind({call(2)})})}),
                       capture(2, {seq({lit('b'), call(1)})})})}),
         0, 2},
    };
    for (CALL_CASE& c : cases) {
        // The calls above name groups by number and must be resolved before a measure follows
        // them. This also has to come before the snapshot, or the last check would blame the
        // measure for the rewriting.
        resolve_calls(c.pattern_code);
        BYTES before = c.pattern_code;
        // The calls are resolved by now, so -3 comes from the flag and not from what the operand
        // holds.
        EXPECT_EQ(measure(c.pattern_code, 0, c.branch), -3) << c.what;
        EXPECT_EQ(measure(c.pattern_code, 1, c.branch), c.length_at_end) << c.what;
        EXPECT_EQ(c.pattern_code, before) << c.what;
    }
}

// Group k + 1 calls group k twice, 40 times over: measured once each, the
// length doubles each time and stops at the largest 32-bit value.
TEST_F(LookbehindMeasure, RepeatedCallsAreMeasuredOnceAndSaturate) {
    // Group k is 65535 * 2^(k-1) long: group 16 has 2147450880, just below the limit of
    // 2147483647, and group 17 passes it. If a length were not remembered, group 1 would be walked
    // 2^39 times and the test would hardly end.
    const uint8_t groups = 40;
    BYTES body = seq({behind({call(groups)}), capture(1, {{LITERAL_EXACTLY, 0xFF, 0xFF, 'a'}})});
    for (uint8_t k = 2; k <= groups; ++k)
        body = seq({body, capture(k, {seq({call(k - 1), call(k - 1)})})});
    BYTES code = pattern({body});
    resolve_calls(code);
    EXPECT_EQ(measure(code, 1), SATURATED);

    // The measure reports 65535 + 1 in full. Refusing what the 16-bit operand cannot hold is left
    // to settle_lookbehind_length.
    BYTES just_too_long = pattern({behind({seq({{LITERAL_EXACTLY, 0xFF, 0xFF, 'a'}, lit('b')})})});
    EXPECT_EQ(measure(just_too_long, 0), 65536);
}

// The step-back operand holds 16 bits: a longer branch is refused rather
// than stored cut down.
TEST(LookbehindSettle, StoresALengthOrRefusesTheMeasure) {
    struct CASE {
        int32_t measure;
        int32_t error;
        uint32_t stored;
        int32_t max_lookbehind;
    } cases[] = {
        {3, 0, 3, 5},      {7, 0, 7, 7},          {65535, 0, 0xFFFF, 65535},
        {65536, 25, 0, 5}, {SATURATED, 25, 0, 5}, {-1, 25, 0, 5},
        {-2, 36, 0, 5},    {-4, 70, 0, 5},
    };
    for (const CASE& c : cases) {
        // Made anew with a zero operand for each case, so that reading 0 after an error shows that
        // nothing was stored.
        BYTES step_back{LOOKBEHIND_STEP_BACK, 0, 0};
        MV_CLASS_ARRAY<PD_COMPILE_DATA> compile_data =
            MV_CLASS_ARRAY<PD_COMPILE_DATA>::make_with_dimensions({1});
        // Stands for an earlier lookbehind of 5: a measure of 3 leaves it, 7 raises it to 7, and a
        // refused measure leaves it alone.
        compile_data.item().set_max_lookbehind(5);
        EXPECT_EQ(settle_lookbehind_length(at(step_back), c.measure, compile_data), c.error)
            << c.measure;
        EXPECT_EQ(get_2_bytes(at(step_back), 1), c.stored) << c.measure;
        EXPECT_EQ(compile_data.item().max_lookbehind, c.max_lookbehind) << c.measure;
    }
}

// The header value is a maximum over branches and lookbehinds, not a sum: lengths 1 and 3 give 3.
// A lookahead does not count, so the last pattern gives 0.
TEST(LookbehindCompiled, HeaderHoldsTheLongestStepBack) {
    struct CASE {
        const char* pattern;
        uint16_t max_lookbehind;
    } cases[] = {{"(?<=abc)", 3}, {"(?<=ab|c)", 2}, {"(?<=a)x(?<!bcd)", 3}, {"a(?=bc)", 0}};
    for (const CASE& c : cases) {
        COMPILE_OUTCOME outcome = compile(c.pattern);
        ASSERT_TRUE(outcome.compiled) << c.pattern << ": " << outcome.message;
        EXPECT_EQ(outcome.max_lookbehind, c.max_lookbehind) << c.pattern;
    }
}

// The opcodes are written as numbers here, so renumbering a constant makes this table fail, while
// a table that uses the names would follow the change. In "ab|c" each branch has a step-back of
// its own, 2 and then 1.
INSTANTIATE_TEST_SUITE_P(
    Lookbehinds, ItemCode,
    ::testing::Values(ITEM_CODE_CASE{"(?<=abc)",
                                     0,
                                     {0x79, 0x00, 0x0C, 0x76, 0x00, 0x03, 0x1D, 0x61, 0x1D, 0x62,
                                      0x1D, 0x63, 0x72, 0x00, 0x0C}},
                      ITEM_CODE_CASE{"(?<=ab|c)", 0, {0x79, 0x00, 0x0A, 0x76, 0x00, 0x02, 0x1D,
                                                      0x61, 0x1D, 0x62, 0x71, 0x00, 0x08, 0x76,
                                                      0x00, 0x01, 0x1D, 0x63, 0x72, 0x00, 0x12}},
                      ITEM_CODE_CASE{"(?<!a(?=bcd)e)", 0, {0x7A, 0x00, 0x16, 0x76, 0x00, 0x02, 0x1D,
                                                           0x61, 0x77, 0x00, 0x09, 0x1D, 0x62, 0x1D,
                                                           0x63, 0x1D, 0x64, 0x72, 0x00, 0x09, 0x1D,
                                                           0x65, 0x72, 0x00, 0x16}}));

// A branch without a fixed length stops the compilation at the character
// that ended it.
INSTANTIATE_TEST_SUITE_P(
    Lookbehinds, ItemError,
    ::testing::Values(ITEM_ERROR_CASE{"(?<=(?:ab|c))", 0, ERROR_LOOKBEHIND_NOT_FIXED, 12},
                      ITEM_ERROR_CASE{"(?<!\\R)", 0, ERROR_LOOKBEHIND_NOT_FIXED, 6},
                      ITEM_ERROR_CASE{"(?<=ab|\\R)", 0, ERROR_LOOKBEHIND_NOT_FIXED, 9},
                      ITEM_ERROR_CASE{"(?<=(a)\\1)", 0, ERROR_LOOKBEHIND_NOT_FIXED, 9},
                      ITEM_ERROR_CASE{"x(?<=a(?<=\\Rb))", 0, ERROR_LOOKBEHIND_NOT_FIXED, 13}));

// Branches that call a group are measured once the pattern is compiled; an
// error found earlier stands, and is not turned into another by measuring
// calls that were never resolved.
INSTANTIATE_TEST_SUITE_P(
    LookbehindCalls, ItemError,
    ::testing::Values(ITEM_ERROR_CASE{"(?<=(?1))(a))", 0, ERROR_UNMATCHED_PARENTHESES, 12},
                      ITEM_ERROR_CASE{"(?<=(?1))(a+)", 0, ERROR_LOOKBEHIND_NOT_FIXED, 13},
                      ITEM_ERROR_CASE{"(?<=(?1))(a(?2))(b(?1))", 0, ERROR_LOOKBEHIND_NOT_FIXED, 23},
                      ITEM_ERROR_CASE{"(?<=(?1))(?2)(a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 12}));

// The step-back of 1 is the length of (a), filled in after that group was compiled. The call
// operand counts the 3-byte outer frame, which the list leaves out: the group stands 12 bytes into
// the list, so it holds 15. The 9 is the distance from the lookbehind to its end item, 3 + 3 + 3.
INSTANTIATE_TEST_SUITE_P(LookbehindCalls, ItemCode,
                         ::testing::Values(ITEM_CODE_CASE{"(?<=(?1))(a)",
                                                          0,
                                                          {LOOKBEHIND,
                                                           0,
                                                           9,
                                                           LOOKBEHIND_STEP_BACK,
                                                           0,
                                                           1,
                                                           RECURSIVE_CALL,
                                                           0,
                                                           15,
                                                           GROUP_END,
                                                           0,
                                                           9,  //
                                                           CAPTURING_GROUP,
                                                           0,
                                                           7,
                                                           0,
                                                           1,
                                                           LITERAL,
                                                           'a',
                                                           GROUP_END,
                                                           0,
                                                           7}}));

// Group 1 comes after the lookbehind, so its length is not known on the first pass. The late
// measure has to raise the maximum itself, to 2 + 2 + 1 = 5.
TEST(LookbehindCalls, RaiseTheLongestLookbehind) {
    COMPILE_OUTCOME outcome = compile("(?<=(?1)(?1)c)(ab)");
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    EXPECT_EQ(outcome.max_lookbehind, 5);
}

}  // namespace
}  // namespace vestra
