// A set of byte values, as the start study gathers them from the items
// that test one byte. Tested through the start study, by
// tests/matcher/entry_study_test.cpp.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "memory/mv_pointer.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

class BYTE_SET {
public:
    static BYTE_SET all() {
        BYTE_SET set;
        set.words_.fill(~uint64_t{0});
        return set;
    }
    static BYTE_SET of_byte(uint8_t byte) {
        BYTE_SET set;
        set.add(byte);
        return set;
    }
    // The bytes that pass `test`.
    template <class TEST>
    static BYTE_SET of_test(const TEST& test) {
        BYTE_SET set;
        for (int32_t byte = 0; byte < 256; ++byte)
            set.words_[static_cast<size_t>(byte >> 6)] |= uint64_t{test(static_cast<uint8_t>(byte))}
                                                          << (byte & 63);
        return set;
    }

    void add(uint8_t byte) { words_[byte >> 6] |= uint64_t{1} << (byte & 63); }
    void add_all(const BYTE_SET& other) {
        for (size_t k = 0; k < words_.size(); ++k) words_[k] |= other.words_[k];
    }
    bool contains(uint8_t byte) const { return (words_[byte >> 6] >> (byte & 63) & 1) != 0; }
    bool is_within(const BYTE_SET& other) const {
        for (size_t k = 0; k < words_.size(); ++k)
            if ((words_[k] & ~other.words_[k]) != 0) return false;
        return true;
    }
    int32_t size() const {
        int32_t count = 0;
        for (uint64_t word : words_) count += std::popcount(word);
        return count;
    }

private:
    std::array<uint64_t, 4> words_{};
};

}  // namespace vestra::P_VESTRA_EXEC_STATIC
