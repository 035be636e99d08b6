// The fuzz target: every input through the shared entry; a fault aborts, so
// that the fuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/compile_match_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fault = vestra::fuzz::run_input(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "vestra fuzz fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
