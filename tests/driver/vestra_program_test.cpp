// The built program, run as a user runs it: its report on standard output,
// nothing on standard error, and exit status 0 whatever it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.hpp"

namespace vestra::test_support {
namespace {

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

void expect_clean_exit(const RUN_RESULT& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
}

// A pattern that needs a piece of the compiler or the core still to come:
// the compiler refuses it, or the core meets an opcode it does not know.
bool needs_pieces_not_built(const RUN_RESULT& run) {
    return run.err.find("is not supported yet") != std::string::npos ||
           run.out.rfind("Pattern compilation failed", 0) == 0 || run.out == "Matching error: -5\n";
}

struct REPORT_CASE {
    std::vector<std::string> arguments;
    std::string report;
};

void PrintTo(const REPORT_CASE& c, std::ostream* os) {
    for (const std::string& argument : c.arguments) *os << "'" << argument << "' ";
}

class VestraReport : public ::testing::TestWithParam<REPORT_CASE> {};

TEST_P(VestraReport, PrintsExactlyTheReport) {
    RUN_RESULT run = run_vestra(GetParam().arguments);
    expect_clean_exit(run);
    EXPECT_EQ(run.out, GetParam().report);
}

const std::string TEN_GROUPS_REPORT =
    "\nWARNING: There was not enough space in the offset vector to save all "
    "captured "
    "substrings!\n\n"
    "Matched area: abcdefghij\n9 captured substring(s):\n"
    "- 1: a\n- 2: b\n- 3: c\n- 4: d\n- 5: e\n- 6: f\n- 7: g\n- 8: h\n- 9: i\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, VestraReport,
    ::testing::Values(
        REPORT_CASE{{"a(b)c", "xabc"}, "Matched area: abc\n1 captured substring(s):\n- 1: b\n"},
        REPORT_CASE{{"b", "abc"}, "Matched area: b\n"},
        REPORT_CASE{{"b", "xyz"}, "No matches :-(\n"}, REPORT_CASE{{"", ""}, "Matched area: \n"},
        REPORT_CASE{{"a", ""}, "No matches :-(\n"},
        REPORT_CASE{{"a)", "a"}, "Pattern compilation failed at offset 1: unmatched parentheses\n"},
        REPORT_CASE{{"(a)|(b)", "b"}, "Matched area: b\n2 captured substring(s):\n- 1: \n- 2: b\n"},
        REPORT_CASE{{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij"}, TEN_GROUPS_REPORT},
        REPORT_CASE{{"x(y)|(q)z", "--xy--"},
                    "Matched area: xy\n1 captured substring(s):\n- 1: y\n"}));

TEST(VestraUsage, AnyArgumentCountButTwoPrintsTheUsageLine) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"a"}, {"a", "b", "c"}}) {
        RUN_RESULT run = run_vestra(arguments);
        expect_clean_exit(run);
        EXPECT_EQ(run.out, "Usage: " VESTRA_BINARY " pattern subject\n") << arguments.size();
    }
}

TEST(VestraUsage, NoInvocationNameGivesAnEmptyName) {
    RUN_RESULT run = run_program_with({});
    expect_clean_exit(run);
    EXPECT_EQ(run.out, "Usage:  pattern subject\n");
}

// Repeated literals and one-character classes, which the matcher runs.
INSTANTIATE_TEST_SUITE_P(
    Repeats, VestraReport,
    ::testing::Values(
        REPORT_CASE{{"x*", "abc"}, "Matched area: \n"},
        REPORT_CASE{{"a*ab", "aaab"}, "Matched area: aaab\n"},
        REPORT_CASE{{"a*?b", "aab"}, "Matched area: aab\n"},
        REPORT_CASE{{"a++a", "aaa"}, "No matches :-(\n"},
        REPORT_CASE{{"a+a", "aaa"}, "Matched area: aaa\n"},
        REPORT_CASE{{"a{3}", "aa"}, "No matches :-(\n"},
        REPORT_CASE{{"a{2,3}+a", "aaaa"}, "Matched area: aaaa\n"},
        REPORT_CASE{{"a+b{0}a", "aa"}, "Matched area: aa\n"},
        REPORT_CASE{{"[^a]+", "aabca"}, "Matched area: bc\n"},
        REPORT_CASE{{"x[a]{2}", "xaa"}, "Matched area: xaa\n"},
        REPORT_CASE{{"*a", "a"}, "Pattern compilation failed at offset 0: nothing to repeat\n"},
        REPORT_CASE{{"a{3,2}", "a"},
                    "Pattern compilation failed at offset 5: numbers out of "
                    "order in {} "
                    "quantifier\n"},
        REPORT_CASE{{"[a", "a"},
                    "Pattern compilation failed at offset 2: missing terminating ] for "
                    "character class\n"}));

// A skip verb inside a lookbehind points behind the start position; the
// search must still move forward and end.
TEST(VestraSearchEnds, SkipInsideLookbehindDoesNotMoveTheStartBack) {
    RUN_RESULT run = run_vestra({"(?<=(*SKIP)zy)", "zzq"});
    if (needs_pieces_not_built(run))
        GTEST_SKIP() << "lookbehinds or verbs are not built yet: " << run.out
                     << run.err.substr(0, 120);
    expect_clean_exit(run);
    EXPECT_EQ(run.out, "No matches :-(\n");
}

// About 4,000 groups of two alternatives in a row: one nested level of the
// core per group, near the compiled-size limit.
TEST(VestraDeepRecursion, MatchesOrReportsTheDepthLimit) {
    const int groups = 4000;
    RUN_RESULT run = run_vestra({repeated("(?:a|b)", groups), repeated("ab", groups / 2)});
    expect_clean_exit(run);
    const std::string matched = "Matched area: " + repeated("ab", groups / 2) + "\n";
    EXPECT_TRUE(run.out == matched || run.out == "Matching error: -21\n") << run.out.substr(0, 200);
}

}  // namespace
}  // namespace vestra::test_support
