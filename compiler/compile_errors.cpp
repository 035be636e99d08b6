#include "compiler/compile_errors.hpp"

#include "memory/mv_utilities.hpp"
#include "records/constant_table.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// Every message with its 0 byte; the literal's own terminating 0 is the end
// mark.
constexpr char ERROR_TEXTS[] =
    "no error\0"
    "\\ at end of pattern\0"
    "\\c at end of pattern\0"
    "unrecognized character follows \\\0"
    "numbers out of order in {} quantifier\0"
    "number too big in {} quantifier\0"
    "missing terminating ] for character class\0"
    "invalid escape sequence in character class\0"
    "range out of order in character class\0"
    "nothing to repeat\0"
    "operand of unlimited repeat could match the empty string\0"
    "internal error: unexpected repeat\0"
    "unrecognized character after (? or (?-\0"
    "POSIX named classes are supported only within a class\0"
    "missing )\0"
    "reference to non-existent subpattern\0"
    "erroffset passed as NULL\0"
    "unknown option bit(s) set\0"
    "missing ) after comment\0"
    "parentheses nested too deeply\0"
    "regular expression is too large\0"
    "failed to get memory\0"
    "unmatched parentheses\0"
    "internal error: code overflow\0"
    "unrecognized character after (?<\0"
    "lookbehind assertion is not fixed length\0"
    "malformed number or name after (?(\0"
    "conditional group contains more than two branches\0"
    "assertion expected after (?(\0"
    "(?R or (?[+-]digits must be followed by )\0"
    "unknown POSIX class name\0"
    "POSIX collating elements are not supported\0"
    "this version of vestra is compiled without UTF support\0"
    "spare error\0"
    "character value in \\x{...} sequence is too large\0"
    "invalid condition (?(0)\0"
    "\\C not allowed in lookbehind assertion\0"
    "vestra does not support \\L, \\l, \\N{name}, \\U, or \\u\0"
    "number after (?C is > 255\0"
    "closing ) for (?C expected\0"
    "recursive call could loop indefinitely\0"
    "unrecognized character after (?P\0"
    "syntax error in subpattern name (missing terminator)\0"
    "two named subpatterns have the same name\0"
    "invalid UTF-8 string\0"
    "support for \\P, \\p, and \\X has not been compiled\0"
    "malformed \\P or \\p sequence\0"
    "unknown property name after \\P or \\p\0"
    "subpattern name is too long (maximum 32 characters)\0"
    "too many named subpatterns (maximum 10000)\0"
    "repeated subpattern is too long\0"
    "octal value is greater than \\377 in 8-bit non-UTF-8 mode\0"
    "internal error: overran compiling workspace\0"
    "internal error: previously-checked referenced subpattern not found\0"
    "DEFINE group contains more than one branch\0"
    "repeating a DEFINE group is not allowed\0"
    "inconsistent NEWLINE options\0"
    "\\g is not followed by a braced, angle-bracketed, or quoted name/number or by a plain "
    "number\0"
    "a numbered reference must not be zero\0"
    "an argument is not allowed for (*ACCEPT), (*FAIL), or (*COMMIT)\0"
    "(*VERB) not recognized\0"
    "number is too big\0"
    "subpattern name expected\0"
    "digit expected after (?+\0"
    "] is an invalid data character in JavaScript compatibility mode\0"
    "different names for subpatterns of the same number are not allowed\0"
    "(*MARK) must have an argument\0"
    "this version of vestra is not compiled with Unicode property support\0"
    "\\c must be followed by an ASCII character\0"
    "\\k is not followed by a braced, angle-bracketed, or quoted name\0"
    "internal error: unknown opcode in find_fixedlength()\0"
    "\\N is not supported in a class\0"
    "too many forward references\0"
    "disallowed Unicode code point (>= 0xd800 && <= 0xdfff)\0"
    "invalid UTF-16 string\0"
    "name is too long in (*MARK), (*PRUNE), (*SKIP), or (*THEN)\0"
    "character value in \\u.... sequence is too large\0"
    "invalid UTF-32 string\0";

constexpr int32_t ERROR_TEXT_SIZE = 2965;
static_assert(sizeof(ERROR_TEXTS) == ERROR_TEXT_SIZE);

const char* const MISSING_ERROR_TEXT = "Error text not found (please report)";

}  // namespace

const MV_STATIC<MV_INTEGER_8_ARRAY>& error_message_text() {
    static ONCE<MV_STATIC<MV_INTEGER_8_ARRAY>> text;
    return constant_table(text, [] {
        MV_INTEGER_8_ARRAY bytes = MV_INTEGER_8_ARRAY::make_with_dimensions({ERROR_TEXT_SIZE});
        for (int32_t i = 0; i < ERROR_TEXT_SIZE; ++i)
            bytes.put_at(static_cast<int8_t>(ERROR_TEXTS[i]), i);
        return bytes;
    });
}

MV_INTEGER_8_POINTER error_message(int32_t error_number) {
    MV_INTEGER_8_POINTER message =
        MV_INTEGER_8_POINTER::make_from_other(error_message_text().item());
    for (int32_t n = error_number; n > 0; --n) {
        while (message.item() != 0) message = message.plus(1);
        message = message.plus(1);
        if (message.item() == 0)
            return MV_INTEGER_8_POINTER::make_from_other(
                MV_UTILITIES::cached_c_string(MISSING_ERROR_TEXT));
    }
    return message;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
