// Newline tests for the two conventions that are not one fixed byte
// sequence (NEWLINE_TYPE_ANY and NEWLINE_TYPE_ANYCRLF). Callers compare a
// fixed newline themselves. Neither test reads outside the bound it is
// given. Tested by tests/records/newline_tests_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_pointer.hpp"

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
using P_VESTRA_NEWLINE_STATIC::is_newline_at;
using P_VESTRA_NEWLINE_STATIC::is_newline_before;
}  // namespace vestra
