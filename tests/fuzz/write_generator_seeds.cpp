// Writes the differential generator's cases as fuzz inputs, one file each,
// so that the fuzzer starts from patterns of the whole shared dialect:
//   vestra_generator_seeds FOLDER COUNT [SEED]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/driver/pattern_generator.hpp"
#include "tests/fuzz/compile_match_entry.hpp"

namespace {

// No options, ten capture pairs, start at offset 0, no match options.
std::string fuzz_input(const vestra::test_support::GENERATED_CASE& generated) {
    constexpr char controls[vestra::fuzz::CONTROL_BYTES] = {0, 0, 0, 0, 31, 1, 0, 0};
    std::string input = generated.pattern;
    input += '\0';
    input.append(controls, sizeof controls);
    return input + generated.subject;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT [SEED]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    const auto seed = static_cast<uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1);
    vestra::test_support::PATTERN_GENERATOR generator(seed);
    for (long index = 0; index < count; ++index) {
        std::ofstream file(
            folder + "/generated_" + std::to_string(seed) + "_" + std::to_string(index),
            std::ios::binary);
        file << fuzz_input(generator.next());
        if (!file) {
            std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}
