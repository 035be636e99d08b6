// Runs the built program directly (never through a shell: patterns hold
// shell metacharacters) and collects what it wrote and how it ended.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

namespace vestra::test_support {

struct RUN_RESULT {
    std::string out;
    std::string err;
    int exit_status = -1;  // -1 when the program did not exit normally
    int end_signal = 0;    // the signal that ended it, 0 if none did
    bool timed_out = false;
    long peak_memory_kib = 0;  // the child's largest resident set
    double seconds = 0;        // from its start to its end, as a clock on the wall counts
};

// The address sanitizer maps terabytes of shadow memory as the program
// starts, so no address-space limit lets a sanitized program run, and its
// frames and memory are larger than the program's own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool PROGRAM_IS_SANITIZED = true;
#else
inline constexpr bool PROGRAM_IS_SANITIZED = false;
#endif
inline const char* const NO_LIMIT_SANITIZED = "no address-space limit lets a sanitized program run";

// Where the program's standard output goes.
enum class OUTPUT_TO {
    PIPE,         // a pipe this side reads into RUN_RESULT::out
    CLOSED,       // no descriptor 1 at all
    FULL_DEVICE,  // /dev/full: every write fails for want of space
    BROKEN_PIPE,  // a pipe whose reading end is already closed
};

// The child's surroundings, set up after it is made and before the program
// starts in it. A limit of 0 leaves that limit as it is.
struct RUN_SETUP {
    OUTPUT_TO output = OUTPUT_TO::PIPE;
    rlim_t address_space_kib = 0;
    rlim_t stack_kib = 0;
};

// `argv` is the whole argument list, word 0 included; it may be empty.
RUN_RESULT run_program_with(const std::vector<std::string>& argv, int timeout_seconds = 120,
                            const RUN_SETUP& setup = {});

// The built program with `arguments` after its own path as word 0.
RUN_RESULT run_vestra(const std::vector<std::string>& arguments, const RUN_SETUP& setup = {});

// `piece` `times` times over, for the long arguments that reach deep.
inline std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The report of a match of `area` with `captures` as groups 1 on.
inline std::string matched(const std::string& area, const std::vector<std::string>& captures = {}) {
    std::string report = "Matched area: " + area + "\n";
    if (captures.empty()) return report;
    report += std::to_string(captures.size()) + " captured substring(s):\n";
    for (size_t k = 0; k < captures.size(); ++k)
        report += "- " + std::to_string(k + 1) + ": " + captures[k] + "\n";
    return report;
}

}  // namespace vestra::test_support
