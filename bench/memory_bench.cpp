// Scanning a block through the byte view against a raw pointer: the view's
// element access and `plus` must cost what the raw loop costs.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "memory/mv_array.hpp"

namespace vestra {
namespace {

// 1 << 20 is 1,048,576 bytes. Both loops scan this many and report it to SetBytesProcessed, so
// their throughput figures compare directly.
constexpr int32_t SCANNED_BYTES = 1 << 20;

// The first call fills the block, and both benchmarks then read that same one. Being static, it
// outlives the pointers they take into it.
const MV_NATURAL_8_ARRAY& scanned_block() {
    static const MV_NATURAL_8_ARRAY block = [] {
        MV_NATURAL_8_ARRAY bytes = MV_NATURAL_8_ARRAY::make_with_dimensions({SCANNED_BYTES});
        // The cast keeps the product modulo 256, so the bytes vary: i = 37 gives 259, stored as 3.
        for (int32_t i = 0; i < SCANNED_BYTES; ++i) bytes.put_at(static_cast<uint8_t>(i * 7), i);
        return bytes;
    }();
    return block;
}

void scan_through_byte_view(benchmark::State& state) {
    MV_NATURAL_8_POINTER start = scanned_block();
    for (auto _ : state) {
        uint64_t sum = 0;
        MV_NATURAL_8_POINTER position = start;
        for (int32_t i = 0; i < SCANNED_BYTES; ++i) {
            sum += position.item();
            position = position.plus(1);
        }
        // Nothing else uses the sum; without this the compiler could drop the whole scan.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * SCANNED_BYTES);
}
BENCHMARK(scan_through_byte_view);

void scan_through_raw_pointer(benchmark::State& state) {
    const auto* start = static_cast<const uint8_t*>(scanned_block().c_pointer());
    for (auto _ : state) {
        uint64_t sum = 0;
        const uint8_t* position = start;
        for (int32_t i = 0; i < SCANNED_BYTES; ++i) {
            sum += *position;
            ++position;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * SCANNED_BYTES);
}
BENCHMARK(scan_through_raw_pointer);

}  // namespace
}  // namespace vestra
