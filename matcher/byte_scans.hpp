// Byte loops of the matcher that look at many bytes per step: the search
// for one of two byte values, and the comparison of a block of two-byte
// literal items with the subject. Each reads only the bytes its caller
// gives it room for; without SSE2 the same results come byte by byte.
// They read raw memory, not through views: a view gives one element per
// access, and these loops exist to take sixteen at once. Tested through
// their callers by tests/matcher/literal_run_test.cpp and
// tests/matcher/entry_start_test.cpp.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "memory/mv_pointer.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// The subject bytes one block compares, and the code bytes of its items.
inline constexpr int32_t LITERAL_BLOCK_ITEMS = 16;
inline constexpr int32_t LITERAL_BLOCK_CODE_BYTES = 2 * LITERAL_BLOCK_ITEMS;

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
        differences |= uint32_t{code_bytes[2 * i] != opcode} << (2 * i);
        differences |= uint32_t{code_bytes[2 * i + 1] != subject_bytes[i]} << (2 * i + 1);
    }
    return differences;
#endif
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
