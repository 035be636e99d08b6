// Backtracking verbs through the whole search: where each verb sends the
// next attempt, the then verb and the groups it may leave, the reported
// marks, and the skip to a mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory/mv_utilities.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

constexpr int32_t NO_MATCH = EXEC_NO_MATCH;

CODE verb(uint8_t opcode) { return CODE{opcode}; }
CODE mark(const std::string& name) { return named_verb(VERB_MARK, name); }
CODE either(const std::vector<CODE>& alternatives) {
    return group(NON_CAPTURING_GROUP, alternatives);
}

struct SEARCH_CASE {
    const char* name;
    CODE code;
    std::string subject;
    int32_t rc;
    int32_t match_start;  // checked on a match
    int32_t match_end;
};

// Patterns with a then verb carry the header flag that says so, as the
// compiler writes it.
TEST_PATTERN compiled_as_written(const CODE& code) {
    TEST_PATTERN compiled(code);
    if (std::find(code.begin(), code.end(), VERB_THEN) != code.end() ||
        std::find(code.begin(), code.end(), VERB_THEN_NAMED) != code.end())
        compiled.add_flags(FLAG_HAS_THEN);
    return compiled;
}

void expect_search(const SEARCH_CASE& c) {
    MATCH_RUN run = run_match(compiled_as_written(c.code), c.subject);
    EXPECT_EQ(run.rc, c.rc) << c.name;
    if (c.rc > 0) {
        EXPECT_EQ(run.slots[0], c.match_start) << c.name;
        EXPECT_EQ(run.slots[1], c.match_end) << c.name;
    }
}

TEST(Verbs, WhereEachVerbSendsTheSearch) {
    CODE a = literal("a");
    CODE c_ = literal("c");
    for (const SEARCH_CASE& c : std::vector<SEARCH_CASE>{
             // Without a verb the second alternative matches at once.
             {"no verb", pattern(std::vector<CODE>{literal("ab"), a, c_}), "ac", 1, 0, 1},
             {"commit: no later start", pattern(literal("a") + verb(VERB_COMMIT) + literal("b")),
              "acab", NO_MATCH, 0, 0},
             {"commit passed by", pattern(literal("a") + verb(VERB_COMMIT) + literal("b")), "ab", 1,
              0, 2},
             {"skip: the next start where the skip was passed",
              pattern(std::vector<CODE>{literal("a") + verb(VERB_SKIP) + literal("b"), a, c_}),
              "ac", 1, 1, 2},
             {"skip further on",
              pattern(std::vector<CODE>{literal("aa") + verb(VERB_SKIP) + literal("b"), a, c_}),
              "aac", 1, 2, 3},
             {"skip at the attempt's start moves one byte on",
              pattern(verb(VERB_SKIP) + literal("ab")), "xab", 1, 1, 3},
             {"prune: the next byte",
              pattern(std::vector<CODE>{literal("aa") + verb(VERB_PRUNE) + literal("b"), a, c_}),
              "aac", 1, 1, 2},
             {"then: the group's next alternative",
              pattern(std::vector<CODE>{literal("a") + verb(VERB_THEN) + literal("b"), a}), "ac", 1,
              0, 1},
             {"fail", pattern(std::vector<CODE>{literal("a") + verb(VERB_FAIL), literal("b")}),
              "ab", 1, 1, 2},
             {"a named skip without its mark is passed over on the retry",
              pattern(std::vector<CODE>{
                  literal("a") + named_verb(VERB_SKIP_NAMED, "X") + literal("b"), a}),
              "ac", 1, 0, 1},
             {"a named skip goes to where its mark was passed",
              pattern(std::vector<CODE>{literal("xy") + mark("A") + literal("y") +
                                            named_verb(VERB_SKIP_NAMED, "A") + literal("z"),
                                        literal("x"), literal("y")}),
              "xyyq", 1, 2, 3},
             {"the latest mark of the name on the path",
              pattern(std::vector<CODE>{literal("x") + mark("A") + literal("y") + mark("A") +
                                            literal("y") + named_verb(VERB_SKIP_NAMED, "A") +
                                            literal("z"),
                                        literal("x"), literal("y")}),
              "xyyq", 1, 2, 3},
             {"a mark of another name is no target",
              pattern(std::vector<CODE>{literal("xy") + mark("B") + literal("y") +
                                            named_verb(VERB_SKIP_NAMED, "A") + literal("z"),
                                        literal("x"), literal("y")}),
              "xyyq", 1, 0, 1},
             // A then verb that names a mark sets it, but is no skip target:
             // the retry passes the skip over, and the then verb sends the
             // group to its second alternative.
             {"a named then verb is no skip target",
              pattern(std::vector<CODE>{named_verb(VERB_THEN_NAMED, "A") + literal("a") +
                                            named_verb(VERB_SKIP_NAMED, "A") + literal("b"),
                                        a}),
              "ac", 1, 0, 1},
             {"commit inside a lookahead fails the assertion only",
              pattern(std::vector<CODE>{
                  group(LOOKAHEAD, {literal("a") + verb(VERB_COMMIT) + literal("x")}), a}),
              "ba", 1, 1, 2},
             {"commit inside a negative lookahead makes it hold",
              pattern(group(NEGATIVE_LOOKAHEAD, {verb(VERB_COMMIT) + literal("x")}) + a), "ba", 1,
              1, 2},
         }) {
        expect_search(c);
    }
}

TEST(Verbs, ThenVerbLeavesOnlyGroupsWithoutAnotherAlternative) {
    CODE b_then_c = literal("b") + verb(VERB_THEN) + literal("c");
    CODE a_or_ab = either({literal("a"), literal("ab")});
    for (const SEARCH_CASE& c : std::vector<SEARCH_CASE>{
             // "(?:a|ab)(?:b(*THEN)c)|q" on "abbc": the group of one
             // alternative passes the verb on, past the choice of "a" to
             // the alternative that holds both groups, whose next
             // alternative fails; "ab" is never tried.
             {"from a group of one alternative",
              pattern(std::vector<CODE>{a_or_ab + either({b_then_c}), literal("q")}), "abbc",
              NO_MATCH, 0, 0},
             {"from a capturing group of one alternative",
              pattern(std::vector<CODE>{a_or_ab + capture(1, {b_then_c}), literal("q")}), "abbc",
              NO_MATCH, 0, 0},
             // "(?:a|ac)(?:x|c(*THEN)d)" on "acx": from its last
             // alternative the group fails, and the choice before it is
             // tried again.
             {"from the last alternative",
              pattern(either({literal("a"), literal("ac")}) +
                      either({literal("x"), literal("c") + verb(VERB_THEN) + literal("d")})),
              "acx", 1, 0, 3},
             // "(?:a|ab)(*THEN)c" on "abc": the verb is in no alternative
             // of the group, so "ab" is never tried.
             {"after the group", pattern(a_or_ab + verb(VERB_THEN) + literal("c")), "abc", NO_MATCH,
              0, 0},
         }) {
        expect_search(c);
    }
}

std::string mark_text(MV_NATURAL_8_POINTER mark) {
    return mark.is_null() ? "(none)" : MV_UTILITIES::string_from_c(mark);
}

TEST(Verbs, TheReportedMarkIsTheLastNamedOnThePath) {
    struct CASE {
        const char* name;
        CODE code;
        std::string subject;
        int32_t rc;
        std::string mark;
    };
    for (const CASE& c : std::vector<CASE>{
             {"the last of two", pattern(mark("A") + literal("a") + mark("B") + literal("b")), "ab",
              1, "B"},
             {"only the one passed on the path",
              pattern(std::vector<CODE>{mark("A") + literal("a") + mark("B") + literal("x"),
                                        literal("a")}),
              "ab", 1, "(none)"},
             {"the mark before the alternatives",
              pattern(mark("A") + either({literal("a") + mark("B") + literal("x"), literal("a")})),
              "a", 1, "A"},
             {"a named prune marks as a mark does",
              pattern(named_verb(VERB_PRUNE_NAMED, "P") + literal("a")), "a", 1, "P"},
             {"a named then marks as a mark does",
              pattern(named_verb(VERB_THEN_NAMED, "T") + literal("a")), "a", 1, "T"},
             {"no match: the last mark reached", pattern(mark("A") + literal("x")), "ab", NO_MATCH,
              "A"},
             {"no match: named prunes and thens count",
              pattern(std::vector<CODE>{mark("A") + literal("x"),
                                        named_verb(VERB_PRUNE_NAMED, "P") + literal("y")}),
              "ab", NO_MATCH, "P"},
         }) {
        TEST_EXTRA extra;
        extra.with_mark_cell(MV_NATURAL_8_POINTER::make_null());
        MATCH_CALL with_mark;
        with_mark.extra_block = extra.pointer();
        // The mark points into the pattern, which must outlive the look at it.
        TEST_PATTERN compiled = compiled_as_written(c.code);
        MATCH_RUN run = run_match(compiled, c.subject, with_mark);
        EXPECT_EQ(run.rc, c.rc) << c.name;
        EXPECT_EQ(mark_text(extra.mark_cell_value()), c.mark) << c.name;
    }
}

TEST(Verbs, StartShortcutsAndCommit) {
    // "(*COMMIT)abc" on "xyzabc": the first-character shortcut starts the
    // only attempt at "a"; without the shortcuts the commit at offset 0
    // ends the search.
    TEST_PATTERN shortcut(pattern(verb(VERB_COMMIT) + literal("abc")));
    shortcut.with_first_char('a');
    MATCH_RUN run = run_match(shortcut, "xyzabc");
    EXPECT_EQ(run.rc, 1);
    EXPECT_EQ(run.slots[0], 3);
    shortcut.add_options(OPT_NO_START_OPT);
    EXPECT_EQ(run_match(shortcut, "xyzabc").rc, NO_MATCH);
}

TEST(VerbsCompiled, WhatTheCompilerWrites) {
    expect_compiled_cases({
        {"a(*COMMIT)b", "acab", "-1"},
        {"a+(*COMMIT)b", "aaac", "-1"},
        {"(*COMMIT)abc", "xyzabc", "1 [3,6]"},
        {"(*NO_START_OPT)(*COMMIT)abc", "xyzabc", "-1"},
        {"a(*SKIP)b|.", "ac", "1 [1,2]"},
        {"aaa(*SKIP)x|a", "aaab", "-1"},
        {"aa(*PRUNE)b|.", "aac", "1 [1,2]"},
        {"a(*THEN)b|.", "ac", "1 [0,1]"},
        {"(?:a(*THEN)x|ab)c", "abc", "1 [0,3]"},
        {"a(*SKIP:X)b|a", "ac", "1 [0,1]"},
        {"x(*MARK:A)yy(*SKIP:A)z|.", "xyyq", "1 [1,2]"},
        {"a(*FAIL)|b", "ab", "1 [1,2]"},
        {"a(*F)|b", "ab", "1 [1,2]"},
        {"(a(b(*ACCEPT)))", "ab", "3 [0,2][0,2][1,2]"},
        {"a(*ACCEPT)b", "ac", "1 [0,1]"},
        {"(x)?(a(*ACCEPT))", "a", "3 [0,1][-1,-1][0,1]"},
        {"a(*PRUNE:P)x|a", "a", "-1"},
    });
}

}  // namespace
}  // namespace vestra::matcher_test
