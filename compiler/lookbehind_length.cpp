#include "compiler/lookbehind_length.hpp"

#include <limits>

#include "compiler/code_walk.hpp"
#include "compiler/compile_errors.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

constexpr int32_t LENGTH_SATURATION = std::numeric_limits<int32_t>::max();

int32_t saturating_sum(int32_t a, int32_t b) {
    int64_t sum = int64_t{a} + b;
    return sum > LENGTH_SATURATION ? LENGTH_SATURATION : static_cast<int32_t>(sum);
}

// What is being measured at one level: the branch itself, a group nested
// in it, a group it calls, or a conditional group with one written branch,
// whose missing branch matches nothing.
enum class LEVEL_KIND { BRANCH, NESTED, CALLED, ONE_BRANCH_CONDITIONAL };

struct MEASURE_LEVEL {
    LEVEL_KIND kind;
    MV_NATURAL_8_POINTER opener;
    // Where a called group's caller goes on.
    MV_NATURAL_8_POINTER after_call;
    // The first branch's length; the later ones must agree.
    int32_t length = -1;
    int32_t branch_length = 0;
};

// One measure: a walk over the code, item by item, with the groups being
// measured on a stack of its own.
// A called group is known by its length, or MEASURE_IN_PROGRESS while a call
// of it is being measured.
class FIXED_LENGTH_MEASURE : CODE_WALK<MEASURE_LEVEL, int32_t> {
public:
    FIXED_LENGTH_MEASURE(bool at_end, MV_NATURAL_8_POINTER start_code)
        : CODE_WALK(start_code), at_end_(at_end) {}

    int32_t run(MV_NATURAL_8_POINTER code) {
        walk({LEVEL_KIND::BRANCH, code, MV_NATURAL_8_POINTER::make_null()}, next_item(code),
             [this] { return take_item(); });
        return result_;
    }

private:
    // Each step takes the item at `at_`; false once the measure is over.
    bool take_item() {
        uint8_t op = at_.item();
        if (is_grid_repeat(op)) return take_repeat(op);
        if (has_trait(op, TRAIT_ONE_CHARACTER)) return add(1, opcode_length(op));
        if (has_trait(op, TRAIT_ZERO_WIDTH)) {
            at_ = next_item(at_);
            return true;
        }
        if (has_trait(op, TRAIT_ASSERTION)) {
            at_ = item_after_group(at_);
            return true;
        }
        switch (op) {
            case ATOMIC_GROUP:
            case ATOMIC_GROUP_NO_CAPTURE:
            case NON_CAPTURING_GROUP:
            case CAPTURING_GROUP:
                return enter(LEVEL_KIND::NESTED, at_, alternative_start(at_));
            case CONDITIONAL_GROUP:
                return enter_conditional();
            case END_OF_PATTERN:
            case NEXT_ALTERNATIVE:
            case GROUP_END:
            case VERB_ACCEPT:
            case VERB_ACCEPT_IN_ASSERTION:
                return end_branch(op);
            case RECURSIVE_CALL:
                return enter_call();
            case ANY_BYTE:
                return finish(LENGTH_HAS_SINGLE_BYTE);
            case CLASS_BITMAP:
            case NEGATED_CLASS_BITMAP:
                return take_class();
            case ANY_LINE_BREAK:
            case EXTENDED_GRAPHEME:
            case BACK_REFERENCE:
            case BACK_REFERENCE_CASELESS:
            case GROUP_END_REPEAT_GREEDY:
            case GROUP_END_REPEAT_LAZY:
            case GROUP_END_REPEAT_POSSESSIVE:
            case NON_CAPTURING_GROUP_POSSESSIVE:
            case CAPTURING_GROUP_POSSESSIVE:
            case NON_CAPTURING_GROUP_CHECK_EMPTY:
            case NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY:
            case CAPTURING_GROUP_CHECK_EMPTY:
            case CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY:
            case CONDITIONAL_GROUP_CHECK_EMPTY:
            case SKIPPABLE_GROUP_GREEDY:
            case SKIPPABLE_GROUP_LAZY:
            case SKIPPABLE_GROUP_POSSESSIVE:
            case SKIP_NEXT_GROUP:
                return finish(LENGTH_NOT_FIXED);
            default:
                return finish(LENGTH_UNKNOWN_OPCODE);
        }
    }

    // Only the "exactly" forms of a repeated character or type are fixed.
    bool take_repeat(uint8_t op) {
        if (repeat_slot(op) != SLOT_EXACTLY) return finish(LENGTH_NOT_FIXED);
        return add(static_cast<int32_t>(operand_of(at_)), item_length(at_));
    }

    // A class matches one character, or as many as a fixed range repeats it.
    bool take_class() {
        MV_NATURAL_8_POINTER after = at_.plus(CLASS_ITEM_LENGTH);
        uint8_t op = after.item();
        if (op >= REPEAT_ZERO_OR_MORE && op <= REPEAT_OPTIONAL_LAZY)
            return finish(LENGTH_NOT_FIXED);
        if (op != REPEAT_RANGE && op != REPEAT_RANGE_LAZY) return add(1, CLASS_ITEM_LENGTH);
        uint32_t minimum = range_minimum_of(after);
        if (minimum != range_maximum_of(after)) return finish(LENGTH_NOT_FIXED);
        return add(static_cast<int32_t>(minimum), CLASS_ITEM_LENGTH + RANGE_ITEM_LENGTH);
    }

    // A conditional group with both branches written is measured like any
    // group. With one, a false condition matches nothing: the written
    // branch must match nothing too, and a DEFINE group never matches.
    bool enter_conditional() {
        MV_NATURAL_8_POINTER condition = condition_of(at_);
        if (linked_item(at_).item() == NEXT_ALTERNATIVE)
            return enter(LEVEL_KIND::NESTED, at_, condition);
        if (condition.item() == CONDITION_DEFINE) {
            at_ = item_after_group(at_);
            return true;
        }
        return enter(LEVEL_KIND::ONE_BRANCH_CONDITIONAL, at_, condition);
    }

    bool enter_call() {
        if (!at_end_) return finish(LENGTH_HAS_CALL);
        MV_NATURAL_8_POINTER group = called_group(at_);
        // A call from inside the group it calls never ends at a fixed length.
        if (at_.difference(group) > 0 && at_.difference(group_closing_item(group)) < 0)
            return finish(LENGTH_NOT_FIXED);
        if (const int32_t* known = known_call(group)) {
            if (*known == MEASURE_IN_PROGRESS) return finish(LENGTH_NOT_FIXED);
            return add(*known, opcode_length(RECURSIVE_CALL));
        }
        learn_call(group, MEASURE_IN_PROGRESS);
        MV_NATURAL_8_POINTER after_call = at_.plus(opcode_length(RECURSIVE_CALL));
        enter(LEVEL_KIND::CALLED, group, alternative_start(group));
        levels_.back().after_call = after_call;
        return true;
    }

    bool enter(LEVEL_KIND kind, MV_NATURAL_8_POINTER opener, MV_NATURAL_8_POINTER first_item) {
        levels_.push_back({kind, opener, MV_NATURAL_8_POINTER::make_null()});
        at_ = first_item;
        return true;
    }

    // The branch of the measured level ends at `op`; the measured branch
    // itself is a single one.
    bool end_branch(uint8_t op) {
        MEASURE_LEVEL& level = levels_.back();
        if (level.length < 0)
            level.length = level.branch_length;
        else if (level.length != level.branch_length)
            return finish(LENGTH_NOT_FIXED);
        if (op == NEXT_ALTERNATIVE && level.kind != LEVEL_KIND::BRANCH) {
            level.branch_length = 0;
            at_ = at_.plus(opcode_length(NEXT_ALTERNATIVE));
            return true;
        }
        return leave_level();
    }

    bool leave_level() {
        MEASURE_LEVEL done = pop_level();
        switch (done.kind) {
            case LEVEL_KIND::BRANCH:
                return finish(done.length);
            case LEVEL_KIND::ONE_BRANCH_CONDITIONAL:
                if (done.length != 0) return finish(LENGTH_NOT_FIXED);
                break;
            case LEVEL_KIND::CALLED:
                learn_call(done.opener, done.length);
                at_ = done.after_call;
                return add(done.length, 0);
            case LEVEL_KIND::NESTED:
                break;
        }
        at_ = item_after_group(done.opener);
        return add(done.length, 0);
    }

    bool add(int32_t length, int32_t item_size) {
        MEASURE_LEVEL& level = levels_.back();
        level.branch_length = saturating_sum(level.branch_length, length);
        at_ = at_.plus(item_size);
        return true;
    }

    bool finish(int32_t result) {
        result_ = result;
        return false;
    }

    static constexpr int32_t MEASURE_IN_PROGRESS = -1;

    bool at_end_;
    int32_t result_ = LENGTH_NOT_FIXED;
};

}  // namespace

int32_t find_fixedlength(MV_NATURAL_8_POINTER code, int32_t /*utf8_mode*/, int32_t at_end,
                         MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data) {
    FIXED_LENGTH_MEASURE measure(at_end != 0, handle_of(compile_data).start_code());
    return measure.run(code);
}

int32_t settle_lookbehind_length(MV_NATURAL_8_POINTER step_back, int32_t measure,
                                 MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data) {
    if (measure == LENGTH_HAS_SINGLE_BYTE) return ERROR_C_IN_LOOKBEHIND;
    if (measure == LENGTH_UNKNOWN_OPCODE) return ERROR_UNKNOWN_OPCODE_IN_LOOKBEHIND;
    // The step-back field holds 16 bits: a longer branch cannot be stepped
    // back over, and a truncated length would match in the wrong place.
    if (measure < 0 || measure > 0xFFFF) return ERROR_LOOKBEHIND_NOT_FIXED;
    PD_COMPILE_DATA_HANDLE data = handle_of(compile_data);
    if (measure > data.max_lookbehind()) data.set_max_lookbehind(measure);
    set_operand_of(step_back, static_cast<uint32_t>(measure));
    return 0;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
