/*
 * Recognises newlines of varying length, by their first byte going forward and by their last byte
 * going backward. Both directions settle CR and LF themselves, since only those two can form a
 * pair, and pass other bytes to one shared helper. Each true answer leaves through `found`, which
 * writes the length first.
 */
#include "records/newline_tests.hpp"

#include "records/compiled_pattern_format.hpp"

namespace vestra::P_VESTRA_NEWLINE_STATIC {

namespace {

bool found(MV_INTEGER_32_POINTER length_out, int32_t length) {
    length_out.set_item(length);
    return true;
}

// The newlines of one byte that only NEWLINE_TYPE_ANY knows.
bool is_any_only_newline(uint8_t c, int32_t newline_type, MV_INTEGER_32_POINTER length_out,
                         int32_t utf_flag) {
    // Both callers have dealt with CR and LF by now, so this type has nothing left to match.
    if (newline_type == NEWLINE_TYPE_ANYCRLF) return false;
    if (c == VT || c == FF) return found(length_out, 1);
    if (c == NEL) return found(length_out, utf_flag != 0 ? 2 : 1);
    return false;
}

}  // namespace

bool is_newline_at(MV_NATURAL_8_POINTER position, int32_t newline_type,
                   MV_NATURAL_8_POINTER subject_end, MV_INTEGER_32_POINTER length_out,
                   int32_t utf_flag) {
    if (position.address() >= subject_end.address()) return false;
    uint8_t c = position.item();
    if (c == LF) return found(length_out, 1);
    if (c == CR) {
        // With CR as the last byte the distance is 1, so `item_at(1)` is not read and the length
        // is 1.
        bool lf_follows =
            subject_end.address() - position.address() > 1 && position.item_at(1) == LF;
        return found(length_out, lf_follows ? 2 : 1);
    }
    return is_any_only_newline(c, newline_type, length_out, utf_flag);
}

bool is_newline_before(MV_NATURAL_8_POINTER position, int32_t newline_type,
                       MV_NATURAL_8_POINTER subject_start, MV_INTEGER_32_POINTER length_out,
                       int32_t utf_flag) {
    if (position.address() <= subject_start.address()) return false;
    MV_NATURAL_8_POINTER last = position.minus(1);
    uint8_t c = last.item();
    // Length 1 even if an LF stands at `position`: that byte lies outside the range looked at.
    if (c == CR) return found(length_out, 1);
    if (c == LF) {
        bool cr_precedes = last.address() > subject_start.address() && last.item_at(-1) == CR;
        return found(length_out, cr_precedes ? 2 : 1);
    }
    return is_any_only_newline(c, newline_type, length_out, utf_flag);
}

}  // namespace vestra::P_VESTRA_NEWLINE_STATIC
