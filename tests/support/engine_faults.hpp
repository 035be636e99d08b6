// The match results and compile refusals that only a fault of the engine
// gives: code it wrote or walked broke its own rules. Wherever a test, the
// corpus replay, the differential run or the fuzz target meets one, that
// is a fault, whatever else the case expects.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/compile_errors.hpp"
#include "matcher/exec_results.hpp"

namespace vestra::test_support {

// How the program's report of compile error `error_number` ends.
inline std::string refusal_report_end(int32_t error_number) {
    auto message = P_VESTRA_COMPILE_STATIC::error_message(error_number);
    return std::string(": ") + static_cast<const char*>(message.c_pointer()) + "\n";
}

// Whether the program's report is the refusal or the matching error of an
// engine fault.
inline bool report_shows_engine_fault(const std::string& report) {
    const std::string matching_error = "Matching error: ";
    if (report.starts_with(matching_error))
        return is_engine_fault_result(std::stoi(report.substr(matching_error.size())));
    if (!report.starts_with("Pattern compilation failed at offset ")) return false;
    for (int32_t error_number = 0; error_number < ERROR_COUNT; ++error_number)
        if (is_internal_compile_error(error_number) &&
            report.ends_with(refusal_report_end(error_number)))
            return true;
    return false;
}

}  // namespace vestra::test_support
