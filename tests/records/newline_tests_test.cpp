/*
 * Tests how a newline is recognised at a position and just before one, and how an option field is
 * turned into a newline convention and stored. The two recognisers share one case type and one
 * helper, which gives them a subject with no spare bytes around it and a length cell holding a
 * marker, so that a read outside the subject or a length written on a false answer shows up. The
 * convention tests then go from option field to type and bytes, and from there to the fields that
 * a caller keeps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "records/compiled_pattern_format.hpp"
#include "records/newline_tests.hpp"

namespace vestra {
namespace {

// Must differ from every length a newline can have here, 1 or 2, or a cell written on a false
// answer would go unnoticed.
constexpr int32_t UNTOUCHED = 99;

// A subject in a heap block of exactly its own size, so that a read before
// or after it is caught by the address sanitizer.
class EXACT_SUBJECT {
public:
    // Only the bytes themselves are copied, without the zero that a std::string keeps after its
    // last one; that zero could be read without harm and would hide a step past the end.
    explicit EXACT_SUBJECT(const std::string& bytes)
        : size_(static_cast<int32_t>(bytes.size())), block_(new uint8_t[bytes.size()]) {
        bytes.copy(reinterpret_cast<char*>(block_.get()), bytes.size());
    }
    // `i` may be the size itself, which gives the end limit, a position to compare with and not to
    // read. The pointer does not own the block, so it is good only while this object lives.
    MV_NATURAL_8_POINTER at(int32_t i) const {
        return MV_NATURAL_8_POINTER::make_from_pointer(block_.get()).plus(i);
    }
    MV_NATURAL_8_POINTER start() const { return at(0); }
    MV_NATURAL_8_POINTER end() const { return at(size_); }

private:
    int32_t size_;
    std::unique_ptr<uint8_t[]> block_;
};

struct NEWLINE_CASE {
    std::string name;
    std::string subject;
    // For NewlineAt the newline starts here; for NewlineBefore it ends just before here, so after
    // "a\r\nb" has its CR LF at 1 and 2, the position is 3.
    int32_t position;
    int32_t newline_type;
    int32_t utf_flag;
    bool expected;
    int32_t expected_length;  // UNTOUCHED when the answer is false
};

// The test framework needs names that are unique within a suite and made of letters and digits.
std::string case_name(const testing::TestParamInfo<NEWLINE_CASE>& info) { return info.param.name; }

// Runs one test with a length cell set to UNTOUCHED beforehand.
template <class Test>
void expect_answer(const NEWLINE_CASE& c, Test test) {
    EXACT_SUBJECT subject(c.subject);
    int32_t length = UNTOUCHED;
    bool answer = test(subject, c, MV_INTEGER_32_POINTER::make_from_pointer(&length));
    EXPECT_EQ(answer, c.expected);
    // Compared on false answers too, where the cell must still hold UNTOUCHED.
    EXPECT_EQ(length, c.expected_length);
}

class NewlineAt : public testing::TestWithParam<NEWLINE_CASE> {};

TEST_P(NewlineAt, AnswersAndLength) {
    expect_answer(GetParam(), [](const EXACT_SUBJECT& s, const NEWLINE_CASE& c,
                                 MV_INTEGER_32_POINTER length) {
        return is_newline_at(s.at(c.position), c.newline_type, s.end(), length, c.utf_flag);
    });
}

constexpr int32_t ANY = NEWLINE_TYPE_ANY;
constexpr int32_t ANYCRLF = NEWLINE_TYPE_ANYCRLF;

// A CR takes a following LF with it, for a length of 2, but at the end of the subject the next
// byte must not be looked at. LF then CR is no pair and counts 1. Type 0 accepts a vertical tab,
// so it is treated as ANY. The UTF flag alone turns the length of 0x85 from 1 to 2, though the
// subject holds one byte. A position at the end answers false.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewlineAt,
    testing::Values(NEWLINE_CASE{"LfAny", "a\n", 1, ANY, 0, true, 1},
                    NEWLINE_CASE{"LfAnyCrLf", "a\nb", 1, ANYCRLF, 0, true, 1},
                    NEWLINE_CASE{"CrLfAny", "\r\n", 0, ANY, 0, true, 2},
                    NEWLINE_CASE{"CrLfAnyCrLf", "\r\nx", 0, ANYCRLF, 0, true, 2},
                    NEWLINE_CASE{"CrAlone", "\rx", 0, ANYCRLF, 0, true, 1},
                    NEWLINE_CASE{"CrEndsTheSubject", "ab\r", 2, ANY, 0, true, 1},
                    NEWLINE_CASE{"CrEndsTheSubjectAnyCrLf", "\r", 0, ANYCRLF, 0, true, 1},
                    NEWLINE_CASE{"VtAny", "\v", 0, ANY, 0, true, 1},
                    NEWLINE_CASE{"FfAny", "\f", 0, ANY, 0, true, 1},
                    NEWLINE_CASE{"NelAny", "\x85", 0, ANY, 0, true, 1},
                    NEWLINE_CASE{"NelWithUtfFlag", "\x85", 0, ANY, 1, true, 2},
                    NEWLINE_CASE{"TypeZeroIsAny", "\v", 0, 0, 0, true, 1},
                    NEWLINE_CASE{"VtAnyCrLf", "\v", 0, ANYCRLF, 0, false, UNTOUCHED},
                    NEWLINE_CASE{"FfAnyCrLf", "\f", 0, ANYCRLF, 0, false, UNTOUCHED},
                    NEWLINE_CASE{"NelAnyCrLf", "\x85", 0, ANYCRLF, 1, false, UNTOUCHED},
                    NEWLINE_CASE{"OtherByte", "a\n", 0, ANY, 0, false, UNTOUCHED},
                    NEWLINE_CASE{"LfThenCrIsOne", "\n\r", 0, ANY, 0, true, 1},
                    NEWLINE_CASE{"AtTheSubjectEnd", "a", 1, ANY, 0, false, UNTOUCHED}),
    case_name);

class NewlineBefore : public testing::TestWithParam<NEWLINE_CASE> {};

TEST_P(NewlineBefore, AnswersAndLength) {
    expect_answer(GetParam(), [](const EXACT_SUBJECT& s, const NEWLINE_CASE& c,
                                 MV_INTEGER_32_POINTER length) {
        // The limit here is the first byte that may be read, while the end passed to is_newline_at
        // is one past the last.
        return is_newline_before(s.at(c.position), c.newline_type, s.start(), length, c.utf_flag);
    });
}

// An LF looks back for a CR, so one at offset 0 must first be tested against the start. Between CR
// and LF only the CR lies behind the position, giving 1; the LF ahead plays no part. Position 0
// has nothing before it and answers false.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewlineBefore,
    testing::Values(NEWLINE_CASE{"LfStartsTheSubject", "\nx", 1, ANY, 0, true, 1},
                    NEWLINE_CASE{"LfStartsTheSubjectAnyCrLf", "\n", 1, ANYCRLF, 0, true, 1},
                    NEWLINE_CASE{"AfterCrLf", "a\r\nb", 3, ANY, 0, true, 2},
                    NEWLINE_CASE{"AfterCrLfAnyCrLf", "\r\n", 2, ANYCRLF, 0, true, 2},
                    NEWLINE_CASE{"BetweenCrAndLf", "\r\n", 1, ANY, 0, true, 1},
                    NEWLINE_CASE{"AfterLfAfterOtherByte", "a\nb", 2, ANYCRLF, 0, true, 1},
                    NEWLINE_CASE{"AfterVtAny", "\v", 1, ANY, 0, true, 1},
                    NEWLINE_CASE{"AfterFfAny", "a\f", 2, ANY, 0, true, 1},
                    NEWLINE_CASE{"AfterNelAny", "\x85", 1, ANY, 0, true, 1},
                    NEWLINE_CASE{"AfterNelWithUtfFlag", "\x85", 1, ANY, 1, true, 2},
                    NEWLINE_CASE{"AfterVtAnyCrLf", "\v", 1, ANYCRLF, 0, false, UNTOUCHED},
                    NEWLINE_CASE{"AfterNelAnyCrLf", "\x85", 1, ANYCRLF, 0, false, UNTOUCHED},
                    NEWLINE_CASE{"AfterOtherByte", "\na", 2, ANY, 0, false, UNTOUCHED},
                    NEWLINE_CASE{"AtTheSubjectStart", "\n", 0, ANY, 0, false, UNTOUCHED}),
    case_name);

// The CR LF pair is looked for only inside the given limits, even when the
// bytes beyond them would complete it.
TEST(NewlineLimits, PairIsNotCompletedAcrossALimit) {
    EXACT_SUBJECT text("\r\n");
    int32_t length = UNTOUCHED;
    MV_INTEGER_32_POINTER cell = MV_INTEGER_32_POINTER::make_from_pointer(&length);
    // The end limit is offset 1, so the LF there is outside and the CR counts alone.
    EXPECT_TRUE(is_newline_at(text.at(0), ANY, text.at(1), cell, 0));
    EXPECT_EQ(length, 1);
    // The start limit is offset 1, so the LF there may be read but the CR at 0 may not, and the
    // length is 1 again, not 2.
    EXPECT_TRUE(is_newline_before(text.at(2), ANY, text.at(1), cell, 0));
    EXPECT_EQ(length, 1);
}

// What both the compiler and the matcher store for each newline field.
TEST(NewlineConvention, EachFieldNamesItsConvention) {
    struct CASE {
        uint32_t field;
        int32_t type;
        std::string bytes;
    };
    for (const CASE& c :
         {CASE{0, NEWLINE_TYPE_FIXED, "\n"}, CASE{OPT_NEWLINE_LF, NEWLINE_TYPE_FIXED, "\n"},
          CASE{OPT_NEWLINE_CR, NEWLINE_TYPE_FIXED, "\r"},
          CASE{OPT_NEWLINE_CRLF, NEWLINE_TYPE_FIXED, "\r\n"},
          CASE{OPT_NEWLINE_ANY, NEWLINE_TYPE_ANY, ""},
          CASE{OPT_NEWLINE_ANYCRLF, NEWLINE_TYPE_ANYCRLF, ""}}) {
        std::optional<NEWLINE_CONVENTION> convention = newline_convention(c.field);
        // Stops the test when there is no convention, since the lines below dereference the
        // optional.
        ASSERT_TRUE(convention) << c.field;
        EXPECT_EQ(convention->type, c.type) << c.field;
        // Built from the length because the bytes are not taken to end in a zero; the two
        // conventions that are not fixed have length 0 and give an empty string.
        EXPECT_EQ(std::string(convention->bytes, convention->bytes + convention->length), c.bytes)
            << c.field;
    }
    // Both values lie within the option bits that the reject masks accept, so the empty optional
    // is what tells a caller that the field names no convention.
    for (uint32_t field : {0x00600000u, 0x00700000u}) EXPECT_FALSE(newline_convention(field));
}

// A convention that is not fixed keeps the length and bytes of the last one.
TEST(NewlineConvention, StoresTheLengthAndBytesOfAFixedOneOnly) {
    struct FIELDS {
        int32_t nltype = -1;
        int32_t nllen = -1;
        void set_nltype(int32_t value) { nltype = value; }
        void set_nllen(int32_t value) { nllen = value; }
    } fields;
    struct BYTES {
        // The 9s mark the places not written: CR LF fills offsets 0 and 1 and leaves 2 and 3,
        // hence the "\x09\x09" expected below.
        uint8_t held[4] = {9, 9, 9, 9};
        void put_at(uint8_t value, int32_t at) { held[at] = value; }
    } nl;
    store_newline_convention(*newline_convention(OPT_NEWLINE_CRLF), fields, nl);
    EXPECT_EQ(fields.nltype, NEWLINE_TYPE_FIXED);
    EXPECT_EQ(fields.nllen, 2);
    EXPECT_EQ(std::string(nl.held, nl.held + 4), std::string("\r\n\x09\x09"));
    store_newline_convention(*newline_convention(OPT_NEWLINE_ANY), fields, nl);
    EXPECT_EQ(fields.nltype, NEWLINE_TYPE_ANY);
    // Still the 2 of CR LF, so nllen and the bytes mean something only while nltype is
    // NEWLINE_TYPE_FIXED; code that reads them has to look at the type first.
    EXPECT_EQ(fields.nllen, 2);
    EXPECT_EQ(nl.held[0], CR);
}

}  // namespace
}  // namespace vestra
