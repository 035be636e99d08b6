#include "compiler/empty_match.hpp"

#include "compiler/code_scanners.hpp"
#include "compiler/code_walk.hpp"
#include "compiler/compile_workspace.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// Where the walk of the branch that begins at `head` starts: after its
// opening item, past what never consumes anything.
MV_NATURAL_8_POINTER first_in_branch(MV_NATURAL_8_POINTER head) {
    return first_significant_item(alternative_start(head), 1);
}

// What is being judged at one level: the branch asked about, a group
// nested in it, or a group it calls.
enum class LEVEL_KIND { BRANCH, GROUP, CALLED };

struct JUDGED_LEVEL {
    LEVEL_KIND kind;
    MV_NATURAL_8_POINTER opener;
    // The head of the group's branch being walked.
    MV_NATURAL_8_POINTER branch;
    // Where the enclosing branch goes on once the group may match empty.
    MV_NATURAL_8_POINTER after;
};

enum class JUDGEMENT { IN_PROGRESS, MAY_MATCH_EMPTY, CANNOT_MATCH_EMPTY };

// Walks branches item by item up to `end_code`, a nested or called group
// being a level on a stack of its own; called groups keep their judgement
// for every later call, also across the branches of one chain.
// A called group still in progress is called again from inside itself:
// such a call is taken to match empty, the side on which every unsure
// answer lies.
class EMPTY_MATCH_TEST : CODE_WALK<JUDGED_LEVEL, JUDGEMENT> {
public:
    EMPTY_MATCH_TEST(MV_NATURAL_8_POINTER end_code, PD_COMPILE_DATA_HANDLE data)
        : CODE_WALK(data.start_code()),
          end_code_(end_code),
          start_workspace_(data.start_workspace()),
          hwm_(data.hwm()) {}

    bool may_match_empty(MV_NATURAL_8_POINTER branch) {
        walk({LEVEL_KIND::BRANCH, branch, branch, MV_NATURAL_8_POINTER::make_null()},
             first_in_branch(branch), [this] { return take_item(); });
        return answer_;
    }

private:
    // Each step takes the item at `at_`; false once the answer is known.
    bool take_item() {
        if (at_.difference(end_code_) >= 0) return branch_may_end_empty();
        uint8_t op = at_.item();
        if (is_grid_repeat(op))
            return is_consuming_slot(repeat_slot(op)) ? branch_cannot_match_empty()
                                                      : go_on(next_item(at_));
        if (has_trait(op, TRAIT_CHARACTER_TYPE | TRAIT_LITERAL)) return branch_cannot_match_empty();
        if (has_trait(op, TRAIT_BRANCH_END)) return branch_may_end_empty();
        switch (op) {
            case LOOKAHEAD:
            case NON_CAPTURING_GROUP_CHECK_EMPTY:
            case NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY:
            case CAPTURING_GROUP_CHECK_EMPTY:
            case CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY:
            case CONDITIONAL_GROUP_CHECK_EMPTY:
                return go_on(item_after_group(at_));
            case SKIPPABLE_GROUP_GREEDY:
            case SKIPPABLE_GROUP_LAZY:
            case SKIPPABLE_GROUP_POSSESSIVE:
            case SKIP_NEXT_GROUP:
                return go_on(item_after_group(next_item(at_)));
            case NON_CAPTURING_GROUP:
            case NON_CAPTURING_GROUP_POSSESSIVE:
            case CAPTURING_GROUP:
            case CAPTURING_GROUP_POSSESSIVE:
            case ATOMIC_GROUP:
            case ATOMIC_GROUP_NO_CAPTURE:
            case CONDITIONAL_GROUP:
                return enter_group();
            case RECURSIVE_CALL:
                return take_call();
            case CLASS_BITMAP:
            case NEGATED_CLASS_BITMAP:
                return take_class();
            default:
                // A byte that is no opcode cannot be judged.
                if (op >= OPCODE_COUNT) return branch_may_end_empty();
                return go_on(next_item(at_));
        }
    }

    bool go_on(MV_NATURAL_8_POINTER next) {
        at_ = first_significant_item(next, 1);
        return true;
    }

    // A class consumes unless a repeat with a minimum of 0 follows it.
    bool take_class() {
        MV_NATURAL_8_POINTER repeat = next_item(at_);
        switch (repeat.item()) {
            case REPEAT_ZERO_OR_MORE:
            case REPEAT_ZERO_OR_MORE_LAZY:
            case REPEAT_OPTIONAL:
            case REPEAT_OPTIONAL_LAZY:
                return go_on(repeat);
            case REPEAT_RANGE:
            case REPEAT_RANGE_LAZY:
                return range_minimum_of(repeat) > 0 ? branch_cannot_match_empty() : go_on(repeat);
            default:
                return branch_cannot_match_empty();
        }
    }

    // A group still open cannot be judged; a conditional group with one
    // written branch matches the empty string when its condition is false.
    bool enter_group() {
        if (link_of(at_) == 0) return branch_may_end_empty();
        if (at_.item() == CONDITIONAL_GROUP && linked_item(at_).item() != NEXT_ALTERNATIVE)
            return go_on(item_after_group(at_));
        levels_.push_back({LEVEL_KIND::GROUP, at_, at_, item_after_group(at_)});
        at_ = first_in_branch(at_);
        return true;
    }

    bool take_call() {
        if (is_forward_reference(at_.plus(OPERAND_AT))) return branch_may_end_empty();
        MV_NATURAL_8_POINTER group = called_group(at_);
        if (link_of(group) == 0) return branch_may_end_empty();
        MV_NATURAL_8_POINTER after_call = at_.plus(opcode_length(RECURSIVE_CALL));
        if (const JUDGEMENT* judged = known_call(group)) {
            if (*judged == JUDGEMENT::CANNOT_MATCH_EMPTY) return branch_cannot_match_empty();
            return go_on(after_call);
        }
        learn_call(group, JUDGEMENT::IN_PROGRESS);
        levels_.push_back({LEVEL_KIND::CALLED, group, group, after_call});
        at_ = first_in_branch(group);
        return true;
    }

    // A call whose group was not compiled when it was written holds the
    // group's number, and the forward-reference list holds its place.
    bool is_forward_reference(MV_NATURAL_8_POINTER operand) const {
        return lists_forward_operand(start_workspace_, hwm_, operand.difference(start_code_));
    }

    // The branch of the innermost level may match empty, and so may its
    // group: the enclosing branch goes on after it.
    bool branch_may_end_empty() {
        JUDGED_LEVEL level = pop_level();
        if (level.kind == LEVEL_KIND::BRANCH) return give_answer(true);
        if (level.kind == LEVEL_KIND::CALLED) learn_call(level.opener, JUDGEMENT::MAY_MATCH_EMPTY);
        return go_on(level.after);
    }

    // The branch of the innermost level cannot match empty: its group's next
    // branch is tried; a group none of whose branches can makes the
    // enclosing branch fail in turn.
    bool branch_cannot_match_empty() {
        for (;;) {
            JUDGED_LEVEL& level = levels_.back();
            if (level.kind == LEVEL_KIND::BRANCH) {
                levels_.pop_back();
                return give_answer(false);
            }
            MV_NATURAL_8_POINTER next = linked_item(level.branch);
            if (next.item() == NEXT_ALTERNATIVE) {
                level.branch = next;
                at_ = first_in_branch(next);
                return true;
            }
            if (level.kind == LEVEL_KIND::CALLED)
                learn_call(level.opener, JUDGEMENT::CANNOT_MATCH_EMPTY);
            levels_.pop_back();
        }
    }

    bool give_answer(bool may_match_empty) {
        answer_ = may_match_empty;
        return false;
    }

    MV_NATURAL_8_POINTER end_code_;
    MV_NATURAL_8_POINTER start_workspace_;
    MV_NATURAL_8_POINTER hwm_;
    bool answer_ = true;
};

}  // namespace

int32_t branch_may_match_empty(MV_NATURAL_8_POINTER code, MV_NATURAL_8_POINTER end_code,
                               int32_t /*utf8_mode*/,
                               MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data) {
    EMPTY_MATCH_TEST test(end_code, handle_of(compile_data));
    return test.may_match_empty(code) ? 1 : 0;
}

int32_t chain_may_match_empty(MV_NATURAL_8_POINTER code, MV_NATURAL_8_POINTER end_code,
                              MV_CLASS_POINTER<PD_BRANCH_CHAIN> branch_chain, int32_t /*utf8_mode*/,
                              MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data) {
    EMPTY_MATCH_TEST test(end_code, handle_of(compile_data));
    for (MV_CLASS_POINTER<PD_BRANCH_CHAIN> link = branch_chain; !link.is_null();) {
        PD_BRANCH_CHAIN record = link.item();
        if (record.current_branch.difference(code) < 0) break;
        if (!test.may_match_empty(record.current_branch)) return 0;
        link = record.outer;
    }
    return 1;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
