// The built program, run as a user runs it: its report on standard output,
// nothing on standard error, and exit status 0 whatever it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.hpp"
#include "tests/support/engine_faults.hpp"

namespace vestra::test_support {
namespace {

// An engine fault is never a clean end, whatever report a case expects.
void expect_clean_exit(const RUN_RESULT& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(report_shows_engine_fault(run.out)) << run.out;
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

// Ten groups matched: the tenth does not fit in the program's vector.
std::string ten_groups_report(const std::string& area) {
    return "\nWARNING: There was not enough space in the offset vector to save all "
           "captured substrings!\n\n"
           "Matched area: " +
           area +
           "\n9 captured substring(s):\n"
           "- 1: a\n- 2: b\n- 3: c\n- 4: d\n- 5: e\n- 6: f\n- 7: g\n- 8: h\n- 9: i\n";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, VestraReport,
    ::testing::Values(
        REPORT_CASE{{"a(b)c", "xabc"}, "Matched area: abc\n1 captured substring(s):\n- 1: b\n"},
        REPORT_CASE{{"b", "abc"}, "Matched area: b\n"},
        REPORT_CASE{{"b", "xyz"}, "No matches :-(\n"}, REPORT_CASE{{"", ""}, "Matched area: \n"},
        REPORT_CASE{{"a", ""}, "No matches :-(\n"},
        REPORT_CASE{{"a)", "a"}, "Pattern compilation failed at offset 1: unmatched parentheses\n"},
        REPORT_CASE{{"(a)|(b)", "b"}, "Matched area: b\n2 captured substring(s):\n- 1: \n- 2: b\n"},
        REPORT_CASE{{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij"},
                    ten_groups_report("abcdefghij")},
        // The tenth group is set although its pair is not reported.
        REPORT_CASE{{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(?(10)x|y)", "abcdefghijx"},
                    ten_groups_report("abcdefghijx")},
        REPORT_CASE{{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(?(10)x|y)", "abcdefghijy"},
                    "No matches :-(\n"},
        // A star inside a lookahead does not tie the match to the start.
        REPORT_CASE{{"(?s)(?=.*b)a", "xab"}, "Matched area: a\n"},
        REPORT_CASE{{"x(y)|(q)z", "--xy--"},
                    "Matched area: xy\n1 captured substring(s):\n- 1: y\n"}));

// The reports of the items that test positions, character types, line
// breaks, classes and back references, under each newline convention.
const std::string NM = "No matches :-(\n";
std::string with_group_1(const std::string& area, const std::string& group) {
    return matched(area) + "1 captured substring(s):\n- 1: " + group + "\n";
}

INSTANTIATE_TEST_SUITE_P(Anchors, VestraReport,
                         ::testing::Values(REPORT_CASE{{"\\b", "abc"}, matched("")},
                                           REPORT_CASE{{"\\B", ""}, matched("")},
                                           REPORT_CASE{{"\\Bb", "ab"}, matched("b")},
                                           REPORT_CASE{{"a\\Kb", "ab"}, matched("b")},
                                           REPORT_CASE{{"\\Gb", "ab"}, NM},
                                           REPORT_CASE{{"c$", "abc\n"}, matched("c")},
                                           REPORT_CASE{{"c\\z", "abc\n"}, NM},
                                           REPORT_CASE{{"a$", "a\nb"}, NM},
                                           REPORT_CASE{{"(?m)a$", "a\nb"}, matched("a")}));

INSTANTIATE_TEST_SUITE_P(
    CharacterTypes, VestraReport,
    ::testing::Values(
        REPORT_CASE{{"\\s", "\x0b"}, NM}, REPORT_CASE{{"\\v", "\x0b"}, matched("\x0b")},
        REPORT_CASE{{"\\h", "\xa0"}, matched("\xa0")}, REPORT_CASE{{"\\s", "\xa0"}, NM},
        REPORT_CASE{{"\\w", "\xe9"}, NM}, REPORT_CASE{{"\\W", "\xe9"}, matched("\xe9")},
        REPORT_CASE{{"\\R", "\r\n"}, matched("\r\n")}, REPORT_CASE{{"\\R\\n", "\r\n"}, NM},
        REPORT_CASE{{"\\R*\\n", "\r\n"}, matched("\n")},
        REPORT_CASE{{"(*BSR_ANYCRLF)\\R", "\x0b"}, NM}, REPORT_CASE{{"\\d*1", "123"}, matched("1")},
        REPORT_CASE{{"\\d*+1", "123"}, NM}, REPORT_CASE{{"\\d*?3", "123"}, matched("123")}));

INSTANTIATE_TEST_SUITE_P(
    ClassesAndBackReferences, VestraReport,
    ::testing::Values(REPORT_CASE{{"[ab]{2,}", "xabab"}, matched("abab")},
                      REPORT_CASE{{"[^a]", "ab"}, matched("b")},
                      REPORT_CASE{{"(a)\\1", "aa"}, with_group_1("aa", "a")},
                      REPORT_CASE{{"(a)\\1", "aA"}, NM},
                      REPORT_CASE{{"(?i)(a)\\1", "aA"}, with_group_1("aA", "a")},
                      REPORT_CASE{{"(a)?b\\1", "b"}, NM},
                      REPORT_CASE{{"(a)?b\\1*", "b"}, matched("b")},
                      REPORT_CASE{{"(ab)\\1*", "ababab"}, with_group_1("ababab", "ab")},
                      REPORT_CASE{{"()\\1{3}", "x"}, with_group_1("", "")}));

INSTANTIATE_TEST_SUITE_P(
    NewlineConventions, VestraReport,
    ::testing::Values(REPORT_CASE{{"a.b", "a\rb"}, matched("a\rb")},
                      REPORT_CASE{{"a.b", "a\nb"}, NM}, REPORT_CASE{{"(*CR)a.b", "a\rb"}, NM},
                      REPORT_CASE{{"(*CRLF)a.", "a\r"}, matched("a\r")},
                      REPORT_CASE{{"(*CRLF)a.", "a\r\n"}, NM},
                      REPORT_CASE{{"(*ANY)a.", "a\x85"}, NM},
                      REPORT_CASE{{"(*ANYCRLF)a.", "a\x85"}, matched("a\x85")},
                      REPORT_CASE{{"(*CR)(?m)^b", "a\rb"}, matched("b")},
                      REPORT_CASE{{"(*CR)(?m)^b", "a\nb"}, NM},
                      REPORT_CASE{{"(*CRLF)(?m)^b", "a\r\nb"}, matched("b")},
                      REPORT_CASE{{"(*ANY)(?m)^b",
                                   "a\x0c"
                                   "b"},
                                  matched("b")},
                      REPORT_CASE{{"(*ANYCRLF)(?m)^b",
                                   "a\x0c"
                                   "b"},
                                  NM},
                      REPORT_CASE{{"ab\\Z", "ab\r\n"}, NM},
                      REPORT_CASE{{"(*CRLF)ab\\Z", "ab\r\n"}, matched("ab")},
                      REPORT_CASE{{"(*ANY)ab\\Z", "ab\r\n"}, matched("ab")},
                      REPORT_CASE{{"(*ANYCRLF)ab\\Z", "ab\r\n"}, matched("ab")},
                      REPORT_CASE{{"(?s)a.", "a\n"}, matched("a\n")},
                      REPORT_CASE{{"a\\C", "a\n"}, matched("a\n")}));

// Work that the iterative repeats or the limits bound, through the program
// on the longest argument the system passes (131,071 bytes); the matcher's
// tests count that work (tests/matcher/long_repeat_test.cpp).
RUN_RESULT run_bounded(const std::string& pattern, const std::string& subject) {
    return run_vestra({pattern, subject});
}

TEST(VestraBoundedWork, LongRunGivenBackEndsAtOnce) {
    RUN_RESULT run = run_bounded(".*x", std::string(131071, 'a'));
    expect_clean_exit(run);
    EXPECT_EQ(run.out, NM);
}

TEST(VestraBoundedWork, RunInARepeatedLookaheadIsScannedOnce) {
    RUN_RESULT run = run_bounded("^(?:(?=.*+$)a)*+b", std::string(131071, 'a'));
    expect_clean_exit(run);
    EXPECT_EQ(run.out, NM);
}

TEST(VestraBoundedWork, NestedGroupRepeatsMeetTheMatchLimit) {
    for (const REPORT_CASE& c :
         {REPORT_CASE{{"(a+)+b", std::string(30, 'a') + "c"}, NM},
          REPORT_CASE{{"(a+)+b", std::string(30, 'a') + "cb"}, "Matching error: -8\n"}}) {
        RUN_RESULT run = run_bounded(c.arguments[0], c.arguments[1]);
        expect_clean_exit(run);
        EXPECT_EQ(run.out, c.report) << c.arguments[1];
    }
}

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

// The dialect's assertions, conditions, recursion, verbs and group repeats.
INSTANTIATE_TEST_SUITE_P(
    Assertions, VestraReport,
    ::testing::Values(
        REPORT_CASE{{"(?<=ab)c", "abc"}, matched("c")}, REPORT_CASE{{"(?<!a)b", "ab"}, NM},
        REPORT_CASE{{"(?<=a|bc)d", "bcd"}, matched("d")},
        REPORT_CASE{{"(?=(a))a", "a"}, matched("a", {"a"})},
        REPORT_CASE{{"(?!(b))a", "a"}, matched("a")}, REPORT_CASE{{"(?>a+)a", "aaa"}, NM},
        REPORT_CASE{{"(?>a+)b", "aaab"}, matched("aaab")},
        REPORT_CASE{{"(?=ab\\K)", "ab"}, matched("")},
        // A skip verb inside a lookbehind points behind the
        // start; the search still moves forward and ends.
        REPORT_CASE{{"(?<=(*SKIP)x)y", "zy"}, NM},
        // The pairs an accept inside an assertion skips read
        // as unset, whatever the vector held before.
        REPORT_CASE{{"(?=(x)?(a(*ACCEPT)))\\1(b)(b)(b)(b)(b)(b)(b)(b)\\10", "abbbbbbbbb"}, NM},
        // The last iteration's lookahead captured "c" before it was
        // given back: the capture is the one before it.
        REPORT_CASE{{"x(?:(?=(.))\\$)*c", "x$$c"}, matched("x$$c", {"$"})}));

INSTANTIATE_TEST_SUITE_P(
    Conditions, VestraReport,
    ::testing::Values(REPORT_CASE{{"(a)?(?(1)b|c)", "ab"}, matched("ab", {"a"})},
                      REPORT_CASE{{"(a)?(?(1)b|c)", "c"}, matched("c")},
                      REPORT_CASE{{"(?(?=a)ab|cd)", "cd"}, matched("cd")},
                      REPORT_CASE{{"(?(?=a)ab|cd)", "ab"}, matched("ab")},
                      REPORT_CASE{{"(?<n>a)?(?(<n>)b|c)", "ab"}, matched("ab", {"a"})},
                      REPORT_CASE{{"(?(DEFINE)(?<d>b))a(?&d)", "ab"}, matched("ab")},
                      // Captures made inside a negative condition never
                      // come to light.
                      REPORT_CASE{{"(?(?!(?=(a))b)a|d)", "a"}, matched("a")}));

INSTANTIATE_TEST_SUITE_P(
    Recursion, VestraReport,
    ::testing::Values(REPORT_CASE{{"(a(?1)?b)", "aabb"}, matched("aabb", {"aabb"})},
                      REPORT_CASE{{"(?(R)(?R)|(?R))", "x"}, "Matching error: -26\n"},
                      REPORT_CASE{{"(?(R)a|(?R))", "a"}, matched("a")},
                      REPORT_CASE{{"(a|b)(?1)", "ab"}, matched("ab", {"a"})},
                      REPORT_CASE{{"a(?C1)b", "ab"}, matched("ab")}));

// A call that a repeat may take no time leaves no first character behind
// it: the start loop must try the starts before the literal that follows.
INSTANTIATE_TEST_SUITE_P(
    OptionalCalls, VestraReport,
    ::testing::Values(REPORT_CASE{{"(?1)?x(a)", "axa"}, matched("axa", {"a"})},
                      REPORT_CASE{{"(?1)*x(a)", "aaxa"}, matched("aaxa", {"a"})},
                      REPORT_CASE{{"(?1)??x(a)", "axa"}, matched("axa", {"a"})},
                      REPORT_CASE{{"(?1)?+x(a)", "axa"}, matched("axa", {"a"})},
                      REPORT_CASE{{"(?(DEFINE)(a))(?1)?x", "ax"}, matched("ax")}));

// Calls side by side in code the compiler moves up after compiling it (the
// possessive wrap, the {0,n} wrapper, the atomic wrap of a group that calls
// itself), and forward calls read from a start whose options an item
// repeated no time hid from the length pass.
INSTANTIATE_TEST_SUITE_P(
    CallsInMovedCode, VestraReport,
    ::testing::Values(
        REPORT_CASE{{"(a)(?:(?2)(?1)){2}+(b)", "ababab"}, matched("ababab", {"a", "b"})},
        REPORT_CASE{{"(a)(?:(?2).(?1)){0,2}(b)", "abxaab"}, matched("ab", {"a", "b"})},
        REPORT_CASE{{"(()\\1?(?3)(?2)(x))", "xx"}, matched("xx", {"xx", "", "x"})},
        REPORT_CASE{{"(a)(?:(?2)(?1)){2}+(b)(c)", "ababababc"},
                    matched("abababc", {"a", "b", "c"})},
        REPORT_CASE{{"(()\\1?(?3)(?2)(x))(a)(b)(c)(d)(e)(f)", "xxabcdef"},
                    matched("xxabcdef", {"xx", "", "x", "a", "b", "c", "d", "e", "f"})},
        REPORT_CASE{{"()(?:(?2)(?1)){2}+(()()){2}(b)(b)", "aabbcc"},
                    matched("bb", {"", "", "", "", "b", "b"})},
        REPORT_CASE{{"(()\\1(?3)(?2)())", "x"}, NM},
        REPORT_CASE{{"#{0}(?x)(?1)(a)", "aa"}, matched("aa", {"a"})},
        REPORT_CASE{{"#{0}(?x)(?&n)(?<n>a)", "aa"}, matched("aa", {"a"})},
        // A comment between a group and its repeat leaves the group's calls
        // to move with it.
        REPORT_CASE{{"(?:(?1))(?#c){0,2}(b)", "bbb"}, matched("bbb", {"b"})},
        REPORT_CASE{{"(?:(?1))(?#c)(?#d){2}+(b)", "bbb"}, matched("bbb", {"b"})},
        REPORT_CASE{{"(x)(?:(?2))(?#c){3}(b)", "xbbbb"}, matched("xbbbb", {"x", "b"})}));

INSTANTIATE_TEST_SUITE_P(
    Verbs, VestraReport,
    ::testing::Values(REPORT_CASE{{"a(*COMMIT)b", "acab"}, NM},
                      REPORT_CASE{{"(*COMMIT)abc", "xyzabc"}, matched("abc")},
                      REPORT_CASE{{"(*NO_START_OPT)(*COMMIT)abc", "xyzabc"}, NM},
                      REPORT_CASE{{"a(*SKIP)b|.", "ac"}, matched("c")},
                      REPORT_CASE{{"aa(*SKIP)b|.", "aac"}, matched("c")},
                      REPORT_CASE{{"aa(*PRUNE)b|.", "aac"}, matched("a")},
                      REPORT_CASE{{"a(*THEN)b|.", "ac"}, matched("a")},
                      REPORT_CASE{{"a(*SKIP:X)b|a", "ac"}, matched("a")},
                      REPORT_CASE{{"x(*MARK:A)yy(*SKIP:A)z|.", "xyyq"}, matched("y")},
                      REPORT_CASE{{"a(*FAIL)|b", "ab"}, matched("b")},
                      REPORT_CASE{{"(a(b(*ACCEPT)))", "ab"}, matched("ab", {"ab", "b"})},
                      REPORT_CASE{{"a(*ACCEPT)b", "ac"}, matched("a")},
                      REPORT_CASE{{"(x)?(a(*ACCEPT))", "a"}, matched("a", {"", "a"})}));

INSTANTIATE_TEST_SUITE_P(GroupRepeats, VestraReport,
                         ::testing::Values(REPORT_CASE{{"(a)*+a", "aa"}, NM},
                                           REPORT_CASE{{"(a|)*b", "aab"}, matched("aab", {""})},
                                           REPORT_CASE{{"(a){0}b", "ab"}, matched("b")},
                                           REPORT_CASE{{"(a)??b", "ab"}, matched("ab", {"a"})},
                                           REPORT_CASE{{"(a+)+b", repeated("a", 999) + "c"},
                                                       "Matching error: -8\n"},
                                           REPORT_CASE{{"(a+)+b", repeated("a", 998) + "c"}, NM}));

// Long subjects through repeats and recursion: one nested level or more
// per iteration; the program matches, or reports the depth limit, and
// never crashes.
TEST(VestraDeepRecursion, AGroupRepeatedOverALongSubject) {
    RUN_RESULT run = run_vestra({"(a|b)*", repeated("ab", 65535)});
    expect_clean_exit(run);
    EXPECT_EQ(run.out, matched(repeated("ab", 65535), {"b"}));
}

TEST(VestraDeepRecursion, ARecursionNestedOverALongSubject) {
    RUN_RESULT run = run_vestra({"(a(?1)?b)", repeated("a", 65535) + repeated("b", 65535)});
    expect_clean_exit(run);
    const std::string whole = repeated("a", 65535) + repeated("b", 65535);
    EXPECT_TRUE(run.out == matched(whole, {whole}) || run.out == "Matching error: -21\n")
        << run.out.substr(0, 200);
}

// A skip verb inside a lookbehind points behind the start position; the
// search must still move forward and end.
TEST(VestraSearchEnds, SkipInsideLookbehindDoesNotMoveTheStartBack) {
    RUN_RESULT run = run_vestra({"(?<=(*SKIP)zy)", "zzq"});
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

// The reports that expect_clean_exit refuses: those of engine faults; not
// a limit, not a refusal of the user's pattern, not a match whose text
// holds the same words.
TEST(VestraEngineFaults, ReportsOfEngineFaultsAreKnown) {
    const std::string refused = "Pattern compilation failed at offset 16: ";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Matching error: -5\n", true},
        {"Matching error: -14\n", true},
        {"Matching error: -4\n", true},
        {"Matching error: -8\n", false},
        {"Matching error: -21\n", false},
        {"Matching error: -26\n", false},
        {refused + "internal error: previously-checked referenced subpattern not found\n", true},
        {refused + "internal error: code overflow\n", true},
        {refused + "internal error: unexpected repeat\n", true},
        {refused + "internal error: unknown opcode in find_fixedlength()\n", true},
        {refused + "internal error: overran compiling workspace\n", false},
        {refused + "missing )\n", false},
        {matched("Matching error: -5"), false},
        {matched("x: internal error: code overflow"), false},
    };
    for (const auto& [report, faulty] : cases)
        EXPECT_EQ(report_shows_engine_fault(report), faulty) << report;
}

}  // namespace
}  // namespace vestra::test_support
