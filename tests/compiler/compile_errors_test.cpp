/*
 * Looks up messages by error number and checks the single block of text that they come from. The
 * block holds NUL-terminated messages in the order of their numbers, closed by one more NUL, and
 * the lookup returns a pointer into it. Numbers beyond the last message share one fallback text.
 * The last test stands apart and checks which errors count as internal.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "compiler/compile_errors.hpp"

namespace vestra {
namespace {

using P_VESTRA_COMPILE_STATIC::error_message;
using P_VESTRA_COMPILE_STATIC::error_message_text;

// Copies up to the first NUL, so the message must be terminated within its block.
std::string text_at(MV_INTEGER_8_POINTER message) {
    return std::string(static_cast<const char*>(message.c_pointer()));
}

const char* const NOT_FOUND = "Error text not found (please report)";

struct MESSAGE_CASE {
    int32_t number;
    std::string text;
};

// Zero and anything below it give "no error". 77 is the last number with a message of its own, and
// from 78 up to INT_MAX the fallback answers.
TEST(ErrorMessage, NumbersGiveTheirMessages) {
    const MESSAGE_CASE cases[] = {
        {0, "no error"},
        {-5, "no error"},
        {INT_MIN, "no error"},
        {ERROR_BACKSLASH_AT_END, "\\ at end of pattern"},
        {ERROR_MISSING_CLASS_END, "missing terminating ] for character class"},
        {ERROR_UNKNOWN_OPTION_BITS, "unknown option bit(s) set"},
        {ERROR_UNSUPPORTED_ESCAPE, "vestra does not support \\L, \\l, \\N{name}, \\U, or \\u"},
        {ERROR_BAD_G_REFERENCE,
         "\\g is not followed by a braced, angle-bracketed, or quoted name/number or by a plain "
         "number"},
        {ERROR_UNICODE_TOO_LARGE, "character value in \\u.... sequence is too large"},
        {77, "invalid UTF-32 string"},
        {78, NOT_FOUND},
        {1000, NOT_FOUND},
        {INT_MAX, NOT_FOUND},
    };
    for (const MESSAGE_CASE& each : cases)
        EXPECT_EQ(text_at(error_message(each.number)), each.text) << each.number;
}

TEST(ErrorMessage, KnownNumbersPointIntoTheText) {
    const MV_INTEGER_8_ARRAY& text = error_message_text().item();
    uintptr_t first = text.address();
    uintptr_t end = first + static_cast<uintptr_t>(text.byte_count());
    // Starting from 0 lets message 0 pass the comparison below. After that each address must
    // exceed the one before, so no two numbers share a message.
    uintptr_t previous = 0;
    for (int32_t n = 0; n <= 77; ++n) {
        uintptr_t at = error_message(n).address();
        EXPECT_GE(at, first) << n;
        EXPECT_LT(at, end) << n;
        EXPECT_GT(at, previous) << n;
        previous = at;
    }
}

TEST(ErrorMessage, FallbackIsTheSameBytesEveryTime) {
    EXPECT_EQ(error_message(78).address(), error_message(5000).address());
}

TEST(ErrorMessageText, HoldsSeventyEightMessagesAndTheEndMark) {
    const MV_INTEGER_8_ARRAY& text = error_message_text().item();
    ASSERT_EQ(text.total_count(), 2965);
    int32_t zeros = 0;
    for (int32_t i = 0; i < text.total_count(); ++i) zeros += text.item_at(i) == 0 ? 1 : 0;
    // Messages 0 to 77 end in 78 zeros and the end mark adds one, which is why the last two bytes
    // are both 0.
    EXPECT_EQ(zeros, 79);
    EXPECT_EQ(text.item_at(2963), 0);
    EXPECT_EQ(text.item_at(2964), 0);
    // Comparing addresses shows that repeated calls return the same object and not a fresh copy.
    EXPECT_EQ(&error_message_text(), &error_message_text());
}

// Only the refusals that mean the compiler broke its own rules; the
// workspace overrun speaks of an internal error but is a bound.
TEST(ErrorKinds, InternalErrorsAreTheFaultsOfTheCompiler) {
    for (int32_t error : {ERROR_UNEXPECTED_REPEAT, ERROR_CODE_OVERFLOW,
                          ERROR_FORWARD_REFERENCE_NOT_FOUND, ERROR_UNKNOWN_OPCODE_IN_LOOKBEHIND})
        EXPECT_TRUE(is_internal_compile_error(error)) << error;
    for (int32_t error : {ERROR_NONE, ERROR_WORKSPACE_OVERRUN, ERROR_UNMATCHED_PARENTHESES,
                          ERROR_PATTERN_TOO_LARGE, ERROR_COUNT, ERROR_TEXT_CELL_MISSING})
        EXPECT_FALSE(is_internal_compile_error(error)) << error;
}

}  // namespace
}  // namespace vestra
