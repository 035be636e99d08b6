// The compile entry end to end: the code it produces, the header, the
// start-of-match study, the option and argument checks and the error exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compile_errors.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/compiler/entry_harness.hpp"

namespace vestra {
namespace {

using test_support::compile;
using test_support::COMPILE_OUTCOME;

struct CODE_CASE {
    const char* pattern;
    int32_t options;
    std::vector<uint8_t> code;
};

class EntryCode : public ::testing::TestWithParam<CODE_CASE> {};

TEST_P(EntryCode, CompilesToTheseBytes) {
    const CODE_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern, c.options);
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    EXPECT_EQ(outcome.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, EntryCode,
    ::testing::Values(
        CODE_CASE{"", 0, {0x7D, 0x00, 0x03, 0x72, 0x00, 0x03, 0x00}},
        CODE_CASE{"a|bc",
                  0,
                  {0x7D, 0x00, 0x05, 0x1D, 0x61, 0x71, 0x00, 0x07, 0x1D, 0x62, 0x1D, 0x63, 0x72,
                   0x00, 0x0C, 0x00}},
        // An empty middle branch still gets its own NEXT_ALTERNATIVE.
        CODE_CASE{"a||b",
                  0,
                  {0x7D, 0x00, 0x05, 0x1D, 0x61, 0x71, 0x00, 0x03, 0x71, 0x00, 0x05, 0x1D, 0x62,
                   0x72, 0x00, 0x0D, 0x00}},
        CODE_CASE{"a(b)c", 0, {0x7D, 0x00, 0x11, 0x1D, 0x61, 0x7F, 0x00, 0x07, 0x00, 0x01, 0x1D,
                               0x62, 0x72, 0x00, 0x07, 0x1D, 0x63, 0x72, 0x00, 0x11, 0x00}},
        CODE_CASE{"()",
                  0,
                  {0x7D, 0x00, 0x0B, 0x7F, 0x00, 0x05, 0x00, 0x01, 0x72, 0x00, 0x05, 0x72, 0x00,
                   0x0B, 0x00}},
        CODE_CASE{"(?:)",
                  0,
                  {0x7D, 0x00, 0x09, 0x7D, 0x00, 0x03, 0x72, 0x00, 0x03, 0x72, 0x00, 0x09, 0x00}},
        CODE_CASE{"(?!)", 0, {0x7D, 0x00, 0x04, 0x97, 0x72, 0x00, 0x04, 0x00}},
        CODE_CASE{"(?>a)",
                  0,
                  {0x7D, 0x00, 0x0B, 0x7C, 0x00, 0x05, 0x1D, 0x61, 0x72, 0x00, 0x05, 0x72, 0x00,
                   0x0B, 0x00}},
        CODE_CASE{"\\Qa*b\\E",
                  0,
                  {0x7D, 0x00, 0x09, 0x1D, 0x61, 0x1D, 0x2A, 0x1D, 0x62, 0x72, 0x00, 0x09, 0x00}},
        CODE_CASE{"(?i)abc",
                  0,
                  {0x7D, 0x00, 0x09, 0x1E, 0x61, 0x1E, 0x62, 0x1E, 0x63, 0x72, 0x00, 0x09, 0x00}},
        CODE_CASE{"x(?i)abc",
                  0,
                  {0x7D, 0x00, 0x0B, 0x1D, 0x78, 0x1E, 0x61, 0x1E, 0x62, 0x1E, 0x63, 0x72, 0x00,
                   0x0B, 0x00}},
        // An option set in one branch holds for the later branches of its
        // group and ends with the group.
        CODE_CASE{"(a(?i)b|c)d", 0, {0x7D, 0x00, 0x16, 0x7F, 0x00, 0x09, 0x00, 0x01, 0x1D,
                                     0x61, 0x1E, 0x62, 0x71, 0x00, 0x05, 0x1E, 0x63, 0x72,
                                     0x00, 0x0E, 0x1D, 0x64, 0x72, 0x00, 0x16, 0x00}},
        // Both branches of the reset group number their group 1; "c" is 2.
        CODE_CASE{"(?|(a)|(b))(c)", 0, {0x7D, 0x00, 0x2A, 0x7D, 0x00, 0x0D, 0x7F, 0x00, 0x07, 0x00,
                                        0x01, 0x1D, 0x61, 0x72, 0x00, 0x07, 0x71, 0x00, 0x0D, 0x7F,
                                        0x00, 0x07, 0x00, 0x01, 0x1D, 0x62, 0x72, 0x00, 0x07, 0x72,
                                        0x00, 0x1A, 0x7F, 0x00, 0x07, 0x00, 0x02, 0x1D, 0x63, 0x72,
                                        0x00, 0x07, 0x72, 0x00, 0x2A, 0x00}},
        // A group holding a reference to itself is wrapped atomically.
        CODE_CASE{"(a\\1)", 0, {0x7D, 0x00, 0x16, 0x7B, 0x00, 0x10, 0x7F, 0x00, 0x0A,
                                0x00, 0x01, 0x1D, 0x61, 0x6D, 0x00, 0x01, 0x72, 0x00,
                                0x0A, 0x72, 0x00, 0x10, 0x72, 0x00, 0x16, 0x00}},
        // The newline convention chosen by a leading item ends a comment.
        CODE_CASE{"(*CR)(?x)a#c\rb",
                  0,
                  {0x7D, 0x00, 0x07, 0x1D, 0x61, 0x1D, 0x62, 0x72, 0x00, 0x07, 0x00}},
        CODE_CASE{"(?x)a#c\rb", 0, {0x7D, 0x00, 0x05, 0x1D, 0x61, 0x72, 0x00, 0x05, 0x00}},
        CODE_CASE{"(*CRLF)(?x)a#c\r\nb",
                  0,
                  {0x7D, 0x00, 0x07, 0x1D, 0x61, 0x1D, 0x62, 0x72, 0x00, 0x07, 0x00}},
        CODE_CASE{"(*CRLF)(?x)a#c\rb", 0, {0x7D, 0x00, 0x05, 0x1D, 0x61, 0x72, 0x00, 0x05, 0x00}},
        CODE_CASE{"(?x)a#c\x0b"
                  "b",
                  OPT_NEWLINE_ANY,
                  {0x7D, 0x00, 0x07, 0x1D, 0x61, 0x1D, 0x62, 0x72, 0x00, 0x07, 0x00}}));

TEST(EntryHeader, EmptyPatternBlock) {
    COMPILE_OUTCOME outcome = compile("");
    ASSERT_TRUE(outcome.compiled);
    EXPECT_EQ(outcome.magic_number, PATTERN_MAGIC);
    EXPECT_EQ(outcome.size, 55u);
    EXPECT_EQ(outcome.name_table_offset, 48);
    EXPECT_EQ(outcome.name_count, 0);
    EXPECT_EQ(outcome.name_entry_size, 0);
    EXPECT_EQ(outcome.top_bracket, 0);
    EXPECT_EQ(outcome.flags, FLAG_CODE_UNIT_8);
    EXPECT_EQ(outcome.options, 0u);
    EXPECT_EQ(outcome.tables, nullptr);
    EXPECT_EQ(outcome.error, ERROR_NONE);
    EXPECT_EQ(outcome.offset, 0);
    EXPECT_EQ(outcome.message, "");
}

TEST(EntryHeader, GroupCounts) {
    EXPECT_EQ(compile("a(b)c").top_bracket, 1);
    EXPECT_EQ(compile("(?|(a)|(b))(c)").top_bracket, 2);
    EXPECT_EQ(compile("(?|(a)(b)|(c))").top_bracket, 2);
    COMPILE_OUTCOME self = compile("(a\\1)");
    EXPECT_EQ(self.top_bracket, 1);
    EXPECT_EQ(self.top_backref, 1);
}

// A condition on a group needs its capture as a back reference does, so
// that the match keeps it however short the caller's vector; a named one
// may test any later group of its name.
TEST(EntryHeader, ConditionsOnGroupsCountAsBackReferences) {
    EXPECT_EQ(compile("(a)(b)(c)(?(2)x)").top_backref, 2);
    EXPECT_EQ(compile("(?(+2)x)(a)(b)(c)").top_backref, 2);
    EXPECT_EQ(compile("(?J)(?<n>a)(b)(?<n>c)(?(<n>)x)").top_backref, 3);
    EXPECT_EQ(compile("(a)(?(R1)x)(?(DEFINE)y)").top_backref, 0);
}

// Tables are recorded in the header only when they are not the defaults.
TEST(EntryHeader, TablesInUse) {
    const MV_NATURAL_8_ARRAY& defaults = default_character_tables().item();
    MV_NATURAL_8_ARRAY own = defaults.duplicate();
    EXPECT_EQ(compile("a", 0, own).tables, own.c_pointer());
    EXPECT_EQ(compile("a", 0, defaults).tables, nullptr);
}

struct STUDY_CASE {
    const char* pattern;
    int32_t options;
    uint32_t header_options;  // expected options, newline field and study bits included
    uint16_t study_flags;     // expected flags besides FLAG_CODE_UNIT_8
    uint16_t first_char;
    uint16_t req_char;
};

// The options and hints the header ends with: the caller's options, those
// of the leading items and of a setting at the very start, and what the
// study adds.
class EntryStudy : public ::testing::TestWithParam<STUDY_CASE> {};

TEST_P(EntryStudy, SetsTheseOptionsAndHints) {
    const STUDY_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern, c.options);
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    EXPECT_EQ(outcome.options, c.header_options);
    EXPECT_EQ(outcome.flags, FLAG_CODE_UNIT_8 | c.study_flags);
    EXPECT_EQ(outcome.first_char, c.first_char);
    EXPECT_EQ(outcome.req_char, c.req_char);
}

constexpr uint16_t FIRST = FLAG_FIRST_CHAR_SET;
constexpr uint16_t FIRST_ANY_CASE = FLAG_FIRST_CHAR_SET | FLAG_FIRST_CHAR_CASELESS;
constexpr uint16_t REQ = FLAG_REQ_CHAR_SET;
constexpr uint16_t REQ_ANY_CASE = FLAG_REQ_CHAR_SET | FLAG_REQ_CHAR_CASELESS;

INSTANTIATE_TEST_SUITE_P(
    Patterns, EntryStudy,
    ::testing::Values(
        STUDY_CASE{"abc", 0, 0, FIRST | REQ, 'a', 'c'},
        STUDY_CASE{"a(b)c", 0, 0, FIRST | REQ, 'a', 'c'},
        STUDY_CASE{"(?i)abc", 0, OPT_IGNORE_CASE, FIRST_ANY_CASE | REQ_ANY_CASE, 'a', 'c'},
        // "1" has no other case, so it is compared exactly.
        STUDY_CASE{"(?i)1x", 0, OPT_IGNORE_CASE, FIRST | REQ_ANY_CASE, '1', 'x'},
        STUDY_CASE{"\n", 0, 0, FIRST | FLAG_HAS_CR_OR_LF, '\n', 0},
        STUDY_CASE{"^abc", 0, OPT_ANCHOR_START, 0, 0, 0},
        STUDY_CASE{"\\Aabc", 0, OPT_ANCHOR_START, 0, 0, 0},
        STUDY_CASE{"abc", OPT_ANCHOR_START, OPT_ANCHOR_START, 0, 0, 0},
        STUDY_CASE{"(?m)^a|^b", 0, OPT_LINE_ANCHORS, FLAG_START_AT_LINE_START, 0, 0},
        STUDY_CASE{"(?m)^a", 0, OPT_LINE_ANCHORS, FLAG_START_AT_LINE_START | REQ, 0, 'a'},
        STUDY_CASE{"(?m)(?(?=^)^|^)", 0, OPT_LINE_ANCHORS, FLAG_START_AT_LINE_START, 0, 0},
        // A quantified assertion condition leaves a marker, not an
        // assertion, in the condition's place: it always holds.
        STUDY_CASE{"(?m)(?(?=^)?^|^)", 0, OPT_LINE_ANCHORS, 0, 0, 0},
        STUDY_CASE{"(?m)(?(?=^){0}^|^)", 0, OPT_LINE_ANCHORS, 0, 0, 0},
        STUDY_CASE{"(*NO_START_OPT)abc", 0, OPT_NO_START_OPT, FIRST | REQ, 'a', 'c'},
        // A lookahead's required character stands only once the first is
        // decided: before it, a later item may become the first character at
        // the very position the lookahead asked for, and "a" would be sought
        // after itself.
        STUDY_CASE{"(?=(?:)a)a", 0, 0, FIRST, 'a', 0},
        // A star inside a lookahead pins neither the start nor a line start.
        STUDY_CASE{"(?s)(?=.*b)a", 0, OPT_DOT_MATCHES_NEWLINE, FIRST, 'a', 0},
        STUDY_CASE{"(?s)(?=.*b)(?:)a", 0, OPT_DOT_MATCHES_NEWLINE, REQ, 0, 'a'},
        STUDY_CASE{"(?=.*?\\D)(?:)_", 0, 0, REQ, 0, '_'},
        STUDY_CASE{"(?=.*?\\D)(?(R)b)_", 0, 0, REQ, 0, '_'},
        STUDY_CASE{"(?s).*a", 0, OPT_DOT_MATCHES_NEWLINE | OPT_ANCHOR_START, REQ, 0, 'a'},
        STUDY_CASE{".*a", 0, 0, FLAG_START_AT_LINE_START | REQ, 0, 'a'},
        STUDY_CASE{"x(?=(?:)a)", 0, 0, FIRST | REQ, 'x', 'a'},
        // A first character only a lookahead asserts is not consumed: the
        // same character required after it may be the very byte it looks
        // at, in either case; another one may not.
        STUDY_CASE{"(?=a)(?:)a", 0, 0, FIRST, 'a', 0},
        STUDY_CASE{"(?=a)(?:)(?i)A", 0, 0, FIRST, 'a', 0},
        STUDY_CASE{"(?=a)(?:)ab", 0, 0, FIRST | REQ, 'a', 'b'},
        // An item repeated no time leaves the code at the pattern's start:
        // the setting after it still makes the required character caseless.
        STUDY_CASE{"x{0}(?i)c", 0, 0, REQ_ANY_CASE, 0, 'c'},
        // Leading items: a later one replaces what an earlier one or the
        // caller chose.
        STUDY_CASE{"(*CR)(*LF)a", 0, OPT_NEWLINE_LF, FIRST, 'a', 0},
        STUDY_CASE{"(*LF)(*CR)a", 0, OPT_NEWLINE_CR, FIRST, 'a', 0},
        STUDY_CASE{"(*CRLF)a", 0, OPT_NEWLINE_CRLF, FIRST, 'a', 0},
        STUDY_CASE{"(*ANY)a", OPT_NEWLINE_CR, OPT_NEWLINE_ANY, FIRST, 'a', 0},
        STUDY_CASE{"(*ANYCRLF)a", 0, OPT_NEWLINE_ANYCRLF, FIRST, 'a', 0},
        STUDY_CASE{"(*BSR_ANYCRLF)(*BSR_UNICODE)a", 0, OPT_BSR_UNICODE, FIRST, 'a', 0},
        STUDY_CASE{"(*BSR_UNICODE)a", OPT_BSR_ANYCRLF, OPT_BSR_UNICODE, FIRST, 'a', 0},
        STUDY_CASE{"(*NO_START_OPT)", 0, OPT_NO_START_OPT, 0, 0, 0},
        STUDY_CASE{"a", OPT_NEWLINE_CRLF, OPT_NEWLINE_CRLF, FIRST, 'a', 0},
        // Only an assertion gives the first character here.
        STUDY_CASE{"(?=a)\\w", 0, 0, FIRST, 'a', 0},
        // A match may start with "A" through the second branch.
        STUDY_CASE{"(?=a|(?i)a)\\w", 0, 0, FIRST_ANY_CASE, 'a', 0},
        // Merging branches: the same first character survives; differing
        // ones are lost, a first character standing in for a missing
        // required one, and differing flags lose both.
        STUDY_CASE{"x|x", 0, 0, FIRST, 'x', 0}, STUDY_CASE{"a|b", 0, 0, 0, 0, 0},
        STUDY_CASE{"ac|ad", 0, 0, FIRST, 'a', 0}, STUDY_CASE{"ab|cb", 0, 0, REQ, 0, 'b'},
        STUDY_CASE{"a|ba", 0, 0, REQ, 0, 'a'}, STUDY_CASE{"(?i:a)|a", 0, 0, 0, 0, 0}));

struct ERROR_CASE {
    const char* pattern;
    int32_t options;
    int32_t error;
    int32_t offset;
    const char* message;
};

class EntryError : public ::testing::TestWithParam<ERROR_CASE> {};

TEST_P(EntryError, ReportsNumberOffsetAndMessage) {
    const ERROR_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern, c.options);
    EXPECT_FALSE(outcome.compiled);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.offset, c.offset);
    EXPECT_EQ(outcome.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, EntryError,
    ::testing::Values(
        ERROR_CASE{"a)", 0, ERROR_UNMATCHED_PARENTHESES, 1, "unmatched parentheses"},
        ERROR_CASE{"(*CR)a)", 0, ERROR_UNMATCHED_PARENTHESES, 6, "unmatched parentheses"},
        ERROR_CASE{"(a", 0, ERROR_MISSING_PARENTHESIS, 2, "missing )"},
        // A reference may name a later group; one past the last is found
        // once the whole pattern is compiled.
        ERROR_CASE{"(a)\\2", 0, ERROR_NONEXISTENT_SUBPATTERN, 5,
                   "reference to non-existent subpattern"},
        ERROR_CASE{"(?#note", 0, ERROR_MISSING_COMMENT_END, 7, "missing ) after comment"},
        ERROR_CASE{"(?q)", 0, ERROR_BAD_OPTION_LETTER, 2, "unrecognized character after (? or (?-"},
        ERROR_CASE{"(*UTF8)abc", 0, ERROR_NO_UTF_SUPPORT, 0,
                   "this version of vestra is compiled without UTF support"},
        ERROR_CASE{"(*UTF)abc", 0, ERROR_NO_UTF_SUPPORT, 0,
                   "this version of vestra is compiled without UTF support"},
        ERROR_CASE{"abc", OPT_UTF8, ERROR_NO_UTF_SUPPORT, 0,
                   "this version of vestra is compiled without UTF support"},
        ERROR_CASE{"(*UCP)x", 0, ERROR_NO_PROPERTY_SUPPORT, 0,
                   "this version of vestra is not compiled with Unicode property support"},
        ERROR_CASE{"a", OPT_NOT_LINE_START, ERROR_UNKNOWN_OPTION_BITS, 0,
                   "unknown option bit(s) set"},
        ERROR_CASE{"a", 0x10000, ERROR_UNKNOWN_OPTION_BITS, 0, "unknown option bit(s) set"},
        ERROR_CASE{"a", OPT_BSR_ANYCRLF | OPT_BSR_UNICODE, ERROR_INCONSISTENT_NEWLINE, 0,
                   "inconsistent NEWLINE options"},
        ERROR_CASE{"a", 0x600000, ERROR_INCONSISTENT_NEWLINE, 0, "inconsistent NEWLINE options"},
        ERROR_CASE{"a", 0x700000, ERROR_INCONSISTENT_NEWLINE, 0, "inconsistent NEWLINE options"}));

// The leading items stay part of the pattern text: they are skipped, not
// removed, so "(*CR)" alone compiles to an empty pattern.
TEST(EntryLeadingItems, AreSkippedNotCompiled) {
    EXPECT_EQ(compile("(*CR)").code, compile("").code);
    EXPECT_EQ(compile("(*CR)(*LF)ab").code, compile("ab").code);
}

// The compiled length may reach the limit exactly; one more byte is too
// large, reported where the length pass stopped.
TEST(EntryLimits, CompiledLengthLimit) {
    // 3 + 2 per literal + 1 for "\d" + 3 + 1 = 65536.
    std::string at_limit(32764, 'a');
    at_limit += "\\d";
    COMPILE_OUTCOME fits = compile(at_limit);
    ASSERT_TRUE(fits.compiled) << fits.error << " " << fits.message;
    EXPECT_EQ(fits.code.size(), 65536u);
    EXPECT_EQ(fits.code.back(), 0);

    std::string past_limit = at_limit + "\\d";
    COMPILE_OUTCOME too_large = compile(past_limit);
    EXPECT_EQ(too_large.error, ERROR_PATTERN_TOO_LARGE);
    EXPECT_EQ(too_large.offset, static_cast<int32_t>(past_limit.size()));
    EXPECT_EQ(too_large.message, "regular expression is too large");
}

// The out-arguments: the text cell is required, the code cell is optional,
// the offset cell is required for an offset.
class EntryArguments : public ::testing::Test {
protected:
    MV_INTEGER_8_ARRAY pattern_ = MV_UTILITIES::to_c_char_array("a)");
    MV_INTEGER_32_ARRAY error_code_ = MV_INTEGER_32_ARRAY::make_from_array({1234});
    MV_POINTER_ARRAY<MV_INTEGER_8_POINTER> error_text_ =
        MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY error_offset_ = MV_INTEGER_32_ARRAY::make_from_array({1234});
    MV_NATURAL_8_POINTER no_tables_ = MV_NATURAL_8_POINTER::make_null();
};

TEST_F(EntryArguments, MissingTextCellGives99AndNothingElse) {
    auto compiled = P_VESTRA_COMPILE_STATIC::compile_pattern_with_error_code(
        pattern_, 0, error_code_, MV_POINTER_POINTER<MV_INTEGER_8_POINTER>::make_null(),
        error_offset_, no_tables_);
    EXPECT_TRUE(compiled.is_null());
    EXPECT_EQ(error_code_.item(), ERROR_TEXT_CELL_MISSING);
    EXPECT_EQ(error_offset_.item(), 1234);
}

TEST_F(EntryArguments, MissingOffsetCellGives16WithoutOffset) {
    auto compiled = P_VESTRA_COMPILE_STATIC::compile_pattern_with_error_code(
        pattern_, 0, error_code_, error_text_, MV_INTEGER_32_POINTER::make_null(), no_tables_);
    EXPECT_TRUE(compiled.is_null());
    EXPECT_EQ(error_code_.item(), ERROR_OFFSET_CELL_MISSING);
    EXPECT_EQ(MV_UTILITIES::string_from_c(error_text_.item()), "erroffset passed as NULL");
}

TEST_F(EntryArguments, CompilePatternReportsWithoutErrorCode) {
    auto compiled = P_VESTRA_COMPILE_STATIC::compile_pattern(pattern_, 0, error_text_,
                                                             error_offset_, no_tables_);
    EXPECT_TRUE(compiled.is_null());
    EXPECT_EQ(error_offset_.item(), 1);
    EXPECT_EQ(MV_UTILITIES::string_from_c(error_text_.item()), "unmatched parentheses");
}

TEST_F(EntryArguments, SuccessClearsTheOutArguments) {
    MV_INTEGER_8_ARRAY good = MV_UTILITIES::to_c_char_array("ab");
    error_text_.set_item(MV_INTEGER_8_POINTER::make_from_other(good));
    auto compiled = P_VESTRA_COMPILE_STATIC::compile_pattern_with_error_code(
        good, 0, error_code_, error_text_, error_offset_, no_tables_);
    ASSERT_FALSE(compiled.is_null());
    EXPECT_EQ(error_code_.item(), ERROR_NONE);
    EXPECT_EQ(error_offset_.item(), 0);
    EXPECT_TRUE(error_text_.item().is_null());
    MV_UTILITIES::free_c_memory(compiled);
}

}  // namespace
}  // namespace vestra
