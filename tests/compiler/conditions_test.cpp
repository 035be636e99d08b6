// Conditional groups: the condition items, the count of alternatives, and
// what the group gives as first and required characters.
#include <gtest/gtest.h>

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

// The link after the opener and the one in the closing item both hold the distance between the
// two. For "(?(R)a)" that is 3 bytes of opener, 3 of condition and 2 of literal, so 8. DEFINE has
// no operand, which makes it 6, and a lookahead condition is a whole group of 8 bytes, which makes
// it 13. Plain R and R0 both store 0xFF 0xFF in place of a group number.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ItemCode,
    ::testing::Values(ITEM_CODE_CASE{"(?(R)a)",
                                     0,
                                     {CONDITIONAL_GROUP, 0, 8, CONDITION_IN_RECURSION, 0xFF, 0xFF,
                                      LITERAL, 'a', GROUP_END, 0, 8}},
                      ITEM_CODE_CASE{"(?(R2)a)",
                                     0,
                                     {CONDITIONAL_GROUP, 0, 8, CONDITION_IN_RECURSION, 0, 2,
                                      LITERAL, 'a', GROUP_END, 0, 8}},
                      ITEM_CODE_CASE{"(?(R0)a)",
                                     0,
                                     {CONDITIONAL_GROUP, 0, 8, CONDITION_IN_RECURSION, 0xFF, 0xFF,
                                      LITERAL, 'a', GROUP_END, 0, 8}},
                      ITEM_CODE_CASE{"(?(DEFINE)a)",
                                     0,
                                     {CONDITIONAL_GROUP, 0, 6, CONDITION_DEFINE, LITERAL, 'a',
                                      GROUP_END, 0, 6}},
                      ITEM_CODE_CASE{"(?(?=a)b)",
                                     0,
                                     {CONDITIONAL_GROUP, 0, 13, LOOKAHEAD, 0, 5, LITERAL, 'a',
                                      GROUP_END, 0, 5, LITERAL, 'b', GROUP_END, 0, 13}}));

// Conditions on groups: by number, relative number and name, the name
// found before or after, a group's name before a special meaning.
struct CONDITION_CASE {
    const char* pattern;
    // Each "(a)" before the conditional takes 10 bytes: an opener with its link (3), the group
    // number (2), the literal (2) and the closing item (3).
    int32_t group_bytes;  // bytes before the conditional group
    uint8_t opcode;
    uint16_t operand;
};

class Condition : public ::testing::TestWithParam<CONDITION_CASE> {};

TEST_P(Condition, WritesThisItem) {
    const CONDITION_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern);
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    // Skips the 3 bytes of the outer group's opener and then the capturing groups before the
    // conditional.
    size_t at = 3 + static_cast<size_t>(c.group_bytes);
    ASSERT_EQ(outcome.code[at], CONDITIONAL_GROUP);
    EXPECT_EQ(outcome.code[at + 3], c.opcode);
    // The operand is stored with its high byte first.
    EXPECT_EQ(outcome.code[at + 4] * 256 + outcome.code[at + 5], c.operand);
}

// A relative number counts from the condition's place: after two groups -2 means group 1, and
// before any group +1 means group 1 as well. A name may be defined later in the pattern. In
// "(?<R>a)(?(R)b)" the group called R takes precedence over the recursion test.
INSTANTIATE_TEST_SUITE_P(
    Operands, Condition,
    ::testing::Values(CONDITION_CASE{"(a)(?(1)b|c)", 10, CONDITION_GROUP_SET, 1},
                      CONDITION_CASE{"(a)(b)(?(-2)b|c)", 20, CONDITION_GROUP_SET, 1},
                      CONDITION_CASE{"(?(+1)b|c)(a)", 0, CONDITION_GROUP_SET, 1},
                      CONDITION_CASE{"(?<n>a)(?(<n>)b|c)", 10, CONDITION_NAMED_GROUP_SET, 1},
                      CONDITION_CASE{"(?<n>a)(?('n')b|c)", 10, CONDITION_NAMED_GROUP_SET, 1},
                      CONDITION_CASE{"(?<n>a)(?(n)b|c)", 10, CONDITION_NAMED_GROUP_SET, 1},
                      CONDITION_CASE{"(?(n)b)(?<n>a)", 0, CONDITION_NAMED_GROUP_SET, 1},
                      CONDITION_CASE{"(?<R>a)(?(R)b)", 10, CONDITION_NAMED_GROUP_SET, 1},
                      CONDITION_CASE{"(?<n>a)(?(R&n)b)", 10, CONDITION_IN_NAMED_RECURSION, 1}));

// When the lookahead fails and there is no second alternative, the group matches the empty string,
// so neither "a" nor "b" is certain to appear in a match.
TEST(Condition, WithOneAlternativeGivesNoFirstOrRequiredCharacter) {
    COMPILE_OUTCOME outcome = compile("(?(?=x)ab)");
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    EXPECT_EQ(outcome.flags & (FLAG_FIRST_CHAR_SET | FLAG_REQ_CHAR_SET), 0);
}

// A DEFINE group gives no character; the quantifier it ignores must not
// make the item before it optional, which would make "b" the first here.
TEST(Condition, DefineGroupLeavesTheCharactersAlone) {
    struct CASE {
        const char* pattern;
        uint16_t flags;
        uint16_t first_char;
        uint16_t req_char;
    };
    // In the first row the "x" inside DEFINE must not become the first character, so "a" does. The
    // second row begins with a call and is expected to have no first character, only the required
    // "a" from its last group.
    for (const CASE& c :
         {CASE{"(?(DEFINE)(?<d>x))ab", FLAG_FIRST_CHAR_SET | FLAG_REQ_CHAR_SET, 'a', 'b'},
          CASE{"\\g<1>(?(DEFINE)x)*b(a)", FLAG_REQ_CHAR_SET, 0, 'a'}}) {
        SCOPED_TRACE(c.pattern);
        COMPILE_OUTCOME outcome = compile(c.pattern);
        ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
        EXPECT_EQ(outcome.flags & (FLAG_FIRST_CHAR_SET | FLAG_REQ_CHAR_SET), c.flags);
        // A first character has meaning only when its flag is set, so the 0 in the second row is
        // not compared.
        if ((c.flags & FLAG_FIRST_CHAR_SET) != 0) {
            EXPECT_EQ(outcome.first_char, c.first_char);
        }
        EXPECT_EQ(outcome.req_char, c.req_char);
    }
}

// Offsets point at where reading stopped, often just past the condition, as 5 for "(?(0)a)". The
// long numbers are chosen for what they would become if they wrapped at 32 bits: 4294967297 would
// turn into 1, a group that exists, and R4294967296 into R0. R65535 equals the 0xFFFF that plain R
// stores, so it too must be refused and not read as any recursion.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ItemError,
    ::testing::Values(ITEM_ERROR_CASE{"(?(DEFINE)a|b)", 0, ERROR_DEFINE_BRANCHES, 13},
                      ITEM_ERROR_CASE{"(?(0)a)", 0, ERROR_CONDITION_ZERO, 5},
                      ITEM_ERROR_CASE{"(?(+0)a)", 0, ERROR_ZERO_REFERENCE, 6},
                      ITEM_ERROR_CASE{"(?(-x)a)", 0, ERROR_ZERO_REFERENCE, 6},
                      ITEM_ERROR_CASE{"(?(-1)a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 6},
                      ITEM_ERROR_CASE{"(?(!a)b)", 0, ERROR_ASSERTION_EXPECTED, 3},
                      ITEM_ERROR_CASE{"(?(?C1)a)", 0, ERROR_ASSERTION_EXPECTED, 3},
                      ITEM_ERROR_CASE{"(?(<n)a)", 0, ERROR_BAD_CONDITION_REFERENCE, 5},
                      ITEM_ERROR_CASE{"(?(1", 0, ERROR_BAD_CONDITION_REFERENCE, 4},
                      ITEM_ERROR_CASE{"(a)(?(1)b|c|d)", 0, ERROR_TOO_MANY_CONDITION_BRANCHES, 13},
                      ITEM_ERROR_CASE{"(?(?=a)b|c|d)", 0, ERROR_TOO_MANY_CONDITION_BRANCHES, 12},
                      ITEM_ERROR_CASE{"(?(2)a)(b)", 0, ERROR_NONEXISTENT_SUBPATTERN, 5},
                      ITEM_ERROR_CASE{"(?(<x>)a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 7},
                      ITEM_ERROR_CASE{"(?(x)a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 5},
                      ITEM_ERROR_CASE{"(?(Rx)a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 6},
                      ITEM_ERROR_CASE{"(?(R&x)a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 7},
                      // Digits too many for their meaning name nothing, never another one.
                      ITEM_ERROR_CASE{"(a)(?(4294967297)a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 17},
                      ITEM_ERROR_CASE{"(?(R65535)a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 10},
                      ITEM_ERROR_CASE{"(?(R4294967296)a)", 0, ERROR_NONEXISTENT_SUBPATTERN, 15}));

}  // namespace
}  // namespace vestra
