// The branch compiler: called directly in the length pass for what it hands
// back and what it leaves in the compile data, and through the compile
// entry for the code of its items and its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/branch_compiler.hpp"
#include "compiler/compile_workspace.hpp"
#include "memory/mv_array.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/compile_data_fixture.hpp"
#include "tests/compiler/entry_harness.hpp"
#include "tests/compiler/item_cases.hpp"

namespace vestra {
namespace {

using test_support::auto_callout;
using test_support::compile;
using test_support::COMPILE_OUTCOME;
using test_support::ITEM_CODE_CASE;
using test_support::ITEM_ERROR_CASE;
using test_support::ItemCode;
using test_support::ItemError;
using test_support::joined;

// UNSET means that no item has yet settled the character: "\\b\\A$" leaves both characters so.
constexpr int32_t UNSET = CHAR_FLAGS_UNSET;
// NONE means that an item has ruled out a fixed first character. A later literal can then become
// the required character but no longer the first one, as in ".a".
constexpr int32_t NONE = CHAR_FLAGS_NONE;
constexpr int32_t CASELESS = CHAR_FLAG_CASELESS;
// Set on a required character that follows something of variable length, such as the 'c' of "ab*c"
// or the 'y' of "x*y".
constexpr int32_t VARIES = CHAR_FLAG_VARIES;

// One branch in the length pass, the branch starting after the outermost
// group's opening item.
class BranchLengthPass : public test_support::CompileDataTest {
protected:
    // Compiles the pattern as one branch and returns the compiler's own result, 1 for success and
    // 0 for failure. The results stay in the fixture's cells for the test to read. length_ is not
    // reset here, so a second run in the same test adds to the first sum unless the test sets the
    // cell itself.
    int32_t run(const std::string& pattern, int32_t options) {
        set_up_compile_data(pattern);
        data().set_start_code(workspace_);
        options_.set_item(options);
        // The branch begins behind the outermost group's opening item, but nothing writes that
        // item here; its room is merely skipped.
        code_cell_.set_item(branch_start());
        // The chain of enclosing branches is null because this branch has none around it.
        return P_VESTRA_COMPILE_STATIC::compile_branch_code(
            options_, code_cell_, pattern_cell_, error_cell_, first_char_, first_flags_, req_char_,
            req_flags_, MV_CLASS_POINTER<PD_BRANCH_CHAIN>::make_null(), 0, compile_data_, length_);
    }

    // Three bytes are the opening item: its opcode and a two-byte link.
    MV_NATURAL_8_POINTER branch_start() const { return workspace_.plus(3); }
    // The length the branch added to the outermost group's start value.
    int32_t measured() const { return length_.item() - 6; }

    MV_INTEGER_32_ARRAY options_ = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    // Six bytes stand for the outermost group's own items, three for the opening and three for the
    // closing one. measured() subtracts the same six, so the two numbers must change together.
    MV_INTEGER_32_ARRAY length_ = MV_INTEGER_32_ARRAY::make_from_array({6});
};

// The expected results of one run. Where the flags of a character are UNSET or NONE, the row gives
// 0 for the character itself.
struct CHARS_CASE {
    const char* pattern;
    uint32_t options;
    uint32_t first_char;
    int32_t first_flags;
    uint32_t req_char;
    int32_t req_flags;
    int32_t end_offset;  // the byte that ended the branch
    // Bytes of code for the branch alone, without the outermost group's items.
    int32_t length;
};

class BranchChars : public BranchLengthPass, public ::testing::WithParamInterface<CHARS_CASE> {};

TEST_P(BranchChars, HandsBackCharactersEndAndLength) {
    const CHARS_CASE& c = GetParam();
    // The remaining cells are worth reading only after a successful run, so a failure stops the
    // test here and shows the error code.
    ASSERT_EQ(run(c.pattern, static_cast<int32_t>(c.options)), 1) << error_cell_.item();
    EXPECT_EQ(error_cell_.item(), ERROR_NONE);
    // A character counts only with flags of 0 or more.
    auto char_if_set = [](uint32_t character, int32_t flags) {
        // UNSET and NONE are negative, and the character cell then has no meaning. Mapping it to 0
        // keeps a leftover value from failing the row.
        return flags >= 0 ? character : 0u;
    };
    EXPECT_EQ(first_flags_.item(), c.first_flags);
    EXPECT_EQ(char_if_set(first_char_.item(), first_flags_.item()), c.first_char);
    EXPECT_EQ(req_flags_.item(), c.req_flags);
    EXPECT_EQ(char_if_set(req_char_.item(), req_flags_.item()), c.req_char);
    // The compiler stops on the byte that ends the branch and does not step over it: "a|b" ends at
    // 1 and "ab)c" at 2. A bar or parenthesis inside "\\Q...\\E" ends nothing, so "\\Qa|)\\E|c"
    // runs on to 7.
    EXPECT_EQ(pattern_offset(), c.end_offset);
    EXPECT_EQ(measured(), c.length);
}

// Lengths add up item by item. A literal takes 2 bytes, so "abc" measures 6. A class with a bit
// map takes 33, the opcode and 32 bytes of map, so "[ab]c" is 35 and the '?' in "[ab]?c" adds one
// more. A class of one character shrinks to a literal: "[a]" measures 2 and also supplies the
// first character. "ab{2,}" is 2 for the 'a', then 4 for the counted 'b' and 2 for its open-ended
// repeat, 8 together.
INSTANTIATE_TEST_SUITE_P(
    Items, BranchChars,
    ::testing::Values(
        CHARS_CASE{"", 0, 0, UNSET, 0, UNSET, 0, 0}, CHARS_CASE{"abc", 0, 'a', 0, 'c', 0, 3, 6},
        CHARS_CASE{"abc", OPT_IGNORE_CASE, 'a', CASELESS, 'c', CASELESS, 3, 6},
        CHARS_CASE{"a(?i)b", 0, 'a', 0, 'b', CASELESS, 6, 4},
        CHARS_CASE{".a", 0, 0, NONE, 'a', 0, 2, 3}, CHARS_CASE{"^a", 0, 'a', 0, 0, UNSET, 2, 3},
        CHARS_CASE{"^a", OPT_LINE_ANCHORS, 0, NONE, 'a', 0, 2, 3},
        CHARS_CASE{"\\d", 0, 0, NONE, 0, UNSET, 2, 1},
        CHARS_CASE{"\\1", 0, 0, NONE, 0, UNSET, 2, 3},
        CHARS_CASE{"\\b\\A$", 0, 0, UNSET, 0, UNSET, 5, 3},
        CHARS_CASE{"\\ba", 0, 'a', 0, 0, UNSET, 3, 3},
        CHARS_CASE{"\\x41\\n", 0, 'A', 0, '\n', 0, 6, 4},
        CHARS_CASE{"a|b", 0, 'a', 0, 0, UNSET, 1, 2}, CHARS_CASE{"ab)c", 0, 'a', 0, 'b', 0, 2, 4},
        CHARS_CASE{"\\Qa|)\\E|c", 0, 'a', 0, ')', 0, 7, 6},
        CHARS_CASE{"ab\\Qcd", 0, 'a', 0, 'd', 0, 6, 8},
        CHARS_CASE{"\\Q\\Ea", 0, 'a', 0, 0, UNSET, 5, 2},
        CHARS_CASE{"\\Ea", 0, 'a', 0, 0, UNSET, 3, 2},
        CHARS_CASE{"a b # c", OPT_FREE_SPACING, 'a', 0, 'b', 0, 7, 4},
        CHARS_CASE{"a#c\nb|", OPT_FREE_SPACING, 'a', 0, 'b', 0, 5, 4},
        CHARS_CASE{"(?#c)a", 0, 'a', 0, 0, UNSET, 6, 2},
        CHARS_CASE{"ab*c", 0, 'a', 0, 'c', VARIES, 4, 6},
        CHARS_CASE{"abc", 0, 'a', 0, 'c', 0, 3, 6}, CHARS_CASE{"a{3}", 0, 'a', 0, 'a', 0, 4, 4},
        CHARS_CASE{"x*y", 0, 0, NONE, 'y', VARIES, 3, 4},
        CHARS_CASE{"ab{2,}", 0, 'a', 0, 'b', 0, 6, 8}, CHARS_CASE{"[a]", 0, 'a', 0, 0, UNSET, 3, 2},
        CHARS_CASE{"a[b]", OPT_IGNORE_CASE, 'a', CASELESS, 'b', CASELESS, 4, 4},
        CHARS_CASE{"a[^b]", 0, 'a', 0, 0, UNSET, 5, 4},
        CHARS_CASE{"[ab]c", 0, 0, NONE, 'c', 0, 5, 35},
        CHARS_CASE{"[ab]?c", 0, 0, NONE, 'c', VARIES, 6, 36},
        // The measured length keeps what a "{0}" took out.
        CHARS_CASE{"[ab]{0}", 0, 0, NONE, 0, UNSET, 7, 33}));

// The length pass keeps only the item a quantifier may still change, so a
// long branch measures right in the initial workspace.
TEST_F(BranchLengthPass, ThousandsOfLiteralsFitTheInitialWorkspace) {
    // The 5000 literals of two bytes each make the 10000 expected below.
    ASSERT_EQ(run(std::string(5000, 'a'), 0), 1) << error_cell_.item();
    EXPECT_EQ(measured(), 10000);
    // An unchanged size shows that the workspace was not enlarged on the way.
    EXPECT_EQ(data().workspace_size, INITIAL_WORKSPACE_SIZE);
    // Just the last literal is still in the workspace, two bytes past the start of the branch.
    EXPECT_EQ(code_cell_.item().difference(branch_start()), 2);
}

// A nested group is counted whole but left as its two frame items.
TEST_F(BranchLengthPass, GroupLeavesAPlaceholder) {
    ASSERT_EQ(run("(abcdef)", 0), 1) << error_cell_.item();
    // The opening item of a capturing group takes 5 bytes, opcode, link and group number; the six
    // literals take 12 and the closing item 3.
    EXPECT_EQ(measured(), 5 + 12 + 3);
    std::vector<uint8_t> kept(static_cast<const uint8_t*>(branch_start().c_pointer()),
                              static_cast<const uint8_t*>(branch_start().c_pointer()) + 6);
    // The placeholder's opening item has no group number, so it is 3 bytes long and both links say
    // 3, the distance between the two items. The measured length above still counts the full 5.
    EXPECT_EQ(kept, (std::vector<uint8_t>{CAPTURING_GROUP, 0, 3, GROUP_END, 0, 3}));
    // The group is counted although its code was dropped.
    EXPECT_EQ(data().bracount, 1u);
}

// What back references and word boundaries note in the compile data.
TEST_F(BranchLengthPass, BackReferencesAndBoundariesUpdateTheCompileData) {
    // Neither group exists in this pattern, and the branch still succeeds. The check for missing
    // groups comes later in the full compile, where "\\g{40}" ends in
    // ERROR_NONEXISTENT_SUBPATTERN.
    ASSERT_EQ(run("\\3\\g{40}", 0), 1) << error_cell_.item();
    // Group 3 sets bit 3. Group 40 has no bit of its own in a 32-bit map, so it sets bit 0
    // instead, and the map becomes 9.
    EXPECT_EQ(data().backref_map, (1u << 3) | 1u);
    EXPECT_EQ(data().top_backref, 40);
    EXPECT_EQ(data().max_lookbehind, 0);
    ASSERT_EQ(run("\\A\\b", 0), 1);
    // A word boundary has to look at the character before the current position, hence a lookbehind
    // of 1.
    EXPECT_EQ(data().max_lookbehind, 1);
}

// A length that would pass the limit is refused where the branch stood,
// also inside a run of literals.
TEST_F(BranchLengthPass, RefusesALengthPastTheLimit) {
    // room is how many bytes are left below the limit when the branch starts. With 7 left, three
    // literals fit with 6 bytes and the fourth passes the limit, so the offset is 4. With 8 left,
    // four literals fill the room exactly, which is still accepted, and the fifth fails at 5.
    struct CASE {
        int32_t room;
        const char* pattern;
        int32_t offset;
    } cases[] = {{1, "ab", 1}, {7, "abcdef", 4}, {8, "abcdef", 5}};
    for (const CASE& c : cases) {
        // This must be set anew for each case, because run() leaves length_ alone and the previous
        // case has already added to it.
        length_.set_item(LENGTH_OVERFLOW_LIMIT - c.room);
        EXPECT_EQ(run(c.pattern, 0), 0) << c.pattern << " " << c.room;
        EXPECT_EQ(error_cell_.item(), ERROR_PATTERN_TOO_LARGE) << c.pattern << " " << c.room;
        EXPECT_EQ(pattern_offset(), c.offset) << c.pattern << " " << c.room;
    }
}

// Compiles through the public entry and compares the code between the outermost group's opening
// and closing items, so the rows need not spell out the frame.
TEST_P(ItemCode, CompilesToTheseItems) {
    const ITEM_CODE_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern, static_cast<int32_t>(c.options));
    ASSERT_TRUE(outcome.compiled) << outcome.error << " " << outcome.message;
    // The block may be longer than the code: the measured length keeps
    // what a "{0}" took out.
    ASSERT_GE(outcome.code.size(), 7u);
    // The link in the opening item is the distance to the group's closing item. This holds for the
    // rows below because none has a '|' at the top level.
    uint32_t group_end =
        get_2_bytes(MV_NATURAL_8_POINTER::make_from_pointer(outcome.code.data()), 1);
    // The closing item's three bytes and at least one more must lie inside the block. Checking
    // this first keeps the slice below within the vector.
    ASSERT_LE(group_end + 4, outcome.code.size());
    std::vector<uint8_t> branch(outcome.code.begin() + 3, outcome.code.begin() + group_end);
    EXPECT_EQ(branch, c.code);
}

// Links count from the start of the group's opening item. For "(a)" that is 5 bytes of opening
// item and 2 of literal, so both links hold 7. "\\x{2a}" and "\\052" are both 42, the '*', and as
// escapes they are literals, not quantifiers. An automatic callout is six bytes: opcode, the
// number 255, a two-byte pattern offset and a two-byte item length. In the last row the '+' ends
// at offset 13, where the final callout points, and it still repeats the 'a'.
INSTANTIATE_TEST_SUITE_P(
    BranchItems, ItemCode,
    ::testing::Values(
        ITEM_CODE_CASE{"^a$", 0, {LINE_START_SINGLE, LITERAL, 'a', LINE_END_SINGLE}},
        ITEM_CODE_CASE{"^a$", OPT_LINE_ANCHORS, {LINE_START_MULTI, LITERAL, 'a', LINE_END_MULTI}},
        ITEM_CODE_CASE{".(?s).", 0, {ANY_BUT_NEWLINE, ANY_CHAR}},
        ITEM_CODE_CASE{"\\A\\G\\K\\B\\b\\D\\d\\S\\s\\W\\w\\N\\C\\R\\H\\h\\V\\v\\Z\\z",
                       0,
                       {AT_SUBJECT_START,
                        AT_START_OFFSET,
                        RESET_MATCH_START,
                        NOT_AT_WORD_BOUNDARY,
                        AT_WORD_BOUNDARY,
                        NON_DIGIT_CHAR,
                        DIGIT_CHAR,
                        NON_SPACE_CHAR,
                        SPACE_CHAR,
                        NON_WORD_CHAR,
                        WORD_CHAR,
                        ANY_BUT_NEWLINE,
                        ANY_CHAR,
                        ANY_LINE_BREAK,
                        NON_HORIZONTAL_SPACE,
                        HORIZONTAL_SPACE,
                        NON_VERTICAL_SPACE,
                        VERTICAL_SPACE,
                        AT_END_OR_FINAL_NEWLINE,
                        AT_SUBJECT_END}},
        ITEM_CODE_CASE{"\\1(a)",
                       0,
                       {BACK_REFERENCE, 0x00, 0x01, CAPTURING_GROUP, 0x00, 0x07, 0x00, 0x01,
                        LITERAL, 'a', GROUP_END, 0x00, 0x07}},
        ITEM_CODE_CASE{"\\1(a)",
                       OPT_IGNORE_CASE,
                       {BACK_REFERENCE_CASELESS, 0x00, 0x01, CAPTURING_GROUP, 0x00, 0x07, 0x00,
                        0x01, LITERAL_CASELESS, 'a', GROUP_END, 0x00, 0x07}},
        ITEM_CODE_CASE{"a\\x{2a}\\052\\cJ\\e",
                       0,
                       {LITERAL, 'a', LITERAL, '*', LITERAL, '*', LITERAL, '\n', LITERAL, 27}},
        ITEM_CODE_CASE{"\\Qa*b\\E",
                       OPT_IGNORE_CASE,
                       {LITERAL_CASELESS, 'a', LITERAL_CASELESS, '*', LITERAL_CASELESS, 'b'}},
        ITEM_CODE_CASE{"\\Q\\E", 0, {}},
        ITEM_CODE_CASE{"\\E\\Qa\\Eb", 0, {LITERAL, 'a', LITERAL, 'b'}},
        ITEM_CODE_CASE{"a\\Q\\", 0, {LITERAL, 'a', LITERAL, '\\'}},
        ITEM_CODE_CASE{"]{,2}a{",
                       0,
                       {LITERAL, ']', LITERAL, '{', LITERAL, ',', LITERAL, '2', LITERAL, '}',
                        LITERAL, 'a', LITERAL, '{'}},
        ITEM_CODE_CASE{"a b\t#c\n d", OPT_FREE_SPACING, {LITERAL, 'a', LITERAL, 'b', LITERAL, 'd'}},
        ITEM_CODE_CASE{"\\ \\#", OPT_FREE_SPACING, {LITERAL, ' ', LITERAL, '#'}},
        // Each callout gives the offset and, once the next item begins, the
        // length of the item it precedes; the last stands before the end.
        ITEM_CODE_CASE{"ab", OPT_AUTO_CALLOUT, {CALLOUT_ITEM, 255, 0, 0, 0, 1, LITERAL, 'a',
                                                CALLOUT_ITEM, 255, 0, 1, 0, 1, LITERAL, 'b',
                                                CALLOUT_ITEM, 255, 0, 2, 0, 0}},
        // "\Q" is an item of its own that writes nothing.
        ITEM_CODE_CASE{"\\Qab",
                       OPT_AUTO_CALLOUT,
                       {CALLOUT_ITEM,
                        255,
                        0,
                        0,
                        0,
                        2,
                        CALLOUT_ITEM,
                        255,
                        0,
                        2,
                        0,
                        1,
                        LITERAL,
                        'a',
                        CALLOUT_ITEM,
                        255,
                        0,
                        3,
                        0,
                        1,
                        LITERAL,
                        'b',
                        CALLOUT_ITEM,
                        255,
                        0,
                        4,
                        0,
                        0}},
        // Items that write nothing keep the literal before them repeatable.
        ITEM_CODE_CASE{
            "a\\E(?#x)\\Q\\E+", OPT_AUTO_CALLOUT,
            joined({auto_callout(0, 1), {LITERAL_ONE_OR_MORE, 'a'}, auto_callout(13, 0)})}));

// Checks the error code together with the offset, since the place where compiling stops is part of
// what the caller gets.
TEST_P(ItemError, FailsWithThisErrorHere) {
    const ITEM_ERROR_CASE& c = GetParam();
    COMPILE_OUTCOME outcome = compile(c.pattern, static_cast<int32_t>(c.options));
    EXPECT_FALSE(outcome.compiled);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.offset, c.offset);
}

// Some errors stop on the offending byte: "a\\q" gives 2, the 'q', and "\\x{100}" gives 6, the
// closing brace. A recorded error shows up at the end of the pass, so "\\kx" reports 3, the
// pattern's length. In "\\kx\\d" the next escape meets the recorded error first, and the offset is
// 4, not the full length of 5.
INSTANTIATE_TEST_SUITE_P(
    BranchItems, ItemError,
    ::testing::Values(ITEM_ERROR_CASE{"a\\", 0, ERROR_BACKSLASH_AT_END, 2},
                      ITEM_ERROR_CASE{"ab\\c", 0, ERROR_C_AT_END, 3},
                      ITEM_ERROR_CASE{"a\\q", OPT_STRICT_ESCAPES, ERROR_UNRECOGNIZED_ESCAPE, 2},
                      ITEM_ERROR_CASE{"\\x{100}", 0, ERROR_HEX_TOO_LARGE, 6},
                      ITEM_ERROR_CASE{"a\\P", 0, ERROR_NO_PROPERTY_ESCAPES, 2},
                      ITEM_ERROR_CASE{"\\p", 0, ERROR_NO_PROPERTY_ESCAPES, 1},
                      ITEM_ERROR_CASE{"\\X", 0, ERROR_NO_PROPERTY_ESCAPES, 1},
                      ITEM_ERROR_CASE{"a]", OPT_JSCRIPT_COMPAT, ERROR_JSCRIPT_CLOSING_BRACKET, 1},
                      // Recorded only: compiling goes on and the pass ends in
                      // the error, unless a later escape fails first with it.
                      ITEM_ERROR_CASE{"\\g<ab", 0, ERROR_BAD_G_REFERENCE, 5},
                      ITEM_ERROR_CASE{"\\g<a-b>", 0, ERROR_BAD_G_REFERENCE, 7},
                      ITEM_ERROR_CASE{"\\g<-1x>", 0, ERROR_BAD_G_REFERENCE, 7},
                      ITEM_ERROR_CASE{"\\g'", 0, ERROR_BAD_G_REFERENCE, 3},
                      ITEM_ERROR_CASE{"\\kx", 0, ERROR_BAD_K_REFERENCE, 3},
                      ITEM_ERROR_CASE{"\\k", 0, ERROR_BAD_K_REFERENCE, 2},
                      ITEM_ERROR_CASE{"\\kx\\d", 0, ERROR_BAD_K_REFERENCE, 4},
                      ITEM_ERROR_CASE{"\\g{40}", 0, ERROR_NONEXISTENT_SUBPATTERN, 6}));

// Plain literals in a row are compiled as one run; with "\\E", which
// compiles to nothing, after each of them they are compiled one by one. Both
// give the same pattern, whatever stands around the run.
TEST(BranchLiteralRun, CompilesAsTheLiteralsOneByOne) {
    // The pattern is before, run and after joined together. Only the run is rewritten for the
    // comparison, so the surroundings are the same in both compiles.
    struct CASE {
        std::string before;
        std::string run;
        std::string after;
        uint32_t options = 0;
    } cases[] = {
        {"", "abc", ""},         {"", std::string(3000, 'q'), "r"},
        {"(?i)", "abcXYZ", ""},  {"", "abc", "", OPT_IGNORE_CASE},
        {"", "ab\r\n cd#e", ""}, {"", "abc", "*"},
        {"", "abc", "+?d"},      {"", "abc", "{2,3}x"},
        {"x|", "abc", "|y"},     {"(", "abc", ")\\1"},
        {"(?:", "abcd", ")*+e"}, {"x{0}", "abc", ""},
        {"^", "abc", "$"},       {"a(?=", "bc", ")"},
        {"(?<=", "abc", ")d"},   {"", "a b", "", OPT_FREE_SPACING},
    };
    for (const CASE& c : cases) {
        std::string one_by_one;
        // "abc" becomes "a\\Eb\\Ec\\E". The last "\\E" stands between the 'c' and a quantifier in
        // after, which still applies to the 'c' alone.
        for (char byte : c.run) one_by_one += std::string(1, byte) + "\\E";
        auto options = static_cast<int32_t>(c.options);
        COMPILE_OUTCOME run = compile(c.before + c.run + c.after, options);
        COMPILE_OUTCOME items = compile(c.before + one_by_one + c.after, options);
        // The run is cut to 20 bytes for the messages, so that the row with 3000 characters stays
        // readable.
        std::string shown = c.before + c.run.substr(0, 20) + c.after;
        // Both compiles must succeed before their results are compared; two equal failures would
        // otherwise pass for agreement.
        ASSERT_TRUE(run.compiled) << shown << " " << run.message;
        ASSERT_TRUE(items.compiled) << shown << " " << items.message;
        EXPECT_EQ(run.code, items.code) << shown;
        // The size comes from the length pass, so this also compares how the two forms are
        // measured, not just the code they end in.
        EXPECT_EQ(run.size, items.size) << shown;
        // The row with "\r\n" in its run makes this comparison cover the flag for explicit CR and
        // LF as well.
        EXPECT_EQ(run.flags, items.flags) << shown;
        EXPECT_EQ(run.first_char, items.first_char) << shown;
        EXPECT_EQ(run.req_char, items.req_char) << shown;
        // The row inside "(?<=" gives this value something to measure; most other rows look back
        // at nothing.
        EXPECT_EQ(run.max_lookbehind, items.max_lookbehind) << shown;
    }
}

// Explicit CR and LF characters are flagged for the matcher.
TEST(BranchFlags, ExplicitCrOrLf) {
    // The flag depends on the character's value and not on how it is written: a raw byte, a letter
    // escape, hexadecimal, octal ("\\012" is 10) and a quoted byte all count.
    for (const char* pattern : {"a\nb", "\r", "\\r", "\\n", "\\x0a", "\\x{d}", "\\012", "\\Q\n"}) {
        COMPILE_OUTCOME outcome = compile(pattern);
        ASSERT_TRUE(outcome.compiled) << pattern;
        EXPECT_NE(outcome.flags & FLAG_HAS_CR_OR_LF, 0) << pattern;
    }
    // "\\v" and "\\s" can match a CR or LF, but they name a set rather than the character itself,
    // so they leave the flag clear.
    for (const char* pattern : {"a", "\\N", "\\v", "\\s"}) {
        EXPECT_EQ(compile(pattern).flags & FLAG_HAS_CR_OR_LF, 0) << pattern;
    }
}

}  // namespace
}  // namespace vestra
