// Literal characters, their negations and every repeat form of them, with
// the repeat tables they share with the other repeat handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matcher/repeat_body.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

using P_VESTRA_EXEC_STATIC::repeat_max_table;
using P_VESTRA_EXEC_STATIC::repeat_min_table;

// One row of the tables that expect_case runs. Rows that expect no match write 0 for match_end,
// which is not looked at there.
struct LITERAL_CASE {
    const char* name;
    CODE body;
    std::string subject;
    // What HAND_MATCH::run returns: a code of the core such as CORE_MATCH, not the count of pairs
    // that run_match reports.
    int32_t result;
    int32_t match_end;  // checked on a match
    // Entries to the top of a level, the outermost group's included (it
    // continues from the top of the first level); 0: not checked.
    uint32_t calls;
};

// Builds a new HAND_MATCH for the row, so no slot or count is carried over from the row before.
// The end offset is read from what the run left in the match data, so the run has to come first
// and the end is compared only after a match.
void expect_case(const LITERAL_CASE& c) {
    HAND_MATCH m(pattern(c.body), c.subject);
    EXPECT_EQ(m.run(), c.result) << c.name;
    if (c.result == CORE_MATCH) {
        EXPECT_EQ(m.match_end_offset(), c.match_end) << c.name;
    }
    // The field can use 0 as its mark for "not checked" because a real count includes the
    // outermost entry and so is above 0.
    if (c.calls != 0) {
        EXPECT_EQ(m.calls(), c.calls) << c.name;
    }
}

// A two-letter body is two items, and both must match: "ax" fails on the second item and "a" has
// no byte left for it. A negated item also needs a byte to take, so it fails on an empty subject
// instead of matching nothing. The last row needs both sides read alike: 0xE9 is 233 as an
// unsigned byte but -23 as a signed one.
TEST(LiteralSingle, EachItemTestsOneByte) {
    for (const LITERAL_CASE& c : std::vector<LITERAL_CASE>{
             {"literal", literal("ab"), "abc", CORE_MATCH, 2, 0},
             {"literal, wrong byte", literal("ab"), "ax", CORE_NO_MATCH, 0, 0},
             {"literal, subject too short", literal("ab"), "a", CORE_NO_MATCH, 0, 0},
             {"caseless, either case", literal("aB", LITERAL_CASELESS), "Ab", CORE_MATCH, 2, 0},
             {"caseless, other letter", literal("a", LITERAL_CASELESS), "b", CORE_NO_MATCH, 0, 0},
             {"caseless, not a letter", literal("1", LITERAL_CASELESS), "1", CORE_MATCH, 1, 0},
             {"negated", literal("a", NOT_LITERAL), "b", CORE_MATCH, 1, 0},
             {"negated, same byte", literal("a", NOT_LITERAL), "a", CORE_NO_MATCH, 0, 0},
             {"negated, other case is another byte", literal("a", NOT_LITERAL), "A", CORE_MATCH, 1,
              0},
             {"negated, at the end", literal("a", NOT_LITERAL), "", CORE_NO_MATCH, 0, 0},
             {"negated caseless, upper", literal("A", NOT_LITERAL_CASELESS), "A", CORE_NO_MATCH, 0,
              0},
             {"negated caseless, lower", literal("A", NOT_LITERAL_CASELESS), "a", CORE_NO_MATCH, 0,
              0},
             {"negated caseless, other", literal("A", NOT_LITERAL_CASELESS), "b", CORE_MATCH, 1, 0},
             {"high bytes compare unsigned", literal("\xE9"), "\xE9", CORE_MATCH, 1, 0},
         }) {
        expect_case(c);
    }
}

// A checked count is 2 for the entry and the outermost group, plus one for each nested try of what
// follows the repeat. For a* then "ab" on "aaab", the run of 3 fails and the run of 2 matches, so
// 2 + 2 = 4. On "aac" the runs of 2, 1 and 0 all fail, giving 5. Forms with nothing to try again,
// such as the exact count and the possessive ones, go on in the same level and stay at 2.
TEST(LiteralRepeat, GreedyLazyAndPossessiveForms) {
    for (const LITERAL_CASE& c : std::vector<LITERAL_CASE>{
             // The longest run first, then one byte shorter at a time.
             {"greedy backs off", repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("ab"), "aaab",
              CORE_MATCH, 4, 4},
             {"greedy takes all", repeat(LITERAL_ZERO_OR_MORE, 'a'), "aaab", CORE_MATCH, 3, 3},
             {"greedy, none", repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("b"), "b", CORE_MATCH, 1,
              0},
             {"greedy, nothing fits", repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("b"), "aac",
              CORE_NO_MATCH, 0, 5},
             // The rest first, at positions 0, 1 and 2.
             {"lazy", repeat(LITERAL_ZERO_OR_MORE_LAZY, 'a') + literal("b"), "aab", CORE_MATCH, 3,
              5},
             {"lazy stops at a failing byte", repeat(LITERAL_ZERO_OR_MORE_LAZY, 'a') + literal("b"),
              "axb", CORE_NO_MATCH, 0, 0},
             {"one or more needs one", repeat(LITERAL_ONE_OR_MORE, 'a'), "b", CORE_NO_MATCH, 0, 2},
             {"one or more", repeat(LITERAL_ONE_OR_MORE, 'a') + literal("a"), "aaa", CORE_MATCH, 3,
              0},
             {"one or more lazy", repeat(LITERAL_ONE_OR_MORE_LAZY, 'a'), "aaa", CORE_MATCH, 1, 0},
             {"optional", repeat(LITERAL_OPTIONAL, 'a') + literal("a"), "aa", CORE_MATCH, 2, 0},
             {"optional gives back", repeat(LITERAL_OPTIONAL, 'a') + literal("a"), "a", CORE_MATCH,
              1, 0},
             {"optional lazy", repeat(LITERAL_OPTIONAL_LAZY, 'a'), "a", CORE_MATCH, 0, 0},
             {"optional lazy takes one when needed",
              repeat(LITERAL_OPTIONAL_LAZY, 'a') + literal("b"), "ab", CORE_MATCH, 2, 0},
             {"optional lazy takes one at most", repeat(LITERAL_OPTIONAL_LAZY, 'a') + literal("b"),
              "aab", CORE_NO_MATCH, 0, 0},
             {"up to", counted(LITERAL_UP_TO, 2, 'a'), "aaa", CORE_MATCH, 2, 0},
             {"up to gives back", counted(LITERAL_UP_TO, 2, 'a') + literal("ab"), "aab", CORE_MATCH,
              3, 0},
             {"up to 0 looks at nothing", counted(LITERAL_UP_TO, 0, 'a'), "", CORE_MATCH, 0, 2},
             {"up to lazy", counted(LITERAL_UP_TO_LAZY, 3, 'a') + literal("b"), "aaab", CORE_MATCH,
              4, 0},
             {"up to lazy, limit reached", counted(LITERAL_UP_TO_LAZY, 2, 'a') + literal("b"),
              "aaab", CORE_NO_MATCH, 0, 5},
             {"exactly", counted(LITERAL_EXACTLY, 3, 'a'), "aaaa", CORE_MATCH, 3, 2},
             {"exactly, too few fails without a nested call", counted(LITERAL_EXACTLY, 3, 'a'),
              "aa", CORE_NO_MATCH, 0, 2},
             {"possessive gives nothing back",
              repeat(LITERAL_ONE_OR_MORE_POSSESSIVE, 'a') + literal("a"), "aaa", CORE_NO_MATCH, 0,
              2},
             {"possessive", repeat(LITERAL_ZERO_OR_MORE_POSSESSIVE, 'a') + literal("b"), "aab",
              CORE_MATCH, 3, 2},
             {"possessive optional", repeat(LITERAL_OPTIONAL_POSSESSIVE, 'a') + literal("a"), "aa",
              CORE_MATCH, 2, 2},
             {"possessive up to", counted(LITERAL_UP_TO_POSSESSIVE, 2, 'a') + literal("a"), "aaa",
              CORE_MATCH, 3, 2},
         }) {
        expect_case(c);
    }
}

// The same repeat forms for the other three kinds of item, checked by result and end only. The
// rows show where a run stops: a negated caseless 'q' with a maximum of 3 takes "ab" from "abQd"
// and ends at 2, because Q is the other case of the refused letter, while a plain negated 'a' runs
// over "AA" and stops only at the small letter.
TEST(LiteralRepeat, CaselessAndNegatedBlocks) {
    for (const LITERAL_CASE& c : std::vector<LITERAL_CASE>{
             {"caseless", repeat(LITERAL_CASELESS_ZERO_OR_MORE, 'a'), "aAaB", CORE_MATCH, 3, 0},
             {"caseless, exactly", counted(LITERAL_CASELESS_EXACTLY, 2, 'B'), "bB", CORE_MATCH, 2,
              0},
             {"caseless, possessive",
              repeat(LITERAL_CASELESS_ONE_OR_MORE_POSSESSIVE, 'a') + literal("a"), "Aa",
              CORE_NO_MATCH, 0, 0},
             {"negated", repeat(NOT_LITERAL_ZERO_OR_MORE, ',') + literal(","), "ab,c", CORE_MATCH,
              3, 0},
             {"negated keeps the other case", repeat(NOT_LITERAL_ZERO_OR_MORE, 'a'), "AAa",
              CORE_MATCH, 2, 0},
             {"negated lazy", repeat(NOT_LITERAL_ONE_OR_MORE_LAZY, 'x') + literal("y"), "aby",
              CORE_MATCH, 3, 0},
             {"negated, up to", counted(NOT_LITERAL_UP_TO, 2, 'x'), "abc", CORE_MATCH, 2, 0},
             {"negated caseless", repeat(NOT_LITERAL_CASELESS_ZERO_OR_MORE, 'a'), "bcAa",
              CORE_MATCH, 2, 0},
             {"negated caseless, exactly", counted(NOT_LITERAL_CASELESS_EXACTLY, 2, 'A'), "ba",
              CORE_NO_MATCH, 0, 0},
             {"negated caseless, possessive up to",
              counted(NOT_LITERAL_CASELESS_UP_TO_POSSESSIVE, 3, 'q'), "abQd", CORE_MATCH, 2, 0},
         }) {
        expect_case(c);
    }
}

// One row for a subject that may run out during the match. Unlike in LITERAL_CASE, the result,
// hitend and calls are compared in all rows, so 0 is not a mark here.
struct PARTIAL_CASE {
    const char* name;
    CODE body;
    std::string subject;
    int32_t partial;
    int32_t result;
    // 1 when the match needed a byte at the subject end while a partial mode was on. With the mode
    // off it stays 0, even if the end was reached.
    int32_t hitend;
    uint32_t calls;
};

// Soft mode notes that the end was reached and lets the match go on, so a* then "b" on "aa" still
// tries the runs of 2, 1 and 0 and counts 2 + 3 = 5. Hard mode returns EXEC_PARTIAL as soon as the
// end is met. A subject such as "ac" fails on a real byte before its end, so even hard mode gives
// an ordinary failure after the runs of 1 and 0, with a count of 4.
TEST(LiteralSubjectEnd, RunsAndItemsThatReachTheEnd) {
    for (const PARTIAL_CASE& c : std::vector<PARTIAL_CASE>{
             {"soft, single item", literal("ab"), "a", PARTIAL_MODE_SOFT, CORE_NO_MATCH, 1, 2},
             {"hard, single item", literal("ab"), "a", PARTIAL_MODE_HARD, EXEC_PARTIAL, 1, 2},
             {"hard, minimum not reached", counted(LITERAL_EXACTLY, 3, 'a'), "aa",
              PARTIAL_MODE_HARD, EXEC_PARTIAL, 1, 2},
             // A greedy run that reaches the end in hard mode tries no
             // shorter run.
             {"hard, greedy run", repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("b"), "aa",
              PARTIAL_MODE_HARD, EXEC_PARTIAL, 1, 2},
             {"soft, greedy run backs off", repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("b"), "aa",
              PARTIAL_MODE_SOFT, CORE_NO_MATCH, 1, 5},
             {"hard, lazy run", repeat(LITERAL_ZERO_OR_MORE_LAZY, 'a') + literal("b"), "a",
              PARTIAL_MODE_HARD, EXEC_PARTIAL, 1, 4},
             {"off", repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("b"), "aa", PARTIAL_MODE_OFF,
              CORE_NO_MATCH, 0, 5},
             {"hard, stopped before the end", repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("b"),
              "ac", PARTIAL_MODE_HARD, CORE_NO_MATCH, 0, 4},
         }) {
        HAND_MATCH m(pattern(c.body), c.subject);
        // HAND_MATCH takes no match options, so the mode is put into the prepared match data, and
        // that must happen before the run reads it.
        m.data().set_partial(c.partial);
        EXPECT_EQ(m.run(), c.result) << c.name;
        EXPECT_EQ(m.data().hitend, c.hitend) << c.name;
        EXPECT_EQ(m.calls(), c.calls) << c.name;
    }
}

// The two tables are indexed by the same kind number, so the entries at one index belong together:
// kind 2 has minimum 1 and maximum 0, kind 4 has minimum 0 and maximum 1.
TEST(LiteralRepeatTables, HoldTheSixKindsAndAreBuiltOnce) {
    const MV_INTEGER_8_ARRAY& minimum = repeat_min_table().item();
    const MV_INTEGER_8_ARRAY& maximum = repeat_max_table().item();
    // These stop the test on a wrong size, because the loop below reads six items from both
    // tables.
    ASSERT_EQ(minimum.total_count(), 6);
    ASSERT_EQ(maximum.total_count(), 6);
    std::vector<int32_t> minima, maxima;
    for (int32_t kind = 0; kind < 6; ++kind) {
        minima.push_back(minimum.item_at(kind));
        maxima.push_back(maximum.item_at(kind));
    }
    EXPECT_EQ(minima, (std::vector<int32_t>{0, 0, 1, 1, 0, 0}));
    // A maximum of 0 stands for no upper limit; repeat_bounds_of_kind turns it into
    // UNLIMITED_REPEAT_COUNT, as the next test checks.
    EXPECT_EQ(maxima, (std::vector<int32_t>{0, 0, 0, 0, 1, 1}));
    // Equal addresses show that a second call returns the same object, and the line after it that
    // the array inside still has the same storage.
    EXPECT_EQ(&repeat_min_table(), &repeat_min_table());
    EXPECT_EQ(repeat_max_table().item().c_pointer(), maximum.c_pointer());
}

// Even kinds are greedy and odd kinds are the lazy form of the kind before them. Kind 3, for
// example, reads minimum 1 and maximum 0 from the tables and becomes one to unlimited, lazy.
TEST(LiteralRepeatTables, KindsBecomeBounds) {
    using P_VESTRA_EXEC_STATIC::UNLIMITED_REPEAT_COUNT;
    struct CASE {
        int32_t kind;
        int32_t minimum;
        int32_t maximum;
        bool lazy;
    };
    for (CASE c :
         {CASE{0, 0, UNLIMITED_REPEAT_COUNT, false}, CASE{1, 0, UNLIMITED_REPEAT_COUNT, true},
          CASE{2, 1, UNLIMITED_REPEAT_COUNT, false}, CASE{3, 1, UNLIMITED_REPEAT_COUNT, true},
          CASE{4, 0, 1, false}, CASE{5, 0, 1, true}}) {
        P_VESTRA_EXEC_STATIC::REPEAT_BOUNDS bounds =
            P_VESTRA_EXEC_STATIC::repeat_bounds_of_kind(c.kind);
        EXPECT_EQ(bounds.minimum, c.minimum) << "kind " << c.kind;
        EXPECT_EQ(bounds.maximum, c.maximum) << "kind " << c.kind;
        EXPECT_EQ(bounds.lazy, c.lazy) << "kind " << c.kind;
        // The six kinds cover greedy and lazy repeats only, so the bounds made from a kind must
        // leave possessive unset.
        EXPECT_FALSE(bounds.possessive) << "kind " << c.kind;
    }
}

}  // namespace
}  // namespace vestra::matcher_test
