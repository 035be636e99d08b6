// Pattern recursion and subroutine calls: what a called group leaves in
// the offset vector, the recursion loop, verbs and accept inside a called
// group, recursion conditions, the saved vector of a large vector, callout
// items, and recursion deep enough to need the stack guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/startup.hpp"
#include "tests/matcher/match_test_support.hpp"
#include "tests/support/large_stack.hpp"

namespace vestra::matcher_test {
namespace {

constexpr int32_t UNSET = -1;

void expect_case(const CORE_CASE& c, int32_t vector_size = 30) {
    expect_core_case(c, {vector_size, {}, -1});
}

// "(?n)?", as the compiler writes it: an optional atomic group around the
// call.
CODE optional_call(int32_t n) {
    return CODE{SKIPPABLE_GROUP_GREEDY} + group(ATOMIC_GROUP, {call(n)});
}

// "(a(?1)?b)": group 1 calls itself between its a and its b.
CODE balanced() { return pattern(capture(1, {literal("a") + optional_call(1) + literal("b")})); }

// A group that only a call enters, as "(...){0}" writes it.
CODE defined(const CODE& group_code) { return CODE{SKIP_NEXT_GROUP} + group_code; }

TEST(Recursion, CalledGroupsMatchAndLeaveTheVectorAsItWas) {
    for (const CORE_CASE& c : std::vector<CORE_CASE>{
             {"a group calling itself", balanced(), "aabb", 0, CORE_MATCH, 4, 4, {0, 4}},
             {"nested twice", balanced(), "aaabbb", 0, CORE_MATCH, 6, 4, {0, 6}},
             {"unbalanced", balanced(), "aab", 0, CORE_NO_MATCH, 0, 0, {}},
             // "(a|b)(?1)": the call matches "b" without recording it.
             {"a call keeps the group's own capture",
              pattern(capture(1, {literal("a"), literal("b")}) + call(1)),
              "ab",
              0,
              CORE_MATCH,
              2,
              4,
              {0, 1}},
             // "((a)|b)(?1)" on "ba": the call sets group 2 inside, and
             // gives it back.
             {"groups inside the called group keep their values",
              pattern(capture(1, {capture(2, {literal("a")}), literal("b")}) + call(1)),
              "ba",
              0,
              CORE_MATCH,
              2,
              4,
              {0, 1, UNSET, UNSET}},
             {"the second branch of the called group",
              pattern(call(1) + defined(capture(1, {literal("x"), literal("ab")}))),
              "ab",
              0,
              CORE_MATCH,
              2,
              2,
              {}},
             // "(?R)" in "a(?R)?b|c": the whole pattern, group 0.
             {"a call of the whole pattern",
              pattern(
                  std::vector<CODE>{literal("a") + optional_call(0) + literal("b"), literal("c")}),
              "aacbb",
              0,
              CORE_MATCH,
              5,
              2,
              {}},
             // "(?1)c(a(*ACCEPT)b){0}": the accept ends the called group.
             {"accept ends the called group",
              pattern(call(1) + literal("c") +
                      defined(capture(1, {literal("a") + CODE{CLOSE_CAPTURE, 0, 1} +
                                          CODE{VERB_ACCEPT} + literal("b")}))),
              "ac",
              0,
              CORE_MATCH,
              2,
              2,
              {UNSET, UNSET}},
             // "(?1)!((*COMMIT)x|a){0}": the commit fails only the branch.
             {"commit fails only a branch of the called group",
              pattern(call(1) + literal("!") +
                      defined(capture(1, {CODE{VERB_COMMIT} + literal("x"), literal("a")}))),
              "a!",
              0,
              CORE_MATCH,
              2,
              2,
              {}},
             {"then fails only a branch of the called group",
              pattern(call(1) + literal("!") +
                      defined(capture(1, {CODE{VERB_THEN} + literal("x"), literal("a")}))),
              "a!",
              0,
              CORE_MATCH,
              2,
              2,
              {}},
             {"skip leaves the called group",
              pattern(call(1) + literal("!") +
                      defined(capture(1, {CODE{VERB_SKIP} + literal("x"), literal("a")}))),
              "a!",
              0,
              CORE_SKIP,
              0,
              0,
              {}},
             {"a callout item changes nothing",
              pattern(literal("a") + CODE{CALLOUT_ITEM, 255, 0, 1, 0, 1} + literal("b")),
              "ab",
              0,
              CORE_MATCH,
              2,
              2,
              {}},
         }) {
        expect_case(c);
    }
}

TEST(Recursion, ACallThatWouldRepeatItselfAtTheSamePositionIsALoop) {
    for (const CORE_CASE& c : std::vector<CORE_CASE>{
             // "((?1))": group 1 calls itself before consuming anything.
             {"a group calling itself at once",
              pattern(capture(1, {call(1)})),
              "a",
              0,
              EXEC_RECURSION_LOOP,
              0,
              0,
              {}},
             // "(?(R)(?R)|(?R))": the second call is at the first one's position.
             {"the whole pattern twice at one position",
              pattern(group(CONDITIONAL_GROUP,
                            {numbered(CONDITION_IN_RECURSION, 0xFFFF) + call(0), call(0)})),
              "x",
              0,
              EXEC_RECURSION_LOOP,
              0,
              0,
              {}},
             // "(?(R)a|(?R))": inside the recursion the condition takes "a".
             {"the whole pattern once",
              pattern(group(CONDITIONAL_GROUP,
                            {numbered(CONDITION_IN_RECURSION, 0xFFFF) + literal("a"), call(0)})),
              "a",
              0,
              CORE_MATCH,
              1,
              2,
              {}},
             // "(x(?(R1)y|(?1)))": inside the call of group 1 the condition
             // for group 1 holds; "(?(R2)" would never hold, so the group
             // would call itself until the subject runs out.
             {"a recursion condition on the called group",
              pattern(capture(
                  1, {literal("x") +
                      group(CONDITIONAL_GROUP,
                            {numbered(CONDITION_IN_RECURSION, 1) + literal("y"), call(1)})})),
              "xxy",
              0,
              CORE_MATCH,
              3,
              4,
              {0, 3}},
             {"a recursion condition on another group",
              pattern(capture(
                  1, {literal("x") +
                      group(CONDITIONAL_GROUP,
                            {numbered(CONDITION_IN_RECURSION, 2) + literal("y"), call(1)})})),
              "xxy",
              0,
              CORE_NO_MATCH,
              0,
              0,
              {}},
         }) {
        expect_case(c);
    }
}

TEST(Recursion, AVectorTooLargeForTheBufferIsSavedInABlockOfItsOwn) {
    // 60 slots: the saved vector takes a block, released on every way out
    // (the sanitizer build checks that); the results are those of 30.
    std::vector<CORE_CASE> cases{
        {"matched", balanced(), "aabb", 0, CORE_MATCH, 4, 4, {0, 4}},
        {"failed", balanced(), "aab", 0, CORE_NO_MATCH, 0, 0, {}},
        {"loop", pattern(capture(1, {call(1)})), "a", 0, EXEC_RECURSION_LOOP, 0, 0, {}},
    };
    for (const CORE_CASE& c : cases) expect_case(c, 60);
}

TEST(Recursion, MatchLimitStopsARecursionThatNeverEnds) {
    // "(a(?1)?b)" on a's alone fails after one call per a, and backtracks
    // through all of them.
    HAND_MATCH m(balanced(), std::string(200, 'a'));
    m.data().set_match_limit(300);
    EXPECT_EQ(m.run(), EXEC_MATCH_LIMIT);
}

#ifdef __SANITIZE_ADDRESS__
// The address sanitizer puts guard zones around every local.
constexpr int32_t RECURSION_BYTES_BOUND = 8192;
#else
// A level, and the recursion's record and saved vector in the handler's
// frame.
constexpr int32_t RECURSION_BYTES_BOUND = 700;
#endif

// The levels entered on a stack of `stack_bytes` before it runs low.
uint32_t levels_before_stack_runs_low(const CODE& code, size_t stack_bytes) {
    HAND_MATCH m(code, std::string(100000, 'a'));
    int32_t result = CORE_NO_MATCH;
    test_support::run_on_stack(stack_bytes, [&] { result = m.run(); });
    EXPECT_EQ(result, EXEC_DEPTH_LIMIT) << "the stack of " << stack_bytes << " bytes held them all";
    return m.calls();
}

TEST(RecursionDepth, EachRecursionTakesBoundedStack) {
    // "(a(?1))": each recursion is one level entered by one call.
    CODE self_calling = pattern(capture(1, {literal("a") + call(1)}));
    constexpr size_t SMALL_STACK = 768 << 10;
    constexpr size_t APART = 512 << 10;
    uint32_t on_small = levels_before_stack_runs_low(self_calling, SMALL_STACK);
    uint32_t on_large = levels_before_stack_runs_low(self_calling, SMALL_STACK + APART);
    ASSERT_GT(on_large, on_small);
    EXPECT_LE(static_cast<int32_t>(APART / (on_large - on_small)), RECURSION_BYTES_BOUND);
}

std::string balanced_subject(int32_t depth) {
    return std::string(static_cast<size_t>(depth), 'a') +
           std::string(static_cast<size_t>(depth), 'b');
}

TEST(RecursionDepth, DeepRecursionEndsWithAResultOnAnyStack) {
    constexpr int32_t DEPTH = 65535;
    TEST_PATTERN compiled(balanced());
    // An ordinary 8 MiB stack cannot hold it: the core says so.
    MATCH_RUN on_small_stack;
    test_support::run_on_stack(
        8 << 20, [&] { on_small_stack = run_match(compiled, balanced_subject(DEPTH)); });
    EXPECT_EQ(on_small_stack.rc, EXEC_DEPTH_LIMIT);
    // The program's large stack either holds it or gives the same result.
    MATCH_RUN on_large_stack;
    int status = run_program(
        "vestra", [&] { on_large_stack = run_match(compiled, balanced_subject(DEPTH)); });
    EXPECT_EQ(status, 0);
    if (on_large_stack.rc != EXEC_DEPTH_LIMIT) {
        EXPECT_EQ(on_large_stack.rc, 2);
        EXPECT_EQ(on_large_stack.slots[1], 2 * DEPTH);
        EXPECT_EQ(on_large_stack.slots[3], 2 * DEPTH);
    }
}

// A back reference to group 13 makes the vector too large for the
// recursion's buffer; the twelve empty groups after each pattern match at
// its end. A call keeps what its caller can still read: the pairs already
// set, and the start of a group still open around it.
TEST(RecursionCompiled, ACallLeavesWhatItsCallerReadsOfALargeVector) {
    const std::string empty_groups = "()()()()()()()()()()()()(?:\\13)?";
    auto at_end = [](int32_t end) {
        std::string number = std::to_string(end);
        std::string pairs;
        for (int32_t k = 0; k < 12; ++k)
            pairs.append("[").append(number).append(",").append(number).append("]");
        return pairs;
    };
    struct CASE {
        std::string source;
        std::string subject;
        std::string expected;
    };
    for (const CASE& c : std::vector<CASE>{
             // Group 2 is open around the call, which opens it again.
             {"^(a(b(?1)?c))", "ababcc", "15 [0,6][0,6][1,6]" + at_end(6)},
             // The pair the call set is not the caller's.
             {"^(?:(a)|b)(?1)", "ba", "14 [0,2][-1,-1]" + at_end(2)},
             {"^((.)(?1)?\\2)", "abba", "15 [0,4][0,4][0,1]" + at_end(4)},
             {"^(a|b(?1)(c)?)", "bac", "15 [0,3][0,3][2,3]" + at_end(3)},
         }) {
        COMPILED_PATTERN compiled(c.source + empty_groups);
        MATCH_CALL call;
        call.vector_size = 60;
        EXPECT_EQ(describe(run_match(compiled.pointer(), c.subject, call)), c.expected) << c.source;
    }
}

TEST(RecursionCompiled, WhatTheCompilerWrites) {
    expect_compiled_cases({
        {"(a(?1)?b)", "aabb", "2 [0,4][0,4]"},
        {"^(\\((?:[^()]|(?1))*\\))$", "((a)(b))", "2 [0,8][0,8]"},
        {"(?<w>a|b(?&w))", "bba", "2 [0,3][0,3]"},
        {"(?+1)(a)", "aa", "2 [0,2][1,2]"},
        {"(a)(?-1)", "aa", "2 [0,2][0,1]"},
        {"((a)|b)(?1)", "ba", "2 [0,2][0,1]"},
        {"(?(R)(?R)|(?R))", "x", "-26"},
        {"(?(R)a|(?R))", "a", "1 [0,1]"},
        {"(a)(?(R1)x|(?1))", "aa", "2 [0,2][0,1]"},
        {"(?<n>x(?(R&n)y|(?&n)))", "xxy", "2 [0,3][0,3]"},
        // Inside the call of group 2 the condition on the name of groups 1
        // and 2 holds.
        {"(?J)(?<n>q)?(?<n>x(?(R&n)y|(?2)))", "xxy", "3 [0,3][-1,-1][0,3]"},
        {"(?J)(?<n>q)?(?<n>x(?(R1)y|(?2)))", "xxy", "-1"},
        // The match start moved inside the called group moves the caller's.
        {"x(?1)y(a\\Kb){0}", "xaby", "1 [2,4]"},
        {"(?1)c(a(*ACCEPT)b){0}", "ac", "1 [0,2]"},
        {"(?1)!((*COMMIT)x|a){0}", "a!", "1 [0,2]"},
        {"a(?C1)b(?C)", "ab", "1 [0,2]"},
        {"(?1)*(a)", "aaa", "2 [0,3][2,3]"},
    });
}

}  // namespace
}  // namespace vestra::matcher_test
