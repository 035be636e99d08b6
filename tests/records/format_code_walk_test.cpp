/*
 * Checks the functions that read compiled pattern code on byte vectors assembled by hand, so that
 * the expected offsets can be counted from the bytes. Two-byte operands are tested first, because
 * the group links are made of them. The item step is then walked from the first item to
 * END_OF_PATTERN, and the group functions go from an opening item to its closing one and back by
 * the links. A last test pins which option bits the compile and match reject masks let through.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra {
namespace {

// The view points into the vector's own bytes, which is how put_2_bytes changes `code` in the test
// below. The vector must outlive the view and must not be resized while it is in use.
MV_NATURAL_8_POINTER view_of(std::vector<uint8_t>& code) {
    return MV_NATURAL_8_POINTER::make_from_pointer_and_count(code.data(),
                                                             static_cast<int32_t>(code.size()));
}

TEST(TwoByteOperands, AreHighByteFirst) {
    std::vector<uint8_t> code = {LITERAL_EXACTLY, 0, 0, 'a'};
    // 300 is 0x012C, so 0x01 goes to offset 1 and 0x2C to offset 2. Comparing the whole vector
    // also shows that the bytes on either side stay as they were.
    put_2_bytes(view_of(code), 1, 300);
    EXPECT_EQ(code, (std::vector<uint8_t>{LITERAL_EXACTLY, 0x01, 0x2C, 'a'}));
    EXPECT_EQ(get_2_bytes(view_of(code), 1), 300u);

    put_2_bytes(view_of(code), 1, 0x1FFFF);  // only the low 16 bits are stored
    EXPECT_EQ(code, (std::vector<uint8_t>{LITERAL_EXACTLY, 0xFF, 0xFF, 'a'}));
    EXPECT_EQ(get_2_bytes(view_of(code), 1), 0xFFFFu);
    EXPECT_EQ(code.back(), 'a');
}

// The code of the empty pattern, of "a|bc" and of "(?1)(a)".
const std::vector<uint8_t> EMPTY_PATTERN = {0x7D, 0x00, 0x03, 0x72, 0x00, 0x03, 0x00};
// A link is a distance from the item that holds it. The opening item at 0 leads 5 on to the second
// branch, that one 7 on to the closing item at 12, and the closing item's own 12 leads back to 0,
// past the branch between.
const std::vector<uint8_t> TWO_BRANCHES = {0x7D, 0x00, 0x05, 0x1D, 0x61, 0x71, 0x00, 0x07,
                                           0x1D, 0x62, 0x1D, 0x63, 0x72, 0x00, 0x0C, 0x00};
// The call at 3 holds 6, the offset of the called group from the start of the code. That group's
// opening item takes five bytes, a link of 7 and then the group number 1; it closes at 13, inside
// the outer group that closes at 16.
const std::vector<uint8_t> CALL_THEN_GROUP = {0x7D, 0x00, 0x10, 0x6F, 0x00, 0x06, 0x7F,
                                              0x00, 0x07, 0x00, 0x01, 0x1D, 0x61, 0x72,
                                              0x00, 0x07, 0x72, 0x00, 0x10, 0x00};

struct WALK_CASE {
    std::string name;
    std::vector<uint8_t> code;
    // Offsets of the items met by the item step, END_OF_PATTERN last.
    std::vector<int32_t> items;
};

class ItemStep : public testing::TestWithParam<WALK_CASE> {};

TEST_P(ItemStep, MeetsEveryItemInOrder) {
    // A copy, since view_of needs a vector it may write through and GetParam gives a const one.
    WALK_CASE walk = GetParam();
    MV_NATURAL_8_POINTER start = view_of(walk.code);
    std::vector<int32_t> met;
    for (MV_NATURAL_8_POINTER at = start;; at = next_item(at)) {
        // Tested before the byte is read: the loop ends only on END_OF_PATTERN, so a step that is
        // too long has to fail here instead of running on past the vector.
        ASSERT_LT(at.difference(start), static_cast<int32_t>(walk.code.size()));
        met.push_back(at.difference(start));
        if (at.item() == END_OF_PATTERN) break;
    }
    EXPECT_EQ(met, walk.items);
}

// Each expected offset is the one before plus that item's length. The named verb at 3 takes five
// bytes (opcode, length 2, two name bytes, a zero), so the next item is at 8. The wide class's 6
// counts its whole item, opcode included. A property type adds two bytes to a repeat: the first
// runs from 0 to 4, the counted one from 8 to 14, but the counted digit repeat only from 14 to 18.
INSTANTIATE_TEST_SUITE_P(
    HandAssembledCode, ItemStep,
    testing::Values(WALK_CASE{"EmptyPattern", EMPTY_PATTERN, {0, 3, 6}},
                    WALK_CASE{"TwoBranches", TWO_BRANCHES, {0, 3, 5, 8, 10, 12, 15}},
                    WALK_CASE{"CallThenCapturingGroup", CALL_THEN_GROUP, {0, 3, 6, 11, 13, 16, 19}},
                    WALK_CASE{"NamedVerbAddsItsName",
                              {NON_CAPTURING_GROUP, 0x00, 0x08, VERB_MARK, 2, 'a', 'b', 0,
                               GROUP_END, 0x00, 0x08, END_OF_PATTERN},
                              {0, 3, 8, 11}},
                    WALK_CASE{"WideClassCarriesItsLength",
                              {WIDE_CHAR_CLASS, 0x00, 0x06, 1, 2, 3, LITERAL, 'x', END_OF_PATTERN},
                              {0, 6, 8}},
                    // The type byte follows the opcode, or the count for the counted forms;
                    // a count whose high byte happens to be 15 is no property type.
                    WALK_CASE{"CharTypeRepeatsOfPropertyTypes",
                              {CHAR_TYPE_ZERO_OR_MORE,
                               HAVING_PROPERTY,
                               1,
                               2,
                               CHAR_TYPE_OPTIONAL_POSSESSIVE,
                               NOT_HAVING_PROPERTY,
                               1,
                               2,
                               CHAR_TYPE_UP_TO,
                               0x00,
                               0x03,
                               NOT_HAVING_PROPERTY,
                               1,
                               2,
                               CHAR_TYPE_UP_TO,
                               NOT_HAVING_PROPERTY,
                               0x00,
                               DIGIT_CHAR,
                               CHAR_TYPE_ONE_OR_MORE,
                               DIGIT_CHAR,
                               END_OF_PATTERN},
                              {0, 4, 8, 14, 18, 20}}),
    [](const testing::TestParamInfo<WALK_CASE>& info) { return info.param.name; });

struct GROUP_CASE {
    std::string name;
    std::vector<uint8_t> code;
    // All three are offsets from the start of the code, not from the opening item: the nested
    // group of CALL_THEN_GROUP has 6, 13 and 16.
    int32_t opening;
    int32_t closing;
    int32_t after;
};

class GroupSkip : public testing::TestWithParam<GROUP_CASE> {};

TEST_P(GroupSkip, StopsOnTheClosingItem) {
    GROUP_CASE group = GetParam();
    MV_NATURAL_8_POINTER start = view_of(group.code);
    MV_NATURAL_8_POINTER opening = start.plus(group.opening);
    EXPECT_EQ(group_closing_item(opening).difference(start), group.closing);
    EXPECT_EQ(item_after_group(opening).difference(start), group.after);
}

// In the last case the group opens at 1, because the skippable opcode before it is one byte with
// no link of its own. The link 5 leads to the repeating end at 6, which is three bytes long like a
// plain one, so the next item is at 9.
INSTANTIATE_TEST_SUITE_P(
    HandAssembledCode, GroupSkip,
    testing::Values(GROUP_CASE{"EmptyPattern", EMPTY_PATTERN, 0, 3, 6},
                    GROUP_CASE{"ThroughEveryBranch", TWO_BRANCHES, 0, 12, 15},
                    GROUP_CASE{"OverANestedGroup", CALL_THEN_GROUP, 0, 16, 19},
                    GROUP_CASE{"NestedGroupAlone", CALL_THEN_GROUP, 6, 13, 16},
                    GROUP_CASE{"RepeatedGroupEnd",
                               {SKIPPABLE_GROUP_GREEDY, NON_CAPTURING_GROUP, 0x00, 0x05, LITERAL,
                                'a', GROUP_END_REPEAT_GREEDY, 0x00, 0x05, END_OF_PATTERN},
                               1,
                               6,
                               9}),
    [](const testing::TestParamInfo<GROUP_CASE>& info) { return info.param.name; });

TEST(GroupLinks, ClosingItemLinksBackToTheOpeningItem) {
    std::vector<uint8_t> code = CALL_THEN_GROUP;
    MV_NATURAL_8_POINTER start = view_of(code);
    for (int32_t opening : {0, 6}) {
        // For the outer group this is 16 - 16 = 0, for the nested one 13 - 7 = 6.
        MV_NATURAL_8_POINTER closing = group_closing_item(start.plus(opening));
        EXPECT_EQ(closing.minus(static_cast<int32_t>(get_2_bytes(closing, 1))).difference(start),
                  opening);
    }
}

TEST(OptionWord, RejectMasksAreTheComplementsOfTheAcceptedBits) {
    // Written out as numbers, so that a change to either mask has to be made here as well. The
    // bits set in both, 0x05F02010, are the ones accepted at compile time and at match time alike.
    EXPECT_EQ(~COMPILE_OPTIONS_REJECTED, 0x27FC7A7Fu);
    EXPECT_EQ(~MATCH_OPTIONS_REJECTED, 0x1DF0A590u);
    const uint32_t compile_only[] = {OPT_IGNORE_CASE,   OPT_LINE_ANCHORS, OPT_FREE_SPACING,
                                     OPT_UTF8,          OPT_UCP,          OPT_DUPLICATE_NAMES,
                                     OPT_JSCRIPT_COMPAT};
    for (uint32_t bit : compile_only) {
        EXPECT_EQ(bit & COMPILE_OPTIONS_REJECTED, 0u) << bit;
        // This holds as soon as one bit is rejected, so the list should name options of a single
        // bit; a wider value could pass with some of its bits accepted.
        EXPECT_NE(bit & MATCH_OPTIONS_REJECTED, 0u) << bit;
    }
    const uint32_t match_only[] = {OPT_NOT_LINE_START, OPT_NOT_LINE_END, OPT_NO_EMPTY_MATCH,
                                   OPT_PARTIAL_SOFT,   OPT_PARTIAL_HARD, OPT_NO_EMPTY_AT_START};
    for (uint32_t bit : match_only) {
        EXPECT_NE(bit & COMPILE_OPTIONS_REJECTED, 0u) << bit;
        EXPECT_EQ(bit & MATCH_OPTIONS_REJECTED, 0u) << bit;
    }
    const uint32_t both[] = {OPT_ANCHOR_START, OPT_SKIP_UTF8_CHECK, OPT_NEWLINE_MASK,
                             OPT_BSR_ANYCRLF,  OPT_BSR_UNICODE,     OPT_NO_START_OPT};
    for (uint32_t bit : both)
        EXPECT_EQ(bit & (COMPILE_OPTIONS_REJECTED | MATCH_OPTIONS_REJECTED), 0u) << bit;
}

}  // namespace
}  // namespace vestra
