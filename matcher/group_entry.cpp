// Entry into ordinary, capturing, atomic and possessive groups: each
// alternative is tried by a nested call that runs through the group's
// closing item into the rest of the pattern.
#include <algorithm>

#include "matcher/core_frame.hpp"
#include "matcher/saved_offsets.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// A then verb inside the alternative at `head` makes a group of two or more
// alternatives try its next one; otherwise it reaches an enclosing group.
int32_t then_test(const CORE_FRAME& frame, CORE_POSITION head) {
    CORE_POSITION next_head = linked_item(head);
    CORE_POSITION verb = frame.match_data.start_match_ptr();
    bool several_alternatives =
        head.item() == NEXT_ALTERNATIVE || next_head.item() == NEXT_ALTERNATIVE;
    return verb.address() < next_head.address() && several_alternatives ? CORE_NO_MATCH : CORE_THEN;
}

// The alternative at `head`, tried by a nested call; a then verb inside it
// goes through the THEN test. `links_start` tells whether the group links
// its start into the group-start chain.
[[gnu::always_inline]] inline int32_t try_alternative(const CORE_FRAME& frame, CORE_POSITION head,
                                                      bool links_start) {
    if (links_start) set_call_kind(frame, CALL_EMPTY_CAPABLE_GROUP);
    int32_t rc = nested_call(frame, frame.subject, alternative_start(head));
    return rc == CORE_THEN ? then_test(frame, head) : rc;
}

// What a capturing group finds at entry, and gives back when it fails.
struct KEPT_CAPTURE {
    int32_t start = 0;
    int32_t end = 0;
    int32_t attempt_start = 0;
    int32_t capture_last = 0;
    CORE_POSITION mark;
};

int32_t capture_offset(CORE_POSITION opening) { return 2 * group_number_of(opening); }

// The group's work slot, where it notes where its current attempt begins.
int32_t work_slot(PD_MATCH_DATA_HANDLE match_data, int32_t offset) {
    return match_data.offset_end() - offset / 2;
}

void note_attempt_start(CORE_FRAME& frame, int32_t offset) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    match_data.offset_vector().put_at(frame.subject.difference(match_data.start_subject()),
                                      work_slot(match_data, offset));
    frame.highest_group_opened = std::max(frame.highest_group_opened, offset / 2);
}

bool has_pair_room(const CORE_FRAME& frame, int32_t offset) {
    return offset < frame.match_data.offset_max();
}

// Keeps in `kept` what the group at pair `offset`, whose pair has room,
// finds; with `note_start`, its work slot then notes where its attempt
// begins.
[[gnu::always_inline]] inline void keep_capture(CORE_FRAME& frame, int32_t offset, bool note_start,
                                                KEPT_CAPTURE& kept) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    MV_INTEGER_32_POINTER slots = match_data.offset_vector();
    kept = {slots.item_at(offset), slots.item_at(offset + 1),
            slots.item_at(work_slot(match_data, offset)), match_data.capture_last(),
            match_data.mark()};
    if (note_start) note_attempt_start(frame, offset);
}

// What a failed alternative of a capturing group gives back.
enum GIVE_BACK : uint8_t {
    GIVE_BACK_CAPTURE_LAST = 1,
    GIVE_BACK_MARK = 2,
    // When the group fails as a whole: its pair and its work slot.
    GIVE_BACK_SLOTS = 4,
    GIVE_BACK_ALL = GIVE_BACK_CAPTURE_LAST | GIVE_BACK_MARK | GIVE_BACK_SLOTS,
};

// What a capturing group gives back when a result `rc` other than the
// failure of an alternative ends it: its slots when an enclosing atomic
// group stops a failure, and all of it when a then verb goes on up, which
// fails the whole path through the group. A match going on keeps it all.
int32_t given_back_on_leaving(int32_t rc) {
    if (rc == CORE_ATOMIC_GROUP_END) return GIVE_BACK_SLOTS;
    return rc == CORE_THEN ? GIVE_BACK_ALL : 0;
}

[[gnu::always_inline]] inline void give_back(const CORE_FRAME& frame, int32_t offset,
                                             const KEPT_CAPTURE& kept, int32_t what) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    if (what & GIVE_BACK_CAPTURE_LAST) match_data.set_capture_last(kept.capture_last);
    if (what & GIVE_BACK_MARK) match_data.set_mark(kept.mark);
    if (what & GIVE_BACK_SLOTS) {
        MV_INTEGER_32_POINTER slots = match_data.offset_vector();
        slots.put_at(kept.start, offset);
        slots.put_at(kept.end, offset + 1);
        slots.put_at(kept.attempt_start, work_slot(match_data, offset));
    }
}

// Takes over where the group's body ended, as its closing item reported
// it: its subject position, offsets in use and match start.
void take_body_end(CORE_FRAME& frame) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    frame.subject = match_data.end_match_ptr();
    frame.offsets_in_use = match_data.end_offset_top();
    frame.match_start = match_data.start_match_ptr();
}

// The last alternative of a group that links no start goes on in the same
// level, unless the pattern has a then verb, which needs the group's call.
bool continues_in_level(const CORE_FRAME& frame, CORE_POSITION head) {
    return !links_group_start(frame.opcode) && linked_item(head).item() != NEXT_ALTERNATIVE &&
           frame.match_data.hasthen() == 0;
}

STEP continue_in_alternative(CORE_FRAME& frame, CORE_POSITION head) {
    frame.code = alternative_start(head);
    return continue_from_top();
}

// The alternatives of a plain group, each by a nested call. Each failed
// alternative gives the mark back, so the mark found at entry is the one
// every later alternative starts with. Out of line, so that a group whose
// one alternative goes on in the level never pays for the loop's frame.
[[gnu::noinline]] STEP try_plain_alternatives(CORE_FRAME& frame) {
    bool links_start = links_group_start(frame.opcode);
    CORE_POSITION opening = frame.code;
    CORE_POSITION mark = frame.match_data.mark();
    for (CORE_POSITION head = opening;;) {
        int32_t rc = try_alternative(frame, head, links_start);
        if (rc != CORE_NO_MATCH) {
            return end_with(atomic_group_result(frame, opening, rc));
        }
        frame.match_data.set_mark(mark);
        head = linked_item(head);
        if (head.item() != NEXT_ALTERNATIVE) return end_with(CORE_NO_MATCH);
        if (continues_in_level(frame, head)) return continue_in_alternative(frame, head);
    }
}

// Leading alternatives that fail at their first item change nothing that
// a capturing group keeps and gives back, so they are tried before it
// keeps anything. Moves `head` on to the first alternative that needs a
// level of its own; true when the group ends before it, with `rc` as its
// result. Where a limit ends the search, the group's work slot notes where
// its attempt began, as when it ends in a nested level.
bool fails_before_keeping(CORE_FRAME& frame, int32_t offset, CORE_POSITION& head, int32_t& rc) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    CORE_POSITION subject = frame.subject;
    uint32_t depth = frame.depth + 1;
    for (;;) {
        if (!fails_at_first_item(match_data, subject, alternative_start(head))) return false;
        rc = first_item_failure(match_data, depth);
        if (rc != CORE_NO_MATCH) {
            note_attempt_start(frame, offset);
            return true;
        }
        head = linked_item(head);
        if (head.item() != NEXT_ALTERNATIVE) return true;
    }
}

// The alternatives of a capturing group from `head` on, each by a nested
// call, with what the group keeps and gives back. Out of line, so that a
// group whose alternatives all fail at their first item never pays for
// the loop's frame.
[[gnu::noinline]] STEP try_capturing_alternatives(CORE_FRAME& frame, int32_t offset,
                                                  CORE_POSITION head, bool links_start) {
    KEPT_CAPTURE kept;
    keep_capture(frame, offset, true, kept);
    for (;;) {
        int32_t rc = try_alternative(frame, head, links_start);
        if (rc != CORE_NO_MATCH) {
            give_back(frame, offset, kept, given_back_on_leaving(rc));
            return end_with(rc);
        }
        head = linked_item(head);
        bool last = head.item() != NEXT_ALTERNATIVE;
        give_back(frame, offset, kept,
                  GIVE_BACK_CAPTURE_LAST | GIVE_BACK_MARK | (last ? GIVE_BACK_SLOTS : 0));
        if (last) return end_with(CORE_NO_MATCH);
    }
}

// Possessive openers of groups that may match the empty string.
bool may_iterate_empty(uint8_t opcode) {
    return opcode == NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY ||
           opcode == CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY;
}

// The iterations of a possessive group, each by a nested call that returns
// at the group's closing item, so that the group's own level goes on after
// it and nothing after the group comes back into an iteration. An
// iteration that matched nothing is the last, as in a greedy repeat.
STEP run_possessive_iterations(CORE_FRAME& frame, bool zero_iterations_allowed) {
    CORE_POSITION opening = frame.code;
    bool empty_iteration_ends = may_iterate_empty(frame.opcode);
    bool capturing = is_capturing_opening(frame.opcode);
    int32_t offset = capturing ? capture_offset(opening) : 0;
    KEPT_CAPTURE kept;
    capturing = capturing && has_pair_room(frame, offset);
    if (capturing) keep_capture(frame, offset, false, kept);
    // A failed alternative of a later iteration leaves the last capture as
    // the iterations before it left it.
    int32_t capture_last = kept.capture_last;
    bool matched_once = false;
    CORE_POSITION head = opening;
    for (;;) {
        CORE_POSITION iteration_start = frame.subject;
        if (capturing) note_attempt_start(frame, offset);
        int32_t rc = try_alternative(frame, head, false);
        if (rc == CORE_POSSESSIVE_GROUP_END) {
            take_body_end(frame);
            if (capturing) capture_last = frame.match_data.capture_last();
            matched_once = true;
            if (empty_iteration_ends && frame.subject.is_equal(iteration_start)) {
                head = group_closing_item(opening);
                break;
            }
            head = opening;
            continue;
        }
        if (rc != CORE_NO_MATCH) {
            if (capturing) give_back(frame, offset, kept, given_back_on_leaving(rc));
            return end_with(rc);
        }
        head = linked_item(head);
        bool group_failed = head.item() != NEXT_ALTERNATIVE && !matched_once;
        if (capturing) {
            frame.match_data.set_capture_last(capture_last);
            if (group_failed) give_back(frame, offset, kept, GIVE_BACK_SLOTS);
        }
        if (head.item() != NEXT_ALTERNATIVE) break;
    }
    if (!matched_once && !zero_iterations_allowed) return end_with(CORE_NO_MATCH);
    frame.code = head.plus(CLOSING_ITEM_LENGTH);
    return continue_with_next_item();
}

// The same when captures are in use: the pairs that the iterations
// overwrote come back when what follows the group fails, as they do after
// an atomic group.
[[gnu::noinline]] STEP run_possessive_iterations_keeping_pairs(CORE_FRAME& frame,
                                                               bool zero_iterations_allowed) {
    return run_keeping_pairs_in_use(frame, [&frame, zero_iterations_allowed] {
        return run_possessive_iterations(frame, zero_iterations_allowed);
    });
}

}  // namespace

STEP enter_plain_group(CORE_FRAME& frame) {
    if (continues_in_level(frame, frame.code)) return continue_in_alternative(frame, frame.code);
    return try_plain_alternatives(frame);
}

STEP enter_capturing_group(CORE_FRAME& frame) {
    bool links_start = links_group_start(frame.opcode);
    int32_t offset = capture_offset(frame.code);
    if (!has_pair_room(frame, offset)) return enter_plain_group(frame);
    CORE_POSITION head = frame.code;
    int32_t ending = CORE_NO_MATCH;
    if (!links_start && fails_before_keeping(frame, offset, head, ending)) return end_with(ending);
    return try_capturing_alternatives(frame, offset, head, links_start);
}

STEP enter_atomic_group_no_capture(CORE_FRAME& frame) {
    bool links_start = links_group_start(frame.opcode);
    CORE_POSITION opening = frame.code;
    CORE_POSITION entry_subject = frame.subject;
    CORE_POSITION mark = frame.match_data.mark();
    CORE_POSITION head = opening;
    for (;; head = linked_item(head)) {
        int32_t rc = try_alternative(frame, head, links_start);
        if (rc == CORE_MATCH) break;
        if (rc != CORE_NO_MATCH) return end_with(rc);
        frame.match_data.set_mark(mark);
        if (linked_item(head).item() != NEXT_ALTERNATIVE) return end_with(CORE_NO_MATCH);
    }
    take_body_end(frame);
    CORE_POSITION closing = group_closing_item(head);
    CORE_POSITION after = closing.plus(CLOSING_ITEM_LENGTH);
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
    if (!has_captures_in_use(frame))
        return run_possessive_iterations(frame, zero_iterations_allowed);
    return run_possessive_iterations_keeping_pairs(frame, zero_iterations_allowed);
}

STEP enter_possessive_group(CORE_FRAME& frame) { return run_possessive_group(frame, false); }

}  // namespace vestra::P_VESTRA_EXEC_STATIC
