// The compile time of patterns whose parts refer to each other: each
// benchmark compiles patterns that grow with its argument, and the fit
// after its runs says how the time grows with their length.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "compiler/compile_entry.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_utilities.hpp"

namespace vestra {
namespace {

// Compiles `source` once per iteration; its length is the size the fit
// measures the time against.
void compile_each_iteration(benchmark::State& state, const std::string& source) {
    MV_INTEGER_8_ARRAY text = MV_UTILITIES::to_c_char_array(source);
    auto error_text = MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY error_offset = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    for (auto _ : state) {
        MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled = P_VESTRA_COMPILE_STATIC::compile_pattern(
            MV_INTEGER_8_POINTER::make_from_other(text), 0, error_text,
            MV_INTEGER_32_POINTER::make_from_other(error_offset),
            MV_NATURAL_8_POINTER::make_null());
        if (compiled.is_null()) {
            state.SkipWithError(MV_UTILITIES::string_from_c(error_text.item()).c_str());
            break;
        }
        MV_UTILITIES::free_c_memory(compiled);
    }
    state.SetComplexityN(static_cast<int64_t>(source.size()));
}

// Group k calls group k - 1 twice, and a repeat calls the last group:
// 2^k ways lead through group k, and the test whether the repeat may match
// the empty string judges each group once. The time grows with the square
// of the length, as each call finds its group by a walk from the start of
// the code.
void doubling_calls(benchmark::State& state) {
    std::string source = "(a?)";
    for (int64_t k = 2; k <= state.range(0); ++k) {
        std::string call = "(?" + std::to_string(k - 1) + ")";
        source += "(" + call + call + ")";
    }
    compile_each_iteration(state, source + "(?:(?" + std::to_string(state.range(0)) + "))*");
}
BENCHMARK(doubling_calls)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

// A class full of "[:": the POSIX syntax test at each looks no further
// than the next.
void posix_openers_in_a_class(benchmark::State& state) {
    std::string source = "[";
    for (int64_t k = 0; k < state.range(0); ++k) source += "[:";
    compile_each_iteration(state, source + "a]");
}
BENCHMARK(posix_openers_in_a_class)->RangeMultiplier(4)->Range(1024, 65536)->Complexity();

}  // namespace
}  // namespace vestra
