// The backtracking core itself: its limits, the dispatch of opcodes that
// have no handler, the stack probe and the stack a level takes, the
// subject-end rule, and deep recursion that must end in a result, never in
// a crash.
#include <gtest/gtest.h>

#include <string>

#include "platform/startup.hpp"
#include "tests/matcher/match_test_support.hpp"
#include "tests/support/large_stack.hpp"

namespace vestra::matcher_test {
namespace {

using P_VESTRA_EXEC_STATIC::match_here;

// "(a(b))c" with both groups capturing: three levels deep.
CODE nested_groups() {
    return pattern(capture(1, {literal("a") + capture(2, {literal("b")})}) + literal("c"));
}

TEST(CoreLimits, MatchLimitCountsEveryEntryToTheTopOfALevel) {
    // Greedy "a*" backing off over "aaab" needs several entries; the limit
    // must let exactly that many through and stop the next one.
    HAND_MATCH unbounded(pattern(repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("ab")), "aaab");
    ASSERT_EQ(unbounded.run(), CORE_MATCH);
    uint32_t needed = unbounded.calls();
    ASSERT_GT(needed, 2u);

    struct CASE {
        uint32_t limit;
        int32_t result;
        uint32_t calls_after;
    };
    for (CASE c : {CASE{0, EXEC_MATCH_LIMIT, 1}, CASE{needed - 1, EXEC_MATCH_LIMIT, needed},
                   CASE{needed, CORE_MATCH, needed}}) {
        HAND_MATCH m(pattern(repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("ab")), "aaab");
        m.data().set_match_limit(c.limit);
        EXPECT_EQ(m.run(), c.result) << "limit " << c.limit;
        EXPECT_EQ(m.calls(), c.calls_after) << "limit " << c.limit;
    }
}

TEST(CoreLimits, LevelsThatFailAtTheirFirstLiteralAreCountedAndLimited) {
    // "(a|b|c)": the attempt's entry, its continuation into the group, then
    // one level per alternative tried.
    CODE alternatives = pattern(capture(1, {literal("a"), literal("b"), literal("c")}));
    struct CASE {
        const char* name;
        std::string subject;
        uint32_t match_limit;
        uint32_t depth_limit;
        int32_t result;
        uint32_t calls_after;
    };
    for (const CASE& c : {
             CASE{"every alternative fails", "x", 100, 100, CORE_NO_MATCH, 5},
             CASE{"the second alternative matches", "b", 100, 100, CORE_MATCH, 4},
             CASE{"match limit at the first alternative", "x", 2, 100, EXEC_MATCH_LIMIT, 3},
             CASE{"match limit at the last alternative", "x", 4, 100, EXEC_MATCH_LIMIT, 5},
             CASE{"depth limit at the first alternative", "x", 100, 1, EXEC_DEPTH_LIMIT, 3},
         }) {
        HAND_MATCH m(alternatives, c.subject);
        m.data().set_match_limit(c.match_limit);
        m.data().set_match_limit_recursion(c.depth_limit);
        EXPECT_EQ(m.run(), c.result) << c.name;
        EXPECT_EQ(m.calls(), c.calls_after) << c.name;
    }
}

TEST(CoreLimits, DepthLimitLetsDepthsBelowItRun) {
    struct CASE {
        uint32_t limit;
        int32_t result;
    };
    for (CASE c : {CASE{0, EXEC_DEPTH_LIMIT}, CASE{1, EXEC_DEPTH_LIMIT}, CASE{2, EXEC_DEPTH_LIMIT},
                   CASE{3, CORE_MATCH}}) {
        HAND_MATCH m(nested_groups(), "abc");
        m.data().set_match_limit_recursion(c.limit);
        EXPECT_EQ(m.run(), c.result) << "limit " << c.limit;
    }
}

TEST(CoreLimits, MatchLimitIsTestedBeforeDepthLimit) {
    HAND_MATCH m(nested_groups(), "abc");
    m.data().set_match_limit(0);
    m.data().set_match_limit_recursion(0);
    EXPECT_EQ(m.run(), EXEC_MATCH_LIMIT);
}

TEST(CoreDispatch, OpcodesWithoutHandlerEndTheMatchWhenReached) {
    for (int opcode : {15, 16, 22, 98, 101, 104, 105, 108, 135, 137, 139, 156, 200, 255}) {
        CODE stray{static_cast<uint8_t>(opcode), 0, 0, 0, 0};
        HAND_MATCH reached(pattern(literal("a") + stray), "a");
        EXPECT_EQ(reached.run(), EXEC_UNKNOWN_OPCODE) << "opcode " << opcode;
        HAND_MATCH not_reached(pattern(literal("b") + stray), "a");
        EXPECT_EQ(not_reached.run(), CORE_NO_MATCH) << "opcode " << opcode;
    }
}

#ifdef __SANITIZE_ADDRESS__
// The address sanitizer puts guard zones around every local of a level,
// and which helpers it inlines, each inlined one bringing its guarded
// temporaries, moves the figure by hundreds of bytes where the optimised
// build's frames stay as they are. Here the bounds catch only a level that
// grows by a buffer; the bounds below are the claim.
constexpr int32_t LEVEL_BYTES_BOUND = 2048;
constexpr int32_t CAPTURE_LEVEL_BYTES_BOUND = 6144;
#else
constexpr int32_t LEVEL_BYTES_BOUND = 1024;
constexpr int32_t CAPTURE_LEVEL_BYTES_BOUND = 300;
#endif

TEST(CoreStackProbe, MeasuresASmallLevelWithoutMatchData) {
    int32_t probe = match_here(MV_NATURAL_8_POINTER::make_null(), MV_NATURAL_8_POINTER::make_null(),
                               MV_NATURAL_8_POINTER::make_null(), 0,
                               MV_CLASS_POINTER<PD_MATCH_DATA>::make_null(),
                               MV_CLASS_POINTER<PD_EPTRBLOCK>::make_null(), 0);
    EXPECT_LT(probe, 0);
    // A level keeps its working values and one group-start link; the rest
    // of a level must stay small, or deep matches run out of stack long
    // before the depth limit.
    EXPECT_GE(probe, -LEVEL_BYTES_BOUND);
}

// `depth` capturing groups nested in one another around "a": each group
// is one more level of the core.
CODE nested_captures(int32_t depth) {
    CODE body = literal("a");
    for (int32_t k = 0; k < depth; ++k) body = capture(1, {body});
    return pattern(body);
}

// The levels the core enters on a thread whose stack holds `stack_bytes`
// before the stack runs low: one match call each.
uint32_t levels_before_stack_runs_low(const CODE& code, size_t stack_bytes) {
    HAND_MATCH m(code, "a");
    int32_t result = CORE_NO_MATCH;
    test_support::run_on_stack(stack_bytes, [&] { result = m.run(); });
    EXPECT_EQ(result, EXEC_DEPTH_LIMIT) << "the stack of " << stack_bytes << " bytes held them all";
    return m.calls();
}

TEST(CoreStackUse, ANestedCapturingGroupTakesLittleStackPerLevel) {
    // Two stacks 512 KiB apart: the extra levels the larger one holds give
    // the bytes of one level, whatever the thread and the test take.
    constexpr size_t SMALL_STACK = 768 << 10;
    constexpr size_t APART = 512 << 10;
    CODE deep = nested_captures(7500);
    uint32_t on_small = levels_before_stack_runs_low(deep, SMALL_STACK);
    uint32_t on_large = levels_before_stack_runs_low(deep, SMALL_STACK + APART);
    ASSERT_GT(on_large, on_small);
    auto bytes_per_level = static_cast<int32_t>(APART / (on_large - on_small));
    EXPECT_LE(bytes_per_level, CAPTURE_LEVEL_BYTES_BOUND);
}

struct SUBJECT_END_CASE {
    const char* name;
    int32_t partial;
    int32_t start;  // where the attempt begins
    int32_t result;
    int32_t hitend;
};

// "ab" followed by a third byte the subject does not have.
TEST(CoreSubjectEnd, PartialModesAtAndBeyondTheAttemptStart) {
    for (SUBJECT_END_CASE c : {
             SUBJECT_END_CASE{"off", PARTIAL_MODE_OFF, 0, CORE_NO_MATCH, 0},
             SUBJECT_END_CASE{"soft", PARTIAL_MODE_SOFT, 0, CORE_NO_MATCH, 1},
             SUBJECT_END_CASE{"hard", PARTIAL_MODE_HARD, 0, EXEC_PARTIAL, 1},
         }) {
        HAND_MATCH m(pattern(literal("abc")), "ab");
        m.data().set_partial(c.partial);
        EXPECT_EQ(m.run(c.start), c.result) << c.name;
        EXPECT_EQ(m.data().hitend, c.hitend) << c.name;
    }
    // At the attempt's own start position an exhausted subject is no
    // partial match.
    HAND_MATCH at_start(pattern(literal("x")), "ab");
    at_start.data().set_partial(PARTIAL_MODE_HARD);
    EXPECT_EQ(at_start.run(2), CORE_NO_MATCH);
    EXPECT_EQ(at_start.data().hitend, 0);
}

TEST(CoreSubjectEnd, SoftModeStillPrefersALaterFullMatch) {
    HAND_MATCH m(pattern(group(NON_CAPTURING_GROUP, {literal("abc"), literal("a")})), "ab");
    m.data().set_partial(PARTIAL_MODE_SOFT);
    EXPECT_EQ(m.run(), CORE_MATCH);
    EXPECT_EQ(m.data().hitend, 1);
    EXPECT_EQ(m.match_end_offset(), 1);
}

TEST(CoreEmptyCapableCall, LinksItsStartAndConsumesTheCallKind) {
    // A level called for an empty-capable group links its start; the
    // group's end finds an iteration that matched nothing and goes on.
    CODE body = literal("x") + group(NON_CAPTURING_GROUP_CHECK_EMPTY,
                                     {repeat(LITERAL_OPTIONAL, 'a')}, GROUP_END_REPEAT_GREEDY);
    HAND_MATCH m(pattern(body + literal("b")), "xb");
    EXPECT_EQ(m.run(), CORE_MATCH);
    EXPECT_EQ(m.data().match_function_type, CALL_PLAIN);
    EXPECT_EQ(m.match_end_offset(), 2);
}

// "(?:a)+b": each further iteration of the group is a nested call, so a
// subject of n bytes needs a recursion n levels deep.
CODE deep_repeat() {
    return pattern(group(NON_CAPTURING_GROUP, {literal("a")}, GROUP_END_REPEAT_GREEDY) +
                   literal("b"));
}

int32_t run_deep_repeat(int32_t length) {
    HAND_MATCH m(deep_repeat(), std::string(static_cast<size_t>(length), 'a') + "b");
    return m.run();
}

TEST(CoreDeepRecursion, EndsWithAResultOnAnyStack) {
    constexpr int32_t LENGTH = 100 * 1024;
    // An ordinary 8 MiB stack cannot hold the recursion: the core says so.
    int32_t on_small_stack = CORE_NO_MATCH;
    test_support::run_on_stack(8 << 20, [&] { on_small_stack = run_deep_repeat(LENGTH); });
    EXPECT_EQ(on_small_stack, EXEC_DEPTH_LIMIT);
    // The program's large stack either holds it or gives the same result.
    int32_t on_large_stack = CORE_NO_MATCH;
    int status = run_program("vestra", [&] { on_large_stack = run_deep_repeat(LENGTH); });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(on_large_stack == CORE_MATCH || on_large_stack == EXEC_DEPTH_LIMIT)
        << on_large_stack;
}

}  // namespace
}  // namespace vestra::matcher_test
