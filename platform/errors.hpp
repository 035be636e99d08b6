// The error kinds the engine raises. None is caught by the engine itself: an
// error that escapes ends the run through the start-up runner. Tested by
// tests/platform/startup_test.cpp.
#pragma once

#include <execinfo.h>

#include <array>
#include <new>
#include <stdexcept>
#include <string>

namespace vestra {

// Base of every error the system raises; `kind` names the error class in
// the failure report. It keeps the calls that were active when it was made,
// innermost first, for that report; errors are rare, so this costs nothing
// on any path that succeeds.
class VESTRA_ERROR : public std::runtime_error {
public:
    static constexpr int MAX_FAILED_CALLS = 48;

    VESTRA_ERROR(const char* kind, const std::string& message)
        : std::runtime_error(message),
          kind_(kind),
          failed_call_count_(backtrace(failed_calls_.data(), MAX_FAILED_CALLS)) {}
    const char* kind() const noexcept { return kind_; }
    // Return addresses of the calls active when the error was made.
    void* const* failed_calls() const noexcept { return failed_calls_.data(); }
    int failed_call_count() const noexcept { return failed_call_count_; }

private:
    const char* kind_;
    std::array<void*, MAX_FAILED_CALLS> failed_calls_{};
    int failed_call_count_;
};

class DEVELOPER_EXCEPTION : public VESTRA_ERROR {
public:
    explicit DEVELOPER_EXCEPTION(const std::string& message)
        : VESTRA_ERROR("DEVELOPER_EXCEPTION", message) {}
};

class CHECK_VIOLATION : public VESTRA_ERROR {
public:
    explicit CHECK_VIOLATION(const std::string& message)
        : VESTRA_ERROR("CHECK_VIOLATION", message) {}
};

class BAD_INSPECT_VALUE : public VESTRA_ERROR {
public:
    BAD_INSPECT_VALUE() : VESTRA_ERROR("BAD_INSPECT_VALUE", "Unmatched inspect value.") {}
};

class VOID_TARGET : public VESTRA_ERROR {
public:
    VOID_TARGET() : VESTRA_ERROR("VOID_TARGET", "Feature call on void target.") {}
};

class ROUTINE_FAILURE : public VESTRA_ERROR {
public:
    explicit ROUTINE_FAILURE(const std::string& message)
        : VESTRA_ERROR("ROUTINE_FAILURE", message) {}
};

// The system refuses the run something it cannot do without, such as an
// output that takes its report. Not the program's fault, so the failure
// report is the one line of `what()`, without the failed calls.
class SYSTEM_REFUSAL : public std::runtime_error {
public:
    explicit SYSTEM_REFUSAL(const std::string& reason) : std::runtime_error(reason) {}
};

// Memory that runs out is met as operator new meets it: the new handler
// makes room (the caller then tries again) or ends the run; without a
// handler, std::bad_alloc.
inline void meet_memory_shortage() {
    std::new_handler make_room = std::get_new_handler();
    if (make_room == nullptr) throw std::bad_alloc();
    make_room();
}

// Raises CHECK_VIOLATION with `message` unless `condition` holds.
inline void check(bool condition, const char* message) {
    if (!condition) throw CHECK_VIOLATION(message);
}

}  // namespace vestra
