// Newline tests for the two conventions that are not one fixed byte
// sequence (NEWLINE_TYPE_ANY and NEWLINE_TYPE_ANYCRLF). Callers compare a
// fixed newline themselves. Neither test reads outside the bound it is
// given. Tested by tests/records/newline_tests_test.cpp.
#pragma once

#include <cstdint>
#include <optional>

#include "memory/mv_pointer.hpp"
#include "records/compiled_pattern_format.hpp"

namespace vestra {

// The line-break bytes.
inline constexpr uint8_t LF = 0x0A;
inline constexpr uint8_t VT = 0x0B;
inline constexpr uint8_t FF = 0x0C;
inline constexpr uint8_t CR = 0x0D;
inline constexpr uint8_t NEL = 0x85;

}  // namespace vestra

namespace vestra::P_VESTRA_NEWLINE_STATIC {

// True when a newline begins at `position`; its length (1 or 2) then goes to
// `length_out`, which a false answer leaves alone. NEWLINE_TYPE_ANYCRLF
// knows CR, LF and CR LF; any other type adds VT, FF and NEL (2 bytes when
// `utf_flag` is non-zero). Reads nothing at or after `subject_end`.
bool is_newline_at(MV_NATURAL_8_POINTER position, int32_t newline_type,
                   MV_NATURAL_8_POINTER subject_end, MV_INTEGER_32_POINTER length_out,
                   int32_t utf_flag);

// True when a newline ends just before `position`, with the same types and
// lengths; an LF preceded by CR counts as one newline of 2 bytes. Reads
// nothing before `subject_start`.
bool is_newline_before(MV_NATURAL_8_POINTER position, int32_t newline_type,
                       MV_NATURAL_8_POINTER subject_start, MV_INTEGER_32_POINTER length_out,
                       int32_t utf_flag);

}  // namespace vestra::P_VESTRA_NEWLINE_STATIC

namespace vestra {

// A newline convention as the compile data and the match data hold it:
// its type and, for a fixed newline, its 1 or 2 bytes, first byte first.
struct NEWLINE_CONVENTION {
    int32_t type;
    int32_t length;
    uint8_t bytes[2];
};

// The convention that the newline field of an option word names (none set
// means LF); nullopt for the field values that name none.
constexpr std::optional<NEWLINE_CONVENTION> newline_convention(uint32_t newline_field) {
    switch (newline_field) {
        case 0:
        case OPT_NEWLINE_LF:
            return NEWLINE_CONVENTION{NEWLINE_TYPE_FIXED, 1, {LF, 0}};
        case OPT_NEWLINE_CR:
            return NEWLINE_CONVENTION{NEWLINE_TYPE_FIXED, 1, {CR, 0}};
        case OPT_NEWLINE_CRLF:
            return NEWLINE_CONVENTION{NEWLINE_TYPE_FIXED, 2, {CR, LF}};
        case OPT_NEWLINE_ANY:
            return NEWLINE_CONVENTION{NEWLINE_TYPE_ANY, 0, {0, 0}};
        case OPT_NEWLINE_ANYCRLF:
            return NEWLINE_CONVENTION{NEWLINE_TYPE_ANYCRLF, 0, {0, 0}};
        default:
            return std::nullopt;
    }
}

// Writes `convention` into the `nltype`, `nllen` and `nl` fields of the
// compile data or the match data (`nl` its 4-byte field); a convention that
// is not fixed leaves `nllen` and `nl` alone.
template <class RECORD, class NEWLINE_BYTES>
void store_newline_convention(const NEWLINE_CONVENTION& convention, RECORD&& record,
                              NEWLINE_BYTES&& nl) {
    record.set_nltype(convention.type);
    if (convention.type != NEWLINE_TYPE_FIXED) return;
    record.set_nllen(convention.length);
    for (int32_t i = 0; i < convention.length; ++i) nl.put_at(convention.bytes[i], i);
}

// The length of the newline that starts at `position` and ends by `end`
// under `newline_type`, or 0 when none does: a fixed newline is the
// `fixed_length` bytes at `fixed`; one of a varying type also goes to
// `length_out`.
inline int32_t length_of_newline_at(MV_NATURAL_8_POINTER position, MV_NATURAL_8_POINTER end,
                                    int32_t newline_type, int32_t fixed_length,
                                    MV_NATURAL_8_POINTER fixed, MV_INTEGER_32_POINTER length_out,
                                    int32_t utf_flag) {
    if (newline_type != NEWLINE_TYPE_FIXED) {
        if (!P_VESTRA_NEWLINE_STATIC::is_newline_at(position, newline_type, end, length_out,
                                                    utf_flag))
            return 0;
        return length_out.item();
    }
    if (end.difference(position) < fixed_length) return 0;
    for (int32_t i = 0; i < fixed_length; ++i)
        if (position.item_at(i) != fixed.item_at(i)) return 0;
    return fixed_length;
}

using P_VESTRA_NEWLINE_STATIC::is_newline_at;
using P_VESTRA_NEWLINE_STATIC::is_newline_before;
}  // namespace vestra
