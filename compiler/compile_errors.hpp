// Compile error numbers and their message texts, from one list. Every
// number, even one outside the list, has a NUL-terminated message, so a
// report never lacks its text. Tested by tests/compiler/compile_errors_test.cpp.
#pragma once

#include <cstdint>

#include "memory/mv_array.hpp"
#include "memory/mv_static.hpp"

namespace vestra {

// Every compile error, in number order from 0 with no gap: a RAISED row
// names an error the compiler raises; an INTERNAL row one that only a fault
// of the compiler raises (its code broke its own rules); an UNRAISED row
// keeps the number and message of one that nothing here raises. The
// constants, the message block and its size all come from this list.
#define VESTRA_COMPILE_ERRORS(RAISED, INTERNAL, UNRAISED)                                          \
    RAISED(0, ERROR_NONE, "no error")                                                              \
    RAISED(1, ERROR_BACKSLASH_AT_END, "\\ at end of pattern")                                      \
    RAISED(2, ERROR_C_AT_END, "\\c at end of pattern")                                             \
    RAISED(3, ERROR_UNRECOGNIZED_ESCAPE, "unrecognized character follows \\")                      \
    RAISED(4, ERROR_QUANTIFIER_OUT_OF_ORDER, "numbers out of order in {} quantifier")              \
    RAISED(5, ERROR_QUANTIFIER_TOO_BIG, "number too big in {} quantifier")                         \
    RAISED(6, ERROR_MISSING_CLASS_END, "missing terminating ] for character class")                \
    RAISED(7, ERROR_BAD_CLASS_ESCAPE, "invalid escape sequence in character class")                \
    RAISED(8, ERROR_CLASS_RANGE_OUT_OF_ORDER, "range out of order in character class")             \
    RAISED(9, ERROR_NOTHING_TO_REPEAT, "nothing to repeat")                                        \
    UNRAISED(10, "operand of unlimited repeat could match the empty string")                       \
    INTERNAL(11, ERROR_UNEXPECTED_REPEAT, "internal error: unexpected repeat")                     \
    RAISED(12, ERROR_BAD_OPTION_LETTER, "unrecognized character after (? or (?-")                  \
    RAISED(13, ERROR_POSIX_OUTSIDE_CLASS, "POSIX named classes are supported only within a class") \
    RAISED(14, ERROR_MISSING_PARENTHESIS, "missing )")                                             \
    RAISED(15, ERROR_NONEXISTENT_SUBPATTERN, "reference to non-existent subpattern")               \
    RAISED(16, ERROR_OFFSET_CELL_MISSING, "erroffset passed as NULL")                              \
    RAISED(17, ERROR_UNKNOWN_OPTION_BITS, "unknown option bit(s) set")                             \
    RAISED(18, ERROR_MISSING_COMMENT_END, "missing ) after comment")                               \
    RAISED(19, ERROR_NESTED_TOO_DEEPLY, "parentheses nested too deeply")                           \
    RAISED(20, ERROR_PATTERN_TOO_LARGE, "regular expression is too large")                         \
    RAISED(21, ERROR_NO_MEMORY, "failed to get memory")                                            \
    RAISED(22, ERROR_UNMATCHED_PARENTHESES, "unmatched parentheses")                               \
    INTERNAL(23, ERROR_CODE_OVERFLOW, "internal error: code overflow")                             \
    RAISED(24, ERROR_BAD_LOOKBEHIND_START, "unrecognized character after (?<")                     \
    RAISED(25, ERROR_LOOKBEHIND_NOT_FIXED, "lookbehind assertion is not fixed length")             \
    RAISED(26, ERROR_BAD_CONDITION_REFERENCE, "malformed number or name after (?(")                \
    RAISED(27, ERROR_TOO_MANY_CONDITION_BRANCHES,                                                  \
           "conditional group contains more than two branches")                                    \
    RAISED(28, ERROR_ASSERTION_EXPECTED, "assertion expected after (?(")                           \
    RAISED(29, ERROR_BAD_RECURSION_END, "(?R or (?[+-]digits must be followed by )")               \
    RAISED(30, ERROR_UNKNOWN_POSIX_CLASS, "unknown POSIX class name")                              \
    RAISED(31, ERROR_POSIX_COLLATING, "POSIX collating elements are not supported")                \
    RAISED(32, ERROR_NO_UTF_SUPPORT, "this version of vestra is compiled without UTF support")     \
    UNRAISED(33, "spare error")                                                                    \
    RAISED(34, ERROR_HEX_TOO_LARGE, "character value in \\x{...} sequence is too large")           \
    RAISED(35, ERROR_CONDITION_ZERO, "invalid condition (?(0)")                                    \
    RAISED(36, ERROR_C_IN_LOOKBEHIND, "\\C not allowed in lookbehind assertion")                   \
    RAISED(37, ERROR_UNSUPPORTED_ESCAPE,                                                           \
           "vestra does not support \\L, \\l, \\N{name}, \\U, or \\u")                             \
    RAISED(38, ERROR_CALLOUT_NUMBER_TOO_BIG, "number after (?C is > 255")                          \
    RAISED(39, ERROR_MISSING_CALLOUT_END, "closing ) for (?C expected")                            \
    RAISED(40, ERROR_RECURSION_COULD_LOOP, "recursive call could loop indefinitely")               \
    RAISED(41, ERROR_BAD_P_GROUP, "unrecognized character after (?P")                              \
    RAISED(42, ERROR_MISSING_NAME_TERMINATOR,                                                      \
           "syntax error in subpattern name (missing terminator)")                                 \
    RAISED(43, ERROR_DUPLICATE_NAME, "two named subpatterns have the same name")                   \
    UNRAISED(44, "invalid UTF-8 string")                                                           \
    RAISED(45, ERROR_NO_PROPERTY_ESCAPES, "support for \\P, \\p, and \\X has not been compiled")   \
    UNRAISED(46, "malformed \\P or \\p sequence")                                                  \
    UNRAISED(47, "unknown property name after \\P or \\p")                                         \
    RAISED(48, ERROR_NAME_TOO_LONG, "subpattern name is too long (maximum 32 characters)")         \
    RAISED(49, ERROR_TOO_MANY_NAMES, "too many named subpatterns (maximum 10000)")                 \
    UNRAISED(50, "repeated subpattern is too long")                                                \
    RAISED(51, ERROR_OCTAL_TOO_LARGE, "octal value is greater than \\377 in 8-bit non-UTF-8 mode") \
    /* Says "internal error", yet deep nesting reaches it by design. */                            \
    RAISED(52, ERROR_WORKSPACE_OVERRUN, "internal error: overran compiling workspace")             \
    INTERNAL(53, ERROR_FORWARD_REFERENCE_NOT_FOUND,                                                \
             "internal error: previously-checked referenced subpattern not found")                 \
    RAISED(54, ERROR_DEFINE_BRANCHES, "DEFINE group contains more than one branch")                \
    UNRAISED(55, "repeating a DEFINE group is not allowed")                                        \
    RAISED(56, ERROR_INCONSISTENT_NEWLINE, "inconsistent NEWLINE options")                         \
    RAISED(57, ERROR_BAD_G_REFERENCE,                                                              \
           "\\g is not followed by a braced, angle-bracketed, or quoted name/number or by a "      \
           "plain number")                                                                         \
    RAISED(58, ERROR_ZERO_REFERENCE, "a numbered reference must not be zero")                      \
    RAISED(59, ERROR_VERB_ARGUMENT_NOT_ALLOWED,                                                    \
           "an argument is not allowed for (*ACCEPT), (*FAIL), or (*COMMIT)")                      \
    RAISED(60, ERROR_UNKNOWN_VERB, "(*VERB) not recognized")                                       \
    RAISED(61, ERROR_NUMBER_TOO_BIG, "number is too big")                                          \
    RAISED(62, ERROR_NAME_EXPECTED, "subpattern name expected")                                    \
    RAISED(63, ERROR_DIGIT_EXPECTED_AFTER_PLUS, "digit expected after (?+")                        \
    RAISED(64, ERROR_JSCRIPT_CLOSING_BRACKET,                                                      \
           "] is an invalid data character in JavaScript compatibility mode")                      \
    RAISED(65, ERROR_DIFFERENT_NAMES_SAME_NUMBER,                                                  \
           "different names for subpatterns of the same number are not allowed")                   \
    RAISED(66, ERROR_MARK_NEEDS_ARGUMENT, "(*MARK) must have an argument")                         \
    RAISED(67, ERROR_NO_PROPERTY_SUPPORT,                                                          \
           "this version of vestra is not compiled with Unicode property support")                 \
    RAISED(68, ERROR_C_NOT_ASCII, "\\c must be followed by an ASCII character")                    \
    RAISED(69, ERROR_BAD_K_REFERENCE,                                                              \
           "\\k is not followed by a braced, angle-bracketed, or quoted name")                     \
    INTERNAL(70, ERROR_UNKNOWN_OPCODE_IN_LOOKBEHIND,                                               \
             "internal error: unknown opcode in find_fixedlength()")                               \
    RAISED(71, ERROR_N_IN_CLASS, "\\N is not supported in a class")                                \
    RAISED(72, ERROR_TOO_MANY_FORWARD_REFERENCES, "too many forward references")                   \
    UNRAISED(73, "disallowed Unicode code point (>= 0xd800 && <= 0xdfff)")                         \
    UNRAISED(74, "invalid UTF-16 string")                                                          \
    RAISED(75, ERROR_VERB_NAME_TOO_LONG,                                                           \
           "name is too long in (*MARK), (*PRUNE), (*SKIP), or (*THEN)")                           \
    RAISED(76, ERROR_UNICODE_TOO_LARGE, "character value in \\u.... sequence is too large")        \
    UNRAISED(77, "invalid UTF-32 string")

// Makes a constant from a row that has a name: row 9 becomes "inline constexpr int32_t
// ERROR_NOTHING_TO_REPEAT = 9;". The semicolon belongs to the macro because the list puts nothing
// between its rows. The message is ignored here, so a change of wording cannot change a number.
// Being inline, the constants can be defined in a header that many source files include.
#define VESTRA_ERROR_CONSTANT(number, name, message) inline constexpr int32_t name = number;
// An UNRAISED row has no name, so this macro takes two arguments and leaves nothing behind: no
// constant exists for 10, and code cannot raise it by name. The row still counts in ERROR_COUNT
// and still holds its place in the message block. Deleting it would move every later message down
// by one, so a number that falls out of use should become UNRAISED and keep its row. To bring one
// back into use, give it a name and make it RAISED or INTERNAL.
#define VESTRA_NO_ERROR_CONSTANT(number, message)
// RAISED and INTERNAL rows share one macro, so both kinds become constants of the same form. A
// name used twice fails to compile here, but a wrong number does not; that is caught by the
// static_assert in compile_errors.cpp, which compares each number with the position of its row. A
// new error therefore goes at the end, with the current ERROR_COUNT as its number: the last row is
// 77, so the next is 78. The list must stop short of 99, which ERROR_TEXT_CELL_MISSING uses
// outside it.
VESTRA_COMPILE_ERRORS(VESTRA_ERROR_CONSTANT, VESTRA_ERROR_CONSTANT, VESTRA_NO_ERROR_CONSTANT)
#undef VESTRA_ERROR_CONSTANT
#undef VESTRA_NO_ERROR_CONSTANT

#define VESTRA_ONE_ERROR(...) +1
inline constexpr int32_t ERROR_COUNT =
    0 VESTRA_COMPILE_ERRORS(VESTRA_ONE_ERROR, VESTRA_ONE_ERROR, VESTRA_ONE_ERROR);
#undef VESTRA_ONE_ERROR

// Whether only a fault of the compiler raises `error_number`.
constexpr bool is_internal_compile_error(int32_t error_number) {
// Drops the rows that are not internal. It is variadic because it serves both RAISED rows with
// three arguments and UNRAISED rows with two. Their numbers match no test and so reach the final
// "return false".
#define VESTRA_NOT_INTERNAL(...)
// Writes one test for each INTERNAL row; row 11 becomes "if (error_number == (11)) return true;".
// The kind of the row is all that decides, so moving a row between RAISED and INTERNAL changes the
// answer for its number and leaves its constant, its message and ERROR_COUNT as they were.
#define VESTRA_IS_INTERNAL(number, name, message) \
    if (error_number == (number)) return true;
    // Expands to a run of tests for 11, 23, 53 and 70. For 23 the first test fails and the second
    // returns true. For 52 all of them fail and the answer is false, although its message begins
    // with "internal error": deep nesting in a pattern can cause it, so it does not point to a
    // fault of the compiler. Numbers outside the list, such as -1 or 99, are also answered with
    // false. Callers should ask this function and not search the message for those words.
    VESTRA_COMPILE_ERRORS(VESTRA_NOT_INTERNAL, VESTRA_IS_INTERNAL, VESTRA_NOT_INTERNAL)
#undef VESTRA_NOT_INTERNAL
#undef VESTRA_IS_INTERNAL
    return false;
}

// Stored in the error-code cell alone, with no message: there is no text
// cell to report to.
inline constexpr int32_t ERROR_TEXT_CELL_MISSING = 99;

namespace P_VESTRA_COMPILE_STATIC {

// The messages of the numbers 0 to ERROR_COUNT - 1 in order, each ended by
// a 0 byte, and one more 0 byte after the last; built on first use.
const MV_STATIC<MV_INTEGER_8_ARRAY>& error_message_text();

// The NUL-terminated message of `error_number`: message 0 for 0 and below,
// "Error text not found (please report)" for ERROR_COUNT and above.
MV_INTEGER_8_POINTER error_message(int32_t error_number);

}  // namespace P_VESTRA_COMPILE_STATIC

}  // namespace vestra
