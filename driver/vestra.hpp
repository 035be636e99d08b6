// The program's root: compiles its first argument, matches it once against
// its second and reports the matched area and the captured substrings, or
// why there are none, on standard output. Tested by
// tests/driver/vestra_system_test.cpp and tests/driver/vestra_program_test.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vestra {

class VESTRA {
public:
    // The offset slots the report's match may fill: 10 pairs and their
    // work space.
    static constexpr int32_t REPORT_VECTOR_SIZE = 30;

    // The run: `arguments` are the words of the command line, the
    // invocation name first (there may be none).
    static void make(const std::vector<std::string>& arguments);
};

}  // namespace vestra
