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

// Bytes a wrapped call takes: the atomic group's two items around it.
constexpr int32_t WRAPPED_CALL_LENGTH = 9;
// What an optional copy adds to the group: its skippable marker and the
// opener and closing item of the wrapper that holds the next copy.
constexpr int32_t OPTIONAL_COPY_EXTRA = 7;
constexpr int32_t WRAPPER_LENGTH = 6;

bool is_assertion_opener(uint8_t opcode) {
    return opcode >= LOOKAHEAD && opcode <= NEGATIVE_LOOKBEHIND;
}

bool is_atomic_opener(uint8_t opcode) {
    return opcode == ATOMIC_GROUP || opcode == ATOMIC_GROUP_NO_CAPTURE;
}

void put_link(MV_NATURAL_8_POINTER field, int32_t value) {
    put_2_bytes(field, 0, static_cast<uint32_t>(value));
}

}  // namespace

bool BRANCH_COMPILATION::wrap_repeated_call() {
    if (!reserve(WRAPPER_LENGTH)) return false;
    S_STRING_STATIC::move_memory(MV_VOID_POINTER::make_from_other(previous_item_.plus(3)),
                                 MV_VOID_POINTER::make_from_other(previous_item_), 3);
    previous_item_.set_item(ATOMIC_GROUP);
    put_link(previous_item_.plus(1), WRAPPER_LENGTH);
    previous_item_.put_at(GROUP_END, 6);
    put_link(previous_item_.plus(7), WRAPPER_LENGTH);
    code_ = code_.plus(WRAPPER_LENGTH);
    group_length_ = WRAPPED_CALL_LENGTH;
    if (is_length_pass()) return true;
    // A call to a group compiled later is listed by its operand's place,
    // which has just moved.
    PD_COMPILE_DATA_HANDLE fields = data();
    uint32_t old_operand =
        static_cast<uint32_t>(previous_item_.plus(1).difference(fields.start_code()));
    if (fields.hwm().difference(fields.start_workspace()) >= 2 &&
        get_2_bytes(fields.hwm(), -2) == old_operand)
        put_2_bytes(fields.hwm(), -2, old_operand + 3);
    return true;
}

BRANCH_COMPILATION::REPEAT_END BRANCH_COMPILATION::compile_group_repeat(REPEAT& repeat) {
    uint8_t opcode = previous_item_.item();
    // A DEFINE group is never entered where it stands.
    if (opcode == CONDITIONAL_GROUP && previous_item_.item_at(3) == CONDITION_DEFINE)
        return REPEAT_END::DONE;
    // An assertion can only be made optional.
    if (is_assertion_opener(opcode)) {
        if (repeat.minimum > 0) return REPEAT_END::DONE;
        if (repeat.maximum < 0 || repeat.maximum > 1) repeat.maximum = 1;
    }
    int32_t length = code_.difference(previous_item_);
    copied_hwm_offset_ = saved_hwm_offset_;
    MV_NATURAL_8_POINTER skippable = MV_NATURAL_8_POINTER::make_null();
    MV_NATURAL_8_POINTER wrapper_chain = MV_NATURAL_8_POINTER::make_null();
    if (repeat.minimum == 0) {
        uint8_t marker = static_cast<uint8_t>(SKIPPABLE_GROUP_GREEDY + repeat.type);
        if (repeat.maximum <= 1) {
            if (!move_group_up(1)) return REPEAT_END::FAILED;
            if (repeat.maximum == 0) {
                // Skipped at match time, but still there for calls.
                previous_item_.set_item(SKIP_NEXT_GROUP);
                return REPEAT_END::DONE;
            }
            skippable = previous_item_;
            previous_item_.set_item(marker);
            previous_item_ = previous_item_.plus(1);
        } else {
            if (!move_group_up(4)) return REPEAT_END::FAILED;
            previous_item_.set_item(marker);
            previous_item_.put_at(NON_CAPTURING_GROUP, 1);
            wrapper_chain = previous_item_.plus(2);
            put_link(wrapper_chain, 0);
            previous_item_ = previous_item_.plus(4);
        }
        --repeat.maximum;
    } else {
        if (repeat.minimum > 1 && !repeat_required_copies(repeat, length))
            return REPEAT_END::FAILED;
        if (repeat.maximum > 0) repeat.maximum -= repeat.minimum;
    }
    if (repeat.maximum < 0) return finish_unlimited_group_repeat(repeat, skippable);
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

// Each optional copy but the last opens a wrapper, whose link field holds
// the distance back to the next older pending one (0 for the oldest) until
// the wrappers are closed.
bool BRANCH_COMPILATION::write_optional_copies(const REPEAT& repeat, int32_t length,
                                               MV_NATURAL_8_POINTER& wrapper_chain) {
    if (repeat.maximum == 0) return true;
    if (is_length_pass())
        return add_copies_length(int64_t{repeat.maximum} * (group_length_ + OPTIONAL_COPY_EXTRA) -
                                 WRAPPER_LENGTH);
    for (int32_t i = repeat.maximum - 1; i >= 0; --i) {
        bool wrapped = i != 0;
        if (!reserve(wrapped ? 4 : 1)) return false;
        emit(static_cast<uint8_t>(SKIPPABLE_GROUP_GREEDY + repeat.type));
        if (wrapped) {
            emit(NON_CAPTURING_GROUP);
            put_link(code_, wrapper_chain.is_null() ? 0 : code_.difference(wrapper_chain));
            wrapper_chain = code_;
            code_ = code_.plus(2);
        }
        if (!copy_group(length, length + (wrapped ? 4 : 1))) return false;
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
        int32_t link = code_.difference(wrapper_chain) + 1;
        uint32_t to_older = get_2_bytes(wrapper_chain, 0);
        put_link(wrapper_chain, link);
        wrapper_chain = to_older == 0 ? MV_NATURAL_8_POINTER::make_null()
                                      : wrapper_chain.minus(static_cast<int32_t>(to_older));
        if (!reserve(3)) return false;
        emit(GROUP_END);
        put_link(code_, link);
        code_ = code_.plus(2);
    }
    return true;
}

// The last copy's closing item becomes the point the repeat goes back from.
BRANCH_COMPILATION::REPEAT_END BRANCH_COMPILATION::finish_unlimited_group_repeat(
    REPEAT& repeat, MV_NATURAL_8_POINTER skippable) {
    MV_NATURAL_8_POINTER closing = code_.minus(3);
    MV_NATURAL_8_POINTER opener = group_opening_item(closing);
    uint8_t repeat_end = static_cast<uint8_t>(GROUP_END_REPEAT_GREEDY + repeat.type);
    // Possessive already, an atomic group repeats possessively as a plain one.
    if (is_atomic_opener(opener.item()) && repeat.possessive) opener.set_item(NON_CAPTURING_GROUP);
    if (is_atomic_opener(opener.item())) {
        closing.set_item(repeat_end);
        return REPEAT_END::POSSESSIVE_STEP;
    }
    if (repeat.possessive && opener.item() == CONDITIONAL_GROUP) {
        // A conditional group has no possessive form of its own: a group
        // around it repeats in its place.
        if (!wrap_code(opener, NON_CAPTURING_GROUP)) return REPEAT_END::FAILED;
        closing = code_.minus(3);
    }
    if (!is_length_pass()) mark_check_empty(opener, closing);
    if (!repeat.possessive) {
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
