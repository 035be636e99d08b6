// 32-bit signed arithmetic that wraps instead of overflowing: sizes, counts
// and byte offsets of raw memory are 32-bit values whose wrap-around is not
// detected, and in C++ that must go through unsigned arithmetic. Tested only
// through the views' sizes and steps in tests/memory/typed_pointer_test.cpp.
#pragma once

#include <cstdint>

namespace vestra {

constexpr int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t wrapping_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t wrapping_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

constexpr int32_t wrapping_neg(int32_t a) { return wrapping_sub(0, a); }

}  // namespace vestra
