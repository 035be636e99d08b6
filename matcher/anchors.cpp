// The items that test the current subject position without taking a byte:
// subject and line anchors, word boundaries, and the reset of the match
// start.
#include "matcher/core_frame.hpp"
#include "matcher/matcher_newlines.hpp"
#include "records/character_tables.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// The items of this file, which are their opcode alone.
constexpr int32_t POSITION_TEST_LENGTH =
    shared_length<AT_SUBJECT_START, AT_START_OFFSET, RESET_MATCH_START, NOT_AT_WORD_BOUNDARY,
                  AT_WORD_BOUNDARY, AT_END_OR_FINAL_NEWLINE, AT_SUBJECT_END, LINE_START_SINGLE,
                  LINE_START_MULTI, LINE_END_SINGLE, LINE_END_MULTI>();

STEP go_on(CORE_FRAME& frame) {
    frame.code = frame.code.plus(POSITION_TEST_LENGTH);
    return continue_with_next_item();
}

bool at_subject_start(const CORE_FRAME& frame) {
    return frame.subject.is_equal(frame.match_data.start_subject());
}

// A start that the match options say is no line start.
bool at_refused_line_start(const CORE_FRAME& frame) {
    return frame.match_data.notbol() != 0 && at_subject_start(frame);
}

MV_CLASS_POINTER<PD_MATCH_DATA> record_of(const CORE_FRAME& frame) {
    return frame.match_data.pointer();
}

// The subject end, where the subject-end rule may end the match.
STEP go_on_at_subject_end(CORE_FRAME& frame) {
    if (subject_end_ends_match(frame, frame.subject)) return end_with(EXEC_PARTIAL);
    return go_on(frame);
}

// A position before the subject end that is no line end: the subject may
// end inside a two-byte newline there.
STEP fail_before_line_end(const CORE_FRAME& frame) {
    if (split_newline_ends_match(record_of(frame), frame.subject)) return end_with(EXEC_PARTIAL);
    return end_with(CORE_NO_MATCH);
}

bool is_word_byte(const CORE_FRAME& frame, uint8_t byte) {
    return (frame.match_data.ctypes().item_at(byte) & CTYPE_WORD) != 0;
}

// Whether the byte before the position is a word byte; looking at it
// makes it part of what the attempt has inspected.
bool word_byte_before(const CORE_FRAME& frame) {
    if (at_subject_start(frame)) return false;
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    if (frame.subject.address() <= match_data.start_used_ptr().address())
        match_data.set_start_used_ptr(frame.subject.minus(1));
    return is_word_byte(frame, frame.subject.item_at(-1));
}

}  // namespace

STEP match_subject_start(CORE_FRAME& frame) {
    if (frame.opcode == LINE_START_SINGLE && at_refused_line_start(frame))
        return end_with(CORE_NO_MATCH);
    if (!at_subject_start(frame)) return end_with(CORE_NO_MATCH);
    return go_on(frame);
}

STEP match_start_offset(CORE_FRAME& frame) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    if (frame.subject.difference(match_data.start_subject()) != match_data.start_offset())
        return end_with(CORE_NO_MATCH);
    return go_on(frame);
}

STEP reset_match_start(CORE_FRAME& frame) {
    frame.match_start = frame.subject;
    return go_on(frame);
}

// There is no line start at the very end of the subject, even after a
// newline.
STEP match_line_start_multi(CORE_FRAME& frame) {
    if (at_refused_line_start(frame)) return end_with(CORE_NO_MATCH);
    if (at_subject_start(frame)) return go_on(frame);
    if (frame.at_subject_end() || !newline_before_position(record_of(frame), frame.subject, false))
        return end_with(CORE_NO_MATCH);
    return go_on(frame);
}

STEP match_subject_end(CORE_FRAME& frame) {
    if (!frame.at_subject_end()) return end_with(CORE_NO_MATCH);
    return go_on_at_subject_end(frame);
}

// The subject end, or a newline that ends exactly there: the length the
// newline test found is compared with the bytes left.
STEP match_end_or_final_newline(CORE_FRAME& frame) {
    if (frame.at_subject_end()) return go_on_at_subject_end(frame);
    if (!newline_at_position(record_of(frame), frame.subject, false) ||
        frame.bytes_left() != frame.match_data.nllen())
        return fail_before_line_end(frame);
    return go_on_at_subject_end(frame);
}

STEP match_line_end_single(CORE_FRAME& frame) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    if (match_data.noteol() != 0) return end_with(CORE_NO_MATCH);
    if (match_data.endonly() != 0) return match_subject_end(frame);
    return match_end_or_final_newline(frame);
}

STEP match_line_end_multi(CORE_FRAME& frame) {
    if (!frame.at_subject_end()) {
        if (!newline_at_position(record_of(frame), frame.subject, false))
            return fail_before_line_end(frame);
        return go_on(frame);
    }
    if (frame.match_data.noteol() != 0) return end_with(CORE_NO_MATCH);
    return go_on_at_subject_end(frame);
}

STEP match_word_boundary(CORE_FRAME& frame) {
    bool before = word_byte_before(frame);
    bool at = false;
    if (!frame.at_subject_end())
        at = is_word_byte(frame, frame.subject.item());
    else if (subject_end_ends_match(frame, frame.subject))
        return end_with(EXEC_PARTIAL);
    bool boundary_wanted = frame.opcode == AT_WORD_BOUNDARY;
    if ((before != at) != boundary_wanted) return end_with(CORE_NO_MATCH);
    return go_on(frame);
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
