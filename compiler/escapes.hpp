// Backslash sequences: what one escape in the pattern stands for, a data
// character, an escape kind or a back reference by number. Callers decide
// what each kind compiles to. Reading stops at the pattern's NUL, and a
// number too big for 32 bits is an error, never a wrapped value. Tested by
// tests/compiler/escape_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_pointer.hpp"
#include "memory/mv_static.hpp"

namespace vestra {

// Kinds 1 to 12, 14 and 17 to 24 share their numbers with the opcodes the
// branch compiler writes for them; 13 is not used.
enum ESCAPE_KIND : int32_t {
    ESCAPE_SUBJECT_START = 1,
    ESCAPE_MATCH_START = 2,
    ESCAPE_RESET_START = 3,
    ESCAPE_NOT_WORD_BOUNDARY = 4,
    ESCAPE_WORD_BOUNDARY = 5,
    ESCAPE_NOT_DIGIT = 6,
    ESCAPE_DIGIT = 7,
    ESCAPE_NOT_SPACE = 8,
    ESCAPE_SPACE = 9,
    ESCAPE_NOT_WORD = 10,
    ESCAPE_WORD = 11,
    ESCAPE_NOT_NEWLINE = 12,
    ESCAPE_ANY_BYTE = 14,
    ESCAPE_NOT_PROPERTY = 15,
    ESCAPE_PROPERTY = 16,
    ESCAPE_ANY_NEWLINE = 17,
    ESCAPE_NOT_HSPACE = 18,
    ESCAPE_HSPACE = 19,
    ESCAPE_NOT_VSPACE = 20,
    ESCAPE_VSPACE = 21,
    ESCAPE_GRAPHEME = 22,
    ESCAPE_SUBJECT_END_OR_NEWLINE = 23,
    ESCAPE_SUBJECT_END = 24,
    ESCAPE_QUOTE_END = 25,
    ESCAPE_QUOTE_START = 26,
    ESCAPE_G_REFERENCE = 27,
    ESCAPE_NAMED_REFERENCE = 28,
};

// The kinds that match exactly one character.
inline constexpr bool is_single_char_escape(int32_t kind) {
    return kind >= ESCAPE_NOT_DIGIT && kind <= ESCAPE_GRAPHEME;
}

// Bits of the digit-type table.
inline constexpr uint8_t DIGIT_TYPE_DECIMAL = 0x04;
inline constexpr uint8_t DIGIT_TYPE_HEXADECIMAL = 0x08;

}  // namespace vestra

namespace vestra::P_VESTRA_COMPILE_STATIC {

// 75 entries, one per character from "0" to "z": 0 for "look further",
// a positive character value, or minus an escape kind.
const MV_STATIC<MV_INTEGER_16_ARRAY>& escape_code_table();

// 256 entries: DIGIT_TYPE_DECIMAL | DIGIT_TYPE_HEXADECIMAL for "0" to "9",
// DIGIT_TYPE_HEXADECIMAL for "A" to "F" and "a" to "f".
const MV_STATIC<MV_NATURAL_8_ARRAY>& digit_type_table();

// Reads the escape whose backslash is at the position in `pattern_position`
// and leaves the position on its last byte. Returns 0 for a data character
// (its value in `char_out`), a positive ESCAPE_KIND, or minus a group number
// for a back reference. A bad sequence stores its error number in
// `error_code`, which is never cleared here.
int32_t read_escape(MV_POINTER_POINTER<MV_NATURAL_8_POINTER> pattern_position,
                    MV_NATURAL_32_POINTER char_out, MV_INTEGER_32_POINTER error_code,
                    int32_t group_count, int32_t options, bool in_class);

// True when the text at `position`, just after a "{", forms a counted
// quantifier: "n}", "n,}" or "n,m}".
bool is_brace_quantifier(MV_NATURAL_8_POINTER position);

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
