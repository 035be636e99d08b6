// The built program where the system gives it less than it asks for: an
// output that takes no report, an address-space limit, a small stack. The
// limits are set in the child before the program starts, as a shell's
// ulimit sets them.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "run_binary.hpp"

namespace vestra::test_support {
namespace {

std::string nested_groups(int depth) { return repeated("(?:", depth) + "a" + repeated(")", depth); }

// Each case names its test and stands for itself in reports.
constexpr auto BY_NAME = [](const auto& info) { return std::string(info.param.name); };

template <class CASE>
requires requires(const CASE& c) { c.name; }
void PrintTo(const CASE& c, std::ostream* os) { *os << c.name; }

struct OUTPUT_CASE {
    const char* name;
    OUTPUT_TO output;
    std::vector<std::string> arguments;
    const char* reason;
};

class VestraOutputFails : public ::testing::TestWithParam<OUTPUT_CASE> {};

// Every report line is written and flushed, so the first one already fails.
TEST_P(VestraOutputFails, SaysWhyInOneLineAndFails) {
    RUN_RESULT run = run_vestra(GetParam().arguments, {GetParam().output});
    EXPECT_EQ(run.end_signal, 0);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, std::string("vestra: cannot write the report: ") + GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, VestraOutputFails,
    ::testing::Values(
        OUTPUT_CASE{"ClosedMatch", OUTPUT_TO::CLOSED, {"(a)", "a"}, "Bad file descriptor"},
        OUTPUT_CASE{"ClosedCompileFailure", OUTPUT_TO::CLOSED, {"a)", "a"}, "Bad file descriptor"},
        OUTPUT_CASE{"FullMatch", OUTPUT_TO::FULL_DEVICE, {"(a)", "a"}, "No space left on device"},
        OUTPUT_CASE{"FullNoMatch", OUTPUT_TO::FULL_DEVICE, {"b", "a"}, "No space left on device"},
        OUTPUT_CASE{"FullUsage", OUTPUT_TO::FULL_DEVICE, {}, "No space left on device"}),
    BY_NAME);

// As with any program in a pipeline whose reader has gone.
TEST(VestraClosedPipe, EndsTheProgramBySignal) {
    RUN_RESULT run = run_vestra({"(a)", "a"}, {OUTPUT_TO::BROKEN_PIPE});
    EXPECT_EQ(run.end_signal, SIGPIPE);
    EXPECT_EQ(run.err, "");
}

struct LIMITED_CASE {
    const char* name;
    rlim_t address_space_kib;
    rlim_t stack_kib;
    std::vector<std::string> arguments;
    std::string report;
};

class VestraLimited : public ::testing::TestWithParam<LIMITED_CASE> {};

TEST_P(VestraLimited, PrintsTheReportAsWithoutLimits) {
    if (PROGRAM_IS_SANITIZED) GTEST_SKIP() << NO_LIMIT_SANITIZED;
    const LIMITED_CASE& c = GetParam();
    RUN_RESULT run = run_vestra(c.arguments, {OUTPUT_TO::PIPE, c.address_space_kib, c.stack_kib});
    EXPECT_EQ(run.exit_status, 0) << run.err.substr(0, 300);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.report);
}

const std::vector<std::string> ONE_CAPTURE = {"a(b)c", "xabc"};
const std::string ONE_CAPTURE_REPORT = "Matched area: abc\n1 captured substring(s):\n- 1: b\n";
// Deep in the compiler's recursion, and deep in the matcher's.
const std::vector<std::string> DEEP_COMPILE = {nested_groups(1300), "a"};
const std::vector<std::string> DEEP_MATCH = {repeated("(?:a|b)", 4000), repeated("ab", 2000)};
const std::string DEEP_MATCH_REPORT = "Matched area: " + repeated("ab", 2000) + "\n";

// Under an address-space limit the large stack must leave room for the
// heap; on a small stack a plain pattern must still find room below the
// guard's reserve.
INSTANTIATE_TEST_SUITE_P(
    Limits, VestraLimited,
    ::testing::Values(
        LIMITED_CASE{"LargeStackWouldCrowdTheHeap", 270000, 0, {"a", "a"}, "Matched area: a\n"},
        LIMITED_CASE{"AlmostAllTakenByTheStack", 72000, 0, ONE_CAPTURE, ONE_CAPTURE_REPORT},
        LIMITED_CASE{"DeepCompileBesideTheStack", 300000, 0, DEEP_COMPILE, "Matched area: a\n"},
        LIMITED_CASE{"DeepCompileBesideASmallerStack", 140000, 0, DEEP_COMPILE,
                     "Matched area: a\n"},
        LIMITED_CASE{"DeepMatchBesideTheStack", 300000, 0, DEEP_MATCH, DEEP_MATCH_REPORT},
        LIMITED_CASE{"DeepCompileOnTheMainThread", 40000, 0, DEEP_COMPILE, "Matched area: a\n"},
        LIMITED_CASE{"SmallStack", 40000, 256, ONE_CAPTURE, ONE_CAPTURE_REPORT},
        LIMITED_CASE{"TinyStack", 40000, 64, ONE_CAPTURE, ONE_CAPTURE_REPORT},
        LIMITED_CASE{"DeepMatchOnASmallStack", 40000, 256, DEEP_MATCH, "Matching error: -21\n"}),
    BY_NAME);

struct STACK_CASE {
    const char* name;
    rlim_t address_space_kib;
    rlim_t stack_kib;
};

class VestraStackTooSmall : public ::testing::TestWithParam<STACK_CASE> {};

// Too deep a nesting for the stack the run has is refused where the guard
// stopped it, a whole number of openers in.
TEST_P(VestraStackTooSmall, RefusesTheNestingAtItsOffset) {
    if (PROGRAM_IS_SANITIZED) GTEST_SKIP() << NO_LIMIT_SANITIZED;
    RUN_RESULT run = run_vestra(
        DEEP_COMPILE, {OUTPUT_TO::PIPE, GetParam().address_space_kib, GetParam().stack_kib});
    const std::string opening = "Pattern compilation failed at offset ";
    const std::string message = ": parentheses nested too deeply\n";
    ASSERT_EQ(run.out.rfind(opening, 0), 0u) << run.out << run.err.substr(0, 300);
    ASSERT_GT(run.out.size(), opening.size() + message.size());
    EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message);
    int offset = std::stoi(run.out.substr(opening.size()));
    EXPECT_GT(offset, 0);
    EXPECT_LT(offset, static_cast<int>(DEEP_COMPILE[0].size()) / 2);
    EXPECT_EQ(offset % 3, 0);
    EXPECT_EQ(run.exit_status, 0);
}

// No large stack can be had under either limit, so the run stays on the
// main thread: its stack is small, or it could grow but for the address
// space it would take. The program maps about 3,600 KiB before its root
// runs; of the 2,400 KiB that 6,000 KiB leave, the stack may grow into
// half, 1,200 KiB: a few hundred of the compiler's levels at 2 to 3 KiB
// each, fewer than half of DEEP_COMPILE's 1,300.
INSTANTIATE_TEST_SUITE_P(Stacks, VestraStackTooSmall,
                         ::testing::Values(STACK_CASE{"SmallStack", 40000, 256},
                                           STACK_CASE{"StackWithoutAddressSpaceToGrow", 6000, 0}),
                         BY_NAME);

// From a limit the program runs under down to the first under which it
// cannot even start: each run prints its report or says in one line that
// memory ran out, and some do run out.
TEST(VestraShortOfMemory, SaysSoInOneLine) {
    if (PROGRAM_IS_SANITIZED) GTEST_SKIP() << NO_LIMIT_SANITIZED;
    const rlim_t step_kib = 32;
    int short_runs = 0;
    for (rlim_t limit_kib = 16384; limit_kib > step_kib; limit_kib -= step_kib) {
        RUN_RESULT run = run_vestra(ONE_CAPTURE, {OUTPUT_TO::PIPE, limit_kib, 0});
        if (run.exit_status == 127 && run.out.empty()) break;  // the loader gave up
        if (run.out == ONE_CAPTURE_REPORT && run.exit_status == 0 && run.err.empty()) continue;
        EXPECT_EQ(run.err, "vestra: out of memory\n") << limit_kib << " KiB";
        EXPECT_EQ(run.exit_status, 1) << limit_kib << " KiB";
        EXPECT_EQ(run.out, "") << limit_kib << " KiB";
        ++short_runs;
    }
    EXPECT_GT(short_runs, 0) << "memory never ran out before the program could not start";
}

}  // namespace
}  // namespace vestra::test_support
