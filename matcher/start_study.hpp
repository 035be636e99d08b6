// The start loop's study of the compiled code: the bytes a match can have
// at each of its first offsets, and bounds on what an attempt costs the
// limits, so that the loop may pass over a start whose attempt would fail
// with nothing anyone could tell. Tested by
// tests/matcher/entry_study_test.cpp and the Proof.* runs (tests/proof/).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "matcher/byte_set.hpp"
#include "matcher/core_frame.hpp"
#include "matcher/repeat_body.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// An item that tests one byte per repetition, as the study sees it: the
// bytes a repetition takes, how many repetitions there are, and the item
// after it. Each comes from the handler file that tests such items.
struct ONE_BYTE_ITEM {
    BYTE_SET bytes;
    REPEAT_BOUNDS bounds;
    CORE_POSITION next;
};

// A literal, negated or not, caseless or not, alone or repeated
// (literal_repeats.cpp).
ONE_BYTE_ITEM literal_byte_item(PD_MATCH_DATA_HANDLE match_data, CORE_POSITION code);
// A character type alone or repeated, when each repetition takes one byte
// (character_types.cpp).
std::optional<ONE_BYTE_ITEM> type_byte_item(PD_MATCH_DATA_HANDLE match_data, CORE_POSITION code);
// A class with its repeat suffix (classes.cpp).
ONE_BYTE_ITEM class_byte_item(CORE_POSITION code);

// The most a kind of attempt can cost: the entries to the top of a level
// it counts, and the deepest level it reaches (the attempt's own is 0).
struct ATTEMPT_COST {
    uint32_t calls = 0;
    uint32_t depth = 0;
};

struct START_STUDY {
    // The offsets from a start that the study looks at.
    static constexpr int32_t OFFSETS = 8;

    // Every match from a start p has, at p + i, a byte of `bytes[i]`, for
    // each i below `known_offsets`.
    std::array<BYTE_SET, OFFSETS> bytes;
    int32_t known_offsets = 0;
    // What an attempt costs at most when the subject has, at some offset
    // below `known_offsets`, a byte that the offset's set lacks: it fails
    // there, having met only the items the study walked.
    ATTEMPT_COST refuted_attempt;
    // What any attempt costs at most, when the study was given required
    // bytes, walked every way through the pattern (one without repeats,
    // calls, verbs, callouts or assertions), and found on each a test of
    // those bytes at or after the offset they are searched from: an
    // attempt with none of them there fails.
    std::optional<ATTEMPT_COST> attempt_needing_required;
};

// Bytes of which the start loop searches for one, from an offset from each
// start on.
struct REQUIRED_BYTES {
    BYTE_SET bytes;
    int32_t from_offset;
};

// The study of the code from `code`, the pattern's first item, under the
// tables, newline and offset vector of `match_data`; with `required`, it
// walks past the offsets it keeps, to the pattern's end. Nothing when the
// pattern has more ways through it than the study walks.
std::optional<START_STUDY> study_start(PD_MATCH_DATA_HANDLE match_data, CORE_POSITION code,
                                       const std::optional<REQUIRED_BYTES>& required);

}  // namespace vestra::P_VESTRA_EXEC_STATIC
