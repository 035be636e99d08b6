/*
 * Settles what the caller gets once the start-position loop has ended. A match or accept reports
 * the pairs, fetching them first from the core's own vector if one was used; other outcomes
 * release that vector without copying it. A match and a plain or partial failure each hand a mark
 * to the extra block, while an error code returns with offsets and mark untouched.
 */
#include "matcher/match_results.hpp"

#include <algorithm>

#include "matcher/core_codes.hpp"
#include "matcher/exec_results.hpp"
#include "memory/mv_utilities.hpp"
#include "memory/s_string_static.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

void release_work_vector(MATCH_ENTRY_STATE& state) {
    // The flag, not the pointer, decides the release, and clearing it makes a second call do
    // nothing.
    if (!state.owns_work_vector) return;
    MV_UTILITIES::free_c_memory(state.work_vector);
    state.owns_work_vector = false;
}

// The pairs the caller's vector can hold come back from the work vector;
// a stored pair beyond them is an overflow.
bool copy_back_work_vector(MATCH_ENTRY_STATE& state, int32_t end_offset_top) {
    int32_t limit = state.caller_offset_limit;
    // Slots 0 and 1 are left out because report_match writes them from the match pointers. At four
    // bytes a slot, a limit of 6 copies 16 bytes, slots 2 to 5.
    if (limit > 3) {
        S_STRING_STATIC::copy_memory(
            MV_VOID_POINTER::make_from_other(state.capture_offsets.plus(2)),
            MV_VOID_POINTER::make_from_other(state.work_vector.plus(2)), 4 * (limit - 2));
    }
    release_work_vector(state);
    return end_offset_top > limit;
}

void hand_over_mark(const MATCH_ENTRY_STATE& state, MV_NATURAL_8_POINTER mark) {
    if (state.extra_block.is_null()) return;
    PD_VESTRA_EXTRA_HANDLE extra = handle_of(state.extra_block);
    if ((extra.flags() & EXTRA_FLAG_MARK) != 0) extra.mark().set_item(mark);
}

int32_t report_match(MATCH_ENTRY_STATE& state, MV_CLASS_POINTER<PD_MATCH_DATA> match_data) {
    PD_MATCH_DATA_HANDLE data = handle_of(match_data);
    int32_t end_offset_top = data.end_offset_top();
    if (state.owns_work_vector && copy_back_work_vector(state, end_offset_top))
        data.set_offset_overflow(1);
    // The overflow flag alone proves nothing, since a group closed on a path later abandoned may
    // have set it. With a limit of 6, a top of 4 still gives 2 pairs.
    bool too_small = data.offset_overflow() != 0 && end_offset_top >= state.caller_offset_limit;
    int32_t result = too_small ? EXEC_VECTOR_TOO_SMALL : end_offset_top / 2;

    // The pairs of the groups above the highest one stored read as unset.
    int32_t top_bracket = handle_of(state.compiled_pattern).top_bracket();
    // With a top bracket of 3 and a top of 4, slots 4 to 7 become -1; a vector of 6 slots ends
    // this after slot 5.
    if (end_offset_top / 2 <= top_bracket && !state.capture_offsets.is_null()) {
        unset_slots(state.capture_offsets, end_offset_top,
                    std::min(state.capture_offsets_size, 2 + 2 * top_bracket));
    }
    if (state.capture_offsets_size < 2) {
        result = EXEC_VECTOR_TOO_SMALL;
    } else {
        MV_NATURAL_8_POINTER start_subject = data.start_subject();
        state.capture_offsets.put_at(data.start_match_ptr().difference(start_subject), 0);
        state.capture_offsets.put_at(data.end_match_ptr().difference(start_subject), 1);
    }
    hand_over_mark(state, data.mark());
    return result;
}

int32_t report_no_match(const MATCH_ENTRY_STATE& state, MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                        const START_POSITION_OUTCOME& outcome) {
    int32_t result = EXEC_NO_MATCH;
    // The recorded position decides between partial and no match, not the outcome's code.
    if (outcome.partial_start) {
        result = EXEC_PARTIAL;
        if (state.capture_offsets_size > 1) {
            state.capture_offsets.put_at(*outcome.partial_start, 0);
            state.capture_offsets.put_at(state.subject_length, 1);
        }
    }
    hand_over_mark(state, handle_of(match_data).nomatch_mark());
    return result;
}

}  // namespace

int32_t report_match_results(MATCH_ENTRY_STATE& state, MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                             const START_POSITION_OUTCOME& outcome) {
    if (outcome.rc == CORE_MATCH || outcome.rc == CORE_ACCEPT)
        return report_match(state, match_data);
    release_work_vector(state);
    if (outcome.rc == CORE_NO_MATCH || outcome.rc == EXEC_PARTIAL)
        return report_no_match(state, match_data, outcome);
    return outcome.rc;
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
