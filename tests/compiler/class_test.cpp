// Character classes through the compile entry: the item a class becomes,
// the characters its map holds, its errors, and the POSIX syntax test.
// Each pattern sits in a block of exactly its own size, so a look-ahead
// past the terminating NUL shows under the sanitizers.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/character_classes.hpp"
#include "compiler/compile_errors.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_utilities.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/entry_harness.hpp"
#include "tests/compiler/item_cases.hpp"

namespace vestra {
namespace {

using test_support::compile;
using test_support::COMPILE_OUTCOME;
using test_support::ITEM_CODE_CASE;
using test_support::ITEM_ERROR_CASE;
using test_support::ItemCode;
using test_support::ItemError;

// A class with one member becomes a literal item of two bytes instead of a map, negated or
// caseless as needed. The quote marks \Q and \E add no member, so in "[\\Q\\E^b]x" the "^" still
// counts as first and negates. Under OPT_JSCRIPT_COMPAT "[]" is an empty class that fails and
// "[^]" takes any character; a star after the failing item leaves no repeat in the code, while
// "[^]*" becomes a repeated ANY_CHAR.
INSTANTIATE_TEST_SUITE_P(
    Classes, ItemCode,
    ::testing::Values(
        ITEM_CODE_CASE{"[a]", 0, {LITERAL, 'a'}},
        ITEM_CODE_CASE{"[a]", OPT_IGNORE_CASE, {LITERAL_CASELESS, 'a'}},
        ITEM_CODE_CASE{"[^a]", 0, {NOT_LITERAL, 'a'}},
        ITEM_CODE_CASE{"[^a]", OPT_IGNORE_CASE, {NOT_LITERAL_CASELESS, 'a'}},
        ITEM_CODE_CASE{"[a-a]", 0, {LITERAL, 'a'}}, ITEM_CODE_CASE{"[\\Q]\\E]", 0, {LITERAL, ']'}},
        ITEM_CODE_CASE{"[\\Qa\\E]", 0, {LITERAL, 'a'}},
        ITEM_CODE_CASE{"[\\Q\\E^b]x", 0, {NOT_LITERAL, 'b', LITERAL, 'x'}},
        ITEM_CODE_CASE{"[\\b]", 0, {LITERAL, '\b'}}, ITEM_CODE_CASE{"[\\R]", 0, {LITERAL, 'R'}},
        ITEM_CODE_CASE{"[\\x41]", 0, {LITERAL, 'A'}},
        ITEM_CODE_CASE{"[]", OPT_JSCRIPT_COMPAT, {VERB_FAIL}},
        ITEM_CODE_CASE{"[^]", OPT_JSCRIPT_COMPAT, {ANY_CHAR}},
        ITEM_CODE_CASE{"[]*", OPT_JSCRIPT_COMPAT, {VERB_FAIL}},
        ITEM_CODE_CASE{"[^]*", OPT_JSCRIPT_COMPAT, {CHAR_TYPE_ZERO_OR_MORE, ANY_CHAR}}));

// The last number of a row is the offset at which the error is reported. An unclosed class reports
// the pattern's length, as 2 for "[a", while a range out of order reports its upper end, the "a"
// at 3 in "[z-a]". An unknown POSIX name reports the name's first character, and a collating item
// the "[" that opens it.
INSTANTIATE_TEST_SUITE_P(
    Classes, ItemError,
    ::testing::Values(ITEM_ERROR_CASE{"[z-a]", 0, ERROR_CLASS_RANGE_OUT_OF_ORDER, 3},
                      ITEM_ERROR_CASE{"[a", 0, ERROR_MISSING_CLASS_END, 2},
                      ITEM_ERROR_CASE{"[]", 0, ERROR_MISSING_CLASS_END, 2},
                      ITEM_ERROR_CASE{"[^]", 0, ERROR_MISSING_CLASS_END, 3},
                      ITEM_ERROR_CASE{"[\\Qa]", 0, ERROR_MISSING_CLASS_END, 5},
                      ITEM_ERROR_CASE{"[\\Qab]", 0, ERROR_MISSING_CLASS_END, 6},
                      ITEM_ERROR_CASE{"[:alpha:]", 0, ERROR_POSIX_OUTSIDE_CLASS, 0},
                      ITEM_ERROR_CASE{"x[.a.]", 0, ERROR_POSIX_COLLATING, 1},
                      ITEM_ERROR_CASE{"[[.a.]]", 0, ERROR_POSIX_COLLATING, 1},
                      ITEM_ERROR_CASE{"[[=a=]]", 0, ERROR_POSIX_COLLATING, 1},
                      ITEM_ERROR_CASE{"[[:alphas:]]", 0, ERROR_UNKNOWN_POSIX_CLASS, 3},
                      ITEM_ERROR_CASE{"[[:ALPHA:]]", 0, ERROR_UNKNOWN_POSIX_CLASS, 3},
                      ITEM_ERROR_CASE{"[\\N]", 0, ERROR_N_IN_CLASS, 2},
                      ITEM_ERROR_CASE{"[\\R]", OPT_STRICT_ESCAPES, ERROR_BAD_CLASS_ESCAPE, 2},
                      ITEM_ERROR_CASE{"[a-\\x{100}]", 0, ERROR_HEX_TOO_LARGE, 9},
                      ITEM_ERROR_CASE{"[a\\", 0, ERROR_BACKSLASH_AT_END, 3},
                      ITEM_ERROR_CASE{"[[:a\\]:]]", 0, ERROR_UNKNOWN_POSIX_CLASS, 3},
                      // Look-aheads that meet the end of the pattern.
                      ITEM_ERROR_CASE{"[[:", 0, ERROR_MISSING_CLASS_END, 3},
                      ITEM_ERROR_CASE{"[[.", 0, ERROR_MISSING_CLASS_END, 3},
                      ITEM_ERROR_CASE{"[[=", 0, ERROR_MISSING_CLASS_END, 3},
                      ITEM_ERROR_CASE{"[:", 0, ERROR_MISSING_CLASS_END, 2},
                      ITEM_ERROR_CASE{"[\\E", 0, ERROR_MISSING_CLASS_END, 3},
                      ITEM_ERROR_CASE{"[\\Q", 0, ERROR_MISSING_CLASS_END, 3},
                      ITEM_ERROR_CASE{"[\\Q\\", 0, ERROR_MISSING_CLASS_END, 4},
                      ITEM_ERROR_CASE{"[^\\Q\\", 0, ERROR_MISSING_CLASS_END, 5},
                      ITEM_ERROR_CASE{"[\\Q\\E", 0, ERROR_MISSING_CLASS_END, 5},
                      ITEM_ERROR_CASE{"[a-", 0, ERROR_MISSING_CLASS_END, 3},
                      ITEM_ERROR_CASE{"[a-\\Q", 0, ERROR_MISSING_CLASS_END, 5},
                      ITEM_ERROR_CASE{"[a-\\", 0, ERROR_BACKSLASH_AT_END, 4},
                      ITEM_ERROR_CASE{"[a\\E", 0, ERROR_MISSING_CLASS_END, 4}));

// Gives the inclusive run of bytes between the two given characters, so the argument must hold at
// least two. The counter is an int because a uint8_t could not pass 255, and the run "\x80\xFF"
// would not end. The casts read bytes above 127 as 128 to 255 where char is signed.
std::string characters(const std::string& first_to_last) {
    std::string text;
    for (int c = static_cast<uint8_t>(first_to_last[0]);
         c <= static_cast<uint8_t>(first_to_last[1]); ++c)
        text += static_cast<char>(c);
    return text;
}

const std::string DIGITS = characters("09");
const std::string LETTERS = characters("AZ") + characters("az");
// The vertical tab is left out because \s and \S are expected to treat it as no space, as their
// rows below show.
const std::string SPACE_BUT_VT = "\t\n\f\r ";

// The opcode and `complement` are independent. "[\\D]" and "[\\V]" both have a map holding all but
// the listed characters, yet the first is written as NEGATED_CLASS_BITMAP and the second as
// CLASS_BITMAP. "[^\\D]" holds just the digits and has the plain opcode.
struct CLASS_MAP_CASE {
    const char* pattern;
    uint32_t options;
    uint8_t opcode;
    std::string members;  // of the map as written
    bool complement;      // the written map holds every character but these
};

// GoogleTest finds this overload through the namespace of the type and shows the pattern in test
// listings and failures, where it would otherwise dump the bytes of the struct.
void PrintTo(const CLASS_MAP_CASE& c, std::ostream* os) { *os << c.pattern; }

class ClassMap : public ::testing::TestWithParam<CLASS_MAP_CASE> {};

// Builds the expected members and the members read from the map as two strings in ascending order
// of character, so that one comparison covers all 256 bits.
TEST_P(ClassMap, WritesTheMapOfItsMembers) {
    const CLASS_MAP_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern, static_cast<int32_t>(c.options));
    ASSERT_TRUE(outcome.compiled) << outcome.error;
    // The outer group's opener with its link takes 3 bytes, the class item takes 33 (an opcode and
    // a map of 32 bytes), and the closing item with its link and the end of the pattern take 4. A
    // wrong size stops the test here, before the reads below index into the code.
    ASSERT_EQ(outcome.code.size(), 3u + 33u + 4u);
    // The class item follows directly after the 3 bytes of the outer group's opener.
    EXPECT_EQ(outcome.code[3], c.opcode);
    std::string expected;
    for (int ch = 0; ch < 256; ++ch) {
        // A search for a single char also works for the character 0, which no row lists; it is
        // therefore expected in a map exactly when `complement` is set.
        bool listed = c.members.find(static_cast<char>(ch)) != std::string::npos;
        // The inequality acts as an exclusive or. With DIGITS and `complement` set, "5" is listed
        // and stays out, while "a" is not listed and goes in.
        if (listed != c.complement) expected += static_cast<char>(ch);
    }
    std::string held;
    // The map begins at byte 4, after the opcode, and its lowest bit stands for the lowest
    // character of each eight. For "a", which is 97, that is bit 1 of map byte 12, or code byte
    // 16.
    for (int ch = 0; ch < 256; ++ch)
        if ((outcome.code[4 + ch / 8] >> (ch % 8)) & 1) held += static_cast<char>(ch);
    // Both strings can hold control characters and bytes above 127, so they are compared in
    // printed form, which escapes them in the failure message.
    EXPECT_EQ(::testing::PrintToString(held), ::testing::PrintToString(expected));
}

// Several rows turn on where a character stands. A "]" directly after "[" or "[^" is a member, and
// a hyphen that is first, last or followed by a type such as \d stands for itself. Quoting "a-z"
// whole gives three members, but quoting just one end leaves the range intact. "[[:alpha]" lacks
// the ":]" of a POSIX item, so its inner "[" and ":" are ordinary members. A repeated member, as
// in "[aa]", still gives a map and not a literal.
INSTANTIATE_TEST_SUITE_P(
    Members, ClassMap,
    ::testing::Values(CLASS_MAP_CASE{"[ab]", 0, CLASS_BITMAP, "ab", false},
                      CLASS_MAP_CASE{"[aa]", 0, CLASS_BITMAP, "a", false},
                      CLASS_MAP_CASE{"[a\\d]", 0, CLASS_BITMAP, "a" + DIGITS, false},
                      CLASS_MAP_CASE{"[\\d]", 0, CLASS_BITMAP, DIGITS, false},
                      CLASS_MAP_CASE{"[\\D]", 0, NEGATED_CLASS_BITMAP, DIGITS, true},
                      CLASS_MAP_CASE{"[^\\D]", 0, CLASS_BITMAP, DIGITS, false},
                      CLASS_MAP_CASE{"[\\s]", 0, CLASS_BITMAP, SPACE_BUT_VT, false},
                      CLASS_MAP_CASE{"[\\S]", 0, NEGATED_CLASS_BITMAP, SPACE_BUT_VT, true},
                      CLASS_MAP_CASE{"[\\w]", 0, CLASS_BITMAP, LETTERS + DIGITS + "_", false},
                      CLASS_MAP_CASE{"[\\h]", 0, CLASS_BITMAP, "\t \xA0", false},
                      CLASS_MAP_CASE{"[\\V]", 0, CLASS_BITMAP, "\n\v\f\r\x85", true},
                      CLASS_MAP_CASE{"[[:alpha:]]", 0, CLASS_BITMAP, LETTERS, false},
                      CLASS_MAP_CASE{"[[:^alpha:]]", 0, NEGATED_CLASS_BITMAP, LETTERS, true},
                      CLASS_MAP_CASE{"[[:alnum:]]", 0, CLASS_BITMAP, LETTERS + DIGITS, false},
                      CLASS_MAP_CASE{"[[:blank:]]", 0, CLASS_BITMAP, "\t ", false},
                      CLASS_MAP_CASE{"[[:ascii:]]", 0, CLASS_BITMAP, characters("\x80\xFF"), true},
                      CLASS_MAP_CASE{"[[:xdigit:]]", 0, CLASS_BITMAP, DIGITS + "ABCDEFabcdef",
                                     false},
                      CLASS_MAP_CASE{"[[:upper:]]", 0, CLASS_BITMAP, characters("AZ"), false},
                      CLASS_MAP_CASE{"[[:upper:]]", OPT_IGNORE_CASE, CLASS_BITMAP, LETTERS, false},
                      CLASS_MAP_CASE{"[a-c]", OPT_IGNORE_CASE, CLASS_BITMAP, "abcABC", false},
                      CLASS_MAP_CASE{"[[:alpha]", 0, CLASS_BITMAP, "[:alph", false},
                      CLASS_MAP_CASE{"[\\Qa-z\\E]", 0, CLASS_BITMAP, "a-z", false},
                      CLASS_MAP_CASE{"[\\Qa\\E-z]", 0, CLASS_BITMAP, characters("az"), false},
                      CLASS_MAP_CASE{"[a-]", 0, CLASS_BITMAP, "a-", false},
                      CLASS_MAP_CASE{"[-a]", 0, CLASS_BITMAP, "a-", false},
                      CLASS_MAP_CASE{"[a-\\d]", 0, CLASS_BITMAP, "a-" + DIGITS, false},
                      CLASS_MAP_CASE{"[a-\\Qc\\E]", 0, CLASS_BITMAP, "abc", false},
                      CLASS_MAP_CASE{"[]a]", 0, CLASS_BITMAP, "]a", false},
                      CLASS_MAP_CASE{"[^]a]", 0, NEGATED_CLASS_BITMAP, "]a", true},
                      CLASS_MAP_CASE{"[^\\E^a]", 0, NEGATED_CLASS_BITMAP, "^a", true},
                      CLASS_MAP_CASE{"[\\]\\\\]", 0, CLASS_BITMAP, "]\\", false},
                      CLASS_MAP_CASE{"[[:a]", 0, CLASS_BITMAP, "[:a", false}));

// Explicit CR and LF characters are flagged for the matcher.
TEST(ClassFlags, CrOrLfMembers) {
    // The flag is due whether the character is written as an escape, as a raw byte, or as the end
    // of a range: "[\\x0a-z]" starts at LF.
    for (const char* pattern : {"[\\r]", "[\\x0a-z]", "[\\n]", "[\n]", "[ab\r]"}) {
        COMPILE_OUTCOME outcome = compile(pattern);
        ASSERT_TRUE(outcome.compiled) << pattern;
        EXPECT_NE(outcome.flags & FLAG_HAS_CR_OR_LF, 0) << pattern;
    }
    // These classes can match CR or LF too, but name neither of them, so the flag must stay clear.
    for (const char* pattern : {"[\\s]", "[\\v]", "[^a]"})
        EXPECT_EQ(compile(pattern).flags & FLAG_HAS_CR_OR_LF, 0) << pattern;
}

// The offset is that of the character before the closing "]", counted from the opening "[". In
// "[:alpha:]" that is the second colon, at 7. Rows that are no item carry 0, which is not
// compared.
struct POSIX_SYNTAX_CASE {
    const char* text;  // starts at the "["
    bool is_posix;
    int32_t terminator;  // its offset when is_posix
};

void PrintTo(const POSIX_SYNTAX_CASE& c, std::ostream* os) { *os << c.text; }

class PosixSyntax : public ::testing::TestWithParam<POSIX_SYNTAX_CASE> {};

// Calls the syntax test directly, without compiling, so that the offset it hands back can be
// checked as well as its answer.
TEST_P(PosixSyntax, FindsTheTerminator) {
    const POSIX_SYNTAX_CASE& c = GetParam();
    MV_INTEGER_8_ARRAY text = MV_UTILITIES::to_c_char_array(c.text);
    MV_NATURAL_8_POINTER start = MV_NATURAL_8_POINTER::make_from_other(text);
    auto end_cell = MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    // The cell starts at the opener, so an answer of true that left it unwritten would show as
    // offset 0, which no true row expects.
    end_cell.set_item(start);
    EXPECT_EQ(P_VESTRA_COMPILE_STATIC::is_posix_class_syntax(start, end_cell), c.is_posix);
    if (c.is_posix) {
        EXPECT_EQ(end_cell.item().difference(start), c.terminator);
    }
}

// The colon of the opener cannot also serve as the terminator, so "[:]" is no item while "[::]" is
// one with an empty name. A complete item nested inside spoils the outer one, as in "[:a[:b:]c:]".
// An incomplete one does not: in "[:a[:]:]" the inner "[:" finds no end of its own, and its colon
// at 4 closes the outer item.
INSTANTIATE_TEST_SUITE_P(
    Texts, PosixSyntax,
    ::testing::Values(
        POSIX_SYNTAX_CASE{"[:alpha:]", true, 7}, POSIX_SYNTAX_CASE{"[.a.]", true, 3},
        POSIX_SYNTAX_CASE{"[=a=]", true, 3}, POSIX_SYNTAX_CASE{"[:a.]", false, 0},
        POSIX_SYNTAX_CASE{"[:]", false, 0}, POSIX_SYNTAX_CASE{"[::]", true, 2},
        POSIX_SYNTAX_CASE{"[:a]:]", false, 0}, POSIX_SYNTAX_CASE{"[:a\\]:]", true, 5},
        POSIX_SYNTAX_CASE{"[:a[:b:]c:]", false, 0}, POSIX_SYNTAX_CASE{"[:a[:b]c:]", false, 0},
        POSIX_SYNTAX_CASE{"[:a[.]:]", false, 0}, POSIX_SYNTAX_CASE{"[:a[:]:]", true, 4},
        POSIX_SYNTAX_CASE{"[:a[.b[:c:].]", false, 0}, POSIX_SYNTAX_CASE{"[:a[.b[:c.]:]", false, 0},
        POSIX_SYNTAX_CASE{"[:alpha:", false, 0}));

// The answer as the syntax defines it: a scan that tests each nested
// opener on its own, in time exponential in their number. The
// terminator's offset from the opener, or -1 for no item.
int32_t posix_terminator_by_definition(const std::string& text, size_t opener) {
    // The opener must have a character after it, since that character decides which terminator the
    // scan looks for.
    char terminator = text[opener + 1];
    // Starting two past the opener keeps the opener's own punctuation from being taken for the
    // terminator.
    for (size_t at = opener + 2; at < text.size(); ++at) {
        // At the last character the look-ahead yields a NUL, which matches none of the tests
        // below.
        char next = at + 1 < text.size() ? text[at + 1] : '\0';
        // An escaped "]" is stepped over as a pair, so it neither ends the scan nor completes a
        // terminator.
        if (text[at] == '\\' && next == ']') {
            ++at;
        } else if (text[at] == ']') {
            // A bare "]" reached before a terminator means that the text is no item.
            return -1;
        } else if (text[at] == terminator && next == ']') {
            return static_cast<int32_t>(at - opener);
        } else if (text[at] == '[' && (next == ':' || next == '.' || next == '=') &&
                   posix_terminator_by_definition(text, at) >= 0) {
            // Just a nested opener that is itself a complete item gets here. After one that fails,
            // the scan goes on with the next character, so its punctuation may still close the
            // outer item.
            return -1;
        }
    }
    return -1;
}

// The syntax test at `opener`: the terminator's offset from it, or -1 for
// no item.
int32_t posix_terminator_found(MV_NATURAL_8_POINTER opener) {
    // The cell is left unset, since it is read only after the test has answered true and written
    // it.
    auto end_cell = MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1});
    return P_VESTRA_COMPILE_STATIC::is_posix_class_syntax(opener, end_cell)
               ? end_cell.item().difference(opener)
               : -1;
}

// How far the syntax test at the opener `at` may read: through the first
// "]" that no backslash escapes, through the three bytes of a later opener
// of its kind, or through the text's NUL, whichever comes first.
size_t posix_test_reach(const std::string& text, size_t at) {
    // The result is a count of bytes from `at`, not an index. "[:a]" gives 4, through the bracket,
    // and "[:a[:b" gives 6, through the "b" after the second opener. If the text ends right after
    // that second opener, the third byte is the NUL, so the count never exceeds what the string
    // holds.
    for (size_t i = at + 2; i < text.size(); ++i) {
        // At the last character the index i + 1 reads the NUL that std::string keeps at its end,
        // which is a valid read.
        if (text[i] == '\\' && text[i + 1] == ']')
            ++i;
        else if (text[i] == ']')
            return i + 1 - at;
        else if (text[i] == '[' && text[i + 1] == text[at + 1])
            return i + 3 - at;
    }
    // The extra 1 counts the terminating NUL, which the test may read when nothing stops it
    // earlier.
    return text.size() + 1 - at;
}

// A block whose last readable byte ends the copy of the bytes it is given:
// a read past the copy meets an unreadable page and ends the test program.
class BEFORE_AN_UNREADABLE_PAGE {
public:
    // Rounds the room up to whole pages and maps one page more. With pages of 4096 bytes, a room
    // of 5000 gives 8192 readable bytes followed by 4096 unreadable ones.
    explicit BEFORE_AN_UNREADABLE_PAGE(size_t room)
        : page_size_(static_cast<size_t>(sysconf(_SC_PAGESIZE))),
          readable_((room + page_size_ - 1) / page_size_ * page_size_),
          block_(mmap(nullptr, readable_ + page_size_, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {
        // The protected part must start on a page boundary, which holds because `readable_` is a
        // multiple of the page size.
        if (block_ == MAP_FAILED ||
            mprotect(static_cast<char*>(block_) + readable_, page_size_, PROT_NONE) != 0)
            throw std::runtime_error("no guarded block");
    }
    ~BEFORE_AN_UNREADABLE_PAGE() { munmap(block_, readable_ + page_size_); }
    // Copies are ruled out because two objects holding the same block would both unmap it.
    BEFORE_AN_UNREADABLE_PAGE(const BEFORE_AN_UNREADABLE_PAGE&) = delete;
    BEFORE_AN_UNREADABLE_PAGE& operator=(const BEFORE_AN_UNREADABLE_PAGE&) = delete;

    // Puts the bytes flush against the unreadable page, so `count` must not exceed the room. A
    // later call overwrites the same end of the block, so a pointer from an earlier call is good
    // only until then.
    MV_NATURAL_8_POINTER place(const char* bytes, size_t count) {
        char* copy = static_cast<char*>(block_) + readable_ - count;
        std::memcpy(copy, bytes, count);
        return MV_NATURAL_8_POINTER::make_from_pointer_and_count(copy, static_cast<int32_t>(count));
    }

private:
    // The constructor fills these fields in the order of their declaration and computes each from
    // the ones before it, so the order must stay.
    size_t page_size_;
    size_t readable_;
    void* block_;
};

// The syntax test at the opener `at`, given only the bytes of its reach.
int32_t posix_terminator_within_reach(const std::string& text, size_t at,
                                      BEFORE_AN_UNREADABLE_PAGE& block) {
    // The reach is at most the rest of the text and its NUL, so the copy stays within c_str() and
    // fits a block made for the whole text.
    return posix_terminator_found(block.place(text.c_str() + at, posix_test_reach(text, at)));
}

// The syntax test at every opener of `text`, on the whole text and on the
// bytes of its reach alone, against `expected(at)` for the opener at `at`.
template <class EXPECTED>
void expect_at_every_opener(const std::string& text, EXPECTED expected) {
    MV_INTEGER_8_ARRAY bytes = MV_UTILITIES::to_c_char_array(text);
    MV_NATURAL_8_POINTER start = MV_NATURAL_8_POINTER::make_from_other(bytes);
    // One block serves all openers of the text; its room is the longest possible reach, the whole
    // text with its NUL.
    BEFORE_AN_UNREADABLE_PAGE block(text.size() + 1);
    // Adding to `at` instead of subtracting from the size keeps an empty text from wrapping round
    // to a huge bound.
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != '[' || !P_VESTRA_COMPILE_STATIC::is_posix_terminator(text[at + 1]))
            continue;
        int32_t answer = expected(at);
        // Some texts run to 200000 characters, so the message shows their first 40 and the
        // opener's position.
        std::string where = text.substr(0, 40) + " at " + std::to_string(at);
        EXPECT_EQ(posix_terminator_found(start.plus(static_cast<int32_t>(at))), answer) << where;
        EXPECT_EQ(posix_terminator_within_reach(text, at, block), answer) << where;
    }
}

void expect_the_definition_at_every_opener(const std::string& text) {
    expect_at_every_opener(text,
                           [&text](size_t at) { return posix_terminator_by_definition(text, at); });
}

TEST(PosixSyntax, FollowsTheDefinitionAtEveryOpenerOfEdgeTexts) {
    // These texts crowd openers, terminators and escapes together or cut them off at the end. In
    // "[:\\\\]:]" the text holds two backslashes before the "]". The second still escapes the
    // bracket, because a backslash does not escape another here, so the terminator is the colon at
    // 5.
    for (const char* text :
         {"[:",        "a[:",       "[:a[:",        "[:]",        "[::]",     "[:a:]",
          "[[:a:]",    "[:[:]",     "[.[:]",        "[:[.]",      "[:a[:]",   "[:a[:]]",
          "[:a:[:]",   "[:a[]",     "[:a[:b",       "[:a:\\]",    "[:a\\:]",  "[:\\]",
          "[:\\\\]:]", "[:a\\]b:]", "[:a\\]b:]c:]", "[:^a:]",     "[[:^a:]]", "[:[:a:]:]",
          "[:[.a.]:]", "[:[.a:]",   "[.[:a.]",      "[:a:][:b:]", "[:a:]:]",  "[=[=[=]"})
        expect_the_definition_at_every_opener(text);
}

TEST(PosixSyntax, FollowsTheDefinitionAtEveryOpenerOfRandomTexts) {
    // The openers appear as pieces of their own so that random texts hold many of them, nested and
    // broken.
    const std::vector<std::string> pieces = {"[", "]", ":",  ".",  "=", "\\",
                                             "a", "^", "[:", "[.", "[="};
    // The fixed seed gives the same texts in every run, so a failure can be repeated.
    std::mt19937 generator(2104);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // A text has 0 to 15 pieces, so the empty text occurs too, and the exponential definition
        // stays affordable.
        for (size_t length = generator() % 16; length > 0; --length)
            text += pieces[generator() % pieces.size()];
        expect_the_definition_at_every_opener(text);
    }
}

// Every "[:" member of a class is tested for POSIX syntax, and the text a
// test may read runs to the first "]" that no backslash escapes, past the
// end of a class whose last member is "\\": no test may read all the rest.
TEST(PosixSyntax, ManyOpenersCompileWithEachTestWithinItsReach) {
    std::string opens;
    for (int i = 0; i < 100000; ++i) opens += "[:";
    std::string classes;
    // Each class is the six characters "[[:\\]" with two real backslashes. The compiler reads them
    // as one escaped backslash, so the "]" closes the class. The syntax test sees the second one
    // escape the "]" and runs on to the "[:" of the next class, a reach of 9 bytes.
    for (int i = 0; i < 20000; ++i) classes += "[[:\\\\]";
    EXPECT_EQ(compile(opens).error, ERROR_MISSING_CLASS_END);
    // The last "[:" before the "]" lends its colon to the opener before it, which becomes a
    // complete item with the unknown name "[".
    EXPECT_EQ(compile("[" + opens + "]").error, ERROR_UNKNOWN_POSIX_CLASS);
    // The "a" parts the last colon from the "]", so no terminator exists and all the openers are
    // plain members.
    EXPECT_TRUE(compile("[" + opens + "a]").compiled);
    // Each class needs a map item of 33 bytes, so the code would come to 660000 bytes, far above
    // the 65535 that a two-byte link can express.
    EXPECT_EQ(compile(classes).error, ERROR_PATTERN_TOO_LARGE);
    // No opener there starts an item, and each test reads only its reach.
    for (const std::string& text : {opens, "[" + opens + "a]", classes})
        expect_at_every_opener(text, [](size_t) { return -1; });
}

TEST(PosixNames, IndexOfEachNameAndNoPrefixOrCaseMatch) {
    // The order matters: a name's place in this list is the index the lookup must return for it.
    const std::vector<std::string> names = {"alpha", "lower", "upper", "alnum", "ascii",
                                            "blank", "cntrl", "digit", "graph", "print",
                                            "punct", "space", "word",  "xdigit"};
    for (size_t i = 0; i < names.size(); ++i) {
        // The text goes on after the name, as it does in a pattern, so the lookup has to go by the
        // length it is given and not by a NUL.
        MV_INTEGER_8_ARRAY text = MV_UTILITIES::to_c_char_array(names[i] + ":]");
        EXPECT_EQ(
            P_VESTRA_COMPILE_STATIC::posix_class_index(MV_NATURAL_8_POINTER::make_from_other(text),
                                                       static_cast<int32_t>(names[i].size())),
            static_cast<int32_t>(i));
    }
    // Covers a name cut short, a name with a letter too many and a wrong case; each must give -1
    // and not the index of the nearest name.
    for (const std::string other : {"alph", "alphas", "Alpha", "wor"}) {
        MV_INTEGER_8_ARRAY text = MV_UTILITIES::to_c_char_array(other);
        EXPECT_EQ(
            P_VESTRA_COMPILE_STATIC::posix_class_index(MV_NATURAL_8_POINTER::make_from_other(text),
                                                       static_cast<int32_t>(other.size())),
            -1)
            << other;
    }
}

}  // namespace
}  // namespace vestra
