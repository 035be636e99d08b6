// The group compiler called directly, in either pass, and the depth of
// nesting the compiler takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compile_errors.hpp"
#include "compiler/compile_workspace.hpp"
#include "compiler/group_compiler.hpp"
#include "memory/mv_array.hpp"
#include "platform/machine_stack.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/compile_data_fixture.hpp"
#include "tests/compiler/entry_harness.hpp"
#include "tests/support/large_stack.hpp"

namespace vestra {
namespace {

using test_support::compile;
using test_support::COMPILE_OUTCOME;
using test_support::run_on_stack;

constexpr uint8_t CANARY = 0xA5;
constexpr size_t CANARY_SIZE = 16;

// The group compiler called with a block whose code area holds exactly
// `code_room` bytes, followed by a canary.
class GroupDirect : public test_support::CompileDataTest {
protected:
    void prepare(const std::string& pattern, int32_t code_room) {
        set_up_compile_data(pattern);
        block_.assign(COMPILED_PATTERN_HEADER_SIZE + code_room + CANARY_SIZE, CANARY);
        PD_COMPILED_PATTERN::make_from_pointer(block_.data())
            .set_size(static_cast<uint32_t>(COMPILED_PATTERN_HEADER_SIZE + code_room));
    }

    // Real pass into the block's code area.
    bool compile_real() {
        MV_NATURAL_8_POINTER code = MV_NATURAL_8_POINTER::make_from_pointer(block_.data())
                                        .plus(COMPILED_PATTERN_HEADER_SIZE);
        data().set_name_table(code);
        data().set_start_code(code);
        return compile_at(code, MV_INTEGER_32_POINTER::make_null());
    }

    // Length pass into the workspace, adding to `length`.
    bool compile_length(MV_INTEGER_32_POINTER length) {
        MV_NATURAL_8_POINTER code = MV_NATURAL_8_POINTER::make_from_other(workspace_);
        data().set_start_code(code);
        return compile_at(code, length);
    }

    bool compile_at(MV_NATURAL_8_POINTER code, MV_INTEGER_32_POINTER length) {
        code.set_item(NON_CAPTURING_GROUP);
        code_cell_.set_item(code);
        return P_VESTRA_COMPILE_STATIC::compile_group_code(
            0, code_cell_, pattern_cell_, error_cell_, false, false, 0, 0, first_char_,
            first_flags_, req_char_, req_flags_, MV_CLASS_POINTER<PD_BRANCH_CHAIN>::make_null(),
            compile_data_, length);
    }

    std::vector<uint8_t> code_area(int32_t code_room) const {
        return {block_.begin() + COMPILED_PATTERN_HEADER_SIZE,
                block_.begin() + COMPILED_PATTERN_HEADER_SIZE + code_room};
    }

    bool canary_intact(int32_t code_room) const {
        for (size_t i = COMPILED_PATTERN_HEADER_SIZE + code_room; i < block_.size(); ++i) {
            if (block_[i] != CANARY) return false;
        }
        return true;
    }

    std::vector<uint8_t> block_;
};

// The real pass is held to the measured block: code that would outgrow it,
// the final END_OF_PATTERN byte included, is refused with error 23 before
// anything is written past the block.
TEST_F(GroupDirect, RealPassStaysInsideTheBlock) {
    struct CASE {
        const char* pattern;
        int32_t code_room;
        bool fits;
        int32_t stop_offset;
    } cases[] = {
        {"ab", 11, true, 2},   {"ab", 10, false, 2},  // no room left for END_OF_PATTERN
        {"ab", 9, false, 2},                          // no room for GROUP_END
        {"a|b", 7, false, 1},                         // no room for NEXT_ALTERNATIVE
        {"(a)", 17, true, 3},  {"(a)", 16, false, 3},
        {"(a)", 12, false, 2},  // the inner group's GROUP_END
    };
    for (const CASE& c : cases) {
        prepare(c.pattern, c.code_room);
        bool compiled = compile_real();
        EXPECT_EQ(compiled, c.fits) << c.pattern << " in " << c.code_room;
        EXPECT_EQ(error_cell_.item(), c.fits ? 0 : 23) << c.pattern << " in " << c.code_room;
        EXPECT_EQ(pattern_offset(), c.stop_offset) << c.pattern << " in " << c.code_room;
        EXPECT_TRUE(canary_intact(c.code_room)) << c.pattern << " in " << c.code_room;
        error_cell_.set_item(0);
    }
    prepare("ab", 11);
    ASSERT_TRUE(compile_real());
    EXPECT_EQ(code_area(10),
              (std::vector<uint8_t>{0x7D, 0x00, 0x07, 0x1D, 0x61, 0x1D, 0x62, 0x72, 0x00, 0x07}));
}

// The length pass adds the group's length to the caller's and hands back no
// characters; the real pass hands back the merged ones.
TEST_F(GroupDirect, PassesHandBackLengthAndCharacters) {
    prepare("ab|ac", 0);
    MV_INTEGER_32_ARRAY length = MV_INTEGER_32_ARRAY::make_from_array({1});
    ASSERT_TRUE(compile_length(length));
    EXPECT_EQ(length.item(), 1 + 6 + 4 + 3 + 4);
    EXPECT_EQ(first_char_.item(), 0u);
    EXPECT_EQ(first_flags_.item(), CHAR_FLAGS_UNSET);
    EXPECT_EQ(req_char_.item(), 0u);
    EXPECT_EQ(req_flags_.item(), CHAR_FLAGS_UNSET);
    EXPECT_EQ(pattern_offset(), 5);

    prepare("ab|ac", 18);
    ASSERT_TRUE(compile_real());
    EXPECT_EQ(first_char_.item(), uint32_t{'a'});
    EXPECT_EQ(first_flags_.item(), 0);
    EXPECT_EQ(req_flags_.item(), CHAR_FLAGS_NONE);
}

TEST_F(GroupDirect, LengthPassRefusesAnOverlongTotal) {
    prepare("ab", 0);
    MV_INTEGER_32_ARRAY length = MV_INTEGER_32_ARRAY::make_from_array({LENGTH_OVERFLOW_LIMIT - 9});
    EXPECT_FALSE(compile_length(length));
    EXPECT_EQ(error_cell_.item(), ERROR_PATTERN_TOO_LARGE);
    EXPECT_EQ(length.item(), LENGTH_OVERFLOW_LIMIT - 9);
}

std::string nested(const std::string& opener, int32_t depth) {
    std::string text;
    for (int32_t i = 0; i < depth; ++i) text += opener;
    return text + std::string(static_cast<size_t>(depth), ')');
}

// The length pass's workspace bounds the nesting: the deepest that fits
// compiles, one level more is refused where the workspace ran out (the body
// of the innermost capturing group; the ")" after the innermost
// non-capturing one, which fits until it is reduced to its placeholder).
TEST(GroupNesting, DeepestThatFitsAndOnePast) {
    struct CASE {
        const char* opener;
        int32_t deepest;
        int32_t stop_offset;
    } cases[] = {{"(", 798, 799}, {"(?:", 1330, 3 * 1331 + 1}};
    for (const CASE& c : cases) {
        COMPILE_OUTCOME fits;
        COMPILE_OUTCOME past;
        run_on_stack(size_t{512} << 20, [&] {
            fits = compile(nested(c.opener, c.deepest));
            past = compile(nested(c.opener, c.deepest + 1));
        });
        EXPECT_TRUE(fits.compiled) << c.opener << " " << fits.error << " " << fits.message;
        EXPECT_EQ(past.error, ERROR_WORKSPACE_OVERRUN) << c.opener;
        EXPECT_EQ(past.offset, c.stop_offset) << c.opener;
        EXPECT_EQ(past.message, "internal error: overran compiling workspace");
    }
}

// On a small stack the same nesting is refused before the stack runs out.
TEST(GroupNesting, RefusedWhenTheStackRunsLow) {
    COMPILE_OUTCOME outcome;
    run_on_stack(MACHINE_STACK::SAFETY_RESERVE + (128 << 10),
                 [&] { outcome = compile(nested("(?:", 1300)); });
    EXPECT_FALSE(outcome.compiled);
    EXPECT_EQ(outcome.error, ERROR_NESTED_TOO_DEEPLY);
    EXPECT_EQ(outcome.message, "parentheses nested too deeply");
}

}  // namespace
}  // namespace vestra
