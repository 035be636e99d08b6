// Back references: single ones on compiled patterns, the repeat suffixes
// and unset groups on hand-assembled code. An unset group's offsets are
// never followed into the subject (the sanitizer build reads the subject
// from a block of exactly its length).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matcher/core_frame.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

TEST(BackReferenceSingle, CopiesTheCapture) {
    expect_compiled_cases({
        {"(a)\\1", "aa", "2 [0,2][0,1]"},
        {"(a)\\1", "aA", "-1"},
        {"(?i)(a)\\1", "aA", "2 [0,2][0,1]"},
        {"(?i)(A)\\1", "Aa", "2 [0,2][0,1]"},
        {"(ab)\\1", "xabab", "2 [1,5][1,3]"},
        {"()\\1", "x", "2 [0,0][0,0]"},
        // A copy that the subject cuts off is where more could follow; one
        // that differs first is not.
        {"(ab)\\1", "aba", "-12 [0,3]", HARD},
        {"(ab)\\1", "aba", "-12 [0,3]", SOFT},
        {"(ab)\\1", "aba", "-1"},
        {"(ab)\\1", "abax", "-1", HARD},
        {"(a)\\1", "a", "-12 [0,1]", HARD},
    });
}

// A group that took no part, or whose pair a later capture skipped over,
// is unset: the reference fails, or matches nothing under JavaScript's
// rule.
TEST(BackReferenceSingle, UnsetGroups) {
    expect_compiled_cases({
        {"(a)|b\\1", "b", "-1"},
        {"(a)|b\\1", "b", "1 [0,1]", 0, OPT_JSCRIPT_COMPAT},
        {"(a)|(b)\\1", "b", "-1"},
        {"(a)|(b)\\1", "b", "3 [0,1][-1,-1][0,1]", 0, OPT_JSCRIPT_COMPAT},
        {"(a)|b\\1", "b", "-12 [0,1]", HARD},
    });
}

TEST(BackReferenceSingle, SlotsPastTheOffsetsInUseAreUnset) {
    HAND_MATCH m(pattern(CODE{BACK_REFERENCE} + two_bytes(1)), "x");
    m.set_slot(2, 0);
    m.set_slot(3, 1);
    EXPECT_EQ(m.run(), CORE_NO_MATCH);
    m.data().set_jscript_compat(1);
    EXPECT_EQ(m.run(), CORE_MATCH);
    EXPECT_EQ(m.match_end_offset(), 0);
}

CODE reference(int32_t group, const CODE& suffix = {}, uint8_t opcode = BACK_REFERENCE) {
    return CODE{opcode} + two_bytes(group) + suffix;
}

// "(a)?" and "(ab)" as the compiler writes them.
CODE optional_a() { return CODE{SKIPPABLE_GROUP_GREEDY} + capture(1, {literal("a")}); }
CODE ab() { return capture(1, {literal("ab")}); }

TEST(BackReferenceRepeat, SuffixesAndUnsetGroups) {
    struct CASE {
        const char* name;
        CODE body;
        std::string subject;
        std::string expected;
        int32_t match_options = 0;
        uint32_t pattern_options = 0;
    };
    for (const CASE& c : std::vector<CASE>{
             {"(a)?b\\1", optional_a() + literal("b") + reference(1), "b", "-1"},
             {"(a)?b\\1, JavaScript", optional_a() + literal("b") + reference(1), "b", "1 [0,1]", 0,
              OPT_JSCRIPT_COMPAT},
             {"(a)?b\\1*", optional_a() + literal("b") + reference(1, {REPEAT_ZERO_OR_MORE}), "b",
              "1 [0,1]"},
             {"(a)?b\\1+", optional_a() + literal("b") + reference(1, {REPEAT_ONE_OR_MORE}), "b",
              "-1"},
             {"()\\1{3}", capture(1, {CODE{}}) + reference(1, range_suffix(REPEAT_RANGE, 3, 3)),
              "x", "2 [0,0][0,0]"},
             {"(ab)\\1*", ab() + reference(1, {REPEAT_ZERO_OR_MORE}), "ababab", "2 [0,6][0,2]"},
             {"(ab)\\1*ab", ab() + reference(1, {REPEAT_ZERO_OR_MORE}) + literal("ab"), "ababab",
              "2 [0,6][0,2]"},
             // Backing off moves a whole copy at a time.
             {"(ab)\\1*b", ab() + reference(1, {REPEAT_ZERO_OR_MORE}) + literal("b"), "ababab",
              "-1"},
             {"(ab)\\1*?", ab() + reference(1, {REPEAT_ZERO_OR_MORE_LAZY}), "abab", "2 [0,2][0,2]"},
             {"(ab)\\1{1,2}?x",
              ab() + reference(1, range_suffix(REPEAT_RANGE_LAZY, 1, 2)) + literal("x"), "abababx",
              "2 [0,7][0,2]"},
             {"(ab)\\1{1,2}?x, limit",
              ab() + reference(1, range_suffix(REPEAT_RANGE_LAZY, 1, 2)) + literal("x"),
              "ababababx", "2 [2,9][2,4]"},
             {"(ab)\\1{2}", ab() + reference(1, range_suffix(REPEAT_RANGE, 2, 2)), "ababab",
              "2 [0,6][0,2]"},
             {"(ab)\\1{2}, too few", ab() + reference(1, range_suffix(REPEAT_RANGE, 2, 2)), "abab",
              "-1"},
             {"(ab)\\1?", ab() + reference(1, {REPEAT_OPTIONAL}), "abab", "2 [0,4][0,2]"},
             {"(ab)\\1??", ab() + reference(1, {REPEAT_OPTIONAL_LAZY}), "abab", "2 [0,2][0,2]"},
             {"(?i)(a)\\1+",
              capture(1, {literal("a")}) +
                  reference(1, {REPEAT_ONE_OR_MORE}, BACK_REFERENCE_CASELESS),
              "aAa", "2 [0,3][0,1]"},
             {"(ab)\\1*, hard", ab() + reference(1, {REPEAT_ZERO_OR_MORE}), "ababa", "-12 [0,5]",
              HARD},
             {"(ab)\\1*, soft", ab() + reference(1, {REPEAT_ZERO_OR_MORE}), "ababa", "2 [0,4][0,2]",
              SOFT},
             {"(ab)\\1{2}, hard", ab() + reference(1, range_suffix(REPEAT_RANGE, 2, 2)), "ababa",
              "-12 [0,5]", HARD},
             {"(ab)\\1*?x, hard", ab() + reference(1, {REPEAT_ZERO_OR_MORE_LAZY}) + literal("x"),
              "aba", "-12 [0,3]", HARD},
         }) {
        EXPECT_EQ(describe_hand_match(c.body, c.subject, c.match_options, c.pattern_options),
                  c.expected)
            << c.name;
    }
}

// The captured "ab" at offset 0 of "abAba", compared at each position.
TEST(BackReferenceLength, ComparesOnlyInsideTheSubject) {
    HAND_MATCH m(pattern(literal("x")), "abAba");
    m.set_slot(2, 0);
    m.set_slot(3, 2);
    PD_MATCH_DATA_HANDLE data = handle_of(m.data_pointer());
    struct CASE {
        int32_t at;
        int32_t length;
        bool caseless;
        int32_t result;
    };
    for (CASE c : {CASE{2, 2, false, -1}, CASE{2, 2, true, 2}, CASE{0, 2, false, 2},
                   CASE{4, 2, false, -2}, CASE{3, 2, false, -1}, CASE{5, 2, false, -2},
                   CASE{5, 0, false, 0}, CASE{1, -1, false, -1}}) {
        EXPECT_EQ(P_VESTRA_EXEC_STATIC::backreference_length(2, m.subject_at(c.at), c.length, data,
                                                             c.caseless),
                  c.result)
            << "at " << c.at << ", length " << c.length << (c.caseless ? ", caseless" : "");
    }
}

// Repeated references as the compiler writes them; a group that took no
// part is unset.
TEST(BackReferenceRepeat, CompiledForms) {
    expect_compiled_cases({
        {"(ab)\\1*", "ababab", "2 [0,6][0,2]"},
        {"()\\1{3}", "x", "2 [0,0][0,0]"},
        {"(ab)\\1*b", "ababab", "-1"},
        {"(ab)\\1*?", "abab", "2 [0,2][0,2]"},
        {"(?i)(a)\\1+", "aAa", "2 [0,3][0,1]"},
        {"(ab)\\1{2}", "ababab", "2 [0,6][0,2]"},
        {"(ab)\\1*", "ababa", "-12 [0,5]", HARD},
        {"(a)|b\\1*", "b", "1 [0,1]"},
        {"(a)|b\\1+", "b", "-1"},
        {"(a)|b\\1{0,2}", "b", "1 [0,1]"},
    });
}

}  // namespace
}  // namespace vestra::matcher_test
