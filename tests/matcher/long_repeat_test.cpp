// Repeats over a long subject keep their runs and their backing off in one
// level: with a depth limit of a few levels, a run of 131,071 bytes that
// the rest of the pattern never follows ends in no match, not at a limit.
// A run asked for again at each position of a repeat around it is
// scanned once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matcher/execute_match.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

constexpr size_t LONG_RUN = 131071;

TEST(LongRepeat, RunsAndBackingOffStayInOneLevel) {
    struct CASE {
        const char* name;
        CODE body;
        char filler;
    };
    CODE class_a = CODE{CLASS_BITMAP} + CODE(32, 0);
    class_a[1 + 'a' / 8] = static_cast<uint8_t>(1u << ('a' % 8));
    for (const CASE& c : std::vector<CASE>{
             {".*x", CODE{CHAR_TYPE_ZERO_OR_MORE, ANY_BUT_NEWLINE} + literal("x"), 'a'},
             {".*?x", CODE{CHAR_TYPE_ZERO_OR_MORE_LAZY, ANY_BUT_NEWLINE} + literal("x"), 'a'},
             {"\\C*x", CODE{CHAR_TYPE_ZERO_OR_MORE, ANY_CHAR} + literal("x"), 'a'},
             {"\\w+x", CODE{CHAR_TYPE_ONE_OR_MORE, WORD_CHAR} + literal("x"), 'a'},
             // CRs under the LF newline: no position but the first starts a line.
             {"\\R*x", CODE{CHAR_TYPE_ZERO_OR_MORE, ANY_LINE_BREAK} + literal("x"), '\r'},
             {"[a]*x", class_a + CODE{REPEAT_ZERO_OR_MORE} + literal("x"), 'a'},
             {"(a)\\1*x",
              capture(1, {literal("a")}) + CODE{BACK_REFERENCE, 0, 1, REPEAT_ZERO_OR_MORE} +
                  literal("x"),
              'a'},
             {"a*x", repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("x"), 'a'},
         }) {
        TEST_PATTERN hand(pattern(c.body));
        hand.add_flags(FLAG_START_AT_LINE_START);
        TEST_EXTRA extra;
        extra.with_depth_limit(4);
        MATCH_CALL call;
        call.extra_block = extra.pointer();
        EXPECT_EQ(run_match(hand, std::string(LONG_RUN, c.filler), call).rc, EXEC_NO_MATCH)
            << c.name;
    }
}

struct LOOKAHEAD_RUN_CASE {
    std::string source;
    std::string subject;
    std::string expected;
    // The match-call count of the costliest attempt: the least match
    // limit under which the search gives `expected`.
    uint32_t calls;
    int32_t match_options = 0;
    int32_t compile_options = 0;
};

MATCH_RUN run_with_match_limit(const LOOKAHEAD_RUN_CASE& c, uint32_t limit) {
    COMPILED_PATTERN compiled(c.source, c.compile_options);
    TEST_EXTRA extra;
    extra.with_match_limit(limit);
    MATCH_CALL call;
    call.extra_block = extra.pointer();
    call.match_options = c.match_options;
    return run_match(compiled.pointer(), c.subject, call);
}

// A repeat inside a lookahead that is itself repeated scans the rest of
// the run again at every position. Taking the run from the one scanned
// before changes neither the result nor any count the limits see; without
// it the search is quadratic in the subject.
TEST(LongRepeat, RepeatedLookaheadRunsKeepResultsAndCounts) {
    std::string run(LONG_RUN, 'a');
    std::string whole = "1 [0," + std::to_string(LONG_RUN) + "]";
    std::vector<LOOKAHEAD_RUN_CASE> cases;
    for (const char* item : {".", "[^x]", "\\w", "a", "(?i)a"})
        cases.push_back({std::string("^(?:(?=") + item + "*+$)a)*+b", run, "-1", 262146});
    for (const LOOKAHEAD_RUN_CASE& c : std::vector<LOOKAHEAD_RUN_CASE>{
             {"(?:(?=[a-z]*\\d)[a-z])*+", run + "1", whole, 393218},
             {"(?:(?=\\w+;)\\w)++", run + ";", whole, 262146},
             // A run cut by its maximum goes on from where the last one
             // stopped, across attempts.
             {"(?:(?=[a-z]{0,1000}+;)[a-z])+", run + ";",
              "1 [" + std::to_string(LONG_RUN - 1000) + "," + std::to_string(LONG_RUN) + "]", 6008},
             // The subject-end rule at the run's end applies as after a scan.
             {"^(?:(?=\\w*+$)a)*+b", run, "-12 [0," + std::to_string(LONG_RUN) + "]", 262146, SOFT},
             {"^(?:(?=\\w*+$)a)*+b", run, "-12 [0," + std::to_string(LONG_RUN) + "]", 4, HARD},
             {"^(?:(?=.*+$)a)*+b", run, "-1", 262146, 0, OPT_NEWLINE_CR},
         })
        cases.push_back(c);
    // The dot's run ends where a newline starts, under every convention.
    for (const char* newline : {"(*CRLF)", "(*ANY)", "(*ANYCRLF)"})
        cases.push_back({std::string(newline) + "^(?:(?=.*+$)a)*+b", run + "\r\n", "-1", 262146});
    for (const LOOKAHEAD_RUN_CASE& c : cases) {
        EXPECT_EQ(describe(run_with_match_limit(c, c.calls)), c.expected) << c.source;
        EXPECT_EQ(run_with_match_limit(c, c.calls - 1).rc, EXEC_MATCH_LIMIT) << c.source;
    }
}

// What one search kept of a run says nothing of the next search's subject,
// though it lies where the last one lay.
TEST(LongRepeat, ANewSearchKeepsNoRunOfTheLast) {
    COMPILED_PATTERN lookahead_run("^(?=a*+$)");
    TEST_SUBJECT subject(std::string(200, 'a'));
    TEST_VECTOR vector(30, -1);
    auto search = [&] {
        return P_VESTRA_EXEC_STATIC::execute_match(
            lookahead_run.pointer(), MV_CLASS_POINTER<PD_VESTRA_EXTRA>::make_null(),
            subject.pointer(), subject.length(), 0, 0, vector.pointer(), vector.size());
    };
    ASSERT_EQ(search(), 1);
    subject.pointer().put_at('b', 150);
    EXPECT_EQ(search(), EXEC_NO_MATCH);
}

// A kept run is the run of one item: another item from the same position
// scans for itself.
TEST(LongRepeat, AKeptRunServesOnlyItsOwnItem) {
    std::string run = std::string(100, 'a') + "bc";
    for (const char* source : {"^(?=[ab]*+c)(?=a*+b)", "^(?=[a-b]*+c)(?=[^b]*+b)"})
        EXPECT_EQ(describe(run_match(COMPILED_PATTERN(source).pointer(), run)), "1 [0,0]")
            << source;
}

}  // namespace
}  // namespace vestra::matcher_test
