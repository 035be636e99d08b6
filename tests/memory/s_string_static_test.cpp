/*
 * Checks the C-style string and memory routines of S_STRING_STATIC against small literal inputs.
 * The string tests wrap literals in signed-byte pointer views and walk through tables of cases.
 * The memory tests share a fixture whose sixteen bytes each hold their own index, so a misplaced
 * or missing byte shows in the value found. Zero counts over null addresses and negative counts
 * get their own tests, since the first must do nothing and the second must raise an error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "memory/mv_utilities.hpp"
#include "memory/s_string_static.hpp"
#include "memory_test_support.hpp"

namespace vestra {
namespace {

MV_INTEGER_8_POINTER text(const char* bytes) {
    return MV_INTEGER_8_POINTER::make_from_pointer(bytes);
}

// Texts with bytes from 0x80 on compare as negative bytes.
TEST(CompareStrings, SignedBytesUpToTheFirstDifferenceOrNul) {
    // The result is exactly -1, 0 or 1, not just a sign. "\xC3" is -61 as a signed byte and so
    // sorts before "a", which is 97; "\xFF" is -1 and sorts after "\x80", which is -128.
    struct {
        const char* left;
        const char* right;
        int32_t result;
    } cases[] = {
        {"", "", 0},       {"abc", "abd", -1},  {"abd", "abc", 1},  {"abc", "abc", 0},
        {"a", "ab", -1},   {"ab", "a", 1},      {"\xC3", "a", -1},  {"a", "a\xE9", 1},
        {"a\x7F", "a", 1}, {"\xFF", "\x80", 1}, {"zzz", "\x01", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S_STRING_STATIC::compare_strings(text(c.left), text(c.right)), c.result)
            << '"' << c.left << "\" vs \"" << c.right << '"';
    }
}

TEST(CompareStrings, AtMostNBytes) {
    // The two arrays agree up to the NUL at index 2 and differ after it, so a comparison with n =
    // 10 that ran on past the NUL would not give 0.
    static const char same_start[] = "ab\0XY";
    static const char other_tail[] = "ab\0QZ";
    struct {
        const char* left;
        const char* right;
        int32_t n;
        int32_t result;
    } cases[] = {
        {"abcX", "abcY", 3, 0}, {"abcX", "abcY", 4, -1},
        {"abcY", "abcX", 4, 1}, {same_start, other_tail, 10, 0},  // stops at the common NUL
        {"\xE9", "a", 1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S_STRING_STATIC::compare_strings_n(text(c.left), text(c.right), c.n), c.result)
            << c.left << " " << c.n;
    }
    // n of 0 or less reads nothing: null addresses are never touched.
    for (int32_t n : {0, -5}) {
        EXPECT_EQ(S_STRING_STATIC::compare_strings_n(MV_INTEGER_8_POINTER::make_null(),
                                                     MV_INTEGER_8_POINTER::make_null(), n),
                  0);
    }
    // An array is a string view too.
    EXPECT_EQ(S_STRING_STATIC::compare_strings_n(text("(*CR)x"),
                                                 MV_UTILITIES::cached_c_string("(*CR)"), 5),
              0);
}

TEST(StringLength, CountsTheBytesBeforeTheNul) {
    EXPECT_EQ(S_STRING_STATIC::string_length(text("")), 0);
    EXPECT_EQ(S_STRING_STATIC::string_length(text("abc")), 3);
    // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
    // and the b would join it.
    EXPECT_EQ(S_STRING_STATIC::string_length(text("a\xFF"
                                                  "b\0c")),
              3);
}

class MemoryRoutines : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so what one test writes here never
    // reaches another.
    uint8_t bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    MV_VOID_POINTER at(int offset) { return MV_VOID_POINTER::make_from_pointer(bytes + offset); }
};

TEST_F(MemoryRoutines, BytesEqualComparesExactlyNBytes) {
    uint8_t copy[16];
    std::memcpy(copy, bytes, sizeof copy);
    copy[5] = 99;
    auto other = MV_VOID_POINTER::make_from_pointer(copy);
    // The arrays differ at index 5 alone: a count of 5 stops just short of it, a count of 6 takes
    // it in.
    EXPECT_TRUE(S_STRING_STATIC::bytes_equal(at(0), other, 5));
    EXPECT_FALSE(S_STRING_STATIC::bytes_equal(at(0), other, 6));
    EXPECT_TRUE(S_STRING_STATIC::bytes_equal(at(0), at(3), 0));
}

TEST_F(MemoryRoutines, MoveHandlesOverlapCopyAndFillReturnTheDestination) {
    const MV_VOID_POINTER destination = at(2);
    // Source bytes 0 to 4 overlap destination bytes 2 to 6. A plain forward copy would read bytes
    // it had already overwritten and leave 0 1 0 1 0 1 0. The result is compared by address, as
    // the routine returns a reference to its own argument, not a copy.
    EXPECT_EQ(&S_STRING_STATIC::move_memory(destination, at(0), 5), &destination);
    const uint8_t moved[] = {0, 1, 0, 1, 2, 3, 4, 7};
    EXPECT_EQ(std::memcmp(bytes, moved, sizeof moved), 0);

    const MV_VOID_POINTER copy_target = at(10);
    // After the move the first three bytes are 0, 1, 0. Byte 13 still holding 13 shows that the
    // copy ended after three.
    EXPECT_EQ(&S_STRING_STATIC::copy_memory(copy_target, at(0), 3), &copy_target);
    EXPECT_EQ(std::memcmp(bytes + 10, moved, 3), 0);
    EXPECT_EQ(bytes[13], 13);

    const MV_VOID_POINTER filled = at(4);
    // Only the low byte of 0x141 is stored: 0x41, the letter A. Bytes 3 and 7 are compared as
    // well, so a fill that began early or ran long would show.
    EXPECT_EQ(&S_STRING_STATIC::fill_memory(filled, 0x141, 3), &filled);
    // The literal is in pieces because A is a hex digit and would join the escape before it.
    EXPECT_EQ(std::memcmp(bytes + 3,
                          "\x01"
                          "AAA"
                          "\x07",
                          5),
              0);
}

TEST_F(MemoryRoutines, ZeroBytesTouchNothing) {
    auto nowhere = MV_VOID_POINTER::make_null();
    S_STRING_STATIC::copy_memory(nowhere, nowhere, 0);
    S_STRING_STATIC::move_memory(nowhere, nowhere, 0);
    S_STRING_STATIC::fill_memory(nowhere, 1, 0);
    EXPECT_TRUE(S_STRING_STATIC::bytes_equal(nowhere, at(0), 0));
}

TEST_F(MemoryRoutines, ANegativeCountIsRefusedNotWidened) {
    const std::string message = "A byte count must not be negative.";
    // Converted to an unsigned 64-bit size, -1 would become 18446744073709551615, so the sign has
    // to be checked before any such conversion.
    expect_error<CHECK_VIOLATION>([&] { S_STRING_STATIC::copy_memory(at(0), at(8), -1); }, message);
    expect_error<CHECK_VIOLATION>([&] { S_STRING_STATIC::move_memory(at(0), at(8), -1); }, message);
    expect_error<CHECK_VIOLATION>([&] { S_STRING_STATIC::fill_memory(at(0), 0, -2); }, message);
    expect_error<CHECK_VIOLATION>([&] { S_STRING_STATIC::bytes_equal(at(0), at(8), -3); }, message);
    EXPECT_EQ(bytes[0], 0);
}

}  // namespace
}  // namespace vestra
