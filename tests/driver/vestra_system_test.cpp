// The built program where the system gives it less than it asks for: an
// output that takes no report.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "run_binary.hpp"

namespace vestra::test_support {
namespace {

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

}  // namespace
}  // namespace vestra::test_support
