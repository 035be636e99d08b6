// The program's start-up: runs the root procedure on a thread with a large
// stack and turns an error that escapes it into the failure report. Whatever
// escapes, the standard output written so far is kept and the status is 1.
// Tested by tests/platform/startup_test.cpp.
#pragma once

#include <functional>

namespace vestra {

// Runs `root` on a thread whose stack reserves gigabytes of address space
// (only what is touched is ever backed by memory), or at most half of what
// an address-space limit leaves, and waits for it; with no such stack to be
// had, root runs on the calling thread. Returns
// 0 when root returns. When an error escapes root, standard output is
// flushed and kept, standard error gets "\n<program_name>: system execution
// failed.\n" and the failed calls, innermost first, and the result is 1.
// A SYSTEM_REFUSAL gets one line instead, "<program_name>: <reason>\n", and
// memory that runs out ends the run at once with "<program_name>: out of
// memory\n" and status 1.
int run_program(const char* program_name, const std::function<void()>& root);

}  // namespace vestra
