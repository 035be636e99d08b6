// Pattern recursion and subroutine calls: the called group matches at the
// current subject position as if its text stood here, and matching goes on
// after the call from where the group ended. The whole offset vector is
// saved before and restored after each branch, so that captures made
// inside the called group are not kept. Only the slots that the caller
// may still read need keeping: the pairs below its offsets in use, and the
// work slots of the groups it may have open, since a group opened inside
// the call writes its slot before anything reads it. Callout items call
// nothing out.
#include <algorithm>
#include <cstddef>

#include "matcher/core_frame.hpp"
#include "matcher/saved_offsets.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// One active recursion, in the frame of the handler that started it: the
// record that the match data's `recursive` links, followed by the lowest
// and highest subject positions at which this recursion or any outside it
// began. The bounds let the loop test stop as soon as no outer recursion
// can have begun where the new one would, so that recursions nested deep
// into the subject do not walk the whole chain each time. Every record on
// the chain during a match is one of these.
struct ACTIVE_RECURSION {
    alignas(8) uint8_t record[PD_RECURSION_INFO_HANDLE::layout.size];
    uintptr_t lowest_start;
    uintptr_t highest_start;

    ACTIVE_RECURSION(PD_MATCH_DATA_HANDLE match_data, uint32_t group, CORE_POSITION subject,
                     const SAVED_OFFSETS& saved) {
        MV_CLASS_POINTER<PD_RECURSION_INFO> outer = match_data.recursive();
        lowest_start = highest_start = subject.address();
        if (!outer.is_null()) {
            lowest_start = std::min(lowest_start, of(outer).lowest_start);
            highest_start = std::max(highest_start, of(outer).highest_start);
        }
        PD_RECURSION_INFO_HANDLE own = handle();
        own.set_prevrec(outer);
        own.set_group_num(group);
        own.set_offset_save(saved.area());
        own.set_saved_max(saved.slots());
        own.set_subject_position(subject);
    }

    PD_RECURSION_INFO_HANDLE handle() const {
        return PD_RECURSION_INFO_HANDLE::make_from_pointer(record);
    }
    // The chain links records only: the bounds kept beside one are reached
    // through its address, which is the whole entry's.
    static const ACTIVE_RECURSION& of(MV_CLASS_POINTER<PD_RECURSION_INFO> linked) {
        return *reinterpret_cast<const ACTIVE_RECURSION*>(linked.address());
    }
};
static_assert(offsetof(ACTIVE_RECURSION, record) == 0);

// Whether an active recursion into `group` began at `subject`: the call
// would then repeat itself without end.
bool would_loop(PD_MATCH_DATA_HANDLE match_data, uint32_t group, CORE_POSITION subject) {
    uintptr_t at = subject.address();
    for (MV_CLASS_POINTER<PD_RECURSION_INFO> linked = match_data.recursive(); !linked.is_null();) {
        const ACTIVE_RECURSION& active = ACTIVE_RECURSION::of(linked);
        if (at < active.lowest_start || at > active.highest_start) return false;
        PD_RECURSION_INFO_HANDLE record = active.handle();
        if (record.group_num() == group && record.subject_position().address() == at) return true;
        linked = record.prevrec();
    }
    return false;
}

// The called group's branches, each with the recursion linked and the
// vector restored after it. A then or commit verb fails only the branch.
STEP run_called_group(CORE_FRAME& frame, CORE_POSITION called, const ACTIVE_RECURSION& active,
                      const SAVED_OFFSETS& saved) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    MV_CLASS_POINTER<PD_RECURSION_INFO> own = active.handle().pointer();
    MV_CLASS_POINTER<PD_RECURSION_INFO> outer = active.handle().prevrec();
    bool links_start = links_group_start(called.item());
    for (CORE_POSITION head = called;; head = linked_item(head)) {
        match_data.set_recursive(own);
        if (links_start) set_call_kind(frame, CALL_EMPTY_CAPABLE_GROUP);
        int32_t rc = nested_call(frame, frame.subject, alternative_start(head));
        saved.restore(match_data);
        match_data.set_recursive(outer);
        if (rc == CORE_MATCH || rc == CORE_ACCEPT) {
            frame.subject = match_data.end_match_ptr();
            frame.match_start = match_data.start_match_ptr();
            return continue_with_next_item();
        }
        if (rc != CORE_NO_MATCH && rc != CORE_THEN && rc != CORE_COMMIT) return end_with(rc);
        if (linked_item(head).item() != NEXT_ALTERNATIVE) return end_with(CORE_NO_MATCH);
    }
}

}  // namespace

STEP recursive_call(CORE_FRAME& frame) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    CORE_POSITION start_code = match_data.start_code();
    CORE_POSITION called = start_code.plus(static_cast<int32_t>(operand_of(frame.code)));
    uint32_t group = called.is_equal(start_code) ? 0 : group_number_of(called);
    if (would_loop(match_data, group, frame.subject)) return end_with(EXEC_RECURSION_LOOP);
    SAVED_OFFSETS saved;
    if (!saved.save(match_data, frame.offsets_in_use, frame.highest_group_opened))
        return end_with(EXEC_NO_MEMORY);
    ACTIVE_RECURSION active(match_data, group, frame.subject, saved);
    frame.code = frame.code.plus(opcode_length(RECURSIVE_CALL));
    return run_called_group(frame, called, active, saved);
}

STEP callout_item(CORE_FRAME& frame) {
    frame.code = frame.code.plus(opcode_length(CALLOUT_ITEM));
    return continue_with_next_item();
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
