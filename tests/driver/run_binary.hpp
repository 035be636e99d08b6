// Runs the built program directly (never through a shell: patterns hold
// shell metacharacters) and collects what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

namespace vestra::test_support {

struct RUN_RESULT {
    std::string out;
    std::string err;
    int exit_status = -1;  // -1 when the program did not exit normally
    bool timed_out = false;
};

// `argv` is the whole argument list, word 0 included; it may be empty.
RUN_RESULT run_program_with(const std::vector<std::string>& argv, int timeout_seconds = 120);

// The built program with `arguments` after its own path as word 0.
RUN_RESULT run_vestra(const std::vector<std::string>& arguments);

}  // namespace vestra::test_support
