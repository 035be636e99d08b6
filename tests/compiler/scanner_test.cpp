// The compiled-code scanners on hand-assembled code.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compiler/code_scanners.hpp"
#include "memory/mv_array.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/code_assembler.hpp"

namespace vestra {
namespace {

using namespace P_VESTRA_COMPILE_STATIC;
using namespace test_support;

// Feeds hand-assembled byte vectors to the scanners and compares what comes back as an offset into
// the vector, a flag or the changed bytes, so the expected numbers depend on the lengths of the
// items. The shift and move tests further down also need compile data, because there offsets are
// measured from the code start and the forward-reference list is updated along with the code. In
// this first test an expected -1 means that nothing was found.
TEST(ScannerFindGroup, FindsOpenersAndStepBacks) {
    // The wrapper's opener takes bytes 0 to 2, so group 1 starts at 3. It is 10 bytes long (opener
    // 5, literal 2, end 3), which puts group 2 at 13.
    BYTES two_groups = pattern({seq({capture(1, {lit('a')}), capture(2, {lit('b')})})});
    // The lookbehind opener is at 3 and its step-back item at 6. Number -1 asks for that
    // step-back; two_groups has none, so the same request finds nothing there.
    BYTES lookbehind = pattern(
        {seq({group(LOOKBEHIND, {seq({{LOOKBEHIND_STEP_BACK, 0, 1}, lit('a')})}), lit('b')})});
    struct CASE {
        BYTES* code;
        int32_t number;
        int32_t offset;
    } cases[] = {
        {&two_groups, 1, 3},  {&two_groups, 2, 13},  // found by stepping into group 1, not over it
        {&two_groups, 3, -1}, {&two_groups, 1 + 65536, -1}, {&two_groups, -1, -1},
        {&lookbehind, -1, 6}, {&lookbehind, 1, -1},
    };
    // The number 1 + 65536 has the same low 16 bits as 1, so a comparison cut down to the two
    // bytes stored in the opener would wrongly answer 3.
    for (const CASE& c : cases) {
        EXPECT_EQ(offset_of(*c.code, find_group_by_number(at(*c.code), 0, c.number)), c.offset)
            << "number " << c.number;
    }
}

// The item step must pass over a verb's name and a counted type repeat,
// whose bytes may look like opcodes.
TEST(ScannerFindRecursion, StepsOverWholeItems) {
    // The verb fills bytes 3 to 7 and the counted repeat 8 to 11, with the value of the call
    // opcode planted at 5, 6 and 10. A byte-by-byte search would stop at 5; stepping by whole
    // items reaches the real call at 12.
    BYTES code = pattern({seq({{VERB_MARK, 2, RECURSIVE_CALL, RECURSIVE_CALL, 0},
                               {CHAR_TYPE_UP_TO, 0, RECURSIVE_CALL, WORD_CHAR},
                               {RECURSIVE_CALL, 0, 0},
                               lit('x')})});
    EXPECT_EQ(offset_of(code, find_recursion_item(at(code), 0)), 12);
    // Byte 15 is the literal just after the call, so this scan reaches the end of the pattern
    // without a find.
    EXPECT_EQ(offset_of(code, find_recursion_item(at(code, 15), 0)), -1);
}

TEST(ScannerFirstSignificant, SkipsWhatCannotBeginAMatch) {
    // The boundary is byte 0 and the negative lookahead bytes 1 to 8 (opener 3, literal 2, end 3),
    // so the literal 'a' is at 9.
    BYTES boundary_then_negative = seq(
        {op(AT_WORD_BOUNDARY), group(NEGATIVE_LOOKAHEAD, {lit('x')}), lit('a'), {END_OF_PATTERN}});
    // A positive lookahead is significant in itself, so the answer stays 0 even when assertions
    // may be skipped.
    BYTES lookahead = seq({ahead({lit('x')}), lit('a'), {END_OF_PATTERN}});
    // The callout's 6 bytes and the condition's 3 are passed over with either setting, which leads
    // to the literal at 9.
    BYTES callout_and_condition =
        seq({{CALLOUT_ITEM, 255, 0, 0, 0, 0}, group_set(1), lit('a'), {END_OF_PATTERN}});
    struct CASE {
        BYTES* code;
        int32_t skip_assertions;
        int32_t offset;
    } cases[] = {
        {&boundary_then_negative, 1, 9},
        {&boundary_then_negative, 0, 0},
        {&lookahead, 1, 0},
        {&lookahead, 0, 0},
        {&callout_and_condition, 0, 9},
        {&callout_and_condition, 1, 9},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(offset_of(*c.code, first_significant_item(at(*c.code), c.skip_assertions)),
                  c.offset);
    }
}

// The branches must agree on one asserted character. A plain literal does not count, so "ab|ac"
// yields nothing although both branches begin with 'a'. Having no such character is reported as 0
// together with CHAR_FLAGS_NONE.
TEST(ScannerAssertedFirstChar, NeedsAnAssertionInEveryBranch) {
    struct CASE {
        const char* what;
        BYTES code;
        uint32_t ch;
        int32_t flags;
    } cases[] = {
        {"(?=a)b|(?=a)c",
         pattern({seq({ahead({lit('a')}), lit('b')}), seq({ahead({lit('a')}), lit('c')})}), 'a', 0},
        {"(?=a)b|(?=c)d",
         pattern({seq({ahead({lit('a')}), lit('b')}), seq({ahead({lit('c')}), lit('d')})}), 0,
         CHAR_FLAGS_NONE},
        {"ab|ac", pattern({seq({lit('a'), lit('b')}), seq({lit('a'), lit('c')})}), 0,
         CHAR_FLAGS_NONE},
        {"(?=(?i)a)x", pattern({seq({ahead({lit_any_case('a')}), lit('x')})}), 'a',
         CHAR_FLAG_CASELESS},
        // Either case may begin the match when one branch is caseless.
        {"(?=a|(?i)a)x", pattern({seq({ahead({lit('a'), lit_any_case('a')}), lit('x')})}), 'a',
         CHAR_FLAG_CASELESS},
        {"(?=a{3})x", pattern({seq({ahead({{LITERAL_EXACTLY, 0, 3, 'a'}}), lit('x')})}), 'a', 0},
        {"\\b(?=a)x", pattern({seq({op(AT_WORD_BOUNDARY), ahead({lit('a')}), lit('x')})}), 'a', 0},
        {"(?(1)(?=a)|(?=a))",
         pattern({conditional({seq({group_set(1), ahead({lit('a')})}), ahead({lit('a')})})}), 'a',
         0},
        // A false condition with no second branch matches empty.
        {"(?(1)(?=a))", pattern({conditional({seq({group_set(1), ahead({lit('a')})})})}), 0,
         CHAR_FLAGS_NONE},
    };
    for (CASE& c : cases) {
        // Starts at 77, so an expected flag of 0 can only be met if the scanner stored it.
        MV_INTEGER_32_ARRAY flags = MV_INTEGER_32_ARRAY::make_from_array({77});
        EXPECT_EQ(asserted_first_char(at(c.code), flags, 0), c.ch) << c.what;
        EXPECT_EQ(flags.item(), c.flags) << c.what;
    }
}

class ScannerStartStudy : public ::testing::Test {
protected:
    // Sets both fields on every call, so that no case inherits the values of the one before. The
    // setters go through a local record, and the tests rely on them reaching the element of
    // compile_data_ that the returned pointer names.
    MV_CLASS_POINTER<PD_COMPILE_DATA> data(uint32_t backref_map, int32_t had_pruneorskip) {
        PD_COMPILE_DATA record = compile_data_.item();
        record.set_backref_map(backref_map);
        record.set_had_pruneorskip(had_pruneorskip);
        return compile_data_;
    }

    MV_CLASS_ARRAY<PD_COMPILE_DATA> compile_data_ =
        MV_CLASS_ARRAY<PD_COMPILE_DATA>::make_with_dimensions({1});
};

// One pattern with the two compile-data fields that the start studies depend on. Bit n of
// backref_map stands for a back reference to group n, hence 1u << 1 for "\\1"; the label in `what`
// is printed on failure and is not compiled.
struct START_CASE {
    const char* what;
    BYTES code;
    uint32_t backref_map;
    int32_t had_pruneorskip;
    int32_t expected;
};

// A leading "(?s).*" counts as anchored because a try from the start already covers whatever a
// later start could reach. That reasoning breaks once the group is referred back to: "(.*)x\\1" on
// "abxb" fails from 0, where it captures "ab", but matches from 1, where it captures "b". An
// atomic group and a verb that gives up the current start break it too, so those cases expect 0.
// Each branch has to be anchored, which is why "a|\\Ab" expects 0.
TEST_F(ScannerStartStudy, AlwaysAnchored) {
    BYTES dot_star_a = seq({star(ANY_CHAR), lit('a')});
    START_CASE cases[] = {
        {"\\Aa|\\Gb",
         pattern({seq({op(AT_SUBJECT_START), lit('a')}), seq({op(AT_START_OFFSET), lit('b')})}), 0,
         0, 1},
        {"^a", pattern({seq({op(LINE_START_SINGLE), lit('a')})}), 0, 0, 1},
        {"(?s).*a", pattern({dot_star_a}), 0, 0, 1},
        {"(?s).*?a", pattern({seq({{CHAR_TYPE_ZERO_OR_MORE_LAZY, ANY_CHAR}, lit('a')})}), 0, 0, 1},
        {"(?:(\\A))a",
         pattern(
             {seq({group(NON_CAPTURING_GROUP, {capture(1, {op(AT_SUBJECT_START)})}), lit('a')})}),
         0, 0, 1},
        {"(?=\\A)a", pattern({seq({ahead({op(AT_SUBJECT_START)}), lit('a')})}), 0, 0, 1},
        {"(?m)^a", pattern({seq({op(LINE_START_MULTI), lit('a')})}), 0, 0, 0},
        {".*a", pattern({seq({star(ANY_BUT_NEWLINE), lit('a')})}), 0, 0, 0},
        {"(?s)(.*)\\1", pattern({seq({capture(1, {star(ANY_CHAR)}), {BACK_REFERENCE, 0, 1}})}),
         1u << 1, 0, 0},
        {"(?s)(.*)x", pattern({seq({capture(1, {star(ANY_CHAR)}), lit('x')})}), 0, 0, 1},
        {"(?s).*a(*PRUNE)b", pattern({seq({dot_star_a, op(VERB_PRUNE), lit('b')})}), 0, 1, 0},
        {"(?s)(?>.*)a",
         pattern({seq({group(ATOMIC_GROUP_NO_CAPTURE, {star(ANY_CHAR)}), lit('a')})}), 0, 0, 0},
        {"a|\\Ab", pattern({lit('a'), seq({op(AT_SUBJECT_START), lit('b')})}), 0, 0, 0},
        {"(?(1)\\Aa|\\Ab)",
         pattern({conditional({seq({group_set(1), op(AT_SUBJECT_START), lit('a')}),
                               seq({op(AT_SUBJECT_START), lit('b')})})}),
         0, 0, 1},
        // With one branch, a false condition leaves the start open.
        {"(?(1)\\Aa)",
         pattern({conditional({seq({group_set(1), op(AT_SUBJECT_START), lit('a')})})}), 0, 0, 0},
    };
    for (START_CASE& c : cases) {
        EXPECT_EQ(is_always_anchored(at(c.code), 0, data(c.backref_map, c.had_pruneorskip), 0),
                  c.expected)
            << c.what;
    }
}

// This study accepts other items than the anchored one: "\\A" and "(?s).*" expect 0 here, while
// "(?m)^" and a ".*" that stops at newlines expect 1. A condition on a group number expects 0 even
// with "^" in both branches, whereas a condition that is itself an assertion of "^" passes when
// both branches start with "^" as well.
TEST_F(ScannerStartStudy, AlwaysAtLineStart) {
    BYTES line_start = op(LINE_START_MULTI);
    START_CASE cases[] = {
        {"(?m)^a", pattern({seq({line_start, lit('a')})}), 0, 0, 1},
        {".*a", pattern({seq({star(ANY_BUT_NEWLINE), lit('a')})}), 0, 0, 1},
        {"^a", pattern({seq({op(LINE_START_SINGLE), lit('a')})}), 0, 0, 1},
        {"(.*)\\1", pattern({seq({capture(1, {star(ANY_BUT_NEWLINE)}), {BACK_REFERENCE, 0, 1}})}),
         1u << 1, 0, 0},
        {"(?s).*a", pattern({seq({star(ANY_CHAR), lit('a')})}), 0, 0, 0},
        {"\\Aa", pattern({seq({op(AT_SUBJECT_START), lit('a')})}), 0, 0, 0},
        {"(?>.*)a",
         pattern({seq({group(ATOMIC_GROUP_NO_CAPTURE, {star(ANY_BUT_NEWLINE)}), lit('a')})}), 0, 0,
         0},
        {"(?(1)^a|^b)",
         pattern({conditional(
             {seq({group_set(1), line_start, lit('a')}), seq({line_start, lit('b')})})}),
         0, 0, 0},
        {"(?(?=^)^a|^b)",
         pattern({conditional(
             {seq({ahead({line_start}), line_start, lit('a')}), seq({line_start, lit('b')})})}),
         0, 0, 1},
        {"(?C)(?(?=^)^a|^b)",
         pattern({conditional(
             {seq({{CALLOUT_ITEM, 0, 0, 0, 0, 0}, ahead({line_start}), line_start, lit('a')}),
              seq({line_start, lit('b')})})}),
         0, 0, 1},
        // Where the assertion fails, the other branch decides where the
        // match may start.
        {"(?(?=^)^a|b)",
         pattern({conditional({seq({ahead({line_start}), line_start, lit('a')}), lit('b')})}), 0, 0,
         0},
        {"(?(?=^)^a)", pattern({conditional({seq({ahead({line_start}), line_start, lit('a')})})}),
         0, 0, 0},
    };
    for (START_CASE& c : cases) {
        EXPECT_EQ(
            always_starts_at_line_start(at(c.code), 0, data(c.backref_map, c.had_pruneorskip), 0),
            c.expected)
            << c.what;
    }
}

// Compile data for `code`, whose forward-reference list is all of
// `workspace`.
MV_CLASS_ARRAY<PD_COMPILE_DATA> data_for_code(BYTES& code, BYTES& workspace) {
    // The record holds pointers into the caller's two vectors, which is why they are taken by
    // reference: they must outlive the returned data and must not be resized while it is in use.
    MV_CLASS_ARRAY<PD_COMPILE_DATA> compile_data =
        MV_CLASS_ARRAY<PD_COMPILE_DATA>::make_with_dimensions({1});
    PD_COMPILE_DATA record = compile_data.item();
    record.set_start_code(at(code));
    record.set_start_workspace(at(workspace));
    // The mark lies one past the last byte, so the list has size / 2 entries of two bytes each.
    record.set_hwm(at(workspace, static_cast<int32_t>(workspace.size())));
    return compile_data;
}

// Before the stretch from offset 5 moves 3 bytes up: a call to the whole
// pattern and a call listed as a forward reference keep their operands, a
// call into the stretch follows it, and only the list entries made since the
// saved mark are looked at.
TEST(ScannerShiftRecursion, MendsWhatPointsIntoTheMovedStretch) {
    // The calls sit at 10, 13 and 16, with their operands at 11, 14 and 17. The operand 0 means
    // the whole pattern, 5 is the offset of the capturing group that opens the stretch, and 2
    // belongs to the listed forward call.
    BYTES code{NON_CAPTURING_GROUP,
               0,
               0,
               LITERAL,
               'a',
               CAPTURING_GROUP,
               0,
               0,
               0,
               1,
               RECURSIVE_CALL,
               0,
               0,
               RECURSIVE_CALL,
               0,
               5,
               RECURSIVE_CALL,
               0,
               2,
               END_OF_PATTERN};
    // Two entries, 14 and 17, high byte first. The saved mark passed below is at byte 2, so the
    // entry 14 lies before it.
    BYTES workspace{0, 14, 0, 17};
    MV_CLASS_ARRAY<PD_COMPILE_DATA> compile_data = data_for_code(code, workspace);

    // Only operands and list entries are changed by this call; the code bytes stay where they are,
    // so the later comparison can use the old positions.
    shift_recursion_offsets(at(code, 5), 3, 0, compile_data, at(workspace, 2));

    BYTES expected_code = code;
    // The call at 13 aimed at offset 5, inside the stretch, and now has to aim at 5 + 3 = 8. The
    // listed entry goes from 17 to 20, while 14 keeps its value.
    expected_code[15] = 8;
    EXPECT_EQ(code, expected_code);
    EXPECT_EQ(workspace, (BYTES{0, 14, 0, 20}));
}

// Two forward calls side by side, 3 bytes apart as the shift is: the first
// entry, once moved, names the second call's operand, yet each entry moves
// once and no operand is taken for a group offset.
TEST(ScannerShiftRecursion, MovesEachListedEntryOnce) {
    BYTES code = seq({{NON_CAPTURING_GROUP, 0, 0},
                      lit('a'),
                      {RECURSIVE_CALL, 0, 2},
                      {RECURSIVE_CALL, 0, 1},
                      {END_OF_PATTERN}});
    // The operands of the calls at 5 and 8. Moving the first entry makes it 9, which is the second
    // call's operand; a search that then met it again would move it to 12 and leave the real
    // second entry at 9.
    BYTES workspace{0, 6, 0, 9};
    MV_CLASS_ARRAY<PD_COMPILE_DATA> compile_data = data_for_code(code, workspace);

    shift_recursion_offsets(at(code, 5), 3, 0, compile_data, at(workspace));

    EXPECT_EQ(code, (seq({{NON_CAPTURING_GROUP, 0, 0},
                          lit('a'),
                          {RECURSIVE_CALL, 0, 2},
                          {RECURSIVE_CALL, 0, 1},
                          {END_OF_PATTERN}})));
    EXPECT_EQ(workspace, (BYTES{0, 9, 0, 12}));
}

// A capturing group moved 3 bytes up to make room for a wrapper: its bytes
// move, a call to it and a listed forward call inside it follow it, a call
// to the whole pattern stays.
TEST(ScannerMoveCodeUp, CarriesTheCodeAndWhatPointsIntoIt) {
    // 17 bytes: an opener of 5, three calls of 3 and an end of 3.
    BYTES group_1 = capture(1, {seq({call(1), call(0), {RECURSIVE_CALL, 0, 2}})});
    // The group occupies 5 to 21 and the four filler bytes 22 to 25, so a move by 3, ending at 24,
    // stays inside the vector.
    BYTES code = seq({{NON_CAPTURING_GROUP, 0, 0}, lit('a'), group_1, BYTES(4, 0xEE)});
    // The call to group 1 is at 5 + 5 = 10. Its operand has to be the group's offset in this code,
    // 5, for the move to recognise it as pointing into the moved bytes.
    put_2_bytes(at(code, 10), 1, 5);
    // The operand of the forward call at 16.
    BYTES workspace{0, 17};
    MV_CLASS_ARRAY<PD_COMPILE_DATA> compile_data = data_for_code(code, workspace);

    // The end pointer is one past the group. Source and target overlap by 14 bytes, so an
    // ascending byte copy would overwrite bytes before they were read.
    move_code_up(at(code, 5), at(code, 5 + static_cast<int32_t>(group_1.size())), 3, compile_data,
                 at(workspace));

    BYTES moved_group = group_1;
    // The copy's own call to itself is 5 bytes in and must now name offset 8.
    put_2_bytes(at(moved_group, 5), 1, 8);
    // Only the new place is compared; bytes 5 to 7, the room left for a wrapper, are not checked.
    EXPECT_EQ(BYTES(code.begin() + 8, code.begin() + 8 + static_cast<int32_t>(group_1.size())),
              moved_group);
    EXPECT_EQ(workspace, (BYTES{0, 20}));
}

}  // namespace
}  // namespace vestra
