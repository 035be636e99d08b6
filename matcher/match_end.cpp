// Where an attempt succeeds (the end of the pattern and the accept verbs),
// and the captures of the groups an accept verb leaves open.
#include "matcher/core_frame.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// An empty match is refused when the match options ask for that, except at
// the end of an assertion's accept or inside a pattern recursion.
bool refuses_empty_match(const CORE_FRAME& frame) {
    if (!frame.subject.is_equal(frame.match_start)) return false;
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    if (frame.opcode == VERB_ACCEPT_IN_ASSERTION || !match_data.recursive().is_null()) return false;
    if (match_data.notempty() != 0) return true;
    return match_data.notempty_atstart() != 0 &&
           frame.match_start.is_equal(match_data.start_subject().plus(match_data.start_offset()));
}

}  // namespace

STEP match_end(CORE_FRAME& frame) {
    if (refuses_empty_match(frame)) return end_with(CORE_NO_MATCH);
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    match_data.set_end_match_ptr(frame.subject);
    match_data.set_end_offset_top(frame.offsets_in_use);
    match_data.set_start_match_ptr(frame.match_start);
    return end_with(frame.opcode == END_OF_PATTERN ? CORE_MATCH : CORE_ACCEPT);
}

void close_group_capture(CORE_FRAME& frame, int32_t n) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    match_data.set_capture_last(n);
    int32_t offset = 2 * n;
    if (offset >= match_data.offset_max()) {
        match_data.set_offset_overflow(1);
        return;
    }
    MV_INTEGER_32_POINTER slots = match_data.offset_vector();
    // The pairs passed over may hold what an abandoned path left there: they
    // must read as unset after an accept, as after a group end.
    for (int32_t skipped = frame.offsets_in_use; skipped < offset; ++skipped)
        slots.put_at(-1, skipped);
    slots.put_at(slots.item_at(match_data.offset_end() - n), offset);
    slots.put_at(frame.subject.difference(match_data.start_subject()), offset + 1);
    if (frame.offsets_in_use <= offset) frame.offsets_in_use = offset + 2;
}

STEP close_capture(CORE_FRAME& frame) {
    close_group_capture(frame, static_cast<int32_t>(operand_of(frame.code)));
    frame.code = frame.code.plus(opcode_length(CLOSE_CAPTURE));
    return continue_with_next_item();
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
