// Bracketed character classes: the 256-bit map a class builds and the
// POSIX names that may stand inside one. The builders set bits only inside
// the 32-byte map, and the POSIX syntax test reads no further than the "]"
// that would end its item or the pattern's NUL. Tested by
// tests/compiler/class_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "memory/mv_static.hpp"
#include "records/character_tables.hpp"
#include "records/engine_records.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// Adds the characters `start` to `end` (and under OPT_IGNORE_CASE their
// other cases) to the map; values above 255 add nothing. Returns the number
// of bits set.
int32_t add_range_to_class(MV_NATURAL_8_POINTER class_map, int32_t options,
                           MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, uint32_t start,
                           uint32_t end);

// Adds every code point of `list` (ascending, ended by WHITE_SPACE_LIST_END)
// but `except`.
int32_t add_char_list_to_class(MV_NATURAL_8_POINTER class_map, int32_t options,
                               MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                               MV_NATURAL_32_POINTER list, uint32_t except);

// Adds every character that is not in `list`.
int32_t add_negated_list_to_class(MV_NATURAL_8_POINTER class_map, int32_t options,
                                  MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                  MV_NATURAL_32_POINTER list);

// The characters that open and close POSIX class syntax after a "[".
inline bool is_posix_terminator(uint8_t c) { return c == ':' || c == '.' || c == '='; }

// `position` is a "[" followed by ":", "." or "=". True when the text there
// is POSIX class syntax ("[:name:]" and its kin), the position of the
// terminator before its final "]" then stored in `end_cell`.
bool is_posix_class_syntax(MV_NATURAL_8_POINTER position,
                           MV_POINTER_POINTER<MV_NATURAL_8_POINTER> end_cell);

// The index 0 to 13 of the POSIX name of exactly `length` bytes at `name`,
// or -1.
int32_t posix_class_index(MV_NATURAL_8_POINTER name, int32_t length);

// The 14 names, each ended by a zero byte.
const MV_STATIC<MV_INTEGER_8_ARRAY>& posix_class_name_text();
// Their lengths, ended by 0.
const MV_STATIC<MV_NATURAL_8_ARRAY>& posix_class_name_lengths();
// Per name: the base map's offset in the class maps, a second map's offset
// or -1, and a modifier (below zero: the second map is taken away; its
// absolute value 1 or 2 drops LF to CR or "_" afterwards).
const MV_STATIC<MV_INTEGER_32_ARRAY>& posix_class_map_table();

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
