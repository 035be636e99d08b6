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

bool bytes_equal(MV_NATURAL_8_POINTER captured, MV_NATURAL_8_POINTER here, int32_t count,
                 MV_NATURAL_8_POINTER lower_case) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t a = captured.item_at(i);
        uint8_t b = here.item_at(i);
        if (a != b && (lower_case.is_null() || lower_case.item_at(a) != lower_case.item_at(b)))
            return false;
    }
    return true;
}

// One more copy of the capture, whose length is not 0.
struct BACK_REFERENCE_REPETITION {
    int32_t offset;
    int32_t length;
    bool caseless;

    TAKEN take(CORE_FRAME& frame) const {
        int32_t taken =
            backreference_length(offset, frame.subject, length, frame.match_data, caseless);
        if (taken == -2) return TAKEN::CUT_OFF;
        if (taken < 0) return TAKEN::REFUSED;
        frame.subject = frame.subject.plus(taken);
        return TAKEN::ONE;
    }
    void give_back(CORE_FRAME& frame, CORE_POSITION) const {
        frame.subject = frame.subject.minus(length);
    }
};

}  // namespace

// The captured text is looked at only for a length above 0, so an unset
// pair's offsets never make a position; the subject's end is found by
// comparing the length with the bytes left.
int32_t backreference_length(int32_t offset_index, MV_NATURAL_8_POINTER subject_pointer,
                             int32_t length, PD_MATCH_DATA_HANDLE match_data, bool caseless) {
    if (length <= 0) return length < 0 ? -1 : 0;
    auto bytes_left =
        static_cast<int32_t>(match_data.end_subject().address() - subject_pointer.address());
    int32_t compared = std::min(length, bytes_left);
    MV_NATURAL_8_POINTER captured =
        match_data.start_subject().plus(match_data.offset_vector().item_at(offset_index));
    MV_NATURAL_8_POINTER lower_case =
        caseless ? match_data.lcc() : MV_NATURAL_8_POINTER::make_null();
    if (!bytes_equal(captured, subject_pointer, compared, lower_case)) return -1;
    return compared < length ? -2 : length;
}

// An empty capture, and an unset group that may be taken no times, match
// at once.
STEP match_back_reference(CORE_FRAME& frame) {
    bool caseless = frame.opcode == BACK_REFERENCE_CASELESS;
    auto offset = static_cast<int32_t>(2 * get_2_bytes(frame.code, 1));
    frame.code = frame.code.plus(3);
    int32_t length = captured_length(frame, offset);
    REPEAT_BOUNDS bounds = suffix_repeat_bounds(frame.code);
    if (length == 0 || (length < 0 && bounds.minimum == 0)) return continue_with_next_item();
    return run_repetitions(frame, bounds, BACK_REFERENCE_REPETITION{offset, length, caseless});
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
