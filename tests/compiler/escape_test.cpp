// read_escape: what each backslash sequence stands for, where it ends, and
// its errors. Every pattern sits in a block of exactly its own size, so a
// look-ahead past the terminating NUL shows under the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/compile_errors.hpp"
#include "compiler/escapes.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "records/compiled_pattern_format.hpp"

namespace vestra {
namespace {

using P_VESTRA_COMPILE_STATIC::read_escape;

// Expected character values in the tables are bytes from 0 to 255, so -1 cannot be mistaken for
// one of them.
constexpr int32_t ANY_CHAR_VALUE = -1;

// A result of 0 means a data character whose value is in `character`, a negative result is minus a
// group number, and otherwise it is one of the ESCAPE_ constants. `last_byte` must be filled in
// for error rows too, because the position is compared in either case.
struct ESCAPE_CASE {
    const char* pattern;  // starts with the backslash
    int32_t group_count;
    uint32_t options;
    bool in_class;
    int32_t result;
    int32_t character;  // ANY_CHAR_VALUE when not meaningful
    int32_t error;
    int32_t last_byte;  // offset of the sequence's last byte
};

struct ESCAPE_READ {
    int32_t result;
    uint32_t character;
    int32_t error;
    int32_t last_byte;
};

// Runs one sequence through read_escape in fresh cells and gathers everything it reports, both the
// return value and what it wrote through its arguments. The error cell has to start at 0, since
// read_escape leaves it alone on success and the caller compares it with an expected 0.
ESCAPE_READ read(const ESCAPE_CASE& c) {
    std::string text(c.pattern);
    auto pattern =
        MV_NATURAL_8_ARRAY::make_with_dimensions({static_cast<int32_t>(text.size() + 1)});
    // Only the text is copied, not its terminator. The one extra element must therefore already be
    // zero from the allocation, or the sequence would have no end.
    std::memcpy(pattern.c_pointer(), text.data(), text.size());
    auto position = MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    // The position is a one-element cell because read_escape moves it. It goes in pointing at the
    // backslash and comes out on the last byte it consumed, so the caller's next byte is one
    // further on.
    position.set_item(pattern);
    auto character = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
    auto error = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    int32_t result = read_escape(position, character, error, c.group_count,
                                 static_cast<int32_t>(c.options), c.in_class);
    // The moved position minus the start of the block gives the offset: 1 for "\n", 3 for "\x41".
    return {result, character.item(), error.item(), position.item().difference(pattern)};
}

// The empty fixture only carries the parameter type. The tables below all feed the single TEST_P,
// so a new sequence needs just a row, not a new test.
class ReadEscape : public ::testing::TestWithParam<ESCAPE_CASE> {};

TEST_P(ReadEscape, ClassifiesTheSequence) {
    const ESCAPE_CASE& c = GetParam();
    ESCAPE_READ got = read(c);
    EXPECT_EQ(got.error, c.error);
    // With an error expected, the result and the character are not compared, so those columns are
    // mere fillers in such rows. The position still counts: "\400" fails with 51 and must stop at
    // offset 3.
    if (c.error == 0) {
        EXPECT_EQ(got.result, c.result);
        // The marker is tested while the value is still signed. After the cast to unsigned, -1
        // would become 0xFFFFFFFF and be compared as a real character.
        if (c.character != ANY_CHAR_VALUE) {
            EXPECT_EQ(got.character, static_cast<uint32_t>(c.character));
        }
    }
    EXPECT_EQ(got.last_byte, c.last_byte);
}

constexpr uint32_t JS = OPT_JSCRIPT_COMPAT;
constexpr uint32_t STRICT = OPT_STRICT_ESCAPES;
constexpr int32_t ANY = ANY_CHAR_VALUE;

// The 0xE9 row guards against sign extension: a byte read as a signed char would arrive as
// 0xFFFFFFE9. An unknown letter such as "\q" stands for itself unless OPT_STRICT_ESCAPES turns it
// into error 3. Inside a class "\g" is the plain letter, as no reference can occur there.
INSTANTIATE_TEST_SUITE_P(DataCharacters, ReadEscape,
                         ::testing::Values(ESCAPE_CASE{"\\n", 0, 0, false, 0, 10, 0, 1},
                                           ESCAPE_CASE{"\\t", 0, 0, false, 0, 9, 0, 1},
                                           ESCAPE_CASE{"\\r", 0, 0, false, 0, 13, 0, 1},
                                           ESCAPE_CASE{"\\f", 0, 0, false, 0, 12, 0, 1},
                                           ESCAPE_CASE{"\\a", 0, 0, false, 0, 7, 0, 1},
                                           ESCAPE_CASE{"\\e", 0, 0, false, 0, 27, 0, 1},
                                           ESCAPE_CASE{"\\:", 0, 0, false, 0, ':', 0, 1},
                                           ESCAPE_CASE{"\\]", 0, 0, false, 0, ']', 0, 1},
                                           ESCAPE_CASE{"\\*", 0, 0, false, 0, '*', 0, 1},
                                           ESCAPE_CASE{"\\{", 0, 0, false, 0, '{', 0, 1},
                                           ESCAPE_CASE{"\\\xE9", 0, 0, false, 0, 0xE9, 0, 1},
                                           ESCAPE_CASE{"\\q", 0, 0, false, 0, 'q', 0, 1},
                                           ESCAPE_CASE{"\\q", 0, STRICT, false, 0, ANY, 3, 1},
                                           ESCAPE_CASE{"\\M", 0, STRICT, false, 0, ANY, 3, 1},
                                           ESCAPE_CASE{"\\g", 0, 0, true, 0, 'g', 0, 1}));

// For sequences with a tail the position stays on the letter, so "\k<a>" ends at offset 1 and the
// name is left for the caller to read. "\N{2}" is accepted because the braces form a quantifier.
// "\N{name}" and the unclosed "\N{" do not, and give error 37.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadEscape,
    ::testing::Values(ESCAPE_CASE{"\\A", 0, 0, false, ESCAPE_SUBJECT_START, ANY, 0, 1},
                      ESCAPE_CASE{"\\b", 0, 0, false, ESCAPE_WORD_BOUNDARY, ANY, 0, 1},
                      ESCAPE_CASE{"\\d", 0, 0, false, ESCAPE_DIGIT, ANY, 0, 1},
                      ESCAPE_CASE{"\\W", 0, 0, false, ESCAPE_NOT_WORD, ANY, 0, 1},
                      ESCAPE_CASE{"\\C", 0, 0, false, ESCAPE_ANY_BYTE, ANY, 0, 1},
                      ESCAPE_CASE{"\\R", 0, 0, false, ESCAPE_ANY_NEWLINE, ANY, 0, 1},
                      ESCAPE_CASE{"\\X", 0, 0, false, ESCAPE_GRAPHEME, ANY, 0, 1},
                      ESCAPE_CASE{"\\z", 0, 0, false, ESCAPE_SUBJECT_END, ANY, 0, 1},
                      ESCAPE_CASE{"\\E", 0, 0, false, ESCAPE_QUOTE_END, ANY, 0, 1},
                      ESCAPE_CASE{"\\Q", 0, 0, false, ESCAPE_QUOTE_START, ANY, 0, 1},
                      ESCAPE_CASE{"\\k<a>", 0, 0, false, ESCAPE_NAMED_REFERENCE, ANY, 0, 1},
                      ESCAPE_CASE{"\\N", 0, 0, false, ESCAPE_NOT_NEWLINE, ANY, 0, 1},
                      ESCAPE_CASE{"\\N{2}", 0, 0, false, ESCAPE_NOT_NEWLINE, ANY, 0, 1},
                      ESCAPE_CASE{"\\N{name}", 0, 0, false, 0, ANY, 37, 1},
                      ESCAPE_CASE{"\\N{", 0, 0, false, 0, ANY, 37, 1}));

// The expected values follow from making the letter upper case and flipping bit 0x40: "A" is 0x41
// and gives 1, "?" is 0x3F and gives 0x7F, "@" is 0x40 and gives 0. A lone backslash ends on the
// terminating NUL at offset 1, while "\c" without a usable character stops on the "c".
INSTANTIATE_TEST_SUITE_P(Controls, ReadEscape,
                         ::testing::Values(ESCAPE_CASE{"\\", 0, 0, false, 0, ANY, 1, 1},
                                           ESCAPE_CASE{"\\c", 0, 0, false, 0, ANY, 2, 1},
                                           ESCAPE_CASE{"\\cA", 0, 0, false, 0, 1, 0, 2},
                                           ESCAPE_CASE{"\\ca", 0, 0, false, 0, 1, 0, 2},
                                           ESCAPE_CASE{"\\c?", 0, 0, false, 0, 0x7F, 0, 2},
                                           ESCAPE_CASE{"\\c@", 0, 0, false, 0, 0, 0, 2},
                                           ESCAPE_CASE{"\\c\x80", 0, 0, false, 0, ANY, 68, 1}));

// The same digits change meaning with the group count: "\11" is octal 9 with 2 groups but a
// reference to group 11 with 11 groups, and octal again inside a class. A single digit such as
// "\9" is a reference even with no groups. Where 8 or 9 cannot start an octal number, the result
// is character 0 with the position still on the backslash, so the digit is read next as ordinary
// text. "\0" takes at most two more octal digits, leaving the "3" of "\0123".
INSTANTIATE_TEST_SUITE_P(OctalAndBackReferences, ReadEscape,
                         ::testing::Values(ESCAPE_CASE{"\\0", 0, 0, false, 0, 0, 0, 1},
                                           ESCAPE_CASE{"\\012", 0, 0, false, 0, 10, 0, 3},
                                           ESCAPE_CASE{"\\0123", 0, 0, false, 0, 10, 0, 3},
                                           ESCAPE_CASE{"\\08", 0, 0, false, 0, 0, 0, 1},
                                           ESCAPE_CASE{"\\377", 0, 0, false, 0, 0xFF, 0, 3},
                                           ESCAPE_CASE{"\\400", 0, 0, false, 0, ANY, 51, 3},
                                           ESCAPE_CASE{"\\2", 2, 0, false, -2, ANY, 0, 1},
                                           ESCAPE_CASE{"\\11", 2, 0, false, 0, 9, 0, 2},
                                           ESCAPE_CASE{"\\11", 11, 0, false, -11, ANY, 0, 2},
                                           ESCAPE_CASE{"\\11", 11, 0, true, 0, 9, 0, 2},
                                           ESCAPE_CASE{"\\9", 0, 0, false, -9, ANY, 0, 1},
                                           ESCAPE_CASE{"\\9", 0, 0, true, 0, 0, 0, 0},
                                           ESCAPE_CASE{"\\81", 0, 0, false, 0, 0, 0, 0},
                                           ESCAPE_CASE{"\\99999999999", 0, 0, false, 0, ANY, 61,
                                                       11}));

// Relative numbers count back from the groups opened so far: with 2 groups, "\g{-1}" is 2 - 1 + 1
// = 2 and "\g-2" is 1, while "\g-3" falls before the first group and gives 15. Absolute numbers
// are not checked against the count, so "\g2" passes with no groups. The last two rows pin
// overflow: 2147483640 is already refused, and all digits are consumed before error 61 is
// reported.
INSTANTIATE_TEST_SUITE_P(
    GReferences, ReadEscape,
    ::testing::Values(ESCAPE_CASE{"\\g2", 0, 0, false, -2, ANY, 0, 2},
                      ESCAPE_CASE{"\\g{2}", 0, 0, false, -2, ANY, 0, 4},
                      ESCAPE_CASE{"\\g{-1}", 2, 0, false, -2, ANY, 0, 5},
                      ESCAPE_CASE{"\\g-2", 2, 0, false, -1, ANY, 0, 3},
                      ESCAPE_CASE{"\\g-3", 2, 0, false, 0, ANY, 15, 3},
                      ESCAPE_CASE{"\\g0", 0, 0, false, 0, ANY, 58, 2},
                      ESCAPE_CASE{"\\g{0}", 0, 0, false, 0, ANY, 58, 4},
                      ESCAPE_CASE{"\\gx", 0, 0, false, 0, ANY, 58, 1},
                      ESCAPE_CASE{"\\g{12", 0, 0, false, 0, ANY, 57, 4},
                      ESCAPE_CASE{"\\g{ab}", 0, 0, false, ESCAPE_NAMED_REFERENCE, ANY, 0, 1},
                      ESCAPE_CASE{"\\g<ab>", 0, 0, false, ESCAPE_G_REFERENCE, ANY, 0, 1},
                      ESCAPE_CASE{"\\g'1'", 0, 0, false, ESCAPE_G_REFERENCE, ANY, 0, 1},
                      ESCAPE_CASE{"\\g2147483639", 0, 0, false, -2147483639, ANY, 0, 11},
                      ESCAPE_CASE{"\\g2147483640", 0, 0, false, 0, ANY, 61, 11},
                      ESCAPE_CASE{"\\g{99999999999999}", 0, 0, false, 0, ANY, 61, 16}));

INSTANTIATE_TEST_SUITE_P(Hexadecimal, ReadEscape,
                         ::testing::Values(ESCAPE_CASE{"\\x41", 0, 0, false, 0, 'A', 0, 3},
                                           ESCAPE_CASE{"\\x4g", 0, 0, false, 0, 4, 0, 2},
                                           ESCAPE_CASE{"\\x{41}", 0, 0, false, 0, 'A', 0, 5},
                                           ESCAPE_CASE{"\\x{000041}", 0, 0, false, 0, 'A', 0, 9},
                                           ESCAPE_CASE{"\\x{fF}", 0, 0, false, 0, 0xFF, 0, 5},
                                           ESCAPE_CASE{"\\x", 0, 0, false, 0, 0, 0, 1},
                                           ESCAPE_CASE{"\\x{}", 0, 0, false, 0, 0, 0, 3},
                                           ESCAPE_CASE{"\\x{100}", 0, 0, false, 0, ANY, 34, 6},
                                           ESCAPE_CASE{"\\x{123456789abcdef}", 0, 0, false, 0, ANY,
                                                       34, 18},
                                           ESCAPE_CASE{"\\x{4", 0, 0, false, 0, 0, 0, 1},
                                           ESCAPE_CASE{"\\x41", 0, JS, false, 0, 'A', 0, 3},
                                           ESCAPE_CASE{"\\x4", 0, JS, false, 0, 'x', 0, 1},
                                           ESCAPE_CASE{"\\u0041", 0, JS, false, 0, 'A', 0, 5},
                                           ESCAPE_CASE{"\\u0100", 0, JS, false, 0, ANY, 76, 5},
                                           ESCAPE_CASE{"\\u00G1", 0, JS, false, 0, 'u', 0, 1},
                                           ESCAPE_CASE{"\\u004", 0, JS, false, 0, 'u', 0, 1},
                                           ESCAPE_CASE{"\\U", 0, JS, false, 0, 'U', 0, 1},
                                           ESCAPE_CASE{"\\u0041", 0, 0, false, 0, ANY, 37, 1},
                                           ESCAPE_CASE{"\\U", 0, 0, false, 0, ANY, 37, 1},
                                           ESCAPE_CASE{"\\l", 0, 0, false, 0, ANY, 37, 1},
                                           ESCAPE_CASE{"\\L", 0, JS, false, 0, ANY, 37, 1}));

// An error number already in the cell stays: read_escape only ever sets it.
TEST(ReadEscapeErrorCell, IsNeverCleared) {
    auto pattern = MV_NATURAL_8_ARRAY::make_from_array({'\\', 'n', 0});
    auto position = MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    position.set_item(pattern);
    auto character = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
    // The preset 57 has nothing to do with "\n", so finding it afterwards shows that it was
    // neither cleared nor replaced.
    auto error = MV_INTEGER_32_ARRAY::make_from_array({57});
    // The sequence is still decoded in full: a stale error does not stop read_escape from
    // returning 0 and storing 10.
    EXPECT_EQ(read_escape(position, character, error, 0, 0, false), 0);
    EXPECT_EQ(error.item(), ERROR_BAD_G_REFERENCE);
    EXPECT_EQ(character.item(), 10u);
}

TEST(EscapeTables, HaveTheirSizesAndDigitBits) {
    const MV_INTEGER_16_ARRAY& codes = P_VESTRA_COMPILE_STATIC::escape_code_table().item();
    ASSERT_EQ(codes.total_count(), 75);
    int32_t non_zero = 0;
    // The comparison binds tighter than the addition, so each non-zero entry adds 1 rather than
    // its value.
    for (int32_t i = 0; i < codes.total_count(); ++i) non_zero += codes.item_at(i) != 0;
    EXPECT_EQ(non_zero, 45);
    const MV_NATURAL_8_ARRAY& digits = P_VESTRA_COMPILE_STATIC::digit_type_table().item();
    // This must be an ASSERT, because the loop below indexes all 256 entries and would run past a
    // shorter table.
    ASSERT_EQ(digits.total_count(), 256);
    for (int32_t c = 0; c < 256; ++c) {
        bool decimal = c >= '0' && c <= '9';
        bool hex = decimal || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        // Decimal digits carry both bits, 0x08 and 0x04, and hexadecimal letters only 0x08, so one
        // test of 0x08 accepts either kind. Comparing the whole value also rejects any stray bit.
        EXPECT_EQ(digits.item_at(c), (decimal ? 0x0C : hex ? 0x08 : 0)) << c;
    }
}

// The text starts after the brace because is_brace_quantifier is handed the pointer to that byte,
// not to the "{" itself.
struct BRACE_CASE {
    const char* text;  // what follows the "{"
    bool is_quantifier;
};

class BraceQuantifier : public ::testing::TestWithParam<BRACE_CASE> {};

TEST_P(BraceQuantifier, RecognisesCountedForms) {
    std::string text(GetParam().text);
    // An exact-size block again: the unclosed forms must stop at the NUL, and for the empty text
    // that NUL is the only element.
    auto pattern =
        MV_NATURAL_8_ARRAY::make_with_dimensions({static_cast<int32_t>(text.size() + 1)});
    std::memcpy(pattern.c_pointer(), text.data(), text.size());
    EXPECT_EQ(P_VESTRA_COMPILE_STATIC::is_brace_quantifier(pattern), GetParam().is_quantifier);
}

// A minimum is required and a maximum is not, so "12,}" counts and ",5}" does not. Spaces, other
// characters or a missing "}" make the brace ordinary text.
INSTANTIATE_TEST_SUITE_P(Forms, BraceQuantifier,
                         ::testing::Values(BRACE_CASE{"2}", true}, BRACE_CASE{"12,}", true},
                                           BRACE_CASE{"1,23}", true}, BRACE_CASE{",5}", false},
                                           BRACE_CASE{"}", false}, BRACE_CASE{" 1}", false},
                                           BRACE_CASE{"1,2", false}, BRACE_CASE{"1", false},
                                           BRACE_CASE{"1,", false}, BRACE_CASE{"1x}", false},
                                           BRACE_CASE{"", false}));

}  // namespace
}  // namespace vestra
