// The program at its bounds: the largest compiled pattern, the longest
// argument the system passes, the deepest nesting, the most groups, the
// deepest recursion. Each run ends with its report, never by a signal, in
// bounded memory; each prints the memory and the time it took, for the
// record (the time is no bound: the machine may be busy).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "run_binary.hpp"

namespace vestra::test_support {
namespace {

// The longest argument Linux passes: 32 pages, its NUL included.
constexpr int LONGEST_ARGUMENT = 131071;
// The longest literal run whose compiled pattern fits: a two-byte item each
// in the 65,536 bytes, beside the outermost group and the end.
constexpr int LONGEST_LITERAL_RUN = 32764;
// The compile workspace holds the openers of the groups being compiled:
// three bytes for a plain group, five for a capturing one.
constexpr int DEEPEST_PLAIN_NESTING = 1330;
constexpr int DEEPEST_CAPTURING_NESTING = 798;
// Empty capturing groups take eight bytes each of the compiled size.
constexpr int MOST_EMPTY_GROUPS = 8191;
constexpr int MOST_NAMES = 10000;
constexpr long MEMORY_BOUND_KIB = 3L * 1024 * 1024;

const std::string NO_MATCH = "No matches :-(\n";

std::string compile_failure(int offset, const std::string& message) {
    return "Pattern compilation failed at offset " + std::to_string(offset) + ": " + message + "\n";
}

std::string matching_error(int code) { return "Matching error: " + std::to_string(code) + "\n"; }

// The report when the groups outnumber the program's ten offset pairs: the
// warning, then the match and its first nine groups.
std::string matched_past_the_vector(const std::string& area, const std::string& each_capture) {
    return "\nWARNING: There was not enough space in the offset vector to save all captured "
           "substrings!\n\n" +
           matched(area, std::vector<std::string>(9, each_capture));
}

std::string nested(const std::string& opener, int depth, const std::string& inner) {
    return repeated(opener, depth) + inner + repeated(")", depth);
}

// A repeat of `depth` nested groups of two alternatives: every subject byte
// takes one level of the matcher per group.
std::string levels_per_byte(int depth) {
    return repeated("(?:", depth) + "a" + repeated("|x)", depth) + "*";
}

struct BOUND_CASE {
    const char* name;
    std::string pattern;
    std::string subject;
    std::string report;
    RUN_SETUP setup = {};
    // Why a sanitized program cannot run the case; null when it can.
    const char* not_sanitized = nullptr;
};

// Sanitized frames fill the large stack about ten times sooner, and the
// sanitizer's shadow of it takes gigabytes.
const char* const STACK_TOO_HEAVY = "sanitized frames fill gigabytes of stack";

void PrintTo(const BOUND_CASE& c, std::ostream* os) { *os << c.name; }

std::vector<BOUND_CASE> compiled_size_cases() {
    const std::string run = repeated("a", LONGEST_LITERAL_RUN);
    return {
        {"CompiledSizeAtTheLimit", run + ".", run + "b", matched(run + "b")},
        {"CompiledSizeOneByteOver", run + "..", "a",
         compile_failure(LONGEST_LITERAL_RUN + 2, "regular expression is too large")},
        // The step back before a lookbehind is a two-byte operand.
        {"LookbehindAsLongAsTheStepBackHolds", "(?<=a{65535})b", repeated("a", 65535) + "b",
         matched("b")},
        {"LookbehindOneByteLonger", "(?<=a{32768}a{32768})b", repeated("a", 65536) + "b",
         compile_failure(20, "lookbehind assertion is not fixed length")},
    };
}

std::vector<BOUND_CASE> longest_subject_cases() {
    const std::string body = repeated("a", LONGEST_ARGUMENT - 1);
    const std::string all_a = repeated("a", LONGEST_ARGUMENT);
    return {
        {"LongestSubjectMatchedToItsEnd", "^(.*)z$", body + "z", matched(body + "z", {body})},
        {"LongestSubjectWithoutAMatch", "^(.*)y$", body + "z", NO_MATCH},
        {"LongestSubjectThroughAGroupRepeat", "(a|z)*$", all_a, matched(all_a, {"a"})},
    };
}

std::vector<BOUND_CASE> nesting_cases() {
    const std::string overran = "internal error: overran compiling workspace";
    const int plain_openers = DEEPEST_PLAIN_NESTING + 1;
    return {
        {"PlainNestingAtTheLimit", nested("(?:", DEEPEST_PLAIN_NESTING, "a"), "a", matched("a")},
        {"PlainNestingOnePast", nested("(?:", plain_openers, "a"), "a",
         compile_failure(3 * plain_openers + 1, overran)},
        {"CapturingNestingAtTheLimit", nested("(", DEEPEST_CAPTURING_NESTING, "a"), "a",
         matched_past_the_vector("a", "a")},
        {"CapturingNestingOnePast", nested("(", DEEPEST_CAPTURING_NESTING + 1, "a"), "a",
         compile_failure(DEEPEST_CAPTURING_NESTING + 1, overran)},
        // Openers filling the whole argument: refused where the workspace
        // ends, long before the stack could.
        {"PlainOpenersAsLongAsAnArgument", repeated("(?:", LONGEST_ARGUMENT / 3), "a",
         compile_failure(3 * (plain_openers + 1), overran)},
        {"CapturingOpenersAsLongAsAnArgument", repeated("(", LONGEST_ARGUMENT), "a",
         compile_failure(DEEPEST_CAPTURING_NESTING + 1, overran)},
    };
}

// Empty groups named "n0", "n1" and on.
std::string named_groups(int count) {
    std::string groups;
    for (int i = 0; i < count; ++i) groups += "(?<n" + std::to_string(i) + ">)";
    return groups;
}

std::vector<BOUND_CASE> group_count_cases() {
    const std::string too_large = "regular expression is too large";
    const int most_in_an_argument = LONGEST_ARGUMENT / 2;  // 65,535
    return {
        {"MostGroupsThatCompile", repeated("()", MOST_EMPTY_GROUPS), "",
         matched_past_the_vector("", "")},
        {"OneGroupTooMany", repeated("()", MOST_EMPTY_GROUPS + 1), "",
         compile_failure(2 * (MOST_EMPTY_GROUPS + 1), too_large)},
        {"GroupsAsManyAsAnArgumentHolds", repeated("()", most_in_an_argument), "",
         compile_failure(2 * most_in_an_argument, too_large)},
        {"MostNamedGroupsThatCompile", named_groups(MOST_EMPTY_GROUPS), "",
         matched_past_the_vector("", "")},
        // Refused when the name is read, before the size is known.
        {"OneNameTooMany", named_groups(MOST_NAMES + 1), "",
         compile_failure(static_cast<int>(named_groups(MOST_NAMES + 1).size()) - 2,
                         "too many named subpatterns (maximum 10000)")},
        {"BackReferenceToTheLastOfThousandsOfGroups",
         repeated("()", MOST_EMPTY_GROUPS - 2) + "(a)\\" + std::to_string(MOST_EMPTY_GROUPS - 1),
         "aa", matched_past_the_vector("aa", "")},
    };
}

std::vector<BOUND_CASE> recursion_cases() {
    const std::string halves = repeated("a", 65535) + repeated("b", 65535);
    const std::string all_a = repeated("a", LONGEST_ARGUMENT);
    return {
        {"RecursionAsDeepAsTheSubject", "(a(?1)?b)", halves, matched(halves, {halves})},
        {"RecursionWithoutProgress", "(?(R)(?R)|(?R))", all_a, matching_error(-26)},
        {"BacktrackingToTheMatchLimit", "(?:a+)+b", all_a, matching_error(-8)},
        // The match limit ends it about 10,000,000 levels deep.
        {"DeepestLevelsTheLimitsAllow",
         levels_per_byte(100),
         all_a,
         matching_error(-8),
         {},
         STACK_TOO_HEAVY},
        // Under an address-space limit the stack is smaller: the guard ends it.
        {"DeepestLevelsOnALimitedStack",
         levels_per_byte(100),
         all_a,
         matching_error(-21),
         {OUTPUT_TO::PIPE, 1000000, 0},
         NO_LIMIT_SANITIZED},
    };
}

std::vector<BOUND_CASE> all_cases() {
    std::vector<BOUND_CASE> cases;
    for (auto part : {compiled_size_cases, longest_subject_cases, nesting_cases, group_count_cases,
                      recursion_cases})
        for (BOUND_CASE& c : part()) cases.push_back(std::move(c));
    return cases;
}

class VestraBound : public ::testing::TestWithParam<BOUND_CASE> {};

TEST_P(VestraBound, EndsWithItsReportInBoundedMemory) {
    const BOUND_CASE& c = GetParam();
    if (PROGRAM_IS_SANITIZED && c.not_sanitized != nullptr) GTEST_SKIP() << c.not_sanitized;
    RUN_RESULT run = run_vestra({c.pattern, c.subject}, c.setup);
    std::printf("bound %s: %.1f MB, %.2f s\n", c.name, run.peak_memory_kib / 1024.0, run.seconds);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.end_signal, 0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == c.report) << run.out.substr(0, 200);
    EXPECT_LT(run.peak_memory_kib, MEMORY_BOUND_KIB);
}

INSTANTIATE_TEST_SUITE_P(Bounds, VestraBound, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestra::test_support
