// Compile error numbers and their message texts.
#pragma once

#include <cstdint>

#include "memory/mv_array.hpp"
#include "memory/mv_static.hpp"

namespace vestra {

// The numbers the compiler raises. 10, 33, 44, 46, 47, 50, 55, 73, 74 and 77
// have messages but nothing raises them here, so they have no name.
inline constexpr int32_t ERROR_NONE = 0;
inline constexpr int32_t ERROR_BACKSLASH_AT_END = 1;
inline constexpr int32_t ERROR_C_AT_END = 2;
inline constexpr int32_t ERROR_UNRECOGNIZED_ESCAPE = 3;
inline constexpr int32_t ERROR_QUANTIFIER_OUT_OF_ORDER = 4;
inline constexpr int32_t ERROR_QUANTIFIER_TOO_BIG = 5;
inline constexpr int32_t ERROR_MISSING_CLASS_END = 6;
inline constexpr int32_t ERROR_BAD_CLASS_ESCAPE = 7;
inline constexpr int32_t ERROR_CLASS_RANGE_OUT_OF_ORDER = 8;
inline constexpr int32_t ERROR_NOTHING_TO_REPEAT = 9;
inline constexpr int32_t ERROR_UNEXPECTED_REPEAT = 11;
inline constexpr int32_t ERROR_BAD_OPTION_LETTER = 12;
inline constexpr int32_t ERROR_POSIX_OUTSIDE_CLASS = 13;
inline constexpr int32_t ERROR_MISSING_PARENTHESIS = 14;
inline constexpr int32_t ERROR_NONEXISTENT_SUBPATTERN = 15;
inline constexpr int32_t ERROR_OFFSET_CELL_MISSING = 16;
inline constexpr int32_t ERROR_UNKNOWN_OPTION_BITS = 17;
inline constexpr int32_t ERROR_MISSING_COMMENT_END = 18;
inline constexpr int32_t ERROR_NESTED_TOO_DEEPLY = 19;
inline constexpr int32_t ERROR_PATTERN_TOO_LARGE = 20;
inline constexpr int32_t ERROR_NO_MEMORY = 21;
inline constexpr int32_t ERROR_UNMATCHED_PARENTHESES = 22;
inline constexpr int32_t ERROR_CODE_OVERFLOW = 23;
inline constexpr int32_t ERROR_BAD_LOOKBEHIND_START = 24;
inline constexpr int32_t ERROR_LOOKBEHIND_NOT_FIXED = 25;
inline constexpr int32_t ERROR_BAD_CONDITION_REFERENCE = 26;
inline constexpr int32_t ERROR_TOO_MANY_CONDITION_BRANCHES = 27;
inline constexpr int32_t ERROR_ASSERTION_EXPECTED = 28;
inline constexpr int32_t ERROR_BAD_RECURSION_END = 29;
inline constexpr int32_t ERROR_UNKNOWN_POSIX_CLASS = 30;
inline constexpr int32_t ERROR_POSIX_COLLATING = 31;
inline constexpr int32_t ERROR_NO_UTF_SUPPORT = 32;
inline constexpr int32_t ERROR_HEX_TOO_LARGE = 34;
inline constexpr int32_t ERROR_CONDITION_ZERO = 35;
inline constexpr int32_t ERROR_C_IN_LOOKBEHIND = 36;
inline constexpr int32_t ERROR_UNSUPPORTED_ESCAPE = 37;
inline constexpr int32_t ERROR_CALLOUT_NUMBER_TOO_BIG = 38;
inline constexpr int32_t ERROR_MISSING_CALLOUT_END = 39;
inline constexpr int32_t ERROR_RECURSION_COULD_LOOP = 40;
inline constexpr int32_t ERROR_BAD_P_GROUP = 41;
inline constexpr int32_t ERROR_MISSING_NAME_TERMINATOR = 42;
inline constexpr int32_t ERROR_DUPLICATE_NAME = 43;
inline constexpr int32_t ERROR_NO_PROPERTY_ESCAPES = 45;
inline constexpr int32_t ERROR_NAME_TOO_LONG = 48;
inline constexpr int32_t ERROR_TOO_MANY_NAMES = 49;
inline constexpr int32_t ERROR_OCTAL_TOO_LARGE = 51;
inline constexpr int32_t ERROR_WORKSPACE_OVERRUN = 52;
inline constexpr int32_t ERROR_FORWARD_REFERENCE_NOT_FOUND = 53;
inline constexpr int32_t ERROR_DEFINE_BRANCHES = 54;
inline constexpr int32_t ERROR_INCONSISTENT_NEWLINE = 56;
inline constexpr int32_t ERROR_BAD_G_REFERENCE = 57;
inline constexpr int32_t ERROR_ZERO_REFERENCE = 58;
inline constexpr int32_t ERROR_VERB_ARGUMENT_NOT_ALLOWED = 59;
inline constexpr int32_t ERROR_UNKNOWN_VERB = 60;
inline constexpr int32_t ERROR_NUMBER_TOO_BIG = 61;
inline constexpr int32_t ERROR_NAME_EXPECTED = 62;
inline constexpr int32_t ERROR_DIGIT_EXPECTED_AFTER_PLUS = 63;
inline constexpr int32_t ERROR_JSCRIPT_CLOSING_BRACKET = 64;
inline constexpr int32_t ERROR_DIFFERENT_NAMES_SAME_NUMBER = 65;
inline constexpr int32_t ERROR_MARK_NEEDS_ARGUMENT = 66;
inline constexpr int32_t ERROR_NO_PROPERTY_SUPPORT = 67;
inline constexpr int32_t ERROR_C_NOT_ASCII = 68;
inline constexpr int32_t ERROR_BAD_K_REFERENCE = 69;
inline constexpr int32_t ERROR_UNKNOWN_OPCODE_IN_LOOKBEHIND = 70;
inline constexpr int32_t ERROR_N_IN_CLASS = 71;
inline constexpr int32_t ERROR_TOO_MANY_FORWARD_REFERENCES = 72;
inline constexpr int32_t ERROR_VERB_NAME_TOO_LONG = 75;
inline constexpr int32_t ERROR_UNICODE_TOO_LARGE = 76;
// Stored in the error-code cell alone, with no message: there is no text
// cell to report to.
inline constexpr int32_t ERROR_TEXT_CELL_MISSING = 99;

namespace P_VESTRA_COMPILE_STATIC {

// The messages of the numbers 0 to 77 in order, each ended by a 0 byte, and
// one more 0 byte after the last: 2965 bytes, built on first use.
const MV_STATIC<MV_INTEGER_8_ARRAY>& error_message_text();

// The NUL-terminated message of `error_number`: message 0 for 0 and below,
// "Error text not found (please report)" for 78 and above.
MV_INTEGER_8_POINTER error_message(int32_t error_number);

}  // namespace P_VESTRA_COMPILE_STATIC

}  // namespace vestra
