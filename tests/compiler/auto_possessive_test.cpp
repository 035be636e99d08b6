// next_item_allows_possessive on its own: the repeated item as compiled
// code, the pattern text after its quantifier in a block of exactly its
// own size, so that a look-ahead past the terminating NUL shows under the
// sanitizers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/auto_possessive.hpp"
#include "memory/mv_array.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/compile_data_fixture.hpp"

namespace vestra {
namespace {

// A row of the tables below. Rows are filled by aggregate initialization, so the order of these
// fields fixes the order of the values in each row.
struct POSSESSIVE_CASE {
    std::vector<uint8_t> item;  // the repeated item
    const char* after;          // the pattern after the quantifier
    uint32_t options;
    // True where a character given back by the repeat could not help the rest to match, so that
    // the quantifier may become possessive. False also covers the rows where the function merely
    // declines to decide.
    bool allows;
};

// GoogleTest finds this overload by argument-dependent lookup and calls it to describe a failing
// row. Of the item it shows the opcode as a number, so A and ONE print alike, and it leaves out
// the options. The item needs at least one byte, because item[0] is read unchecked.
void PrintTo(const POSSESSIVE_CASE& c, std::ostream* os) {
    *os << "item " << int(c.item[0]) << " before '" << c.after << "'";
}

class NextItemAllowsPossessive : public test_support::CompileDataTest,
                                 public ::testing::WithParamInterface<POSSESSIVE_CASE> {};

TEST_P(NextItemAllowsPossessive, Decides) {
    const POSSESSIVE_CASE& c = GetParam();
    // The text after the quantifier is the whole pattern here, so pattern_text() stands where the
    // compiler would stand once it had read the quantifier.
    set_up_compile_data(c.after);
    // The array holds nothing but the item, which is why the call passes offset 0 for it.
    auto item = MV_NATURAL_8_ARRAY::make_from_values(c.item.begin(), c.item.end());
    int32_t answer = P_VESTRA_COMPILE_STATIC::next_item_allows_possessive(
        item, 0, pattern_text(), static_cast<int32_t>(c.options), compile_data_);
    // The answer is compared as a number, so a nonzero value other than 1 fails too.
    EXPECT_EQ(answer, c.allows ? 1 : 0);
}

// A character item is two bytes, the opcode and then the character. The type items of the second
// table are the opcode alone.
const std::vector<uint8_t> A = {LITERAL, 'a'};
const std::vector<uint8_t> CASELESS_A = {LITERAL_CASELESS, 'a'};
const std::vector<uint8_t> NOT_A = {NOT_LITERAL, 'a'};
const std::vector<uint8_t> CASELESS_NOT_A = {NOT_LITERAL_CASELESS, 'a'};
const std::vector<uint8_t> ONE = {LITERAL, '1'};
constexpr uint32_t X = OPT_FREE_SPACING;

// The answer is 1 when the two items share no character. "\\x62" is 'b', so 'a' before it allows
// the change, while "\\x61" is 'a' again and does not. NOT_A before "\\d" is refused because
// digits are among the characters that are not 'a'. The row with "\\R" shows a cautious 0: 'a' is
// no line break, yet the function does not claim it.
INSTANTIATE_TEST_SUITE_P(
    Characters, NextItemAllowsPossessive,
    ::testing::Values(POSSESSIVE_CASE{A, "b", 0, true}, POSSESSIVE_CASE{A, "a", 0, false},
                      POSSESSIVE_CASE{A, "\\x62", 0, true}, POSSESSIVE_CASE{A, "\\x61", 0, false},
                      POSSESSIVE_CASE{A, "\\d", 0, true}, POSSESSIVE_CASE{A, "\\D", 0, false},
                      POSSESSIVE_CASE{ONE, "\\D", 0, true}, POSSESSIVE_CASE{A, "\\w", 0, false},
                      POSSESSIVE_CASE{A, "\\W", 0, true}, POSSESSIVE_CASE{A, "\\s", 0, true},
                      POSSESSIVE_CASE{A, "\\h", 0, true}, POSSESSIVE_CASE{A, "\\H", 0, false},
                      POSSESSIVE_CASE{A, "\\v", 0, true}, POSSESSIVE_CASE{A, "\\R", 0, false},
                      POSSESSIVE_CASE{CASELESS_A, "B", 0, true},
                      POSSESSIVE_CASE{CASELESS_A, "A", 0, false},
                      POSSESSIVE_CASE{CASELESS_A, "a", 0, false},
                      POSSESSIVE_CASE{NOT_A, "a", 0, true}, POSSESSIVE_CASE{NOT_A, "b", 0, false},
                      POSSESSIVE_CASE{NOT_A, "\\d", 0, false},
                      POSSESSIVE_CASE{CASELESS_NOT_A, "A", 0, true},
                      POSSESSIVE_CASE{CASELESS_NOT_A, "b", 0, false}));

// The same rule for sets against characters and sets. A digit is also a word character, so
// DIGIT_CHAR before "\\w" gives 0, but no digit is white space, so "\\s" gives 1. Each line break
// that "\\R" matches begins with a vertical space character, hence 1 for NON_VERTICAL_SPACE before
// it. The row with "\t" puts a real tab into the pattern, not an escape.
INSTANTIATE_TEST_SUITE_P(Types, NextItemAllowsPossessive,
                         ::testing::Values(POSSESSIVE_CASE{{DIGIT_CHAR}, "a", 0, true},
                                           POSSESSIVE_CASE{{DIGIT_CHAR}, "5", 0, false},
                                           POSSESSIVE_CASE{{DIGIT_CHAR}, "\\s", 0, true},
                                           POSSESSIVE_CASE{{DIGIT_CHAR}, "\\w", 0, false},
                                           POSSESSIVE_CASE{{DIGIT_CHAR}, "\\R", 0, true},
                                           POSSESSIVE_CASE{{NON_DIGIT_CHAR}, "\\d", 0, true},
                                           POSSESSIVE_CASE{{NON_DIGIT_CHAR}, "7", 0, true},
                                           POSSESSIVE_CASE{{WORD_CHAR}, "\\s", 0, true},
                                           POSSESSIVE_CASE{{WORD_CHAR}, "\\d", 0, false},
                                           POSSESSIVE_CASE{{WORD_CHAR}, " ", 0, true},
                                           POSSESSIVE_CASE{{NON_WORD_CHAR}, "\\d", 0, true},
                                           POSSESSIVE_CASE{{SPACE_CHAR}, "x", 0, true},
                                           POSSESSIVE_CASE{{SPACE_CHAR}, "\\w", 0, true},
                                           POSSESSIVE_CASE{{SPACE_CHAR}, "\\h", 0, false},
                                           POSSESSIVE_CASE{{NON_SPACE_CHAR}, "\\s", 0, true},
                                           POSSESSIVE_CASE{{NON_SPACE_CHAR}, "\t", 0, true},
                                           // 0x0B, 0x85 and 0xA0 are no white space, but vertical
                                           // or horizontal space.
                                           POSSESSIVE_CASE{{NON_SPACE_CHAR}, "\\h", 0, false},
                                           POSSESSIVE_CASE{{NON_SPACE_CHAR}, "\\v", 0, false},
                                           POSSESSIVE_CASE{{NON_SPACE_CHAR}, "\\R", 0, false},
                                           POSSESSIVE_CASE{{HORIZONTAL_SPACE}, "\\S", 0, false},
                                           POSSESSIVE_CASE{{VERTICAL_SPACE}, "\\S", 0, false},
                                           POSSESSIVE_CASE{{HORIZONTAL_SPACE}, "\\v", 0, true},
                                           POSSESSIVE_CASE{{HORIZONTAL_SPACE}, "\\xa0", 0, false},
                                           POSSESSIVE_CASE{{NON_HORIZONTAL_SPACE}, "\\h", 0, true},
                                           POSSESSIVE_CASE{{VERTICAL_SPACE}, "\\d", 0, true},
                                           POSSESSIVE_CASE{{ANY_LINE_BREAK}, "\\x85", 0, false},
                                           POSSESSIVE_CASE{{ANY_LINE_BREAK}, "a", 0, true},
                                           POSSESSIVE_CASE{{NON_VERTICAL_SPACE}, "\\R", 0, true},
                                           POSSESSIVE_CASE{{ANY_BUT_NEWLINE}, "a", 0, false},
                                           POSSESSIVE_CASE{{ANY_CHAR}, "\\d", 0, false}));

// An item that may match nothing proves nothing, since what comes after it could need the repeated
// character: "a+b?a" must give back an 'a' to match "aa". So "b{00,2}" counts as optional, its
// minimum being zero despite the extra digit. "b{,2}" is no quantifier but plain text after a
// required 'b', hence 1. The same goes for "b{0", which has no closing brace, whereas "b{0,"
// already gets the cautious 0.
INSTANTIATE_TEST_SUITE_P(
    WhatFollows, NextItemAllowsPossessive,
    ::testing::Values(
        // An optional next item, whatever its count's form.
        POSSESSIVE_CASE{A, "b?", 0, false}, POSSESSIVE_CASE{A, "b*", 0, false},
        POSSESSIVE_CASE{A, "b{0,3}", 0, false}, POSSESSIVE_CASE{A, "b{0}", 0, false},
        POSSESSIVE_CASE{A, "b{00,2}", 0, false}, POSSESSIVE_CASE{A, "b{0,}", 0, false},
        POSSESSIVE_CASE{A, "b{1}", 0, true}, POSSESSIVE_CASE{A, "b{,2}", 0, true},
        POSSESSIVE_CASE{A, "b+", 0, true},
        // Metacharacters and the pattern's end.
        POSSESSIVE_CASE{A, "(b)", 0, false}, POSSESSIVE_CASE{A, "[b]", 0, false},
        POSSESSIVE_CASE{A, ".", 0, false}, POSSESSIVE_CASE{A, "$", 0, false},
        POSSESSIVE_CASE{A, "", 0, false}, POSSESSIVE_CASE{A, "|b", 0, false},
        // Escapes that are no character or set.
        POSSESSIVE_CASE{A, "\\1", 0, false}, POSSESSIVE_CASE{A, "\\b", 0, false},
        POSSESSIVE_CASE{A, "\\Qb", 0, false}, POSSESSIVE_CASE{A, "\\x{100}", 0, false},
        POSSESSIVE_CASE{A, "\\", 0, false},
        // Free spacing skips white space and comments on both sides.
        POSSESSIVE_CASE{A, " b", X, true}, POSSESSIVE_CASE{A, " b", 0, true},
        POSSESSIVE_CASE{A, " # note\nb", X, true}, POSSESSIVE_CASE{A, "b # note\n*", X, false},
        POSSESSIVE_CASE{A, "# note", X, false},
        // Look-aheads cut short by the pattern's end.
        POSSESSIVE_CASE{A, "b{", 0, true}, POSSESSIVE_CASE{A, "b{0", 0, true},
        POSSESSIVE_CASE{A, "b{0,", 0, false}, POSSESSIVE_CASE{A, "#", X, false}));

}  // namespace
}  // namespace vestra
