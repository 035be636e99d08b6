/*
 * Packs the messages of the error list into one block of bytes and finds a message by stepping
 * over those before it. The search counts messages and never sees their numbers, so a compile-time
 * check ties each number to its position. The block is built once, when error_message first asks
 * error_message_text for it.
 */
#include "compiler/compile_errors.hpp"

#include "memory/mv_utilities.hpp"
#include "records/constant_table.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// Every message with its 0 byte; the literal's own terminating 0 is the end
// mark.
#define VESTRA_RAISED_TEXT(number, name, message) message "\0"
#define VESTRA_UNRAISED_TEXT(number, message) message "\0"
constexpr char ERROR_TEXTS[] =
    VESTRA_COMPILE_ERRORS(VESTRA_RAISED_TEXT, VESTRA_RAISED_TEXT, VESTRA_UNRAISED_TEXT);
#undef VESTRA_RAISED_TEXT
#undef VESTRA_UNRAISED_TEXT

constexpr int32_t ERROR_TEXT_SIZE = sizeof(ERROR_TEXTS);

// The list is in number order with no gap, so the n-th message is error n's.
#define VESTRA_RAISED_NUMBER(number, name, message) number,
#define VESTRA_UNRAISED_NUMBER(number, message) number,
constexpr int32_t ERROR_NUMBERS[] = {
    VESTRA_COMPILE_ERRORS(VESTRA_RAISED_NUMBER, VESTRA_RAISED_NUMBER, VESTRA_UNRAISED_NUMBER)};
#undef VESTRA_RAISED_NUMBER
#undef VESTRA_UNRAISED_NUMBER

constexpr bool numbered_in_order() {
    for (int32_t i = 0; i < ERROR_COUNT; ++i)
        if (ERROR_NUMBERS[i] != i) return false;
    return true;
}
static_assert(numbered_in_order());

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
        // An empty message marks the end of the block. With 78 rows, the 78th step passes message
        // 77 and lands on the extra 0 byte, so larger numbers stop here too. A row with an empty
        // text would end the search too early.
        if (message.item() == 0)
            return MV_INTEGER_8_POINTER::make_from_other(
                MV_UTILITIES::cached_c_string(MISSING_ERROR_TEXT));
    }
    return message;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
