// Repeats take the steps whose rest of the pattern the subject byte
// refutes at once in one move: a literal, a lookahead of one literal
// branch, a group's end before a literal. Each case holds the figures of
// the steps taken one at a time: the result, the least match and depth
// limits that give it, and the pairs a match-limit error one call short
// leaves behind (a capture's end writes its pair before its literal
// fails, so the last step that ran shows there).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matcher/execute_match.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

struct REFUTED_CASE {
    std::string source;
    std::string subject;
    std::string expected;
    uint32_t calls;
    uint32_t depth;
    std::string pairs_one_call_short;
    int32_t match_options = 0;
};

MATCH_RUN run_with_limits(const REFUTED_CASE& c, uint32_t calls, uint32_t depth) {
    COMPILED_PATTERN compiled(c.source);
    TEST_EXTRA extra;
    extra.with_match_limit(calls).with_depth_limit(depth);
    MATCH_CALL call;
    call.extra_block = extra.pointer();
    call.match_options = c.match_options | static_cast<int32_t>(OPT_NO_START_OPT);
    return run_match(compiled.pointer(), c.subject, call);
}

std::string pairs_after_group_zero(const MATCH_RUN& run) {
    std::string text;
    for (size_t k = 2; k < 6; ++k) text += std::to_string(run.slots[k]) + (k < 5 ? "," : "");
    return text;
}

constexpr uint32_t AMPLE = 1000000;

TEST(RefutedSteps, KeepResultsCountsAndLimits) {
    const std::string words = "abcdefgh ijklmn opq";
    for (const REFUTED_CASE& c : std::vector<REFUTED_CASE>{
             {"\\w+a", words + "a", "1 [16,20]", 10, 2, "77,77,77,77"},
             {".*!", "ab!cdefgh ij", "1 [0,3]", 13, 2, "77,77,77,77"},
             {"\\w+(?=!)", words + "!", "1 [16,19]", 18, 3, "77,77,77,77"},
             {"[a-z]*(?=!)x", words + "!", "-1", 20, 3, "77,77,77,77"},
             {"\\w{2,5}(?=!)", words + "!", "1 [16,19]", 10, 3, "77,77,77,77"},
             {"a.*?zeta!", "a bc zeta zet zeta!", "1 [0,19]", 16, 2, "77,77,77,77"},
             {"a.*?(?=z)", "a bc zeta", "1 [0,5]", 12, 3, "77,77,77,77"},
             {"a.{3,6}?!", "a bcdefgh!", "-1", 6, 2, "77,77,77,77"},
             {"(\\w+)@(\\w+)\\.com", "abcdef ghi@jkl.com", "3 [7,18][7,10][11,14]", 9, 5,
              "0,2,77,77"},
             {"\\b(\\w+) \\1\\b", "abcd abce abce", "2 [5,14][5,9]", 7, 3, "0,2,77,77"},
             {"(?:\\w+)@", words + "@", "1 [16,20]", 11, 2, "77,77,77,77"},
             {"(\\w+)(\\w+)@", "abcdefgh", "-1", 47, 5, "0,1,1,3"},
             {"(\\w+)@(?1)", "abcd ef@gh", "2 [5,10][5,7]", 7, 5, "0,2,77,77"},
             {"\\w+a", "abcdef", "-12 [0,6]", 2, 1, "77,77,77,77", HARD},
             {"a.*?!", "a bcdef", "-12 [0,7]", 9, 2, "77,77,77,77", SOFT},
         }) {
        MATCH_RUN whole = run_with_limits(c, AMPLE, AMPLE);
        EXPECT_EQ(describe(whole), c.expected) << c.source;
        EXPECT_EQ(describe(run_with_limits(c, c.calls, AMPLE)), c.expected) << c.source;
        MATCH_RUN short_of_calls = run_with_limits(c, c.calls - 1, AMPLE);
        EXPECT_EQ(short_of_calls.rc, EXEC_MATCH_LIMIT) << c.source;
        EXPECT_EQ(pairs_after_group_zero(short_of_calls), c.pairs_one_call_short) << c.source;
        EXPECT_EQ(describe(run_with_limits(c, AMPLE, c.depth)), c.expected) << c.source;
        EXPECT_EQ(run_with_limits(c, AMPLE, c.depth - 1).rc, EXEC_DEPTH_LIMIT) << c.source;
    }
}

}  // namespace
}  // namespace vestra::matcher_test
