// What one call of the match entry keeps between its set-up, its loop over
// start positions and its results. Subject positions are held as offsets
// from the subject's first byte, so that deciding where to look never forms
// a position outside the subject. Tested through the entry by
// tests/matcher/entry_setup_test.cpp.
#pragma once

#include <cstdint>
#include <optional>

#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra {

struct MATCH_ENTRY_STATE {
    // The arguments.
    MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern;
    MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block;
    MV_NATURAL_8_POINTER subject;
    int32_t subject_length = 0;
    int32_t start_offset = 0;
    int32_t match_options = 0;
    MV_INTEGER_32_POINTER capture_offsets;
    int32_t capture_offsets_size = 0;

    // The caller's vector: its slots rounded down to whole triples, and the
    // slots of those that hold pairs.
    int32_t usable_vector_size = 0;
    int32_t caller_offset_limit = 0;
    // The core's own vector, used when the pattern refers back to groups
    // whose pairs the caller's vector cannot hold; released by the results.
    MV_INTEGER_32_POINTER work_vector;
    bool owns_work_vector = false;

    bool anchored = false;
    bool line_start = false;
    bool first_line = false;
    bool utf = false;
    // Neither the pattern nor the match options turn the shortcuts off.
    bool start_shortcuts = false;
    bool pattern_has_cr_or_lf = false;

    MV_CLASS_POINTER<PD_VESTRA_STUDY_DATA> study_data;  // null when none
    std::optional<uint8_t> first_char;
    uint8_t first_char_other_case = 0;
    std::optional<uint8_t> req_char;
    uint8_t req_char_other_case = 0;
    MV_NATURAL_8_POINTER start_bits;  // null when none
};

// Marks the slots from `from` up to, not including, `end` as unset.
inline void unset_slots(MV_INTEGER_32_POINTER vector, int32_t from, int32_t end) {
    for (int32_t slot = from; slot < end; ++slot) vector.put_at(-1, slot);
}

// How the loop over start positions ended: a CORE_MATCH or CORE_ACCEPT at
// a start position, CORE_NO_MATCH, or an EXEC_* code from the core; and,
// in partial mode, the earliest position inspected by the first attempt
// that reached the subject end.
struct START_POSITION_OUTCOME {
    int32_t rc = 0;
    std::optional<int32_t> partial_start;
};

}  // namespace vestra
