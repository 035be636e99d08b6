// Byte loops of the matcher that look at many bytes per step: the searches
// for the first and the last of two byte values, the test of 16 bytes
// against a few ranges of byte values, and the comparison of a block of
// two-byte literal items with the subject. Each reads only the bytes its
// caller gives it room for; without SSE2 the same results come byte by
// byte. They read raw memory, not through views: a view gives one element
// per access, and these loops exist to take sixteen at once. Tested through
// their callers by tests/matcher/literal_run_test.cpp and
// tests/matcher/entry_start_test.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "memory/mv_pointer.hpp"
#include "records/compiled_pattern_format.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// The offset of the last of the `count` bytes from `from` that holds
// `wanted` or `other`; -1 when none does.
inline int32_t find_last_either_byte(const MV_NATURAL_8_POINTER& from, int32_t count,
                                     uint8_t wanted, uint8_t other) {
    const auto* bytes = static_cast<const uint8_t*>(from.c_pointer());
    int32_t last = -1;
    for (uint8_t value : {wanted, other}) {
        const void* found = count > 0 ? memrchr(bytes, value, static_cast<size_t>(count)) : nullptr;
        if (found != nullptr)
            last = std::max(last, static_cast<int32_t>(static_cast<const uint8_t*>(found) - bytes));
    }
    return last;
}

// The subject bytes one block compares, and the code bytes of its items.
// The lanes below, and the masks of the callers, hold two-byte items.
inline constexpr int32_t LITERAL_BLOCK_ITEMS = 16;
inline constexpr int32_t LITERAL_BLOCK_CODE_BYTES = LITERAL_ITEM_LENGTH * LITERAL_BLOCK_ITEMS;
static_assert(LITERAL_ITEM_LENGTH == 2 && CHARACTER_WIDTH == 1);

// The offset of the first of the `count` bytes from `from` that holds
// `wanted` or `other`; `count` when none does.
inline int32_t find_either_byte(const MV_NATURAL_8_POINTER& from, int32_t count, uint8_t wanted,
                                uint8_t other) {
    const auto* bytes = static_cast<const uint8_t*>(from.c_pointer());
    if (count <= 0) return 0;
    if (wanted == other) {
        const void* found = std::memchr(bytes, wanted, static_cast<size_t>(count));
        return found == nullptr ? count
                                : static_cast<int32_t>(static_cast<const uint8_t*>(found) - bytes);
    }
    int32_t at = 0;
#if defined(__SSE2__)
    const __m128i wanted_bytes = _mm_set1_epi8(static_cast<char>(wanted));
    const __m128i other_bytes = _mm_set1_epi8(static_cast<char>(other));
    for (; count - at >= 16; at += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        __m128i either =
            _mm_or_si128(_mm_cmpeq_epi8(chunk, wanted_bytes), _mm_cmpeq_epi8(chunk, other_bytes));
        auto found = static_cast<uint32_t>(_mm_movemask_epi8(either));
        if (found != 0) return at + std::countr_zero(found);
    }
#endif
    while (at < count && bytes[at] != wanted && bytes[at] != other) ++at;
    return at;
}

// Up to MOST ranges of byte values, each value kept in all 16 lanes of a
// block: range k holds the bytes from first[k][0] to first[k][0] +
// span[k][0].
struct RANGE_LANES {
    static constexpr int32_t MOST = 4;
    using LANES = std::array<uint8_t, 16>;

    alignas(16) std::array<LANES, MOST> first{};
    alignas(16) std::array<LANES, MOST> span{};
};

// The test of 16 bytes at once against the first N ranges of `lanes`, or,
// with SINGLES, against their first values alone: bit i of the result is
// set when byte i is in one of them. Holding its shape in its type, it is
// a fixed sequence of vector steps.
template <bool SINGLES, int32_t N>
class LANES_TEST {
public:
    explicit LANES_TEST(const RANGE_LANES& lanes) : lanes_(lanes) {}

    uint32_t operator()(const uint8_t* bytes) const {
#if defined(__SSE2__)
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        __m128i in = lane_test(chunk, 0);
        for (size_t k = 1; k < N; ++k) in = _mm_or_si128(in, lane_test(chunk, k));
        return static_cast<uint32_t>(_mm_movemask_epi8(in));
#else
        uint32_t in = 0;
        for (int32_t i = 0; i < 16; ++i)
            for (size_t k = 0; k < N; ++k)
                if (static_cast<uint8_t>(bytes[i] - lanes_.first[k][0]) <= lanes_.span[k][0])
                    in |= 1u << i;
        return in;
#endif
    }

private:
#if defined(__SSE2__)
    static __m128i load(const RANGE_LANES::LANES& lanes) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.data()));
    }
    __m128i lane_test(__m128i chunk, size_t k) const {
        __m128i first = load(lanes_.first[k]);
        if constexpr (SINGLES) return _mm_cmpeq_epi8(chunk, first);
        __m128i span = load(lanes_.span[k]);
        return _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(chunk, first), span), span);
    }
#endif
    const RANGE_LANES& lanes_;
};

// The test that every byte passes.
struct ALL_LANES_TEST {
    explicit ALL_LANES_TEST(const RANGE_LANES&) {}
    uint32_t operator()(const uint8_t*) const { return 0xFFFF; }
};

// Compares LITERAL_BLOCK_CODE_BYTES bytes of code at `code` with the items
// that the LITERAL_BLOCK_ITEMS subject bytes at `subject` would match
// exactly: `opcode` and then subject byte i, at code bytes 2i and 2i + 1.
// Bit k of the result is set when code byte k differs.
inline uint32_t literal_block_differences(uintptr_t subject, uintptr_t code, uint8_t opcode) {
    const auto* subject_bytes = reinterpret_cast<const uint8_t*>(subject);
    const auto* code_bytes = reinterpret_cast<const uint8_t*>(code);
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(subject_bytes));
    __m128i opcodes = _mm_set1_epi8(static_cast<char>(opcode));
    __m128i low_items = _mm_unpacklo_epi8(opcodes, bytes);
    __m128i high_items = _mm_unpackhi_epi8(opcodes, bytes);
    __m128i low_code = _mm_loadu_si128(reinterpret_cast<const __m128i*>(code_bytes));
    __m128i high_code = _mm_loadu_si128(reinterpret_cast<const __m128i*>(code_bytes + 16));
    auto low_equal = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low_items, low_code)));
    auto high_equal =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high_items, high_code)));
    return ~(low_equal | high_equal << 16);
#else
    uint32_t differences = 0;
    for (int32_t i = 0; i < LITERAL_BLOCK_ITEMS; ++i) {
        int32_t item = LITERAL_ITEM_LENGTH * i;
        int32_t character = item + OPERAND_AT;
        differences |= uint32_t{code_bytes[item] != opcode} << item;
        differences |= uint32_t{code_bytes[character] != subject_bytes[i]} << character;
    }
    return differences;
#endif
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
