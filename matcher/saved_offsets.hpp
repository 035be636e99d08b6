// Slots of the offset vector kept by a handler while its nested calls may
// overwrite them, so that it can put them back: a pattern recursion, and a
// positive assertion whose captures the rest of the pattern may give up.
// A block taken for more slots than the buffer holds goes on every way out;
// when none can be had, the match ends with EXEC_NO_MEMORY. Tested by
// tests/matcher/recursion_test.cpp and tests/matcher/assertion_test.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "matcher/core_frame.hpp"
#include "memory/mv_utilities.hpp"
#include "memory/s_string_static.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// Offset slots a handler can save in its own level's buffer.
inline constexpr int32_t SAVED_OFFSETS_BUFFER_SIZE = 30;

// The buffer in the handler's own frame when the slots kept fit, else a
// block of their own, released on every way out of the handler. Each slot
// kept stays at its index.
class SAVED_OFFSETS {
public:
    SAVED_OFFSETS() = default;
    SAVED_OFFSETS(const SAVED_OFFSETS&) = delete;
    SAVED_OFFSETS& operator=(const SAVED_OFFSETS&) = delete;
    ~SAVED_OFFSETS() {
        if (is_allocated()) MV_UTILITIES::free_c_memory(area_);
    }

    // Saves the slots below `pairs` and the work slots of the groups up to
    // `groups_open`; false when a block for them cannot be had. Without
    // work slots the area ends after the pairs.
    bool save(PD_MATCH_DATA_HANDLE match_data, int32_t pairs, int32_t groups_open) {
        int32_t vector_slots = match_data.offset_end();
        pairs_kept_ = std::clamp(pairs, 0, vector_slots);
        int32_t work_slots = std::clamp(groups_open, 0, vector_slots - pairs_kept_);
        slots_ = work_slots > 0 ? vector_slots : pairs_kept_;
        work_slots_from_ = slots_ - work_slots;
        if (slots_ <= SAVED_OFFSETS_BUFFER_SIZE) {
            area_ = MV_INTEGER_32_POINTER::make_from_pointer(buffer_);
        } else {
            if (slots_ > std::numeric_limits<int32_t>::max() / 4) return false;
            MV_VOID_POINTER block = MV_UTILITIES::new_void_pointer(4 * slots_);
            if (block.is_null()) return false;
            area_ = MV_INTEGER_32_POINTER::make_from_other(block);
        }
        copy(area_, match_data.offset_vector());
        return true;
    }
    void restore(PD_MATCH_DATA_HANDLE match_data) const { copy(match_data.offset_vector(), area_); }
    // Whether the pairs kept still hold what was saved.
    bool pairs_unchanged(PD_MATCH_DATA_HANDLE match_data) const {
        MV_INTEGER_32_POINTER slots = match_data.offset_vector();
        if (is_allocated())
            return S_STRING_STATIC::bytes_equal(MV_VOID_POINTER::make_from_other(area_),
                                                MV_VOID_POINTER::make_from_other(slots),
                                                4 * pairs_kept_);
        for (int32_t k = 0; k < pairs_kept_; ++k)
            if (area_.item_at(k) != slots.item_at(k)) return false;
        return true;
    }

    MV_INTEGER_32_POINTER area() const { return area_; }
    int32_t slots() const { return slots_; }

private:
    bool is_allocated() const { return !area_.is_null() && area_.address() != address_of_buffer(); }
    uintptr_t address_of_buffer() const { return reinterpret_cast<uintptr_t>(buffer_); }
    void copy(MV_INTEGER_32_POINTER to, MV_INTEGER_32_POINTER from) const {
        copy_slots(to, from, 0, pairs_kept_);
        copy_slots(to, from, work_slots_from_, slots_ - work_slots_from_);
    }
    // A vector of no slots may have no address at all. The few slots that
    // fit the buffer cost less one by one than through the block routine.
    void copy_slots(MV_INTEGER_32_POINTER to, MV_INTEGER_32_POINTER from, int32_t first,
                    int32_t count) const {
        if (count <= 0) return;
        if (is_allocated()) {
            S_STRING_STATIC::copy_memory(MV_VOID_POINTER::make_from_other(to.plus(first)),
                                         MV_VOID_POINTER::make_from_other(from.plus(first)),
                                         4 * count);
            return;
        }
        for (int32_t k = first; k < first + count; ++k) to.put_at(from.item_at(k), k);
    }

    int32_t buffer_[SAVED_OFFSETS_BUFFER_SIZE];
    MV_INTEGER_32_POINTER area_ = MV_INTEGER_32_POINTER::make_null();
    int32_t slots_ = 0;
    // The pairs kept are the slots below `pairs_kept_`, the work slots
    // kept those from `work_slots_from_` to the end of the area.
    int32_t pairs_kept_ = 0;
    int32_t work_slots_from_ = 0;
};

// Results that end the rest of the pattern in a match, or a group body
// that matched: what the rest wrote stays.
inline bool rest_matched(int32_t rc) {
    return rc == CORE_MATCH || rc == CORE_ACCEPT || rc == CORE_POSSESSIVE_GROUP_END;
}

// Whether a pair the rest of the pattern may read is in use. Pair 0 is
// never written before the match ends, so without one no nested call can
// overwrite what the rest reads.
inline bool has_captures_in_use(const CORE_FRAME& frame) { return frame.offsets_in_use > 2; }

// Runs `handler`, whose nested calls may overwrite the pairs in use,
// with those pairs kept. Where the handler would go on in the level over
// changed pairs, the rest of the pattern runs as a nested call instead, so
// that the pairs come back whenever the rest fails; that call costs one
// match-limit entry and one depth level that going on in the level would
// not. The caller is out of line, so that the buffer is on no other path.
template <class HANDLER>
[[gnu::always_inline]] inline STEP run_keeping_pairs_in_use(CORE_FRAME& frame, HANDLER handler) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    SAVED_OFFSETS before;
    // Going on unsaved would keep captures the rest may give up: no memory
    // for them ends the match, as it does for a recursion.
    if (!before.save(match_data, frame.offsets_in_use, 0)) return end_with(EXEC_NO_MEMORY);
    STEP step = handler();
    if (step.kind != STEP::RESULT) {
        if (before.pairs_unchanged(match_data)) return step;
        step = end_with(nested_call(frame, frame.subject, frame.code));
    }
    if (!rest_matched(step.result)) before.restore(match_data);
    return step;
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
