// Back references: the text a capturing group last captured, matched
// again byte for byte (through the lower-case map when caseless), singly
// or repeated.
#include <algorithm>

#include "matcher/repeat_body.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// The length of the capture of the pair at `offset`; for a group that is
// unset, 0 when the match data asks for JavaScript's rule, else -1.
int32_t captured_length(const CORE_FRAME& frame, int32_t offset) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    MV_INTEGER_32_POINTER slots = match_data.offset_vector();
    if (offset >= frame.offsets_in_use || slots.item_at(offset) < 0)
        return match_data.jscript_compat() != 0 ? 0 : -1;
    return slots.item_at(offset + 1) - slots.item_at(offset);
}

// The result of comparing a copy of the capture at `captured`, of
// `length` bytes (above 0), with the subject at `here`, where `room` bytes
// are left: the subject's end is found by comparing lengths, so no
// position past it is formed. Without a lower-case map, bytes compare as
// they are.
int32_t compare_copy(MV_NATURAL_8_POINTER captured, MV_NATURAL_8_POINTER here, int32_t length,
                     int32_t room, MV_NATURAL_8_POINTER lower_case) {
    int32_t compared = std::min(length, room);
    for (int32_t i = 0; i < compared; ++i) {
        uint8_t a = captured.item_at(i);
        uint8_t b = here.item_at(i);
        if (a != b && (lower_case.is_null() || lower_case.item_at(a) != lower_case.item_at(b)))
            return -1;
    }
    return compared < length ? -2 : length;
}

int32_t bytes_left(PD_MATCH_DATA_HANDLE match_data, MV_NATURAL_8_POINTER at) {
    return static_cast<int32_t>(match_data.end_subject().address() - at.address());
}

MV_NATURAL_8_POINTER capture_start(PD_MATCH_DATA_HANDLE match_data, int32_t offset_index) {
    return match_data.start_subject().plus(match_data.offset_vector().item_at(offset_index));
}

MV_NATURAL_8_POINTER lower_case_map(PD_MATCH_DATA_HANDLE match_data, bool caseless) {
    return caseless ? match_data.lcc() : MV_NATURAL_8_POINTER::make_null();
}

// One more copy of a capture whose length is not 0.
struct BACK_REFERENCE_REPETITION {
    MV_NATURAL_8_POINTER captured;
    int32_t length;
    MV_NATURAL_8_POINTER lower_case;

    TAKEN take(CORE_FRAME& frame) const {
        int32_t taken =
            compare_copy(captured, frame.subject, length, frame.bytes_left(), lower_case);
        if (taken == -2) return TAKEN::CUT_OFF;
        if (taken < 0) return TAKEN::REFUSED;
        frame.subject = frame.subject.plus(taken);
        return TAKEN::ONE;
    }
    void give_back(CORE_FRAME& frame, CORE_POSITION) const {
        frame.subject = frame.subject.minus(length);
    }
};

// A group that is unset: no copy of it is ever there.
struct UNSET_REFERENCE {
    static TAKEN take(CORE_FRAME&) { return TAKEN::REFUSED; }
};

}  // namespace

// The captured text is looked at only for a length above 0, so an unset
// pair's offsets never make a position.
int32_t backreference_length(int32_t offset_index, MV_NATURAL_8_POINTER subject_pointer,
                             int32_t length, PD_MATCH_DATA_HANDLE match_data, bool caseless) {
    if (length <= 0) return length < 0 ? -1 : 0;
    return compare_copy(capture_start(match_data, offset_index), subject_pointer, length,
                        bytes_left(match_data, subject_pointer),
                        lower_case_map(match_data, caseless));
}

// An empty capture, and an unset group that may be taken no times, match
// at once; an unset group that must be taken fails, and its offsets never
// make a position.
STEP match_back_reference(CORE_FRAME& frame) {
    bool caseless = frame.opcode == BACK_REFERENCE_CASELESS;
    auto offset = static_cast<int32_t>(2 * operand_of(frame.code));
    frame.code = frame.code.plus(shared_length<BACK_REFERENCE, BACK_REFERENCE_CASELESS>());
    int32_t length = captured_length(frame, offset);
    REPEAT_BOUNDS bounds = suffix_repeat_bounds(frame.code);
    if (length == 0 || (length < 0 && bounds.minimum == 0)) return continue_with_next_item();
    if (length < 0) return take_or_fail(frame, UNSET_REFERENCE{});
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    return run_repetitions(frame, bounds,
                           BACK_REFERENCE_REPETITION{capture_start(match_data, offset), length,
                                                     lower_case_map(match_data, caseless)});
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
