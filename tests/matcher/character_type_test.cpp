// The character types, the dot under each newline convention, line breaks
// and the white-space sets, singly on compiled patterns, and every repeat
// form of them on hand-assembled code.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// The byte count is given explicitly, so byte 0 makes a subject of length one and not an empty
// one. Values from 0x80 up keep their bits in the cast, whether or not char is signed.
std::string one_byte(int32_t byte) { return std::string(1, static_cast<char>(byte)); }

// An expected text holds the return code, then the start and end offset of the match: "1 [1,2]"
// for \d on "a5" means the search moved on to the second start. VT (0x0B) counts as non-space
// here, and 0xE9 as a non-word byte. Running off the end is a partial match, -12, only once the
// attempt has taken a byte: "a\d" on "a" gives one, "\d" on the empty subject gives -1 even under
// HARD.
TEST(CharacterTypeSingle, TableTypesWithTheDefaultTables) {
    expect_compiled_cases({
        {"\\d", "a5", "1 [1,2]"},
        {"\\D", "5a", "1 [1,2]"},
        {"\\s\\s\\s\\s\\s", "\t\n\f\r ", "1 [0,5]"},
        {"\\s", "\x0b", "-1"},
        {"\\S", "\x0b", "1 [0,1]"},
        {"\\w", "_", "1 [0,1]"},
        {"\\w", "\xe9", "-1"},
        {"\\W", "\xe9", "1 [0,1]"},
        {"a\\d", "a", "-1"},
        {"a\\d", "a", "-12 [0,1]", HARD},
        {"a\\w", "a", "-12 [0,1]", SOFT},
        {"\\d", "", "-1", HARD},
    });
}

TEST(CharacterTypeSingle, NegatedTableTypesTakeEveryHighByte) {
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 0xFF to 0 and the
    // loop would not end.
    for (int32_t byte = 0x80; byte <= 0xFF; ++byte) {
        for (const char* source : {"\\W", "\\D", "\\S"}) {
            COMPILED_PATTERN compiled(source);
            EXPECT_EQ(describe(run_match(compiled.pointer(), one_byte(byte))), "1 [0,1]")
                << source << " on " << byte;
        }
    }
}

// The bytes at which "." fails under each newline convention; a CR that
// ends the subject is no CR LF newline.
TEST(CharacterTypeSingle, DotFailsOnTheNewlinesOfItsConvention) {
    // A byte missing from the set is expected to be taken by the dot, so each row states the
    // result for all 256 bytes.
    struct CASE {
        const char* source;
        std::set<int32_t> newlines;
    };
    // The CR LF row has an empty set because one byte cannot be the whole pair: a lone CR or LF is
    // an ordinary byte for the dot there.
    for (const CASE& c : std::vector<CASE>{
             {"a.", {0x0A}},
             {"(*CR)a.", {0x0D}},
             {"(*CRLF)a.", {}},
             {"(*ANY)a.", {0x0A, 0x0B, 0x0C, 0x0D, 0x85}},
             {"(*ANYCRLF)a.", {0x0A, 0x0D}},
         }) {
        COMPILED_PATTERN compiled(c.source);
        // The tested byte stands last, after an "a" that the pattern also asks for. No later start
        // can match once the dot refuses the byte, so a refusal shows as a plain -1.
        for (int32_t byte = 0; byte <= 0xFF; ++byte) {
            std::string expected = c.newlines.count(byte) != 0 ? "-1" : "1 [0,2]";
            EXPECT_EQ(describe(run_match(compiled.pointer(), 'a' + one_byte(byte))), expected)
                << c.source << " on " << byte;
        }
    }
}

// \N refuses the newline even under (?s), which changes only the dot, while \C takes newlines and
// zero bytes alike. Under CR LF the dot refuses a CR only when an LF follows: "a\r\n" fails,
// "a\rx" matches. When the CR is the last byte, SOFT prefers the full match it has found and HARD
// reports the partial one.
TEST(CharacterTypeSingle, DotAnyByteAndCrLf) {
    expect_compiled_cases({
        {"a.b", "a\rb", "1 [0,3]"},
        {"a.b", "a\nb", "-1"},
        {"(*CR)a.b", "a\rb", "-1"},
        {"(*CRLF)a.", "a\r\n", "-1"},
        {"(*CRLF)a.", "a\rx", "1 [0,2]"},
        // A CR at the end may be half a CR LF newline.
        {"(*CRLF)a.", "a\r", "1 [0,2]", SOFT},
        {"(*CRLF)a.", "a\r", "-12 [0,2]", HARD},
        {"a.", "a", "-12 [0,1]", HARD},
        {"a\\N", "a\n", "-1"},
        {"(?s)a\\N", "a\n", "-1"},
        {"(?s)a.", "a\n", "1 [0,2]"},
        {"a\\C", "a\n", "1 [0,2]"},
        {"a\\C\\C", std::string("a\0\r", 3), "1 [0,3]"},
        {"a\\C", "a", "-12 [0,1]", HARD},
    });
}

// A single \R takes CR LF as one unit and does not give the LF back, so "\R\n" fails on "\r\n". In
// the other order, "\n\r", the LF is a break by itself and the match ends at 1. BSR_ANYCRLF
// narrows the set to CR, LF and the pair, which is why VT, FF and 0x85 fail under it. The last row
// shows that \v does not follow the newline convention: it takes an LF although only CR is the
// newline.
TEST(CharacterTypeSingle, LineBreaks) {
    expect_compiled_cases({
        {"\\R", "\r\n", "1 [0,2]"},
        {"\\R", "\n\r", "1 [0,1]"},
        {"\\R\\n", "\r\n", "-1"},
        {"\\R", "\x0b", "1 [0,1]"},
        {"\\R", "\x85", "1 [0,1]"},
        {"(*BSR_ANYCRLF)\\R", "\x0b", "-1"},
        {"(*BSR_ANYCRLF)\\R", "\x0c", "-1"},
        {"(*BSR_ANYCRLF)\\R", "\x85", "-1"},
        {"(*BSR_ANYCRLF)\\R", "\r\n", "1 [0,2]"},
        {"(*BSR_ANYCRLF)\\R", "x\r", "1 [1,2]"},
        {"(*BSR_ANYCRLF)\\R", "\n", "1 [0,1]"},
        // A CR that ends the subject may be half a CR LF.
        {"\\R", "\r", "1 [0,1]"},
        {"\\R", "\r", "1 [0,1]", SOFT},
        {"\\R", "\r", "-12 [0,1]", HARD},
        {"a\\R", "a", "-12 [0,1]", HARD},
        {"(*CR)\\v", "\n", "1 [0,1]"},
    });
}

// The expected results come from the same lists the program publishes, not from a copy written
// here, so a change to a list moves the expectation with it and the test checks that the matcher
// agrees.
TEST(CharacterTypeSingle, WhiteSpaceSetsAreTheCodeListsBelow256) {
    struct CASE {
        const char* source;
        const MV_STATIC<MV_NATURAL_32_ARRAY>& list;
        bool members;
    };
    for (const CASE& c : std::vector<CASE>{
             {"\\h", horizontal_white_space_codes(), true},
             {"\\H", horizontal_white_space_codes(), false},
             {"\\v", vertical_white_space_codes(), true},
             {"\\V", vertical_white_space_codes(), false},
         }) {
        std::set<int32_t> listed;
        const MV_NATURAL_32_ARRAY& codes = c.list.item();
        // The list carries no length, so the end marker is what stops this loop. Codes above 0xFF
        // are collected too but have no effect, as the loop below asks only for single bytes.
        for (int32_t k = 0; codes.item_at(k) != WHITE_SPACE_LIST_END; ++k)
            listed.insert(static_cast<int32_t>(codes.item_at(k)));
        COMPILED_PATTERN compiled(c.source);
        for (int32_t byte = 0; byte <= 0xFF; ++byte) {
            // One comparison serves both forms. For a space, which is in the horizontal list, \h
            // has members true and must match, while \H has members false and must fail; for "x"
            // the two results swap.
            bool matches = (listed.count(byte) != 0) == c.members;
            EXPECT_EQ(describe(run_match(compiled.pointer(), one_byte(byte))),
                      matches ? "1 [0,1]" : "-1")
                << c.source << " on " << byte;
        }
        // The leading "a" is needed to see the partial match: at the very start of a subject that
        // is empty, reaching the end would count as no match.
        COMPILED_PATTERN after_a(std::string("a") + c.source);
        EXPECT_EQ(describe(run_match(after_a.pointer(), "a", {HARD})), "-12 [0,1]") << c.source;
    }
}

// Hand-assembled repeats of a character type.
CODE type_repeat(uint8_t opcode, uint8_t type) { return {opcode, type}; }
// The count stands between the opcode and the type byte, unlike the uncounted form, where the type
// follows at once. There is one count only: the opcode decides whether it is an exact number or an
// upper limit.
CODE counted_type(uint8_t opcode, int32_t count, uint8_t type) {
    return CODE{opcode} + two_bytes(count) + CODE{type};
}

// The name is only the label printed on a failure and is not compiled; what runs is the body.
// Settings that a pattern source would give with a prefix such as (*ANY) therefore have to come in
// through pattern_options.
struct HAND_CASE {
    const char* name;
    CODE body;
    std::string subject;
    std::string expected;
    int32_t match_options = 0;
    uint32_t pattern_options = 0;
};

// A failed case does not stop the ones after it, so one run lists all the rows that differ.
void expect_hand_cases(const std::vector<HAND_CASE>& cases) {
    for (const HAND_CASE& c : cases)
        EXPECT_EQ(describe_hand_match(c.body, c.subject, c.match_options, c.pattern_options),
                  c.expected)
            << c.name;
}

// The rows of one kind differ in who gives way. On "123", the greedy \d* takes three digits and
// backs off to offset 0 before "1" fits, giving [0,1]; the possessive form keeps its digits and
// fails from each start. The lazy \d{0,1}?3 may take one digit at most: from 0 it reaches "2" and
// fails, from 1 it takes "2" and finds "3", giving [1,3]. A limit of zero takes nothing and lets
// the rest match.
TEST(CharacterTypeRepeat, EveryFormOfTheBlock) {
    expect_hand_cases({
        {"\\d*1", type_repeat(CHAR_TYPE_ZERO_OR_MORE, DIGIT_CHAR) + literal("1"), "123", "1 [0,1]"},
        {"\\d*+1", type_repeat(CHAR_TYPE_ZERO_OR_MORE_POSSESSIVE, DIGIT_CHAR) + literal("1"), "123",
         "-1"},
        {"\\d*?3", type_repeat(CHAR_TYPE_ZERO_OR_MORE_LAZY, DIGIT_CHAR) + literal("3"), "123",
         "1 [0,3]"},
        {"\\d+", type_repeat(CHAR_TYPE_ONE_OR_MORE, DIGIT_CHAR), "a12", "1 [1,3]"},
        {"\\d+?", type_repeat(CHAR_TYPE_ONE_OR_MORE_LAZY, DIGIT_CHAR), "12", "1 [0,1]"},
        {"\\d++2", type_repeat(CHAR_TYPE_ONE_OR_MORE_POSSESSIVE, DIGIT_CHAR) + literal("2"), "12",
         "-1"},
        {"\\d?2", type_repeat(CHAR_TYPE_OPTIONAL, DIGIT_CHAR) + literal("2"), "2", "1 [0,1]"},
        {"\\d??2", type_repeat(CHAR_TYPE_OPTIONAL_LAZY, DIGIT_CHAR) + literal("2"), "12",
         "1 [0,2]"},
        {"\\d?+1", type_repeat(CHAR_TYPE_OPTIONAL_POSSESSIVE, DIGIT_CHAR) + literal("1"), "1",
         "-1"},
        {"\\d{0,2}", counted_type(CHAR_TYPE_UP_TO, 2, DIGIT_CHAR), "123", "1 [0,2]"},
        {"\\d{0,1}?3", counted_type(CHAR_TYPE_UP_TO_LAZY, 1, DIGIT_CHAR) + literal("3"), "123",
         "1 [1,3]"},
        {"\\d{0,2}+3", counted_type(CHAR_TYPE_UP_TO_POSSESSIVE, 2, DIGIT_CHAR) + literal("3"),
         "123", "1 [0,3]"},
        {"\\d{0,2}+2", counted_type(CHAR_TYPE_UP_TO_POSSESSIVE, 2, DIGIT_CHAR) + literal("2"), "12",
         "-1"},
        {"\\d{3}", counted_type(CHAR_TYPE_EXACTLY, 3, DIGIT_CHAR), "1234", "1 [0,3]"},
        {"\\d{3} too few", counted_type(CHAR_TYPE_EXACTLY, 3, DIGIT_CHAR), "12", "-1"},
        {"\\d{0}", counted_type(CHAR_TYPE_UP_TO, 0, DIGIT_CHAR) + literal("a"), "a", "1 [0,1]"},
    });
}

// Most subjects put a byte the type refuses on both sides of the run, so a repeat that starts too
// early or goes too far changes the offsets. In "1ab2", \D+ must give exactly [1,3]. The (*ANY)
// subject is written as two literals because "\x0bc" would be read as one longer hex escape.
TEST(CharacterTypeRepeat, EachTypeTakesItsBytes) {
    expect_hand_cases({
        {"\\D+", type_repeat(CHAR_TYPE_ONE_OR_MORE, NON_DIGIT_CHAR), "1ab2", "1 [1,3]"},
        {"\\s+", type_repeat(CHAR_TYPE_ONE_OR_MORE, SPACE_CHAR), "a \t\x0b", "1 [1,3]"},
        {"\\S+", type_repeat(CHAR_TYPE_ONE_OR_MORE, NON_SPACE_CHAR), " a\x0b ", "1 [1,3]"},
        {"\\w+", type_repeat(CHAR_TYPE_ONE_OR_MORE, WORD_CHAR), "-ab_9-", "1 [1,5]"},
        {"\\W+", type_repeat(CHAR_TYPE_ONE_OR_MORE, NON_WORD_CHAR), "a-\xe9z", "1 [1,3]"},
        {".*b", type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_BUT_NEWLINE) + literal("b"), "ab\nb",
         "1 [0,2]"},
        {"(*ANY).+", type_repeat(CHAR_TYPE_ONE_OR_MORE, ANY_BUT_NEWLINE),
         "ab\x0b"
         "c",
         "1 [0,2]", 0, OPT_NEWLINE_ANY},
        {"\\C*b", type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_CHAR) + literal("b"), "a\nbc", "1 [0,3]"},
        {"\\C{2}", counted_type(CHAR_TYPE_EXACTLY, 2, ANY_BYTE), "\n\r\n", "1 [0,2]"},
        {"\\C{5}", counted_type(CHAR_TYPE_EXACTLY, 5, ANY_CHAR), "abc", "-1"},
        {"\\C{0,2}c", counted_type(CHAR_TYPE_UP_TO, 2, ANY_CHAR) + literal("c"), "abc", "1 [0,3]"},
        {"\\C*?c", type_repeat(CHAR_TYPE_ZERO_OR_MORE_LAZY, ANY_CHAR) + literal("c"), "abc",
         "1 [0,3]"},
        {"\\h+", type_repeat(CHAR_TYPE_ONE_OR_MORE, HORIZONTAL_SPACE), "x \t\xa0y", "1 [1,4]"},
        {"\\H+", type_repeat(CHAR_TYPE_ONE_OR_MORE, NON_HORIZONTAL_SPACE), " \x85y ", "1 [1,3]"},
        {"\\v+", type_repeat(CHAR_TYPE_ONE_OR_MORE, VERTICAL_SPACE), "x\n\x0b\x85 ", "1 [1,4]"},
        {"\\V+", type_repeat(CHAR_TYPE_ONE_OR_MORE, NON_VERTICAL_SPACE), "\n\xa0x\r", "1 [1,3]"},
    });
}

// With "\r\r\n", \R* takes the CR and then the pair. Backing off from 3 goes to 1 and then 0,
// never to 2, and a CR stands at both, so the "\n" matches only from start 2. At the subject's end
// the repeat differs from a single \R: a final CR gives a full match under HARD, but after a
// complete pair the star looks for another break, meets the end and reports -12.
TEST(CharacterTypeRepeat, LineBreaksTakeCrLfAsOne) {
    expect_hand_cases({
        // Backing off gives the CR LF pair back whole: the LF alone
        // matches only from the next start.
        {"\\R*\\n", type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_LINE_BREAK) + literal("\n"), "\r\n",
         "1 [1,2]"},
        {"\\R*\\n, a CR and a pair",
         type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_LINE_BREAK) + literal("\n"), "\r\r\n", "1 [2,3]"},
        {"\\R{2}", counted_type(CHAR_TYPE_EXACTLY, 2, ANY_LINE_BREAK), "\r\n\n", "1 [0,3]"},
        {"\\R*", type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_LINE_BREAK), "\n\x0b\x0c\x85\r\nx",
         "1 [0,6]"},
        {"\\R* only CR LF", type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_LINE_BREAK),
         "\n\x0b\x0c\x85\r\nx", "1 [0,1]", 0, OPT_BSR_ANYCRLF},
        {"\\R*? ", type_repeat(CHAR_TYPE_ZERO_OR_MORE_LAZY, ANY_LINE_BREAK) + literal("x"),
         "\r\n\nx", "1 [0,4]"},
        {"\\R+? refuses VT", type_repeat(CHAR_TYPE_ONE_OR_MORE_LAZY, ANY_LINE_BREAK) + literal("x"),
         "\x0bx", "-1", 0, OPT_BSR_ANYCRLF},
        // A CR that ends the subject is a whole line break in a repeat.
        {"\\R{2}, hard", counted_type(CHAR_TYPE_EXACTLY, 2, ANY_LINE_BREAK), "\n\r", "1 [0,2]",
         HARD},
        {"\\R*, hard", type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_LINE_BREAK), "\r", "1 [0,1]", HARD},
        {"\\R*, hard, after a pair", type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_LINE_BREAK), "\r\n",
         "-12 [0,2]", HARD},
    });
}

// SOFT and HARD agree on \d{3} with "12" because no full match exists to prefer. They part on .{2}
// with "a\r" under CR LF: both bytes can be taken, so SOFT gives [0,2], while HARD stops at the CR
// that might begin a newline. In the last row the LF is present, so the dot ends before the CR, at
// 1.
TEST(CharacterTypeRepeat, SubjectEndAndSplitNewline) {
    expect_hand_cases({
        {"\\d{3}, soft", counted_type(CHAR_TYPE_EXACTLY, 3, DIGIT_CHAR), "12", "-12 [0,2]", SOFT},
        {"\\d{3}, hard", counted_type(CHAR_TYPE_EXACTLY, 3, DIGIT_CHAR), "12", "-12 [0,2]", HARD},
        {"\\d*x, hard", type_repeat(CHAR_TYPE_ZERO_OR_MORE, DIGIT_CHAR) + literal("x"), "12",
         "-12 [0,2]", HARD},
        {"\\d*?x, hard", type_repeat(CHAR_TYPE_ZERO_OR_MORE_LAZY, DIGIT_CHAR) + literal("x"), "1",
         "-12 [0,1]", HARD},
        // Any byte compares lengths at the position it stands at: at an
        // attempt's start that is no partial match.
        {"\\C{3}, soft", counted_type(CHAR_TYPE_EXACTLY, 3, ANY_CHAR), "ab", "-1", SOFT},
        {"\\C{3}, hard", counted_type(CHAR_TYPE_EXACTLY, 3, ANY_CHAR), "ab", "-1", HARD},
        {"a\\C{3}, soft", literal("a") + counted_type(CHAR_TYPE_EXACTLY, 3, ANY_CHAR), "ab",
         "-12 [0,2]", SOFT},
        {"\\C*x, hard", type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_CHAR) + literal("x"), "ab",
         "-12 [0,2]", HARD},
        {".{2}, CR LF, soft", counted_type(CHAR_TYPE_EXACTLY, 2, ANY_BUT_NEWLINE), "a\r", "1 [0,2]",
         SOFT, OPT_NEWLINE_CRLF},
        {".{2}, CR LF, hard", counted_type(CHAR_TYPE_EXACTLY, 2, ANY_BUT_NEWLINE), "a\r",
         "-12 [0,2]", HARD, OPT_NEWLINE_CRLF},
        {".*x, CR LF, hard", type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_BUT_NEWLINE) + literal("x"),
         "a\r", "-12 [0,2]", HARD, OPT_NEWLINE_CRLF},
        {".*, CR LF", type_repeat(CHAR_TYPE_ZERO_OR_MORE, ANY_BUT_NEWLINE), "a\r\nb", "1 [0,1]", 0,
         OPT_NEWLINE_CRLF},
    });
}

// A type byte that names no type fails where the repeat would first test
// a byte.
TEST(CharacterTypeRepeat, TypeBytesThatNameNoType) {
    // The error is raised only when the type is consulted. The greedy, exact and possessive forms
    // consult it even on an empty subject. A limit of zero does not, and a lazy repeat tries the
    // rest first: on "x" the rest matches, on the empty subject there is no byte to test, and on
    // "y" the rest fails and the type must be looked at. The -14 then ends the whole search
    // instead of moving to the next start.
    for (uint8_t bad : {NOT_HAVING_PROPERTY, HAVING_PROPERTY, EXTENDED_GRAPHEME, LITERAL}) {
        expect_hand_cases({
            {"greedy", type_repeat(CHAR_TYPE_ZERO_OR_MORE, bad), "", "-14"},
            {"exactly", counted_type(CHAR_TYPE_EXACTLY, 2, bad), "", "-14"},
            {"possessive", type_repeat(CHAR_TYPE_OPTIONAL_POSSESSIVE, bad), "", "-14"},
            {"nothing to take", counted_type(CHAR_TYPE_UP_TO, 0, bad), "", "1 [0,0]"},
            {"lazy, the rest matches", type_repeat(CHAR_TYPE_ZERO_OR_MORE_LAZY, bad) + literal("x"),
             "x", "1 [0,1]"},
            {"lazy, at the end", type_repeat(CHAR_TYPE_ZERO_OR_MORE_LAZY, bad) + literal("x"), "",
             "-1"},
            {"lazy, a byte to test", type_repeat(CHAR_TYPE_ZERO_OR_MORE_LAZY, bad) + literal("x"),
             "y", "-14"},
        });
    }
}

// The repeats as the compiler writes them.
TEST(CharacterTypeRepeat, CompiledForms) {
    // These rows go through the compiler, so the prefixes and counts are parsed from the source.
    // Some forms have no single hand-made counterpart above: \d{2,}? has a minimum without a limit
    // and, being lazy, stops at two digits. \w{1,3}+c fails on "abcd" because from each start the
    // possessive repeat has already taken the "c" or never reaches one.
    expect_compiled_cases({
        {"\\d*1", "123", "1 [0,1]"},
        {"\\d*+1", "123", "-1"},
        {"\\d*?3", "123", "1 [0,3]"},
        {"\\d{2,}?", "1234", "1 [0,2]"},
        {"\\w{1,3}+c", "abcd", "-1"},
        {".*x", "ab\nx", "1 [3,4]"},
        {"(?s).*x", "ab\nx", "1 [0,4]"},
        {"\\C*b", "abc", "1 [0,2]"},
        {"\\C{5}", "abc", "-1"},
        {"\\d{3}", "12", "-12 [0,2]", SOFT},
        {"\\d{3}", "12", "-12 [0,2]", HARD},
        {"\\C{3}", "ab", "-1", SOFT},
        {"a\\C{3}", "ab", "-12 [0,2]", SOFT},
        {"\\R*\\n", "\r\n", "1 [1,2]"},
        {"\\R{2}", "\n\r", "1 [0,2]", HARD},
        {"\\R*", "\r", "1 [0,1]", HARD},
        {"\\R*", "\n\x0b", "1 [0,2]"},
        {"(*BSR_ANYCRLF)\\R*", "\n\x0b", "1 [0,1]"},
        {"(*CRLF).{2}", "a\r", "1 [0,2]", SOFT},
        {"(*CRLF).{2}", "a\r", "-12 [0,2]", HARD},
        {"\\h+\\v+", "a \xa0\x0b\n", "1 [1,5]"},
    });
}

}  // namespace
}  // namespace vestra::matcher_test
