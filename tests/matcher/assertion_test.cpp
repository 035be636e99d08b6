// Assertions and the lookbehind step-back: what a branch leaves behind in
// either kind of assertion, how each verb result is taken, and the bytes a
// lookbehind inspects; conditional groups with every kind of condition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory/mv_utilities.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// What a pair reads when the match closed a higher-numbered capture and passed this one over: with
// only group 2 closed at 0 to 1, the slots from pair 1 on read -1, -1, 0, 1. It must differ from
// OLD, which marks a slot that nothing wrote.
constexpr int32_t UNSET = -1;
// What the pair slots hold before an attempt.
constexpr int32_t OLD = 77;

// Runs one hand-assembled case with the pair slots holding OLD beforehand. A case that expects
// {OLD, OLD} thus shows that the matcher left the pair alone, and one that expects UNSET shows
// that it wrote there. Only the test of named conditions passes names.
void expect_case(const CORE_CASE& c, const NAMES& names = {}) {
    expect_core_case(c, {30, names, OLD});
}

// Each element is one alternative, tried in the order given. What follows the assertion is added
// outside the group with +, and so matches from the position where the assertion began.
CODE ahead(const std::vector<CODE>& branches) { return group(LOOKAHEAD, branches); }
CODE not_ahead(const std::vector<CODE>& branches) { return group(NEGATIVE_LOOKAHEAD, branches); }
// For verbs that are a single opcode byte. VERB_MARK and VERB_SKIP_NAMED carry a name and are
// built with named_verb instead.
CODE verb(uint8_t opcode) { return CODE{opcode}; }

// After the subject and the start offset, a case gives the result, the end position, the number of
// offsets in use and the slots from pair 1 on. The whole match counts as two offsets, so a capture
// of group 1 makes 4 and one of group 2 makes 6, even if group 1 took no part. An empty slot list
// states no expectation.
TEST(Assertions, BranchesCapturesAndPosition) {
    // In "lookbehind of two lengths" the attempt starts at offset 1 of "bc". The three-byte branch
    // cannot step back that far and fails by itself, then the one-byte branch steps to offset 0,
    // finds "b", and "c" matches up to 2.
    for (const CORE_CASE& c : std::vector<CORE_CASE>{
             {"lookahead keeps its capture",
              pattern(ahead({capture(1, {literal("a")})}) + literal("a")),
              "a",
              0,
              CORE_MATCH,
              1,
              4,
              {0, 1}},
             {"lookahead does not move the position",
              pattern(ahead({literal("ab")}) + literal("a")),
              "ab",
              0,
              CORE_MATCH,
              1,
              2,
              {}},
             {"second branch of a lookahead",
              pattern(ahead({literal("x"), literal("a")}) + literal("a")),
              "a",
              0,
              CORE_MATCH,
              1,
              2,
              {}},
             {"failed lookahead",
              pattern(ahead({literal("x"), literal("y")}) + literal("a")),
              "a",
              0,
              CORE_NO_MATCH,
              0,
              0,
              {OLD, OLD}},
             {"negative lookahead holds, its capture gives way",
              pattern(not_ahead({capture(1, {literal("b")})}) + literal("a")),
              "a",
              0,
              CORE_MATCH,
              1,
              2,
              {OLD, OLD}},
             {"negative lookahead whose second branch matches",
              pattern(not_ahead({literal("x"), literal("a")}) + literal("a")),
              "a",
              0,
              CORE_NO_MATCH,
              0,
              0,
              {}},
             // A capture made where the negative assertion's branch matched
             // stays in its slots but outside the offsets in use.
             {"negative lookahead that fails leaves no capture in use",
              pattern(group(NON_CAPTURING_GROUP,
                            {not_ahead({capture(1, {literal("a")})}), literal("a")})),
              "a",
              0,
              CORE_MATCH,
              1,
              2,
              {}},
             {"lookbehind",
              pattern(lookbehind(LOOKBEHIND, {{2, literal("ab")}}) + literal("c")),
              "abc",
              2,
              CORE_MATCH,
              3,
              2,
              {}},
             {"lookbehind before the subject start",
              pattern(lookbehind(LOOKBEHIND, {{2, literal("ab")}}) + literal("c")),
              "bc",
              1,
              CORE_NO_MATCH,
              0,
              0,
              {}},
             {"lookbehind of two lengths",
              pattern(lookbehind(LOOKBEHIND, {{3, literal("xab")}, {1, literal("b")}}) +
                      literal("c")),
              "bc",
              1,
              CORE_MATCH,
              2,
              2,
              {}},
             {"negative lookbehind",
              pattern(lookbehind(NEGATIVE_LOOKBEHIND, {{1, literal("a")}}) + literal("b")),
              "ab",
              1,
              CORE_NO_MATCH,
              0,
              0,
              {}},
             {"negative lookbehind at the subject start",
              pattern(lookbehind(NEGATIVE_LOOKBEHIND, {{1, literal("a")}}) + literal("b")),
              "b",
              0,
              CORE_MATCH,
              1,
              2,
              {}},
             // The end of an assertion's accepted branch, not the group end.
             {"accept inside a lookahead",
              pattern(ahead({capture(2, {literal("a") + CODE{CLOSE_CAPTURE, 0, 2} +
                                         verb(VERB_ACCEPT_IN_ASSERTION) + literal("x")})}) +
                      literal("ab")),
              "ab",
              0,
              CORE_MATCH,
              2,
              6,
              {UNSET, UNSET, 0, 1}},
         }) {
        expect_case(c);
    }
}

// The effect of a verb depends on the kind of assertion. A then verb only moves on to the next
// branch in both kinds. A commit ends the assertion as failed, so a lookahead fails and a negative
// one holds. Skip and prune pass out of a lookahead as the result of the whole level, yet make a
// negative one hold. A skip to a mark leaves both kinds.
TEST(Assertions, VerbResultsFromABranch) {
    // Each first branch ends in a verb whose rest fails; the second branch
    // would match.
    auto first_then_a = [](const CODE& first) { return std::vector<CODE>{first, literal("a")}; };
    // The subject is "a", so the "x" after each verb fails and the matcher has to backtrack onto
    // the verb. Without that failure the verb would have no effect to observe.
    CODE commit_x = verb(VERB_COMMIT) + literal("x");
    CODE skip_x = verb(VERB_SKIP) + literal("x");
    CODE prune_x = verb(VERB_PRUNE) + literal("x");
    CODE then_x = verb(VERB_THEN) + literal("x");
    // None of these patterns sets a mark "A". The core does not resolve the name at this level: it
    // reports CORE_SKIP_TO_MARK and leaves the result to its caller.
    CODE skip_to_mark = named_verb(VERB_SKIP_NAMED, "A") + literal("x");
    // The assertion is the whole pattern here, so a case that matches ends at position 0 with just
    // the two offsets of the whole match in use.
    for (const CORE_CASE& c : std::vector<CORE_CASE>{
             {"commit fails a lookahead at once",
              pattern(ahead(first_then_a(commit_x))),
              "a",
              0,
              CORE_NO_MATCH,
              0,
              0,
              {}},
             {"then fails only its branch",
              pattern(ahead(first_then_a(then_x))),
              "a",
              0,
              CORE_MATCH,
              0,
              2,
              {}},
             {"skip leaves a lookahead",
              pattern(ahead(first_then_a(skip_x))),
              "a",
              0,
              CORE_SKIP,
              0,
              0,
              {}},
             {"prune leaves a lookahead",
              pattern(ahead(first_then_a(prune_x))),
              "a",
              0,
              CORE_PRUNE,
              0,
              0,
              {}},
             {"skip to a mark leaves a lookahead",
              pattern(ahead(first_then_a(skip_to_mark))),
              "a",
              0,
              CORE_SKIP_TO_MARK,
              0,
              0,
              {}},
             {"commit makes a negative lookahead hold",
              pattern(not_ahead(first_then_a(commit_x))),
              "a",
              0,
              CORE_MATCH,
              0,
              2,
              {}},
             {"skip makes a negative lookahead hold",
              pattern(not_ahead(first_then_a(skip_x))),
              "a",
              0,
              CORE_MATCH,
              0,
              2,
              {}},
             {"prune makes a negative lookahead hold",
              pattern(not_ahead(first_then_a(prune_x))),
              "a",
              0,
              CORE_MATCH,
              0,
              2,
              {}},
             {"then in a negative lookahead fails only its branch",
              pattern(not_ahead(first_then_a(then_x))),
              "a",
              0,
              CORE_NO_MATCH,
              0,
              0,
              {}},
             {"skip to a mark leaves a negative lookahead",
              pattern(not_ahead(first_then_a(skip_to_mark))),
              "a",
              0,
              CORE_SKIP_TO_MARK,
              0,
              0,
              {}},
         }) {
        expect_case(c);
    }
}

// Runs the code on the subject, checks the result and gives the mark that the match data holds
// afterwards. A wrong result is reported without stopping, so the mark is still compared. A null
// mark becomes "(none)", so that one string comparison covers both outcomes.
std::string mark_after(const CODE& code, const std::string& subject, int32_t result) {
    HAND_MATCH m(code, subject);
    EXPECT_EQ(m.run(), result);
    MV_NATURAL_8_POINTER mark = m.data().mark;
    return mark.is_null() ? "(none)" : MV_UTILITIES::string_from_c(mark);
}

// A mark set in a branch that fails is dropped, even if a later branch makes the lookahead hold.
// In the third case "A" is set, "x" fails on "a", then the second branch sets "B" and matches, so
// "B" remains. A negative lookahead holds because its branches failed, so it has no mark to pass
// on.
TEST(Assertions, MarksSurviveOnlyTheMatchingBranchOfALookahead) {
    CODE mark_a = named_verb(VERB_MARK, "A");
    CODE mark_b = named_verb(VERB_MARK, "B");
    struct CASE {
        const char* name;
        CODE code;
        int32_t result;
        std::string mark;
    };
    // Each case ends in CORE_MATCH, the negative one included, so a missing mark comes from the
    // branch that was given up and not from a failed match.
    for (const CASE& c : std::vector<CASE>{
             {"matching branch of a lookahead", pattern(ahead({mark_a + literal("a")})), CORE_MATCH,
              "A"},
             {"failed branch of a lookahead", pattern(ahead({mark_a + literal("x"), literal("a")})),
              CORE_MATCH, "(none)"},
             {"the branch after a failed one",
              pattern(ahead({mark_a + literal("x"), mark_b + literal("a")})), CORE_MATCH, "B"},
             {"negative lookahead", pattern(not_ahead({mark_a + literal("x")})), CORE_MATCH,
              "(none)"},
         }) {
        EXPECT_EQ(mark_after(c.code, "a", c.result), c.mark) << c.name;
    }
}

// A partial match starts at the earliest byte inspected, which a lookbehind can move to before the
// attempt's start. Callers that keep the tail of a subject for the next piece need those bytes
// too.
TEST(Assertions, LookbehindCountsTheBytesItInspectsForAPartialMatch) {
    // "(?<=ab)cd" on "abc": the attempt at "c" looks back to offset 0, so
    // the partial match starts there.
    TEST_PATTERN compiled(pattern(lookbehind(LOOKBEHIND, {{2, literal("ab")}}) + literal("cd")));
    // At offsets 0 and 1 the lookbehind cannot step back two bytes. At offset 2 it finds "ab",
    // then "c" matches and the subject ends where "d" is needed, which makes the result partial.
    MATCH_CALL hard;
    hard.match_options = static_cast<int32_t>(OPT_PARTIAL_HARD);
    MATCH_RUN run = run_match(compiled, "abc", hard);
    EXPECT_EQ(run.rc, EXEC_PARTIAL);
    // The start is 0, from the lookbehind, although the attempt itself began at 2. The end is 3,
    // the length of the subject.
    EXPECT_EQ(run.slots[0], 0);
    EXPECT_EQ(run.slots[1], 3);
}

// A skip verb inside a lookbehind points behind the attempt's start; the
// search still moves forward and ends.
TEST(Assertions, SkipInsideALookbehindNeverAimsTheSearchBackwards) {
    // The one-byte step back puts the verb at the offset before the attempt's start, so the skip
    // it asks for aims there.
    TEST_PATTERN compiled(
        pattern(lookbehind(LOOKBEHIND, {{1, verb(VERB_SKIP) + literal("x")}}) + literal("y")));
    // The attempt at offset 1 steps back to 0, passes the verb and fails on "z", which asks for a
    // skip to 0. A search that obeyed would fail at 0, come to 1 again and never end.
    EXPECT_EQ(run_match(compiled, "zy").rc, EXEC_NO_MATCH);
    // Here "x" follows the verb and matches, so the skip is never triggered and "y" completes the
    // match. The return code 1 counts the whole match alone.
    EXPECT_EQ(run_match(compiled, "xy").rc, 1);
}

// Builds a conditional group. The branches must not be empty, since the condition is joined to the
// first of them. The closing opcode can be replaced to make the group repeat.
CODE conditional(uint8_t opening, const CODE& condition, const std::vector<CODE>& branches,
                 uint8_t closing = GROUP_END) {
    std::vector<CODE> with_condition = branches;
    // The condition has no branch of its own: it stands directly after the group's opening, at the
    // head of the first branch. A condition in any other branch would be an ordinary item.
    with_condition[0] = condition + with_condition[0];
    return group(opening, with_condition, closing);
}
// The first branch is taken when the condition holds, the second when it does not. For a group
// without a second branch call conditional directly.
CODE if_else(const CODE& condition, const CODE& yes, const CODE& no) {
    return conditional(CONDITIONAL_GROUP, condition, {yes, no});
}
// Holds only if the pair of group n lies within the offsets in use and is set. A value left in a
// slot beyond them does not count, which is why one case below expects OLD to stay and the second
// branch to be taken.
CODE group_set(int32_t n) { return numbered(CONDITION_GROUP_SET, n); }
// An item that may stand between a conditional group's opening and its assertion. The matcher has
// to step over all six bytes to find the assertion, and must then choose the branch by the
// assertion's result as usual.
CODE callout() { return CODE{CALLOUT_ITEM, 1, 0, 0, 0, 0}; }

// The two branches are no alternatives to each other: once the condition has chosen, a failure in
// that branch does not lead to the other. So the then verb passes the whole conditional group by,
// and the enclosing group's second branch matches "c". A define condition never holds, so the
// capture in its only branch is not entered and its slot keeps OLD.
TEST(ConditionalGroups, EachKindOfCondition) {
    // The marker lets the match go on without the group. On "ab" group 1 captures "a" and the
    // condition chooses "b". On "c" the group fails, its pair stays out of use and the condition
    // chooses "c".
    CODE optional_a = CODE{SKIPPABLE_GROUP_GREEDY} + capture(1, {literal("a")});
    // A lookahead condition that holds keeps its capture like any other lookahead. Closing group 3
    // brings 8 offsets into use, so the pairs of groups 1 and 2, which took no part, must be
    // written as unset.
    for (const CORE_CASE& c : std::vector<CORE_CASE>{
             {"set group",
              pattern(optional_a + if_else(group_set(1), literal("b"), literal("c"))),
              "ab",
              0,
              CORE_MATCH,
              2,
              4,
              {0, 1}},
             {"unset group",
              pattern(optional_a + if_else(group_set(1), literal("b"), literal("c"))),
              "c",
              0,
              CORE_MATCH,
              1,
              2,
              {}},
             // Slot 2 holds 77 from before: outside the offsets in use it
             // is no capture.
             {"a group beyond the offsets in use",
              pattern(if_else(group_set(1), literal("b"), literal("c"))),
              "c",
              0,
              CORE_MATCH,
              1,
              2,
              {OLD}},
             {"false without a second branch",
              pattern(conditional(CONDITIONAL_GROUP, group_set(1), {literal("b")}) + literal("c")),
              "c",
              0,
              CORE_MATCH,
              1,
              2,
              {}},
             {"define",
              pattern(conditional(CONDITIONAL_GROUP, CODE{CONDITION_DEFINE},
                                  {capture(1, {literal("x")})}) +
                      literal("c")),
              "c",
              0,
              CORE_MATCH,
              1,
              2,
              {OLD}},
             {"recursion outside any",
              pattern(
                  if_else(numbered(CONDITION_IN_RECURSION, 0xFFFF), literal("b"), literal("c"))),
              "c",
              0,
              CORE_MATCH,
              1,
              2,
              {}},
             {"lookahead holds",
              pattern(if_else(ahead({literal("a")}), literal("ab"), literal("cd"))),
              "ab",
              0,
              CORE_MATCH,
              2,
              2,
              {}},
             {"lookahead fails",
              pattern(if_else(ahead({literal("a")}), literal("ab"), literal("cd"))),
              "cd",
              0,
              CORE_MATCH,
              2,
              2,
              {}},
             {"after a callout, holds",
              pattern(if_else(callout() + ahead({literal("a")}), literal("ab"), literal("cd"))),
              "ab",
              0,
              CORE_MATCH,
              2,
              2,
              {}},
             {"after a callout, fails",
              pattern(if_else(callout() + ahead({literal("a")}), literal("ab"), literal("cd"))),
              "cd",
              0,
              CORE_MATCH,
              2,
              2,
              {}},
             {"negative lookbehind",
              pattern(literal("a") + if_else(lookbehind(NEGATIVE_LOOKBEHIND, {{1, literal("a")}}),
                                             literal("x"), literal("y"))),
              "ay",
              0,
              CORE_MATCH,
              2,
              2,
              {}},
             {"a lookahead condition keeps its capture for the branch and after it",
              pattern(if_else(ahead({capture(3, {literal("a")})}), literal("a"), literal("b"))),
              "a",
              0,
              CORE_MATCH,
              1,
              8,
              {UNSET, UNSET, UNSET, UNSET, 0, 1}},
             // The inner lookahead reports the offsets it reached before
             // the negative assertion holds; they are none of this level's.
             {"a negative condition raises no offsets",
              pattern(if_else(not_ahead({ahead({capture(1, {literal("a")})}) + literal("b")}),
                              literal("a"), literal("d"))),
              "a",
              0,
              CORE_MATCH,
              1,
              2,
              {}},
             {"a then verb in the chosen branch passes the group by",
              pattern(group(NON_CAPTURING_GROUP,
                            {if_else(group_set(1), literal("b"), verb(VERB_THEN) + literal("x")),
                             literal("c")})),
              "c",
              0,
              CORE_MATCH,
              1,
              2,
              {}},
             // "(?(?<n>x)b|(?=a)q)": a named group in the condition's place
             // fails at once; the lookahead in the second branch is no
             // condition.
             {"a group in the condition's place",
              pattern(if_else(capture(1, {literal("x")}), literal("b"),
                              ahead({literal("a")}) + literal("q"))),
              "a",
              0,
              CORE_NO_MATCH,
              0,
              0,
              {}},
             {"a skip in the condition ends the level",
              pattern(if_else(ahead({verb(VERB_SKIP) + literal("x")}), literal("a"), literal("c"))),
              "c",
              0,
              CORE_SKIP,
              0,
              0,
              {}},
         }) {
        expect_case(c);
    }
}

TEST(ConditionalGroups, AnOptionalAssertionConditionAlwaysHolds) {
    // "(?(?=(a))?a|b)" and its lazy and skipped forms: the assertion would
    // let its branch go on either way. Only the greedy and possessive forms
    // try it, and keep its capture when it holds.
    CODE captures_a = ahead({capture(1, {literal("a")})});
    // Puts the given marker between the group's opening and the assertion, so the cases differ in
    // that one byte only.
    auto optional = [&](uint8_t marker) {
        return pattern(if_else(CODE{marker} + captures_a, literal("a"), literal("b")));
    };
    // In "greedy, failing" the lookahead fails on "b", but the condition holds all the same, so
    // the first branch is chosen and its "a" fails. The second branch would match, yet is not
    // tried. The lazy and skipped forms choose the first branch without running the assertion,
    // which shows in pair 1 still holding OLD.
    for (const CORE_CASE& c : std::vector<CORE_CASE>{
             {"greedy, holding",
              optional(SKIPPABLE_GROUP_GREEDY),
              "a",
              0,
              CORE_MATCH,
              1,
              4,
              {0, 1}},
             {"greedy, failing", optional(SKIPPABLE_GROUP_GREEDY), "b", 0, CORE_NO_MATCH, 0, 0, {}},
             {"possessive", optional(SKIPPABLE_GROUP_POSSESSIVE), "a", 0, CORE_MATCH, 1, 4, {0, 1}},
             {"lazy", optional(SKIPPABLE_GROUP_LAZY), "a", 0, CORE_MATCH, 1, 2, {OLD, OLD}},
             {"skipped", optional(SKIP_NEXT_GROUP), "a", 0, CORE_MATCH, 1, 2, {OLD, OLD}},
         }) {
        expect_case(c);
    }
}

// The condition carries the number of one group but holds if any group with the same name is set.
// The matcher therefore has to look through the names on both sides of the group it was given.
TEST(ConditionalGroups, NamedConditionsTryEveryGroupOfTheName) {
    // Groups 1 and 2 are both called "n", group 3 is "z".
    NAMES names = {{1, "n"}, {2, "n"}, {3, "z"}};
    // The marker makes the matcher pass over group 2, so its "q" is never asked of the subject.
    // Group 1 holds 0 to 1 and 4 offsets are in use.
    CODE only_1_set =
        capture(1, {literal("a")}) + CODE{SKIP_NEXT_GROUP} + capture(2, {literal("q")});
    // Group 1 is passed over and group 2 captures "a". That brings 6 offsets into use, with pair 1
    // written as unset.
    CODE only_2_set =
        CODE{SKIP_NEXT_GROUP} + capture(1, {literal("q")}) + capture(2, {literal("a")});
    auto named_set = [](int32_t n) { return numbered(CONDITION_NAMED_GROUP_SET, n); };
    auto b_if_set = [&](int32_t n) { return if_else(named_set(n), literal("b"), literal("c")); };
    // With only group 2 set, a condition on group 1 finds group 2 under the same name and chooses
    // "b". A condition on group 3 finds no other group called "z", and pair 3 lies beyond the 6
    // offsets in use, so "c" is chosen.
    for (const CORE_CASE& c : std::vector<CORE_CASE>{
             {"a group of the name listed after",
              pattern(only_2_set + b_if_set(1)),
              "ab",
              0,
              CORE_MATCH,
              2,
              6,
              {UNSET, UNSET, 0, 1}},
             {"a group of the name listed before",
              pattern(only_1_set + b_if_set(2)),
              "ab",
              0,
              CORE_MATCH,
              2,
              4,
              {0, 1}},
             {"no other group of the name",
              pattern(only_2_set + b_if_set(3)),
              "ac",
              0,
              CORE_MATCH,
              2,
              6,
              {}},
         }) {
        expect_case(c, names);
    }
}

// A capture closed by an accept verb inside an assertion, in a search that
// works in a vector of its own (the pattern refers back to group 10): the
// pairs the capture skips read as unset, never as what the block held.
TEST(Assertions, AcceptInsideALookaheadLeavesSkippedPairsUnset) {
    // "(?=(x)?(a(*ACCEPT)))(?(1)b|a)" on "a".
    CODE optional_x = CODE{SKIPPABLE_GROUP_GREEDY} + capture(1, {literal("x")});
    // The accept verb leaves the assertion before the capture's own end is reached. The close item
    // in front of it records the pair; without it group 2 would not be set.
    CODE accepting_a = capture(
        2, {literal("a") + CODE{CLOSE_CAPTURE} + two_bytes(2) + verb(VERB_ACCEPT_IN_ASSERTION)});
    // The condition makes a wrong pair visible inside the match as well: if pair 1 read as set,
    // the condition would choose "b", which fails on "a".
    TEST_PATTERN compiled(pattern(ahead({optional_x + accepting_a}) +
                                  if_else(group_set(1), literal("b"), literal("a"))));
    // Nothing in this code refers to group 10. The setting alone makes the search work in a vector
    // of its own, so the pairs have to be copied out to the caller's slots afterwards.
    compiled.with_top_backref(10);
    // The second run may be given a block that earlier work has written to, where a pair left
    // unfilled would show an old value.
    for (int run = 0; run < 2; ++run) {
        MATCH_RUN result = run_match(compiled, "a");
        // The highest group set is 2, and the code is one more than that, although group 1 in
        // between is unset.
        EXPECT_EQ(result.rc, 3);
        EXPECT_EQ(std::vector<int32_t>(result.slots.begin(), result.slots.begin() + 6),
                  (std::vector<int32_t>{0, 1, UNSET, UNSET, 0, 1}));
    }
}

// The pattern has no group 1, so the condition is false in each iteration and the empty branch is
// the one taken. A repeat that did not notice the empty iteration would go round without end.
TEST(ConditionalGroups, EmptyCapableConditionalGroupLinksItsBranch) {
    // "(?(1)a|)*b": the empty second branch ends an iteration where it
    // began, which the group's end can tell only from its own link.
    CODE repeated = conditional(CONDITIONAL_GROUP_CHECK_EMPTY, group_set(1), {literal("a"), CODE{}},
                                GROUP_END_REPEAT_GREEDY);
    // The iteration starts and ends at offset 0, so the repeat stops there. Then "b" matches up to
    // 1, with no capture in use.
    CORE_CASE c{"empty iteration", pattern(repeated + literal("b")), "b", 0, CORE_MATCH, 1, 2, {}};
    expect_case(c);
}

// These cases start from pattern text, so they check the compiler's code and the matcher together.
// An expected string gives the return code and then the pairs: "2 [0,1][0,1]" is the whole match
// and group 1.
TEST(AssertionsCompiled, WhatTheCompilerWrites) {
    // In the commit case on "ba", the attempt at offset 1 matches "a", passes the verb and fails
    // on "x". That fails the lookahead at once, but the commit does not reach beyond it, so the
    // second alternative still matches at 1 to 2.
    expect_compiled_cases({
        {"(?=(a))a", "a", "2 [0,1][0,1]"},
        {"(?!(b))a", "a", "1 [0,1]"},
        {"(?<=ab)c", "abc", "1 [2,3]"},
        {"(?<!a)b", "ab", "-1"},
        {"(?<=a|bc)d", "bcd", "1 [2,3]"},
        {"(?<=^|,)x", "x,x", "1 [0,1]"},
        {"(?<=a(?=b)b)c", "abc", "1 [2,3]"},
        // The match start moved inside a lookahead lies after its end.
        {"(?=ab\\K)", "ab", "1 [2,0]"},
        {"(?=a(*COMMIT)x)|a", "ba", "1 [1,2]"},
        {"(?!a(*PRUNE)x|b)a", "ab", "1 [0,1]"},
        {"(?<!(*SKIP)ax)b", "axb", "-1"},
        // The lookbehind at "c" inspected the subject from offset 0.
        {"(?<=ab)cd", "abc", "-12 [0,3]", static_cast<int32_t>(OPT_PARTIAL_HARD)},
        {"(?=(a))?a", "a", "2 [0,1][0,1]"},
    });
}

// A positive assertion that holds keeps its captures only while the match
// goes on through it: where the rest fails and the match gives the
// assertion back, the pairs it overwrote hold again what they held before.
TEST(AssertionsCompiled, CapturesGiveWayWithTheAssertionThatMadeThem) {
    // In the first case the iterations at offsets 1 and 2 capture a dollar each. The one at 3
    // captures "c" as 3 to 4 and then fails, so pair 1 must return to 2 to 3 before the last "c"
    // matches. Pairs that were unset before the assertion return to unset: on "abc" groups 2 and 3
    // read -1 although group 4 is set after them.
    expect_compiled_cases({
        // The third iteration's lookahead captures "c", then fails at "\$".
        {"x(?:(?=(.))\\$)*c", "x$$c", "2 [0,4][2,3]"},
        {"x(?:(?<=(.))\\w)*\\$", "xab$", "2 [0,4][1,2]"},
        {"x(?:(?=(?=(.)))\\$)*c", "x$$c", "2 [0,4][2,3]"},
        {"x(?:(?=(.)(?=(.)))\\$)*c", "x$$c", "3 [0,4][2,3][3,4]"},
        {"x(?:(?(?=(.))\\$|\\$))*c", "x$$c", "2 [0,4][2,3]"},
        {"x(?:(?(?<=(.))\\w|\\$))*\\$", "xab$", "2 [0,4][1,2]"},
        {"(.)(?:(?=(\\w))\\w)+!", "abc!", "3 [0,4][0,1][2,3]"},
        {"(.)(?:(?=(\\w))\\w)+", "abc!", "3 [0,3][0,1][2,3]"},
        {"(?:(?=(\\w))\\w)+(?=(\\w))?c", "abc", "3 [0,3][1,2][2,3]"},
        // Where nothing that was in use is overwritten, or the rest matches.
        {"(a)(?=(b))?(?:(?=(.))x|b)", "ab", "3 [0,2][0,1][1,2]"},
        {"(.)(?=(.))(?:\\1|b)c", "abc", "3 [0,3][0,1][1,2]"},
        {"(a)(?:(?=(.))(?=(.))x|.)(.)", "abc", "5 [0,3][0,1][-1,-1][-1,-1][2,3]"},
        {"^(?:(?=(a)|(b)).)*$", "ab", "3 [0,2][0,1][1,2]"},
        // Verbs and calls on the way.
        {"(a)(?:(?=(.))(*THEN)x|.)", "ab", "2 [0,2][0,1]"},
        {"(a)(?:(?=(.)(*ACCEPT))x|.)", "ab", "2 [0,2][0,1]"},
        {"(\\w)(?:(?=(\\w))(?1)x|..)", "abc", "2 [0,3][0,1]"},
    });
}

// More pairs in use than a level's own buffer holds: the assertion keeps
// them in a block of its own.
TEST(AssertionsCompiled, CapturesGiveWayPastTheSavedBuffer) {
    // Sixteen groups take the letters "a" to "p", and the lookahead's capture is group 17.
    std::string groups;
    for (int32_t k = 0; k < 16; ++k) groups += "(.)";
    COMPILED_PATTERN compiled(groups + "(?:(?=(.))\\$)*c");
    MATCH_CALL call;
    // The 17 groups and the whole match make 18 pairs, which take 36 slots. The vector must be
    // larger than that, or the pair under test would not be reported.
    call.vector_size = 60;
    MATCH_RUN run = run_match(compiled.pointer(), "abcdefghijklmnop$$c", call);
    // The code is one more than the highest group, 17. The checks stop here on any other result,
    // since the slots below would then say nothing about the restored pair.
    ASSERT_EQ(run.rc, 18);
    // Slots 34 and 35 are pair 17. The repeat captures the dollars at 16 and 17, then "c" at 18,
    // and fails there. The pair must again hold the second dollar, 17 to 18, and not 18 to 19.
    EXPECT_EQ(run.slots[34], 17);
    EXPECT_EQ(run.slots[35], 18);
}

// The same conditions written as pattern text. A condition is judged anew in each iteration: on
// "bxax" group 1 is unset at first, so "b" is taken and the group captures "x". In the second
// iteration it is set, so "a" is taken and the pair moves to 3 to 4.
TEST(ConditionalGroupsCompiled, WhatTheCompilerWrites) {
    // In the case with duplicate names on "bc", group 1 is unset and group 2 captures "b". The
    // condition on the shared name holds through group 2 and chooses "c". The code is 3, with pair
    // 1 reported as -1.
    expect_compiled_cases({
        {"(a)?(?(1)b|c)", "ab", "2 [0,2][0,1]"},
        {"(a)?(?(1)b|c)", "c", "1 [0,1]"},
        {"(?(?=a)ab|cd)", "cd", "1 [0,2]"},
        {"(?(?<=x)a|b)", "xa", "1 [1,2]"},
        {"(?(?=(a))a|b)", "a", "2 [0,1][0,1]"},
        {"(?(?!(?=(a))b)a|d)", "a", "1 [0,1]"},
        {"(?<n>a)?(?(<n>)b|c)", "ab", "2 [0,2][0,1]"},
        {"(?J)(?<n>a)?(?<n>b)?(?(<n>)c|d)", "bc", "3 [0,2][-1,-1][0,1]"},
        {"(?(DEFINE)(?<d>b))a(?&d)", "ab", "1 [0,2]"},
        {"(?(R)a|b)", "b", "1 [0,1]"},
        {"(?:(?(1)a|b)(x))+", "bxax", "2 [0,4][3,4]"},
        {"(x)?(?(1)a|)*b", "b", "1 [0,1]"},
        {"(?(?=(a))?a|b)", "a", "2 [0,1][0,1]"},
        {"(?(?=x)?a|b)", "a", "1 [0,1]"},
        {"(?(?=x){0}a|b)", "a", "1 [0,1]"},
        {"(?(?<n>x)b|(?=a)q)", "a", "-1"},
        // Automatic callouts stand before every item, a condition's
        // assertion included.
        {"(?(?=a)a|b)", "b", "1 [0,1]", 0, static_cast<int32_t>(OPT_AUTO_CALLOUT)},
        {"(?(?=a)a|b)", "a", "1 [0,1]", 0, static_cast<int32_t>(OPT_AUTO_CALLOUT)},
    });
}

}  // namespace
}  // namespace vestra::matcher_test
