// The empty-match analysis on hand-assembled code: single items and
// groups, calls (forward, into open groups, in cycles, many times over),
// and the chain of enclosing branches that a call into an open group asks
// about.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compiler/empty_match.hpp"
#include "memory/mv_array.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/compiler/code_assembler.hpp"

namespace vestra {
namespace {

using namespace P_VESTRA_COMPILE_STATIC;
using namespace test_support;

class EmptyMatch : public ::testing::Test {
protected:
    // The code starts at `code`; the forward-reference list holds `listed`.
    void set_up(BYTES& code, BYTES listed = {}) {
        workspace_ = std::move(listed);
        workspace_.push_back(0);
        PD_COMPILE_DATA record = compile_data_.item();
        record.set_start_code(at(code));
        record.set_start_workspace(at(workspace_));
        record.set_hwm(at(workspace_, static_cast<int32_t>(workspace_.size()) - 1));
    }

    // The answer for the branch of the group that opens at `opener`, up to
    // the group's closing item.
    int32_t group_answer(BYTES& code, int32_t opener) {
        MV_NATURAL_8_POINTER group = at(code, opener);
        return branch_may_match_empty(group, group_closing_item(group), 0, compile_data_);
    }

    BYTES workspace_;
    MV_CLASS_ARRAY<PD_COMPILE_DATA> compile_data_ =
        MV_CLASS_ARRAY<PD_COMPILE_DATA>::make_with_dimensions({1});
};

struct BRANCH_CASE {
    const char* what;
    BYTES branch;
    int32_t may_match_empty;
};

TEST_F(EmptyMatch, ItemsAndGroups) {
    BYTES any_class = seq({{CLASS_BITMAP}, BYTES(32, 0xFF)});
    BRANCH_CASE cases[] = {
        {"", {}, 1},
        {"a", lit('a'), 0},
        {"b?", {LITERAL_OPTIONAL, 'b'}, 1},
        {"a*", {LITERAL_ZERO_OR_MORE, 'a'}, 1},
        {"a+", {LITERAL_ONE_OR_MORE, 'a'}, 0},
        {"a++", {LITERAL_ONE_OR_MORE_POSSESSIVE, 'a'}, 0},
        {"(?i)x+", {LITERAL_CASELESS_ONE_OR_MORE, 'x'}, 0},
        {"(?i)a{3}", {LITERAL_CASELESS_EXACTLY, 0, 3, 'a'}, 0},
        {"[^a]{0,2}", {NOT_LITERAL_UP_TO, 0, 2, 'a'}, 1},
        {"\\d", op(DIGIT_CHAR), 0},
        {"\\d?", {CHAR_TYPE_OPTIONAL, DIGIT_CHAR}, 1},
        {"\\h", op(HORIZONTAL_SPACE), 0},
        {"\\R", op(ANY_LINE_BREAK), 0},
        {"\\C", op(ANY_BYTE), 0},
        // The property bytes of a type repeat are stepped over, not read.
        {"\\pL*", {CHAR_TYPE_ZERO_OR_MORE, HAVING_PROPERTY, LITERAL, 'a'}, 1},
        {"[ab]", any_class, 0},
        {"[ab]*", seq({any_class, op(REPEAT_ZERO_OR_MORE)}), 1},
        {"[ab]?", seq({any_class, op(REPEAT_OPTIONAL)}), 1},
        {"[ab]+", seq({any_class, op(REPEAT_ONE_OR_MORE)}), 0},
        {"[ab]{0,3}", seq({any_class, {REPEAT_RANGE, 0, 0, 0, 3}}), 1},
        {"[ab]{1,3}", seq({any_class, {REPEAT_RANGE, 0, 1, 0, 3}}), 0},
        {"\\b^$", seq({op(AT_WORD_BOUNDARY), op(LINE_START_SINGLE), op(LINE_END_SINGLE)}), 1},
        {"(?=x)", ahead({lit('x')}), 1},
        {"(?<=x)", group(LOOKBEHIND, {seq({{LOOKBEHIND_STEP_BACK, 0, 1}, lit('x')})}), 1},
        {"(?!x)a", seq({group(NEGATIVE_LOOKAHEAD, {lit('x')}), lit('a')}), 0},
        // The name's bytes are stepped over, whatever they look like.
        {"(*MARK:name)", {VERB_MARK, 2, LITERAL, 'x', 0}, 1},
        {"(?:a|)", group(NON_CAPTURING_GROUP, {lit('a'), {}}), 1},
        {"(?:a|)x", seq({group(NON_CAPTURING_GROUP, {lit('a'), {}}), lit('x')}), 0},
        {"(?:ab|c)", group(NON_CAPTURING_GROUP, {seq({lit('a'), lit('b')}), lit('c')}), 0},
        {"(a)", capture(1, {lit('a')}), 0},
        {"(?>a?)", group(ATOMIC_GROUP_NO_CAPTURE, {{LITERAL_OPTIONAL, 'a'}}), 1},
        {"(?(1)a)", conditional({seq({group_set(1), lit('a')})}), 1},
        {"(?(1)a|b)", conditional({seq({group_set(1), lit('a')}), lit('b')}), 0},
        {"(?(1)a|)", conditional({seq({group_set(1), lit('a')}), {}}), 1},
        {"(a)?", seq({op(SKIPPABLE_GROUP_GREEDY), capture(1, {lit('a')})}), 1},
        {"(a){0}", seq({op(SKIP_NEXT_GROUP), capture(1, {lit('a')})}), 1},
        // A check-empty group is already known to allow the empty string.
        {"(?:(?(1)a|)+)", group(CONDITIONAL_GROUP_CHECK_EMPTY, {seq({group_set(1), lit('a')}), {}}),
         1},
        {"a group still open", {NON_CAPTURING_GROUP, 0, 0, LITERAL, 'a'}, 1},
        {"a byte that is no opcode", op(200), 1},
    };
    for (BRANCH_CASE& c : cases) {
        BYTES code = pattern({c.branch});
        set_up(code);
        EXPECT_EQ(group_answer(code, 0), c.may_match_empty) << c.what;
    }
}

struct CALL_CASE {
    const char* what;
    BYTES pattern_code;
    uint8_t tested_group;
    int32_t may_match_empty;
    BYTES listed = {};
};

// The calls are in the branch of group `tested_group`.
TEST_F(EmptyMatch, CallsIntoOtherGroups) {
    CALL_CASE cases[] = {
        {"(a)((?1))", pattern({seq({capture(1, {lit('a')}), capture(2, {call(1)})})}), 2, 0},
        {"(b?)((?1))",
         pattern({seq({capture(1, {{LITERAL_OPTIONAL, 'b'}}), capture(2, {call(1)})})}), 2, 1},
        {"(a|)((?1)x)",
         pattern({seq({capture(1, {lit('a'), {}}), capture(2, {seq({call(1), lit('x')})})})}), 2,
         0},
        // "((?2))(a)": the operand still holds the number 2, listed at offset 9.
        {"((?2))(a)",
         pattern({seq({capture(1, {call(2)}), capture(2, {lit('a')})})}),
         1,
         1,
         {0, 9}},
        {"((?(R)a|(?1)))(?:(?1))+",
         pattern(
             {seq({capture(1, {conditional({seq({{CONDITION_IN_RECURSION, 0xFF, 0xFF}, lit('a')}),
                                            call(1)})}),
                   capture(2, {call(1)})})}),
         2, 1},
        {"(a(?2))(b(?1))((?1))",
         pattern({seq({capture(1, {seq({lit('a'), call(2)})}),
                       capture(2, {seq({lit('b'), call(1)})}), capture(3, {call(1)})})}),
         3, 0},
    };
    for (CALL_CASE& c : cases) {
        if (c.listed.empty()) resolve_calls(c.pattern_code);
        set_up(c.pattern_code, c.listed);
        int32_t opener =
            offset_of(c.pattern_code, find_group_by_number(at(c.pattern_code), 0, c.tested_group));
        EXPECT_EQ(group_answer(c.pattern_code, opener), c.may_match_empty) << c.what;
    }
}

// Group k + 1 calls group k twice, 40 times over: each group is judged
// once, not once per way of reaching it.
TEST_F(EmptyMatch, RepeatedCallsAreJudgedOnce) {
    const uint8_t groups = 40;
    BYTES body = capture(1, {{LITERAL_OPTIONAL, 'b'}});
    for (uint8_t k = 2; k <= groups; ++k)
        body = seq({body, capture(k, {seq({call(k - 1), call(k - 1)})})});
    BYTES code = pattern({seq({body, capture(groups + 1, {seq({call(groups), lit('x')})})})});
    resolve_calls(code);
    set_up(code);
    int32_t last = offset_of(code, find_group_by_number(at(code), 0, groups + 1));
    EXPECT_EQ(group_answer(code, last), 0);
}

// Code being compiled: groups still open (link 0), a NEXT_ALTERNATIVE still
// linking back, and the call about to be written at the end.
struct CHAIN_CASE {
    const char* what;
    BYTES code;
    // Where each branch of the chain begins, innermost first.
    std::vector<int32_t> branch_starts;
    int32_t called_group;
    int32_t may_match_empty;
};

class EmptyMatchChain : public EmptyMatch {
protected:
    int32_t chain_answer(CHAIN_CASE& c) {
        set_up(c.code);
        auto count = static_cast<int32_t>(c.branch_starts.size());
        links_ = MV_CLASS_ARRAY<PD_BRANCH_CHAIN>::make_with_dimensions({count});
        for (int32_t i = 0; i < count; ++i) {
            PD_BRANCH_CHAIN link = links_.item_at(i);
            link.set_current_branch(at(c.code, c.branch_starts[static_cast<size_t>(i)]));
            link.set_outer(i + 1 < count ? links_.plus(i + 1)
                                         : MV_CLASS_POINTER<PD_BRANCH_CHAIN>::make_null());
        }
        MV_NATURAL_8_POINTER end = at(c.code, static_cast<int32_t>(c.code.size()) - 1);
        return chain_may_match_empty(at(c.code, c.called_group), end, links_, 0, compile_data_);
    }

    MV_CLASS_ARRAY<PD_BRANCH_CHAIN> links_;
};

TEST_F(EmptyMatchChain, EveryEnclosingBranchFromTheCalledGroupOn) {
    BYTES open_pattern{NON_CAPTURING_GROUP, 0, 0};
    BYTES open_1{CAPTURING_GROUP, 0, 0, 0, 1};
    BYTES open_2{CAPTURING_GROUP, 0, 0, 0, 2};
    BYTES end{END_OF_PATTERN};
    CHAIN_CASE cases[] = {
        {"(a|(?1)b)",
         seq({open_pattern, open_1, lit('a'), {NEXT_ALTERNATIVE, 0, 5}, end}),
         {10, 0},
         3,
         1},
        {"(a|b(?1))",
         seq({open_pattern, open_1, lit('a'), {NEXT_ALTERNATIVE, 0, 5}, lit('b'), end}),
         {10, 0},
         3,
         0},
        {"((?1))", seq({open_pattern, open_1, open_2, end}), {8, 3, 0}, 3, 1},
        {"(b(c|(?1)))",
         seq({open_pattern, open_1, lit('b'), open_2, lit('c'), {NEXT_ALTERNATIVE, 0, 7}, end}),
         {17, 3, 0},
         3,
         0},
        {"a(?R)", seq({open_pattern, lit('a'), end}), {0}, 0, 0},
        {"(?R)", seq({open_pattern, end}), {0}, 0, 1},
    };
    for (CHAIN_CASE& c : cases) EXPECT_EQ(chain_answer(c), c.may_match_empty) << c.what;
}

}  // namespace
}  // namespace vestra
