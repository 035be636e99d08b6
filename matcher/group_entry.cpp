// Entry into ordinary, capturing, atomic and possessive groups: each
// alternative is tried by a nested call that runs through the group's
// closing item into the rest of the pattern.
#include "matcher/core_frame.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// The first item of the alternative whose head (the opening item or a
// NEXT_ALTERNATIVE) is `head`.
MV_NATURAL_8_POINTER alternative_start(MV_NATURAL_8_POINTER head) {
    return head.plus(opcode_length_table().item().item_at(head.item()));
}

MV_NATURAL_8_POINTER current_mark(const CORE_FRAME& frame) {
    return on_match_data(frame, [](PD_MATCH_DATA& match_data) { return match_data.mark; });
}

void restore_mark(const CORE_FRAME& frame, MV_NATURAL_8_POINTER mark) {
    on_match_data(frame, [mark](PD_MATCH_DATA& match_data) { match_data.set_mark(mark); });
}

bool pattern_has_then(const CORE_FRAME& frame) {
    return on_match_data(frame, [](PD_MATCH_DATA& match_data) { return match_data.hasthen != 0; });
}

// A then verb inside the alternative at `head` makes a group of two or more
// alternatives try its next one; otherwise it reaches an enclosing group.
int32_t then_test(const CORE_FRAME& frame, MV_NATURAL_8_POINTER head) {
    MV_NATURAL_8_POINTER next_head = link_target(head);
    MV_NATURAL_8_POINTER verb =
        on_match_data(frame, [](PD_MATCH_DATA& match_data) { return match_data.start_match_ptr; });
    bool several_alternatives =
        head.item() == NEXT_ALTERNATIVE || next_head.item() == NEXT_ALTERNATIVE;
    return verb.address() < next_head.address() && several_alternatives ? CORE_NO_MATCH : CORE_THEN;
}

// The alternative at `head`, tried by a nested call; a then verb inside it
// goes through the THEN test.
int32_t try_alternative(const CORE_FRAME& frame, MV_NATURAL_8_POINTER head) {
    if (links_group_start(frame.opcode)) set_call_kind(frame, CALL_EMPTY_CAPABLE_GROUP);
    int32_t rc = nested_call(frame, frame.subject, alternative_start(head));
    return rc == CORE_THEN ? then_test(frame, head) : rc;
}

// What a capturing group finds in its slots at entry, and gives back when
// it fails.
struct KEPT_CAPTURE {
    int32_t start;
    int32_t end;
    int32_t attempt_start;
    int32_t capture_last;
};

int32_t capture_offset(MV_NATURAL_8_POINTER opening) { return 2 * get_2_bytes(opening, 3); }

bool capture_has_room(const CORE_FRAME& frame, int32_t offset) {
    return on_match_data(
        frame, [offset](PD_MATCH_DATA& match_data) { return offset < match_data.offset_max; });
}

KEPT_CAPTURE keep_capture(const CORE_FRAME& frame, int32_t offset) {
    return on_match_data(frame, [offset](PD_MATCH_DATA& match_data) {
        MV_INTEGER_32_POINTER slots = match_data.offset_vector;
        return KEPT_CAPTURE{slots.item_at(offset), slots.item_at(offset + 1),
                            slots.item_at(match_data.offset_end - offset / 2),
                            match_data.capture_last};
    });
}

void restore_capture_slots(const CORE_FRAME& frame, int32_t offset, const KEPT_CAPTURE& kept) {
    on_match_data(frame, [offset, &kept](PD_MATCH_DATA& match_data) {
        MV_INTEGER_32_POINTER slots = match_data.offset_vector;
        slots.put_at(kept.start, offset);
        slots.put_at(kept.end, offset + 1);
        slots.put_at(kept.attempt_start, match_data.offset_end - offset / 2);
    });
}

void restore_capture_last(const CORE_FRAME& frame, int32_t capture_last) {
    on_match_data(frame, [capture_last](PD_MATCH_DATA& match_data) {
        match_data.set_capture_last(capture_last);
    });
}

int32_t current_capture_last(const CORE_FRAME& frame) {
    return on_match_data(frame, [](PD_MATCH_DATA& match_data) { return match_data.capture_last; });
}

// Notes in the group's work slot where its current attempt begins.
void note_attempt_start(const CORE_FRAME& frame, int32_t offset) {
    on_match_data(frame, [&frame, offset](PD_MATCH_DATA& match_data) {
        match_data.offset_vector.put_at(frame.subject.difference(match_data.start_subject),
                                        match_data.offset_end - offset / 2);
    });
}

// Takes over where the group's body ended: its subject position and
// offsets in use.
void take_body_end(CORE_FRAME& frame) {
    on_match_data(frame, [&frame](PD_MATCH_DATA& match_data) {
        frame.subject = match_data.end_match_ptr;
        frame.offsets_in_use = match_data.end_offset_top;
    });
}

void take_body_match_start(CORE_FRAME& frame) {
    on_match_data(frame, [&frame](PD_MATCH_DATA& match_data) {
        frame.match_start = match_data.start_match_ptr;
    });
}

}  // namespace

bool is_once_target(const CORE_FRAME& frame, MV_NATURAL_8_POINTER opening) {
    return on_match_data(frame, [opening](PD_MATCH_DATA& match_data) {
        return match_data.once_target.is_equal(opening);
    });
}

STEP enter_plain_group(CORE_FRAME& frame) {
    MV_NATURAL_8_POINTER opening = frame.code;
    for (MV_NATURAL_8_POINTER head = opening;; head = link_target(head)) {
        if (!links_group_start(frame.opcode) && link_target(head).item() != NEXT_ALTERNATIVE &&
            !pattern_has_then(frame)) {
            frame.code = alternative_start(head);
            return continue_from_top();
        }
        MV_NATURAL_8_POINTER mark = current_mark(frame);
        int32_t rc = try_alternative(frame, head);
        if (rc != CORE_NO_MATCH) {
            if (rc == CORE_ATOMIC_GROUP_END && is_once_target(frame, opening)) rc = CORE_NO_MATCH;
            return end_with(rc);
        }
        restore_mark(frame, mark);
        if (link_target(head).item() != NEXT_ALTERNATIVE) return end_with(CORE_NO_MATCH);
    }
}

STEP enter_capturing_group(CORE_FRAME& frame) {
    int32_t offset = capture_offset(frame.code);
    if (!capture_has_room(frame, offset)) return enter_plain_group(frame);
    KEPT_CAPTURE kept = keep_capture(frame, offset);
    MV_NATURAL_8_POINTER mark = current_mark(frame);
    note_attempt_start(frame, offset);
    int32_t rc = CORE_NO_MATCH;
    for (MV_NATURAL_8_POINTER head = frame.code;; head = link_target(head)) {
        rc = try_alternative(frame, head);
        if (rc == CORE_ATOMIC_GROUP_END) break;
        if (rc != CORE_NO_MATCH) return end_with(rc);
        restore_capture_last(frame, kept.capture_last);
        restore_mark(frame, mark);
        if (link_target(head).item() != NEXT_ALTERNATIVE) break;
    }
    restore_capture_slots(frame, offset, kept);
    return end_with(rc);
}

STEP enter_atomic_group_no_capture(CORE_FRAME& frame) {
    MV_NATURAL_8_POINTER opening = frame.code;
    MV_NATURAL_8_POINTER entry_subject = frame.subject;
    MV_NATURAL_8_POINTER mark = current_mark(frame);
    MV_NATURAL_8_POINTER head = opening;
    for (;; head = link_target(head)) {
        int32_t rc = try_alternative(frame, head);
        if (rc == CORE_MATCH) break;
        if (rc != CORE_NO_MATCH) return end_with(rc);
        restore_mark(frame, mark);
        if (link_target(head).item() != NEXT_ALTERNATIVE) return end_with(CORE_NO_MATCH);
    }
    take_body_match_start(frame);
    take_body_end(frame);
    MV_NATURAL_8_POINTER closing = group_closing_item(head);
    MV_NATURAL_8_POINTER after = closing.plus(3);
    uint8_t closing_opcode = closing.item();
    if (frame.subject.is_equal(entry_subject) ||
        (closing_opcode != GROUP_END_REPEAT_LAZY && closing_opcode != GROUP_END_REPEAT_GREEDY)) {
        frame.code = after;
        return continue_with_next_item();
    }
    bool lazy = closing_opcode == GROUP_END_REPEAT_LAZY;
    int32_t rc = nested_call(frame, frame.subject, lazy ? after : opening);
    if (rc != CORE_NO_MATCH) return end_with(rc);
    frame.code = lazy ? opening : after;
    return continue_from_top();
}

STEP run_possessive_group(CORE_FRAME& frame, bool zero_iterations_allowed) {
    MV_NATURAL_8_POINTER opening = frame.code;
    bool capturing = is_capturing_opening(frame.opcode);
    int32_t offset = capturing ? capture_offset(opening) : 0;
    capturing = capturing && capture_has_room(frame, offset);
    KEPT_CAPTURE kept{};
    if (capturing) kept = keep_capture(frame, offset);
    bool matched_once = false;
    MV_NATURAL_8_POINTER head = opening;
    for (;;) {
        if (capturing) note_attempt_start(frame, offset);
        int32_t rc = try_alternative(frame, head);
        if (rc == CORE_POSSESSIVE_GROUP_END) {
            take_body_end(frame);
            if (capturing) kept.capture_last = current_capture_last(frame);
            matched_once = true;
            head = opening;
            continue;
        }
        if (rc != CORE_NO_MATCH) return end_with(rc);
        if (capturing) restore_capture_last(frame, kept.capture_last);
        head = link_target(head);
        if (head.item() != NEXT_ALTERNATIVE) break;
    }
    if (capturing && !matched_once) restore_capture_slots(frame, offset, kept);
    if (!matched_once && !zero_iterations_allowed) return end_with(CORE_NO_MATCH);
    frame.code = head.plus(3);
    return continue_with_next_item();
}

STEP enter_possessive_group(CORE_FRAME& frame) { return run_possessive_group(frame, false); }

}  // namespace vestra::P_VESTRA_EXEC_STATIC
