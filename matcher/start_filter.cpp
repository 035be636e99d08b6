#include "matcher/start_filter.hpp"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <utility>

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

constexpr int32_t BLOCK_STARTS = 16;
constexpr int32_t STARTS_BEFORE_BLOCKS = 4;
constexpr int32_t MOST_RANGES = RANGE_LANES::MOST;

// The shapes of a block test: 0 passes every byte (a second test that is
// not there), 1 to 4 are that many single values, 5 to 8 are 1 to 4
// ranges.
constexpr int32_t SHAPES = 1 + 2 * MOST_RANGES;
template <int32_t SHAPE>
using SHAPE_TEST =
    std::conditional_t<SHAPE == 0, ALL_LANES_TEST,
                       LANES_TEST<(SHAPE <= MOST_RANGES), (SHAPE - 1) % MOST_RANGES + 1>>;

}  // namespace

START_FILTER::START_FILTER(const START_STUDY& study)
    : bytes_(study.bytes), offsets_(study.known_offsets) {
    choose_block_tests();
}

std::optional<START_FILTER::BLOCK_TEST> START_FILTER::block_test_of(const BYTE_SET& bytes,
                                                                    int32_t offset) {
    BLOCK_TEST test;
    test.offset = offset;
    test.singles = true;
    for (int32_t first = 0; first < 256; ++first) {
        if (!bytes.contains(static_cast<uint8_t>(first))) continue;
        int32_t last = first;
        while (last < 255 && bytes.contains(static_cast<uint8_t>(last + 1))) ++last;
        if (test.ranges == MOST_RANGES) return std::nullopt;
        test.lanes.first[static_cast<size_t>(test.ranges)].fill(static_cast<uint8_t>(first));
        test.lanes.span[static_cast<size_t>(test.ranges)].fill(static_cast<uint8_t>(last - first));
        ++test.ranges;
        test.singles = test.singles && last == first;
        first = last;
    }
    // A set with no byte refutes every start: no block test is needed.
    if (test.ranges == 0) return std::nullopt;
    return test;
}

// The offsets whose sets are smallest, of those that some byte refutes and
// that one to a few ranges make up.
void START_FILTER::choose_block_tests() {
    std::array<int32_t, START_STUDY::OFFSETS> order{};
    for (int32_t offset = 0; offset < offsets_; ++offset)
        order[static_cast<size_t>(offset)] = offset;
    std::stable_sort(order.begin(), order.begin() + offsets_, [this](int32_t a, int32_t b) {
        return bytes_[static_cast<size_t>(a)].size() < bytes_[static_cast<size_t>(b)].size();
    });
    int32_t chosen = 0;
    for (int32_t k = 0; k < offsets_ && chosen < MOST_BLOCK_TESTS; ++k) {
        int32_t offset = order[static_cast<size_t>(k)];
        const BYTE_SET& bytes = bytes_[static_cast<size_t>(offset)];
        if (bytes.size() == 256) break;
        if (std::optional<BLOCK_TEST> test = block_test_of(bytes, offset)) {
            block_tests_[static_cast<size_t>(chosen++)] = *test;
            block_reach_ = std::max(block_reach_, offset);
        }
    }
    if (chosen > 0) block_scan_ = block_scan_for(block_tests_[0], block_tests_[1]);
}

template <class FIRST, class SECOND>
int32_t START_FILTER::scan_blocks(const START_FILTER& filter, const uint8_t* subject, int32_t start,
                                  int32_t stop, int32_t length) {
    const BLOCK_TEST& first_test = filter.block_tests_[0];
    const BLOCK_TEST& second_test = filter.block_tests_[1];
    FIRST first(first_test.lanes);
    SECOND second(second_test.lanes);
    int32_t last_block = std::min(stop, length - filter.block_reach_) - BLOCK_STARTS;
    for (; start <= last_block; start += BLOCK_STARTS) {
        uint32_t candidates = first(subject + start + first_test.offset) &
                              second(subject + start + second_test.offset);
        for (; candidates != 0; candidates &= candidates - 1) {
            int32_t candidate = start + std::countr_zero(candidates);
            if (!filter.refutes(subject, candidate, length)) return candidate;
        }
    }
    return start;
}

START_FILTER::BLOCK_SCAN START_FILTER::block_scan_for(const BLOCK_TEST& first,
                                                      const BLOCK_TEST& second) {
    auto shape = [](const BLOCK_TEST& test) {
        if (test.ranges == 0) return 0;
        return test.singles ? test.ranges : MOST_RANGES + test.ranges;
    };
    // The first test is always there: its shape is one of the last eight.
    static constexpr auto scans = []<size_t... SHAPE_PAIR>(std::index_sequence<SHAPE_PAIR...>) {
        return std::array<BLOCK_SCAN, sizeof...(SHAPE_PAIR)>{
            &scan_blocks<SHAPE_TEST<SHAPE_PAIR / SHAPES + 1>, SHAPE_TEST<SHAPE_PAIR % SHAPES>>...};
    }
    (std::make_index_sequence<(SHAPES - 1) * SHAPES>{});
    return scans[static_cast<size_t>((shape(first) - 1) * SHAPES + shape(second))];
}

// Where most starts are possible, one of the next few is: they are looked
// at one by one before any block.
int32_t START_FILTER::first_possible_after(const uint8_t* subject, int32_t from, int32_t stop,
                                           int32_t length) const {
    int32_t start = from + 1;
    for (int32_t single = std::min(stop, start + STARTS_BEFORE_BLOCKS); start < single; ++start)
        if (!refutes(subject, start, length)) return start;
    if (block_scan_ != nullptr) start = block_scan_(*this, subject, start, stop, length);
    for (; start < stop; ++start)
        if (!refutes(subject, start, length)) return start;
    return stop;
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
