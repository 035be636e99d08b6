/*
 * Checks how run_program ends a program: the exit status it returns, what it writes for each kind
 * of escaping error, and the stack it gives the root procedure. Most tests fork a child that runs
 * the root with both output streams on one pipe, then compare the collected text and the exit
 * status. The last test stays in this process, because its root hands results back through
 * captured variables.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

#include "platform/errors.hpp"
#include "platform/machine_stack.hpp"
#include "platform/startup.hpp"

namespace vestra {
namespace {

struct RUN_OUTCOME {
    int exit_status;
    // Standard output and standard error, in the order they were written.
    std::string written;
};

std::string read_all(int descriptor) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    // A read gives 0 only once every write end of the pipe is closed, so the caller must close its
    // own before calling.
    while ((got = read(descriptor, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    close(descriptor);
    return text;
}

// Runs `root` through run_program in a child process, as the program does,
// with both output streams on one pipe, so that output still buffered when
// the report is written would show up after it.
RUN_OUTCOME run_in_child(const std::function<void()>& root) {
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    // Text still buffered here would be copied into the child by fork and written a second time
    // from there.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(channel[1], STDOUT_FILENO);
        dup2(channel[1], STDERR_FILENO);
        close(channel[0]);
        int status = run_program("vestra", root);
        std::cout.flush();
        std::fflush(nullptr);
        // Leaves without the exit handlers and static destructors inherited from the test program,
        // which is why the streams are flushed by hand just before.
        _exit(status);
    }
    close(channel[1]);
    RUN_OUTCOME outcome;
    // Reading comes before waiting: a child that filled the pipe would block, and a parent already
    // waiting for it would never empty the pipe.
    outcome.written = read_all(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status; -1 cannot be mistaken for one, as those run
    // from 0 to 255.
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

const std::string REPORT_OPENING = "\nvestra: system execution failed.\n";

struct ESCAPE_CASE {
    const char* name;
    std::function<void()> raise;
    const char* innermost_entry;
};

class ESCAPING_ERROR : public testing::TestWithParam<ESCAPE_CASE> {};

TEST_P(ESCAPING_ERROR, KeepsOutputReportsAndExitsWithOne) {
    RUN_OUTCOME outcome = run_in_child([&] {
        // Neither text is flushed here, so the order in the pipe shows whether run_program flushes
        // both kinds of output before it reports.
        std::cout << "printed before";
        std::printf(" and by stdio\n");
        GetParam().raise();
    });
    EXPECT_EQ(outcome.exit_status, 1);
    // Only the start is compared, because what may follow the innermost entry, such as the list of
    // calls, depends on the build.
    std::string expected_start =
        "printed before and by stdio\n" + REPORT_OPENING + GetParam().innermost_entry;
    EXPECT_EQ(outcome.written.substr(0, expected_start.size()), expected_start) << outcome.written;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ESCAPING_ERROR,
    testing::Values(ESCAPE_CASE{"check", [] { check(false, "A failed check."); },
                                "CHECK_VIOLATION: A failed check.\n"},
                    ESCAPE_CASE{"void_target", [] { throw VOID_TARGET(); },
                                "VOID_TARGET: Feature call on void target.\n"},
                    ESCAPE_CASE{"standard", [] { throw std::out_of_range("out of range"); },
                                "out of range\n"},
                    ESCAPE_CASE{"anything", [] { throw 42; }, "An unknown error.\n"}),
    [](const testing::TestParamInfo<ESCAPE_CASE>& info) { return std::string(info.param.name); });

// What the system refused is told in one line, after the output so far.
TEST(RunProgram, RefusalsTakeOneLine) {
    struct ONE_LINE_CASE {
        std::function<void()> refuse;
        const char* line;
    } cases[] = {
        {[] { throw SYSTEM_REFUSAL("cannot write the report: No space left on device"); },
         "vestra: cannot write the report: No space left on device\n"},
        {meet_memory_shortage, "vestra: out of memory\n"},
    };
    for (const ONE_LINE_CASE& c : cases) {
        RUN_OUTCOME outcome = run_in_child([&] {
            std::cout << "printed before\n";
            c.refuse();
        });
        EXPECT_EQ(outcome.exit_status, 1) << c.line;
        // The whole output is compared, so a report or a list of calls after the line would fail
        // the test.
        EXPECT_EQ(outcome.written, std::string("printed before\n") + c.line);
    }
}

TEST(RunProgram, SystemErrorListsTheFailedCalls) {
    RUN_OUTCOME outcome =
        run_in_child([] { throw DEVELOPER_EXCEPTION("Not possible for arrays."); });
    std::string entry = "DEVELOPER_EXCEPTION: Not possible for arrays.\n";
    size_t calls = outcome.written.find(entry);
    ASSERT_NE(calls, std::string::npos) << outcome.written;
    // At least the frame that raised it and the runner's own.
    std::string listed = outcome.written.substr(calls + entry.size());
    // Finding the four spaces at position 0 means that a call is listed directly below the entry;
    // the next check needs a second indented line.
    EXPECT_EQ(listed.rfind("    ", 0), 0u) << outcome.written;
    EXPECT_NE(listed.find("\n    "), std::string::npos) << outcome.written;
}

TEST(RunProgram, ReturningRootExitsWithZeroAndReportsNothing) {
    RUN_OUTCOME outcome = run_in_child([] { std::cout << "done\n"; });
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.written, "done\n");
}

TEST(RunProgram, RootRunsOnALargeStackThatTheGuardKnows) {
    size_t remaining = 0;
    // Starts as true, so the test cannot pass unless the root has run and changed it.
    bool low = true;
    EXPECT_EQ(run_program("vestra",
                          [&] {
                              remaining = MACHINE_STACK::remaining_bytes();
                              low = MACHINE_STACK::is_low();
                          }),
              0);
    // 60 MiB must still be free inside the root, far more than the 8 MiB common for a main thread
    // on Linux.
    EXPECT_GT(remaining, size_t{60} << 20);
    EXPECT_FALSE(low);
}

}  // namespace
}  // namespace vestra
