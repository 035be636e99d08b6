// The starts that the start study's bytes leave possible: a start is
// refuted when the subject has, at one of the offsets the study knows, a
// byte that no match has there. Tested by
// tests/matcher/entry_study_test.cpp and the Proof.* runs (tests/proof/).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "matcher/byte_scans.hpp"
#include "matcher/start_study.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

class START_FILTER {
public:
    explicit START_FILTER(const START_STUDY& study);

    // The first start from `from` on, before `stop`, that the `length`
    // bytes of `subject` do not refute; `stop` when every one is refuted.
    // An offset past the subject's end refutes nothing.
    int32_t first_possible(const uint8_t* subject, int32_t from, int32_t stop,
                           int32_t length) const {
        if (from >= stop || !refutes(subject, from, length)) return from;
        return first_possible_after(subject, from, stop, length);
    }

private:
    // The bytes of an offset, as the ranges (or single values) that make
    // them up, tested for 16 starts at once.
    struct BLOCK_TEST {
        int32_t offset = 0;
        bool singles = false;
        int32_t ranges = 0;
        RANGE_LANES lanes;
    };
    // Scans whole blocks of starts from `start` with the block tests, up
    // to `stop`: the first start that is not refuted, or the first start
    // it did not look at.
    using BLOCK_SCAN = int32_t (*)(const START_FILTER& filter, const uint8_t* subject,
                                   int32_t start, int32_t stop, int32_t length);
    static constexpr int32_t MOST_BLOCK_TESTS = 2;

    template <class FIRST, class SECOND>
    static int32_t scan_blocks(const START_FILTER& filter, const uint8_t* subject, int32_t start,
                               int32_t stop, int32_t length);
    static BLOCK_SCAN block_scan_for(const BLOCK_TEST& first, const BLOCK_TEST& second);
    static std::optional<BLOCK_TEST> block_test_of(const BYTE_SET& bytes, int32_t offset);

    bool refutes(const uint8_t* subject, int32_t start, int32_t length) const {
        int32_t known = std::min(offsets_, length - start);
        for (int32_t offset = 0; offset < known; ++offset)
            if (!bytes_[static_cast<size_t>(offset)].contains(subject[start + offset])) return true;
        return false;
    }
    // The same after a start `from` that is refuted.
    int32_t first_possible_after(const uint8_t* subject, int32_t from, int32_t stop,
                                 int32_t length) const;
    void choose_block_tests();

    std::array<BYTE_SET, START_STUDY::OFFSETS> bytes_;
    int32_t offsets_;
    std::array<BLOCK_TEST, MOST_BLOCK_TESTS> block_tests_;
    // The bytes a block of starts reads past its last start.
    int32_t block_reach_ = 0;
    BLOCK_SCAN block_scan_ = nullptr;
};

}  // namespace vestra::P_VESTRA_EXEC_STATIC
