// The ends of branches and groups, and the items that make a group
// optional. A group's closing item records its capture, answers the handler
// that waits for the group's body, and runs unlimited repeats; an iteration
// that consumed nothing stops the repeat.
#include "matcher/core_frame.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// What a closing item tells the handler that waits for its body.
enum BODY_END_REPORT : uint8_t {
    REPORT_END_POSITION = 0,
    REPORT_OFFSETS_IN_USE = 1,
    REPORT_MATCH_START = 2,
};

void report_body_end(const CORE_FRAME& frame, int32_t report) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    match_data.set_end_match_ptr(frame.subject);
    if (report & REPORT_OFFSETS_IN_USE) match_data.set_end_offset_top(frame.offsets_in_use);
    if (report & REPORT_MATCH_START) match_data.set_start_match_ptr(frame.match_start);
}

// The position at which this iteration of the group began, taken from the
// innermost link of the group-start chain, which this level then drops.
CORE_POSITION drop_group_start(CORE_FRAME& frame) {
    PD_EPTRBLOCK_HANDLE link = frame.group_start_chain;
    frame.group_start_chain = handle_of(link.epb_prev());
    return link.epb_saved_eptr();
}

// Assertion bodies and atomic groups without captures end in the handler
// that called them.
bool ends_called_body(uint8_t opening_opcode) {
    return (opening_opcode >= LOOKAHEAD && opening_opcode <= NEGATIVE_LOOKBEHIND) ||
           opening_opcode == ATOMIC_GROUP_NO_CAPTURE;
}

// The end of capturing group `n`: when the innermost recursion called the
// group, the end of that recursion, reported to it (true); else the
// group's capture is recorded.
bool ends_recursion_or_captures(CORE_FRAME& frame, int32_t n) {
    MV_CLASS_POINTER<PD_RECURSION_INFO> recursion = frame.match_data.recursive();
    if (!recursion.is_null() && handle_of(recursion).group_num() == static_cast<uint32_t>(n)) {
        report_body_end(frame, REPORT_MATCH_START);
        return true;
    }
    close_group_capture(frame, n);
    return false;
}

// Past an atomic group, tries `code`; when that fails, no other way through
// the group is tried: the group's own entry turns the result back into the
// failure.
STEP leave_atomic_group(CORE_FRAME& frame, CORE_POSITION opening, CORE_POSITION code) {
    return end_with(
        carried_past_atomic_group(frame, opening, nested_call(frame, frame.subject, code)));
}

// The rest of the pattern first, then another iteration; called last from
// the group end, as repeat_greedily is.
[[gnu::noinline]] STEP repeat_lazily(CORE_FRAME& frame, CORE_POSITION opening,
                                     CORE_POSITION after) {
    int32_t rc = nested_call(frame, frame.subject, after);
    if (rc != CORE_NO_MATCH) return end_with(rc);
    uint8_t opening_opcode = opening.item();
    if (opening_opcode == ATOMIC_GROUP) return leave_atomic_group(frame, opening, opening);
    if (opening_opcode > CONDITIONAL_GROUP)
        return end_with(nested_call(frame, frame.subject, opening));
    frame.code = opening;
    return continue_from_top();
}

// Another iteration first, then the rest of the pattern. Called last from
// the group end, whose frame is gone by then: a deep repeat's stack holds
// this small frame for each iteration instead.
[[gnu::noinline]] STEP repeat_greedily(CORE_FRAME& frame, CORE_POSITION opening,
                                       CORE_POSITION after) {
    int32_t rc = nested_call(frame, frame.subject, opening);
    rc = atomic_group_result(frame, opening, rc);
    if (rc != CORE_NO_MATCH) return end_with(rc);
    if (opening.item() == ATOMIC_GROUP) return leave_atomic_group(frame, opening, after);
    frame.code = after;
    return continue_from_top();
}

}  // namespace

STEP next_alternative(CORE_FRAME& frame) {
    frame.code = group_closing_item(frame.code);
    return continue_with_next_item();
}

STEP group_end(CORE_FRAME& frame) {
    CORE_POSITION closing = frame.code;
    CORE_POSITION opening = group_opening_item(closing);
    uint8_t opening_opcode = opening.item();
    CORE_POSITION iteration_start =
        links_group_start(opening_opcode) ? drop_group_start(frame) : CORE_POSITION();
    if (ends_called_body(opening_opcode)) {
        report_body_end(frame, REPORT_OFFSETS_IN_USE | REPORT_MATCH_START);
        return end_with(CORE_MATCH);
    }
    if (is_capturing_opening(opening_opcode) &&
        ends_recursion_or_captures(frame, group_number_of(opening)))
        return end_with(CORE_MATCH);
    CORE_POSITION after = closing.plus(CLOSING_ITEM_LENGTH);
    if (frame.opcode == GROUP_END || frame.subject.is_equal(iteration_start)) {
        if (opening_opcode == ATOMIC_GROUP) return leave_atomic_group(frame, opening, after);
        frame.code = after;
        return continue_with_next_item();
    }
    if (frame.opcode == GROUP_END_REPEAT_POSSESSIVE) {
        // A "\\K" in the iteration moves the start of the whole match.
        report_body_end(frame, REPORT_OFFSETS_IN_USE | REPORT_MATCH_START);
        return end_with(CORE_POSSESSIVE_GROUP_END);
    }
    if (frame.opcode == GROUP_END_REPEAT_LAZY) return repeat_lazily(frame, opening, after);
    return repeat_greedily(frame, opening, after);
}

STEP skippable_group_greedy(CORE_FRAME& frame) {
    CORE_POSITION opening = frame.code.plus(GROUP_MARKER_LENGTH);
    int32_t rc = nested_call(frame, frame.subject, opening);
    if (rc != CORE_NO_MATCH) return end_with(rc);
    frame.code = item_after_group(opening);
    return continue_with_next_item();
}

STEP skippable_group_lazy(CORE_FRAME& frame) {
    CORE_POSITION opening = frame.code.plus(GROUP_MARKER_LENGTH);
    int32_t rc = nested_call(frame, frame.subject, item_after_group(opening));
    if (rc != CORE_NO_MATCH) return end_with(rc);
    frame.code = opening;
    return continue_with_next_item();
}

STEP skippable_group_possessive(CORE_FRAME& frame) {
    frame.code = frame.code.plus(GROUP_MARKER_LENGTH);
    frame.opcode = frame.code.item();
    return run_possessive_group(frame, true);
}

STEP skip_next_group(CORE_FRAME& frame) {
    frame.code = item_after_group(frame.code.plus(GROUP_MARKER_LENGTH));
    return continue_with_next_item();
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
