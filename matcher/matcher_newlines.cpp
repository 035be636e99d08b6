/*
 * Compares subject bytes with the newline convention held in the match data. A fixed newline is
 * compared here byte by byte; the other conventions go to the shared newline tests, which get the
 * address of `nllen` to store the length they find. `nllen` is therefore a setting under the fixed
 * convention and a result under the others, so the type must be checked before it is relied on.
 */
#include "matcher/matcher_newlines.hpp"

#include "records/compiled_pattern_format.hpp"
#include "records/newline_tests.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// The match data's own `nllen` field, as the length cell of the newline
// tests: a newline they find leaves its length there for later readers.
MV_INTEGER_32_POINTER nllen_cell(const MV_VIEW& match_data) {
    constexpr int32_t nllen_offset = PD_MATCH_DATA_HANDLE::offset_of("nllen");
    return MV_INTEGER_32_POINTER::make_from_other(
        MV_NATURAL_8_POINTER::make_from_other(match_data).plus(nllen_offset));
}

// The fixed newline's bytes at `at`; `room` is the number of subject bytes
// from `at` on, so that no byte outside the subject is read.
bool fixed_newline_at(PD_MATCH_DATA_HANDLE data, MV_NATURAL_8_POINTER at, int32_t room) {
    int32_t length = data.nllen();
    MV_NATURAL_8_POINTER newline = data.nl();
    // The room check must come first, as it guards both reads. The second byte is looked at only
    // when the length is not 1.
    return room >= length && at.item() == newline.item_at(0) &&
           (length == 1 || at.item_at(1) == newline.item_at(1));
}

}  // namespace

bool newline_at_position(MV_CLASS_POINTER<PD_MATCH_DATA> match_data, MV_NATURAL_8_POINTER position,
                         bool utf) {
    PD_MATCH_DATA_HANDLE data = handle_of(match_data);
    int32_t bytes_after = data.end_subject().difference(position);
    int32_t nltype = data.nltype();
    if (nltype == NEWLINE_TYPE_FIXED) return fixed_newline_at(data, position, bytes_after);
    // At the subject end there is no byte to test, so the answer is false before the shared test
    // is called.
    return bytes_after > 0 &&
           P_VESTRA_NEWLINE_STATIC::is_newline_at(position, nltype, data.end_subject(),
                                                  nllen_cell(match_data), utf);
}

bool newline_before_position(MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                             MV_NATURAL_8_POINTER position, bool utf) {
    PD_MATCH_DATA_HANDLE data = handle_of(match_data);
    int32_t bytes_before = position.difference(data.start_subject());
    int32_t nltype = data.nltype();
    if (nltype == NEWLINE_TYPE_FIXED) {
        int32_t length = data.nllen();
        // Checking the distance first keeps the step back inside the subject: with a two-byte
        // newline, position 1 fails at once and position 2 compares bytes 0 and 1. The room passed
        // is the length itself, so the newline found ends exactly at the position.
        return bytes_before >= length && fixed_newline_at(data, position.minus(length), length);
    }
    return bytes_before > 0 &&
           P_VESTRA_NEWLINE_STATIC::is_newline_before(position, nltype, data.start_subject(),
                                                      nllen_cell(match_data), utf);
}

bool split_newline_ends_match(MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                              MV_NATURAL_8_POINTER position) {
    PD_MATCH_DATA_HANDLE data = handle_of(match_data);
    int32_t partial = data.partial();
    // For a two-byte newline and a three-byte subject, only position 2 can qualify, and only if
    // its byte equals the newline's first.
    bool ends_inside_newline = partial != PARTIAL_MODE_OFF &&
                               data.end_subject().difference(position) == 1 &&
                               data.nltype() == NEWLINE_TYPE_FIXED && data.nllen() == 2 &&
                               position.item() == data.nl().item_at(0);
    if (!ends_inside_newline) return false;
    // This is recorded in both partial modes; outside hard mode the caller gets false and carries
    // on matching.
    data.set_hitend(1);
    return partial == PARTIAL_MODE_HARD;
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
