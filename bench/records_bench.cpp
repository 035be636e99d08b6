// Record views are made wherever the compiler or the matcher needs a
// record's current values, many times per matched byte: a view should cost
// about a copy of the record's block.
#include <benchmark/benchmark.h>

#include <cstring>

#include "records/engine_records.hpp"

namespace vestra {
namespace {

template <class R>
void view_of_a_block(benchmark::State& state) {
    auto records = MV_CLASS_ARRAY<R>::make_with_dimensions({1});
    for (auto _ : state) {
        R view = R::make_from_pointer(records.c_pointer());
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(view_of_a_block<PD_MATCH_DATA>);
BENCHMARK(view_of_a_block<PD_COMPILE_DATA>);

// The yardstick: copying the block itself.
template <class R>
void copy_of_a_block(benchmark::State& state) {
    auto records = MV_CLASS_ARRAY<R>::make_with_dimensions({1});
    alignas(8) uint8_t copy[256];
    for (auto _ : state) {
        std::memcpy(copy, records.c_pointer(), static_cast<size_t>(R::structure_size()));
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(copy_of_a_block<PD_MATCH_DATA>);

void setter_of_a_view(benchmark::State& state) {
    auto records = MV_CLASS_ARRAY<PD_MATCH_DATA>::make_with_dimensions({1});
    PD_MATCH_DATA view = records.item();
    int32_t value = 0;
    for (auto _ : state) {
        view.set_nllen(++value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(setter_of_a_view);

void pointer_setter_of_a_view(benchmark::State& state) {
    auto records = MV_CLASS_ARRAY<PD_MATCH_DATA>::make_with_dimensions({1});
    PD_MATCH_DATA view = records.item();
    uint8_t subject[64] = {};
    int32_t at = 0;
    for (auto _ : state) {
        view.set_start_match_ptr(MV_NATURAL_8_POINTER::make_from_pointer(subject + (++at & 63)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(pointer_setter_of_a_view);

}  // namespace
}  // namespace vestra
