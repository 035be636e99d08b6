// Groups: entry of every kind, alternation, captures, group ends, group
// repeats with the empty-iteration guard, atomic and possessive groups, and
// the items that make a group optional.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

constexpr int32_t UNSET = -1;
// What the slots hold before an attempt, so that what a group writes, and
// what it gives back, shows.
constexpr int32_t OLD = 77;

struct GROUP_CASE {
    const char* name;
    CODE code;
    std::string subject;
    int32_t result;
    int32_t match_end;              // checked on a match
    std::vector<int32_t> captures;  // slots 2 onwards, after the attempt
};

void expect_case(const GROUP_CASE& c) {
    HAND_MATCH m(c.code, c.subject);
    for (int32_t k = 2; k < 20; ++k) m.set_slot(k, OLD);
    EXPECT_EQ(m.run(), c.result) << c.name;
    if (c.result == CORE_MATCH) {
        EXPECT_EQ(m.match_end_offset(), c.match_end) << c.name;
    }
    EXPECT_EQ(m.slots(2, static_cast<int32_t>(c.captures.size())), c.captures) << c.name;
}

CODE a_or_ab(uint8_t opening) { return group(opening, {literal("a"), literal("ab")}); }

TEST(GroupEntry, AlternativesAndCaptures) {
    for (const GROUP_CASE& c : std::vector<GROUP_CASE>{
             {"capture in the middle",
              pattern(literal("a") + capture(1, {literal("b")}) + literal("c")),
              "abc",
              CORE_MATCH,
              3,
              {1, 2}},
             {"second alternative",
              pattern(capture(1, {literal("a"), literal("bc")}) + literal("d")),
              "bcd",
              CORE_MATCH,
              3,
              {0, 2}},
             {"branch ending at NEXT_ALTERNATIVE",
              pattern(capture(1, {literal("a"), literal("b")})),
              "a",
              CORE_MATCH,
              1,
              {0, 1}},
             {"backtrack into the group",
              pattern(a_or_ab(NON_CAPTURING_GROUP) + literal("c")),
              "abc",
              CORE_MATCH,
              3,
              {}},
             {"every alternative fails",
              pattern(capture(1, {literal("x"), literal("y")})),
              "a",
              CORE_NO_MATCH,
              0,
              {OLD, OLD}},
             {"skipped group numbers become unset",
              pattern(capture(1, {capture(3, {literal("a")})})),
              "a",
              CORE_MATCH,
              1,
              {0, 1, UNSET, UNSET, 0, 1, OLD}},
         }) {
        expect_case(c);
    }
}

TEST(GroupEntry, FailedCapturingGroupGivesBackWhatItFound) {
    // Group 2 fails in both alternatives, the first after group 1 inside
    // it matched; the outer group then matches without it.
    CODE group_2 = capture(2, {capture(1, {literal("a")}) + literal("x"), literal("ay")});
    HAND_MATCH m(pattern(group(NON_CAPTURING_GROUP, {group_2, literal("a")})), "a");
    m.set_slot(4, 40);
    m.set_slot(5, 41);
    m.set_slot(28, 42);  // group 2's work slot
    m.data().set_capture_last(7);
    ASSERT_EQ(m.run(), CORE_MATCH);
    EXPECT_EQ(m.slots(4, 2), (std::vector<int32_t>{40, 41}));
    EXPECT_EQ(m.slot(28), 42);
    EXPECT_EQ(m.data().capture_last, 7);
}

TEST(GroupEntry, AlternativesThatFailAtTheirFirstLiteralLeaveTheGroupAsItWas) {
    // Group 2's first two alternatives fail at their first byte for every
    // subject below; its pair, work slot and the last capture are as they
    // were unless a later alternative matches, or a limit ends the search
    // in the group, which leaves the work slot noting the attempt's start.
    CODE code = pattern(capture(2, {literal("x"), literal("y"), literal("ab"), literal("a")}));
    // Group 2's pair, its work slot and the match data's last capture.
    struct GROUP_STATE {
        std::vector<int32_t> pair;
        int32_t work_slot;
        int32_t capture_last;
    };
    const GROUP_STATE as_it_was{{40, 41}, 42, 7};
    const GROUP_STATE noting_the_start{{40, 41}, 0, 7};
    struct CASE {
        const char* name;
        std::string subject;
        std::pair<uint32_t, uint32_t> match_and_depth_limits;
        int32_t result;
        GROUP_STATE after;
        uint32_t calls;
    };
    for (const CASE& c : {
             CASE{"every alternative fails", "q", {100, 100}, CORE_NO_MATCH, as_it_was, 6},
             CASE{
                 "match limit at the second", "q", {3, 100}, EXEC_MATCH_LIMIT, noting_the_start, 4},
             CASE{"depth limit at the first", "q", {100, 1}, EXEC_DEPTH_LIMIT, noting_the_start, 3},
             CASE{"the last matches after one that fails later",
                  "a",
                  {100, 100},
                  CORE_MATCH,
                  {{0, 1}, 0, 2},
                  6},
             CASE{"the third matches", "ab", {100, 100}, CORE_MATCH, {{0, 2}, 0, 2}, 5},
         }) {
        HAND_MATCH m(code, c.subject);
        m.set_slot(4, as_it_was.pair[0]);
        m.set_slot(5, as_it_was.pair[1]);
        m.set_slot(28, as_it_was.work_slot);  // group 2's work slot
        m.data().set_capture_last(as_it_was.capture_last);
        m.data().set_match_limit(c.match_and_depth_limits.first);
        m.data().set_match_limit_recursion(c.match_and_depth_limits.second);
        EXPECT_EQ(m.run(), c.result) << c.name;
        EXPECT_EQ(m.slots(4, 2), c.after.pair) << c.name;
        EXPECT_EQ(m.slot(28), c.after.work_slot) << c.name;
        EXPECT_EQ(m.data().capture_last, c.after.capture_last) << c.name;
        EXPECT_EQ(m.calls(), c.calls) << c.name;
    }
}

TEST(GroupEntry, CapturingGroupWithoutRoomMatchesAndReportsOverflow) {
    // Three slots leave room for the whole match only.
    HAND_MATCH m(pattern(literal("a") + capture(1, {literal("b")}) + literal("c")), "abc", 3);
    m.set_slot(2, OLD);
    ASSERT_EQ(m.run(), CORE_MATCH);
    EXPECT_EQ(m.match_end_offset(), 3);
    EXPECT_EQ(m.data().offset_overflow, 1);
    EXPECT_EQ(m.data().capture_last, 1);
    EXPECT_EQ(m.slot(2), OLD);
}

TEST(GroupEntry, ThenVerbThatGoesOnUpGivesTheCaptureBack) {
    // Group 1 matches "ab" (the possessive one in its first iteration) and
    // a then verb fails after it: the verb passes up through group 1 to
    // the outer group, whose second alternative matches without group 1.
    // Group 1's pair, its work slot and the last capture are as they were.
    CODE then_b = CODE{VERB_THEN} + literal("b");
    struct CASE {
        const char* name;
        CODE first_alternative;
        std::string subject;
    };
    for (const CASE& c : {
             CASE{"after the group", capture(1, {literal("ab")}) + then_b, "abc"},
             CASE{"in a possessive group's second iteration",
                  capture(1, {literal("a") + then_b}, CAPTURING_GROUP_POSSESSIVE,
                          GROUP_END_REPEAT_POSSESSIVE),
                  "aba"},
         }) {
        HAND_MATCH m(pattern(group(NON_CAPTURING_GROUP, {c.first_alternative, literal("a")})),
                     c.subject);
        m.set_slot(2, 20);
        m.set_slot(3, 21);
        m.set_slot(29, 22);  // group 1's work slot
        m.data().set_capture_last(7);
        m.data().set_hasthen(1);
        ASSERT_EQ(m.run(), CORE_MATCH) << c.name;
        EXPECT_EQ(m.match_end_offset(), 1) << c.name;
        EXPECT_EQ(m.slots(2, 2), (std::vector<int32_t>{20, 21})) << c.name;
        EXPECT_EQ(m.slot(29), 22) << c.name;
        EXPECT_EQ(m.data().capture_last, 7) << c.name;
    }
}

TEST(GroupEntry, LastAlternativeContinuesInTheSameLevelUnlessThenVerbs) {
    // Ten nested non-capturing groups of one alternative each need no
    // nested call at all, unless the pattern has a then verb.
    CODE body = literal("a");
    for (int k = 0; k < 10; ++k) body = group(NON_CAPTURING_GROUP, {body});
    for (int32_t hasthen : {0, 1}) {
        HAND_MATCH m(pattern(body), "a");
        m.data().set_match_limit_recursion(1);
        m.data().set_hasthen(hasthen);
        EXPECT_EQ(m.run(), hasthen ? EXEC_DEPTH_LIMIT : CORE_MATCH) << "hasthen " << hasthen;
    }
}

TEST(GroupAtomic, MatchedGroupIsNeverRetried) {
    for (const GROUP_CASE& c : std::vector<GROUP_CASE>{
             {"without captures",
              pattern(a_or_ab(ATOMIC_GROUP_NO_CAPTURE) + literal("c")),
              "abc",
              CORE_NO_MATCH,
              0,
              {}},
             {"without captures, when the first way suffices",
              pattern(a_or_ab(ATOMIC_GROUP_NO_CAPTURE) + literal("b")),
              "ab",
              CORE_MATCH,
              2,
              {}},
             {"with captures",
              pattern(group(ATOMIC_GROUP, {capture(1, {literal("a"), literal("ab")})}) +
                      literal("c")),
              "abc",
              CORE_NO_MATCH,
              0,
              {OLD, OLD}},
             {"with captures, matching",
              pattern(group(ATOMIC_GROUP, {capture(1, {literal("a"), literal("ab")})}) +
                      literal("c")),
              "ac",
              CORE_MATCH,
              2,
              {0, 1}},
             {"an inner atomic group passes the outer one's failure on",
              pattern(group(ATOMIC_GROUP, {a_or_ab(ATOMIC_GROUP), literal("x")}) + literal("c")),
              "abc",
              CORE_NO_MATCH,
              0,
              {}},
             {"the same without atomic groups",
              pattern(group(NON_CAPTURING_GROUP, {a_or_ab(NON_CAPTURING_GROUP), literal("x")}) +
                      literal("c")),
              "abc",
              CORE_MATCH,
              3,
              {}},
             {"failure stops at its own atomic group only",
              pattern(group(NON_CAPTURING_GROUP,
                            {a_or_ab(ATOMIC_GROUP) + literal("c"), literal("ab")})),
              "abc",
              CORE_MATCH,
              2,
              {}},
         }) {
        expect_case(c);
    }
}

TEST(GroupRepeats, GreedyLazyAndPossessiveIterations) {
    CODE ab = literal("ab");
    for (const GROUP_CASE& c : std::vector<GROUP_CASE>{
             {"greedy",
              pattern(group(NON_CAPTURING_GROUP, {literal("a")}, GROUP_END_REPEAT_GREEDY)),
              "aaa",
              CORE_MATCH,
              3,
              {}},
             {"lazy",
              pattern(group(NON_CAPTURING_GROUP, {literal("a")}, GROUP_END_REPEAT_LAZY)),
              "aaa",
              CORE_MATCH,
              1,
              {}},
             {"lazy, more iterations when the rest needs them",
              pattern(group(NON_CAPTURING_GROUP, {literal("a")}, GROUP_END_REPEAT_LAZY) +
                      literal("b")),
              "aaab",
              CORE_MATCH,
              4,
              {}},
             {"greedy capture keeps the last iteration",
              pattern(capture(1, {literal("a"), literal("b")}, CAPTURING_GROUP,
                              GROUP_END_REPEAT_GREEDY)),
              "ab",
              CORE_MATCH,
              2,
              {1, 2}},
             {"atomic without captures, lazy",
              pattern(group(ATOMIC_GROUP_NO_CAPTURE, {literal("a")}, GROUP_END_REPEAT_LAZY) + ab),
              "aaab",
              CORE_MATCH,
              4,
              {}},
             {"atomic without captures, greedy, gives back whole iterations",
              pattern(group(ATOMIC_GROUP_NO_CAPTURE, {literal("a")}, GROUP_END_REPEAT_GREEDY) + ab),
              "aaab",
              CORE_MATCH,
              4,
              {}},
             {"atomic, greedy",
              pattern(group(ATOMIC_GROUP, {literal("a")}, GROUP_END_REPEAT_GREEDY) + literal("b")),
              "aab",
              CORE_MATCH,
              3,
              {}},
             {"atomic, lazy",
              pattern(group(ATOMIC_GROUP, {literal("a")}, GROUP_END_REPEAT_LAZY) + ab),
              "aaab",
              CORE_MATCH,
              4,
              {}},
             {"possessive gives nothing back",
              pattern(group(NON_CAPTURING_GROUP_POSSESSIVE, {ab}, GROUP_END_REPEAT_POSSESSIVE) +
                      ab),
              "ababab",
              CORE_NO_MATCH,
              0,
              {}},
             {"possessive capture of the third iteration",
              pattern(capture(1, {ab}, CAPTURING_GROUP_POSSESSIVE, GROUP_END_REPEAT_POSSESSIVE) +
                      literal("!")),
              "ababab!",
              CORE_MATCH,
              7,
              {4, 6}},
             {"possessive that cannot match once",
              pattern(capture(1, {ab}, CAPTURING_GROUP_POSSESSIVE, GROUP_END_REPEAT_POSSESSIVE) +
                      literal("x")),
              "x",
              CORE_NO_MATCH,
              0,
              {OLD, OLD}},
         }) {
        expect_case(c);
    }
}

TEST(GroupRepeats, IterationThatMatchedNothingEndsTheRepeat) {
    CODE optional_a = repeat(LITERAL_OPTIONAL, 'a');
    for (const GROUP_CASE& c : std::vector<GROUP_CASE>{
             {"non-capturing",
              pattern(
                  CODE{SKIPPABLE_GROUP_GREEDY} +
                  group(NON_CAPTURING_GROUP_CHECK_EMPTY, {optional_a}, GROUP_END_REPEAT_GREEDY) +
                  literal("b")),
              "aab",
              CORE_MATCH,
              3,
              {}},
             {"non-capturing, no way through",
              pattern(
                  CODE{SKIPPABLE_GROUP_GREEDY} +
                  group(NON_CAPTURING_GROUP_CHECK_EMPTY, {optional_a}, GROUP_END_REPEAT_GREEDY) +
                  literal("b")),
              "c",
              CORE_NO_MATCH,
              0,
              {}},
             {"capturing keeps the empty last iteration",
              pattern(
                  CODE{SKIPPABLE_GROUP_GREEDY} +
                  capture(1, {optional_a}, CAPTURING_GROUP_CHECK_EMPTY, GROUP_END_REPEAT_GREEDY) +
                  literal("b")),
              "aab",
              CORE_MATCH,
              3,
              {2, 2}},
             {"lazy",
              pattern(group(NON_CAPTURING_GROUP_CHECK_EMPTY, {optional_a}, GROUP_END_REPEAT_LAZY) +
                      literal("c")),
              "aac",
              CORE_MATCH,
              3,
              {}},
             {"possessive",
              pattern(group(NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY, {optional_a},
                            GROUP_END_REPEAT_POSSESSIVE) +
                      literal("b")),
              "aab",
              CORE_MATCH,
              3,
              {}},
             {"atomic",
              pattern(group(ATOMIC_GROUP_NO_CAPTURE, {optional_a}, GROUP_END_REPEAT_GREEDY) +
                      literal("b")),
              "b",
              CORE_MATCH,
              1,
              {}},
             // The empty iteration ends in the inner group's handler, so
             // the outer group's end reaches the outer one.
             {"possessive, inside a possessive group",
              pattern(group(NON_CAPTURING_GROUP_POSSESSIVE,
                            {group(NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY, {optional_a},
                                   GROUP_END_REPEAT_POSSESSIVE) +
                             literal("b")},
                            GROUP_END_REPEAT_POSSESSIVE)),
              "b",
              CORE_MATCH,
              1,
              {}},
             // What fails after the group never comes back into the lazy
             // repeat of its empty iteration.
             {"possessive, of a lazy repeat",
              pattern(group(NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY,
                            {CODE{CHAR_TYPE_ZERO_OR_MORE_LAZY, ANY_BUT_NEWLINE}},
                            GROUP_END_REPEAT_POSSESSIVE) +
                      literal("z")),
              "{z",
              CORE_NO_MATCH,
              0,
              {}},
         }) {
        expect_case(c);
    }
}

TEST(GroupOptional, SkippableAndSkippedGroups) {
    CODE group_a = capture(1, {literal("a")});
    CODE possessive_ab =
        capture(1, {literal("ab")}, CAPTURING_GROUP_POSSESSIVE, GROUP_END_REPEAT_POSSESSIVE);
    for (const GROUP_CASE& c : std::vector<GROUP_CASE>{
             {"greedy tries the group first",
              pattern(CODE{SKIPPABLE_GROUP_GREEDY} + group_a + literal("a")),
              "aa",
              CORE_MATCH,
              2,
              {0, 1}},
             {"greedy skips the group when the rest fails after it",
              pattern(CODE{SKIPPABLE_GROUP_GREEDY} + group_a + literal("a")),
              "a",
              CORE_MATCH,
              1,
              {OLD, OLD}},
             {"lazy tries the rest first",
              pattern(CODE{SKIPPABLE_GROUP_LAZY} + group_a + literal("a")),
              "aa",
              CORE_MATCH,
              1,
              {OLD, OLD}},
             {"lazy enters the group when the rest fails",
              pattern(CODE{SKIPPABLE_GROUP_LAZY} + group_a + literal("b")),
              "ab",
              CORE_MATCH,
              2,
              {0, 1}},
             {"never entered",
              pattern(CODE{SKIP_NEXT_GROUP} + group_a + literal("b")),
              "b",
              CORE_MATCH,
              1,
              {OLD, OLD}},
             {"never entered, even when it could match",
              pattern(CODE{SKIP_NEXT_GROUP} + group_a + literal("b")),
              "ab",
              CORE_NO_MATCH,
              0,
              {OLD, OLD}},
             {"possessive allowed zero times",
              pattern(CODE{SKIPPABLE_GROUP_POSSESSIVE} + possessive_ab + literal("x")),
              "x",
              CORE_MATCH,
              1,
              {OLD, OLD}},
             {"possessive allowed zero times, matching",
              pattern(CODE{SKIPPABLE_GROUP_POSSESSIVE} + possessive_ab + literal("x")),
              "ababx",
              CORE_MATCH,
              5,
              {2, 4}},
         }) {
        expect_case(c);
    }
}

TEST(GroupOptional, PossessiveWithoutRoomMayStillMatchZeroTimes) {
    HAND_MATCH m(pattern(CODE{SKIPPABLE_GROUP_POSSESSIVE} +
                         capture(1, {literal("ab")}, CAPTURING_GROUP_POSSESSIVE,
                                 GROUP_END_REPEAT_POSSESSIVE) +
                         literal("x")),
                 "x", 3);
    EXPECT_EQ(m.run(), CORE_MATCH);
    EXPECT_EQ(m.match_end_offset(), 1);
}

TEST(GroupEnd, AssertionBodyEndsInTheHandlerThatCalledIt) {
    // The body of a lookahead, run as its handler runs it: its end reports
    // where it ended, with the capture made inside it, and goes no further.
    CODE code = group(LOOKAHEAD, {capture(1, {literal("a")}) + literal("b")}) + literal("x") +
                CODE{END_OF_PATTERN};
    HAND_MATCH m(code, "abc");
    ASSERT_EQ(m.run_code_at(3, 0, 0), CORE_MATCH);
    EXPECT_EQ(m.match_start_offset(), 0);
    EXPECT_EQ(m.match_end_offset(), 2);
    EXPECT_EQ(m.data().end_offset_top, 4);
    EXPECT_EQ(m.slots(2, 2), (std::vector<int32_t>{0, 1}));
}

TEST(GroupEnd, EndOfTheGroupARecursionCalledReturnsAMatch) {
    // The innermost recursion called group 1: reaching its end is the end
    // of the recursion, and only group 2 inside it is recorded (which marks
    // group 1's pair, below it, unset).
    CODE code = pattern(capture(1, {literal("a") + capture(2, {literal("b")})}) + literal("c"));
    HAND_MATCH m(code, "abx");
    MV_CLASS_ARRAY<PD_RECURSION_INFO> recursion =
        MV_CLASS_ARRAY<PD_RECURSION_INFO>::make_with_dimensions({1});
    recursion.item().set_group_num(1);
    m.data().set_recursive(MV_CLASS_POINTER<PD_RECURSION_INFO>::make_from_other(recursion));
    m.set_slot(2, OLD);
    m.set_slot(3, OLD);
    ASSERT_EQ(m.run(), CORE_MATCH);
    EXPECT_EQ(m.match_end_offset(), 2);
    EXPECT_EQ(m.slots(2, 4), (std::vector<int32_t>{UNSET, UNSET, 1, 2}));
    EXPECT_EQ(m.data().capture_last, 2);
}

// A possessive capturing group has ended its iterations when the rest of
// the pattern fails; what it captured then must not outlive the failure.
TEST(GroupRepeats, PossessiveCaptureIsGivenBackWhenTheRestFails) {
    expect_compiled_cases({
        {"(?:(a|c)++b)+", "abac", "2 [0,2][0,1]"},
        {"(?:(a|c)++b)+", "abacb", "2 [0,5][3,4]"},
        {"(?:(a|c)*+b)+", "abcx", "2 [0,2][0,1]"},
        {"(a)(?:(a|c)++b|a)", "aac", "2 [0,2][0,1]"},
    });
}

// One search of the pattern compiled from `source` under these limits.
MATCH_RUN run_with_limits(const std::string& source, const std::string& subject,
                          uint32_t match_limit, uint32_t depth_limit) {
    COMPILED_PATTERN compiled(source);
    TEST_EXTRA extra;
    extra.with_match_limit(match_limit).with_depth_limit(depth_limit);
    MATCH_CALL call;
    call.extra_block = extra.pointer();
    return run_match(compiled.pointer(), subject, call);
}

// Where the iterations of a possessive group, or a positive assertion,
// overwrote a pair in use, what follows runs one level deeper, so that the
// pair comes back when it fails: one match-limit entry and one depth level
// more than over a pair not in use yet, where it goes on in the same level.
TEST(PairsInUse, WhatFollowsRunsDeeperOnlyWhereOneWasOverwritten) {
    struct CASE {
        const char* source;
        std::string subject;
        std::string expected;
        // The least match and depth limits under which the search gives
        // `expected`.
        uint32_t calls;
        uint32_t depth;
    };
    for (const CASE& c : {
             CASE{"(a)++", "a", "2 [0,1][0,1]", 4, 2},
             CASE{"(?:(a)++b)(?:(c)++b)b?", "abcb", "3 [0,4][0,1][2,3]", 9, 2},
             CASE{"(?:(a)++b){2}b?", "abab", "2 [0,4][2,3]", 10, 3},
             CASE{"(?:(?=(a))a)(?:(?=(b))b)b?b?", "ab", "3 [0,2][0,1][1,2]", 10, 3},
             CASE{"(?:(?=(a))a){2}b?b?", "aa", "2 [0,2][1,2]", 11, 4},
         }) {
        EXPECT_EQ(describe(run_with_limits(c.source, c.subject, c.calls, c.depth)), c.expected)
            << c.source;
        EXPECT_EQ(run_with_limits(c.source, c.subject, c.calls - 1, c.depth).rc, EXEC_MATCH_LIMIT)
            << c.source;
        EXPECT_EQ(run_with_limits(c.source, c.subject, c.calls, c.depth - 1).rc, EXEC_DEPTH_LIMIT)
            << c.source;
    }
}

}  // namespace
}  // namespace vestra::matcher_test
