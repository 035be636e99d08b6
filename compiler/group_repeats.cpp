// Repeats of groups, assertions and calls. The real pass writes every copy
// out; the length pass keeps only the group's placeholder and counts the
// copies. Optional copies after the first sit each inside a wrapper of the
// one before, so that skipping one skips the rest.
#include <algorithm>
#include <limits>

#include "compiler/branch_frame.hpp"
#include "compiler/code_scanners.hpp"
#include "compiler/compile_errors.hpp"
#include "compiler/compile_workspace.hpp"
#include "compiler/empty_match.hpp"
#include "memory/mv_void_pointer.hpp"
#include "memory/s_string_static.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// A repeated call is wrapped in an atomic group: its opener, the call, its
// closing item.
constexpr int32_t WRAPPED_CALL_LENGTH =
    opcode_length(ATOMIC_GROUP) + opcode_length(RECURSIVE_CALL) + opcode_length(GROUP_END);
// The group that holds the next optional copy adds its opener and closing
// item (GROUP_WRAPPER_LENGTH); the copy starts after its own marker and
// that opener.
constexpr int32_t WRAPPED_COPY_AT = GROUP_MARKER_LENGTH + opcode_length(NON_CAPTURING_GROUP);
// What an optional copy adds to the group: its skippable marker and the
// wrapper that holds the next copy.
constexpr int32_t OPTIONAL_COPY_EXTRA = GROUP_MARKER_LENGTH + GROUP_WRAPPER_LENGTH;

bool is_atomic_opener(uint8_t opcode) {
    return opcode == ATOMIC_GROUP || opcode == ATOMIC_GROUP_NO_CAPTURE;
}

// Writes at `at` a copy's skippable marker and the opener of the wrapper
// that holds the next copy, and returns that opener. Until the wrappers are
// closed its link holds the distance back to `older`, the next older
// pending one (0 for none).
MV_NATURAL_8_POINTER open_wrapper(MV_NATURAL_8_POINTER at, uint8_t marker,
                                  MV_NATURAL_8_POINTER older) {
    at.set_item(marker);
    MV_NATURAL_8_POINTER wrapper = at.plus(GROUP_MARKER_LENGTH);
    wrapper.set_item(NON_CAPTURING_GROUP);
    set_link_of(wrapper, older.is_null() ? 0 : wrapper.difference(older));
    return wrapper;
}

}  // namespace

bool BRANCH_COMPILATION::wrap_repeated_call() {
    if (!wrap_code(previous_item_, ATOMIC_GROUP)) return false;
    group_length_ = WRAPPED_CALL_LENGTH;
    // A call keeps the then verbs it reaches to itself.
    group_holds_then_ = false;
    return true;
}

BRANCH_COMPILATION::REPEAT_END BRANCH_COMPILATION::compile_group_repeat(REPEAT& repeat) {
    uint8_t opcode = previous_item_.item();
    // A DEFINE group is never entered where it stands.
    if (opcode == CONDITIONAL_GROUP && condition_of(previous_item_).item() == CONDITION_DEFINE)
        return REPEAT_END::DONE;
    // An assertion can only be made optional.
    if (has_trait(opcode, TRAIT_ASSERTION)) {
        if (repeat.minimum > 0) return REPEAT_END::DONE;
        if (repeat.maximum < 0 || repeat.maximum > 1) repeat.maximum = 1;
    }
    // A then verb of a later iteration goes back into the alternatives of the
    // iterations before it, which a possessive group's iterations, each run
    // on its own, have left behind: a group whose body holds one repeats as
    // the atomic group written around its greedy repeat does.
    bool possessive_group = repeat.possessive && !group_holds_then_;
    if (repeat.possessive && !possessive_group) repeat.atomic_opener = atomic_opener_around_group();
    int32_t length = code_.difference(previous_item_);
    copied_hwm_offset_ = saved_hwm_offset_;
    MV_NATURAL_8_POINTER skippable = MV_NATURAL_8_POINTER::make_null();
    MV_NATURAL_8_POINTER wrapper_chain = MV_NATURAL_8_POINTER::make_null();
    if (repeat.minimum == 0) {
        uint8_t marker = static_cast<uint8_t>(SKIPPABLE_GROUP_GREEDY + repeat.type);
        if (repeat.maximum <= 1) {
            if (!move_group_up(GROUP_MARKER_LENGTH)) return REPEAT_END::FAILED;
            if (repeat.maximum == 0) {
                // Skipped at match time, but still there for calls.
                previous_item_.set_item(SKIP_NEXT_GROUP);
                return REPEAT_END::DONE;
            }
            skippable = previous_item_;
            previous_item_.set_item(marker);
            previous_item_ = previous_item_.plus(GROUP_MARKER_LENGTH);
        } else {
            if (!move_group_up(WRAPPED_COPY_AT)) return REPEAT_END::FAILED;
            wrapper_chain = open_wrapper(previous_item_, marker, MV_NATURAL_8_POINTER::make_null());
            previous_item_ = previous_item_.plus(WRAPPED_COPY_AT);
        }
        --repeat.maximum;
    } else {
        if (repeat.minimum > 1 && !repeat_required_copies(repeat, length))
            return REPEAT_END::FAILED;
        if (repeat.maximum > 0) repeat.maximum -= repeat.minimum;
    }
    if (repeat.maximum < 0)
        return finish_unlimited_group_repeat(repeat, skippable, possessive_group);
    if (!write_optional_copies(repeat, length, wrapper_chain)) return REPEAT_END::FAILED;
    if (!close_pending_wrappers(wrapper_chain)) return REPEAT_END::FAILED;
    return REPEAT_END::POSSESSIVE_STEP;
}

bool BRANCH_COMPILATION::move_group_up(int32_t shift) {
    if (!reserve(shift)) return false;
    move_code_up(previous_item_, code_, shift, compile_data_, saved_hwm());
    code_ = code_.plus(shift);
    return true;
}

bool BRANCH_COMPILATION::repeat_required_copies(const REPEAT& repeat, int32_t length) {
    if (is_length_pass()) return add_copies_length(int64_t{repeat.minimum - 1} * group_length_);
    // The group's first character comes again in the next copy.
    if (group_set_first_char_ && req_char_flags_ < 0) {
        req_char_ = first_char_;
        req_char_flags_ = first_char_flags_;
    }
    for (int32_t i = 1; i < repeat.minimum; ++i)
        if (!copy_group(length, length)) return false;
    return true;
}

// Each optional copy but the last opens a wrapper.
bool BRANCH_COMPILATION::write_optional_copies(const REPEAT& repeat, int32_t length,
                                               MV_NATURAL_8_POINTER& wrapper_chain) {
    if (repeat.maximum == 0) return true;
    if (is_length_pass())
        return add_copies_length(int64_t{repeat.maximum} * (group_length_ + OPTIONAL_COPY_EXTRA) -
                                 GROUP_WRAPPER_LENGTH);
    auto marker = static_cast<uint8_t>(SKIPPABLE_GROUP_GREEDY + repeat.type);
    for (int32_t i = repeat.maximum - 1; i >= 0; --i) {
        bool wrapped = i != 0;
        int32_t copy_at = wrapped ? WRAPPED_COPY_AT : GROUP_MARKER_LENGTH;
        if (!reserve(copy_at)) return false;
        if (wrapped) {
            wrapper_chain = open_wrapper(code_, marker, wrapper_chain);
            code_ = code_.plus(WRAPPED_COPY_AT);
        } else {
            emit(marker);
        }
        if (!copy_group(length, length + copy_at)) return false;
    }
    return true;
}

// Copies the group to `code`, and lists again the calls to later groups
// made in the previous copy, moved on by `reference_shift`.
bool BRANCH_COMPILATION::copy_group(int32_t length, int32_t reference_shift) {
    if (!reserve(length)) return false;
    S_STRING_STATIC::copy_memory(MV_VOID_POINTER::make_from_other(code_),
                                 MV_VOID_POINTER::make_from_other(previous_item_), length);
    PD_COMPILE_DATA_HANDLE fields = data();
    int32_t this_hwm_offset = fields.hwm().difference(fields.start_workspace());
    int32_t error = copy_forward_references(compile_data_, copied_hwm_offset_, this_hwm_offset,
                                            reference_shift);
    if (error != 0) return fail(error);
    copied_hwm_offset_ = this_hwm_offset;
    code_ = code_.plus(length);
    return true;
}

// Copy counts up to the count limit times a group of any length do not fit
// 32 bits: the product is taken at full width first.
bool BRANCH_COMPILATION::add_copies_length(int64_t byte_count) {
    int64_t room = int64_t{LENGTH_OVERFLOW_LIMIT} - length_accumulator_.item();
    if (byte_count > room) return fail(ERROR_PATTERN_TOO_LARGE);
    return add_length(static_cast<int32_t>(byte_count));
}

bool BRANCH_COMPILATION::close_pending_wrappers(MV_NATURAL_8_POINTER wrapper_chain) {
    while (!wrapper_chain.is_null()) {
        int32_t link = code_.difference(wrapper_chain);
        int32_t to_older = link_of(wrapper_chain);
        set_link_of(wrapper_chain, link);
        wrapper_chain =
            to_older == 0 ? MV_NATURAL_8_POINTER::make_null() : wrapper_chain.minus(to_older);
        if (!reserve(opcode_length(GROUP_END))) return false;
        emit_with_operand(GROUP_END, static_cast<uint32_t>(link));
    }
    return true;
}

// The last copy's closing item becomes the point the repeat goes back from.
// Without `possessive_group`, a possessive repeat repeats greedily: the
// atomic group put around it makes it possessive.
BRANCH_COMPILATION::REPEAT_END BRANCH_COMPILATION::finish_unlimited_group_repeat(
    REPEAT& repeat, MV_NATURAL_8_POINTER skippable, bool possessive_group) {
    MV_NATURAL_8_POINTER closing = code_.minus(opcode_length(GROUP_END));
    MV_NATURAL_8_POINTER opener = group_opening_item(closing);
    uint8_t repeat_end = static_cast<uint8_t>(GROUP_END_REPEAT_GREEDY + repeat.type);
    // Possessive already, an atomic group repeats possessively as a plain one.
    if (is_atomic_opener(opener.item()) && possessive_group) opener.set_item(NON_CAPTURING_GROUP);
    if (is_atomic_opener(opener.item())) {
        closing.set_item(repeat_end);
        return REPEAT_END::POSSESSIVE_STEP;
    }
    if (possessive_group && opener.item() == CONDITIONAL_GROUP) {
        // A conditional group has no possessive form of its own: a group
        // around it repeats in its place.
        if (!wrap_code(opener, NON_CAPTURING_GROUP)) return REPEAT_END::FAILED;
        closing = code_.minus(opcode_length(GROUP_END));
    }
    if (!is_length_pass()) mark_check_empty(opener, closing);
    if (!possessive_group) {
        closing.set_item(repeat_end);
        return REPEAT_END::POSSESSIVE_STEP;
    }
    opener.set_item(static_cast<uint8_t>(opener.item() + 1));
    closing.set_item(GROUP_END_REPEAT_POSSESSIVE);
    if (!skippable.is_null()) skippable.set_item(SKIPPABLE_GROUP_POSSESSIVE);
    // With one copy its possessive form is all; more copies are wrapped.
    if (repeat.minimum < 2) repeat.possessive = false;
    return REPEAT_END::POSSESSIVE_STEP;
}

// A group that may match empty gets the opener that lets the matcher stop
// an iteration that consumed nothing.
void BRANCH_COMPILATION::mark_check_empty(MV_NATURAL_8_POINTER opener,
                                          MV_NATURAL_8_POINTER closing) {
    constexpr int32_t CHECK_EMPTY_STEP = NON_CAPTURING_GROUP_CHECK_EMPTY - NON_CAPTURING_GROUP;
    MV_NATURAL_8_POINTER branch = opener;
    do {
        if (branch_may_match_empty(branch, closing, 0, compile_data_) != 0) {
            opener.set_item(static_cast<uint8_t>(opener.item() + CHECK_EMPTY_STEP));
            return;
        }
        branch = linked_item(branch);
    } while (branch.item() == NEXT_ALTERNATIVE);
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
