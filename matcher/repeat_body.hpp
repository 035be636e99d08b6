// The repeat of a one-byte item, shared by every repeat handler: the repeat
// tables, the bounds of a repeat-grid item, and the loop of the repeat (the
// fixed minimum, then the lazy loop, or the greedy run with its backing off
// or its possessive end). Only the backtracking points make nested calls,
// one after another, so a long run never deepens the recursion.
#pragma once

#include <array>
#include <cstdint>

#include "matcher/core_frame.hpp"
#include "memory/mv_static.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// A maximum with no upper limit.
inline constexpr int32_t UNLIMITED_REPEAT_COUNT = 0x7FFFFFFF;

// Least and greatest count of the repeat kinds 0 to 5 (star, plus and
// question mark, each greedy then lazy); a greatest count of 0 stands for
// no limit. The repeat handlers read the constants; the tables are built
// from them on first use.
inline constexpr std::array<int8_t, 6> REPEAT_MINIMA = {0, 0, 1, 1, 0, 0};
inline constexpr std::array<int8_t, 6> REPEAT_MAXIMA = {0, 0, 0, 0, 1, 1};
const MV_STATIC<MV_INTEGER_8_ARRAY>& repeat_min_table();
const MV_STATIC<MV_INTEGER_8_ARRAY>& repeat_max_table();

struct REPEAT_BOUNDS {
    int32_t minimum;
    int32_t maximum;
    bool lazy;
    bool possessive;
};

// The bounds of repeat kind 0 to 5, from the tables.
REPEAT_BOUNDS repeat_bounds_of_kind(int32_t kind);

// The bounds of a repeat-grid item whose opcode lies `slot` (0 to 12) into
// its block; moves `code` from the opcode to the item's character or type.
REPEAT_BOUNDS grid_repeat_bounds(int32_t slot, CORE_POSITION& code);

// Tries the rest of the pattern after the run that ends at the current
// subject position, then after each shorter one down to `run_start`.
STEP back_off_repeat(CORE_FRAME& frame, CORE_POSITION run_start);

template <class TEST>
STEP run_lazy_repeat(CORE_FRAME& frame, int32_t count, int32_t maximum, TEST matches) {
    for (;; ++count) {
        int32_t rest = nested_call(frame, frame.subject, frame.code);
        if (rest != CORE_NO_MATCH) return end_with(rest);
        if (count >= maximum) return end_with(CORE_NO_MATCH);
        if (frame.at_subject_end()) return fail_at_subject_end(frame);
        if (!matches(frame.subject.item())) return end_with(CORE_NO_MATCH);
        frame.subject = frame.subject.plus(1);
    }
}

template <class TEST>
STEP run_greedy_repeat(CORE_FRAME& frame, int32_t count, const REPEAT_BOUNDS& bounds,
                       TEST matches) {
    CORE_POSITION run_start = frame.subject;
    for (; count < bounds.maximum; ++count) {
        if (frame.at_subject_end()) {
            if (subject_end_ends_match(frame, frame.subject)) return end_with(EXEC_PARTIAL);
            break;
        }
        if (!matches(frame.subject.item())) break;
        frame.subject = frame.subject.plus(1);
    }
    if (bounds.possessive) return continue_with_next_item();
    return back_off_repeat(frame, run_start);
}

// The repeat of a one-byte item whose byte test is `matches`, with the code
// position already on the rest of the pattern.
template <class TEST>
STEP run_repeat(CORE_FRAME& frame, const REPEAT_BOUNDS& bounds, TEST matches) {
    for (int32_t i = 0; i < bounds.minimum; ++i) {
        if (frame.at_subject_end()) return fail_at_subject_end(frame);
        if (!matches(frame.subject.item())) return end_with(CORE_NO_MATCH);
        frame.subject = frame.subject.plus(1);
    }
    if (bounds.minimum == bounds.maximum) return continue_with_next_item();
    if (bounds.lazy) return run_lazy_repeat(frame, bounds.minimum, bounds.maximum, matches);
    return run_greedy_repeat(frame, bounds.minimum, bounds, matches);
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
