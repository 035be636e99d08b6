// The quantifiers "*", "+", "?" and "{...}": each rewrites the item just
// compiled into its repeated form.
#include "compiler/quantifiers.hpp"

#include <algorithm>
#include <array>

#include "compiler/auto_possessive.hpp"
#include "compiler/branch_frame.hpp"
#include "compiler/code_scanners.hpp"
#include "compiler/compile_errors.hpp"
#include "compiler/compile_workspace.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// Where the character-type block of the repeat grid starts, from its first
// block.
constexpr int32_t CHAR_TYPE_BLOCK = CHAR_TYPE_ZERO_OR_MORE - LITERAL_ZERO_OR_MORE;

// The value of the digits at `position`, which moves past them; a value
// above the limit saturates just above it, however many digits there are.
int32_t read_count(MV_NATURAL_8_POINTER& position) {
    int32_t value = 0;
    for (; is_decimal_digit(position.item()); position = position.plus(1))
        value = std::min(value * 10 + (position.item() - '0'), QUANTIFIER_COUNT_LIMIT + 1);
    return value;
}

bool is_suffix_repeated(uint8_t opcode) {
    return opcode == CLASS_BITMAP || opcode == NEGATED_CLASS_BITMAP || opcode == BACK_REFERENCE ||
           opcode == BACK_REFERENCE_CASELESS;
}

// The groups as the group compiler leaves them, before a repeat marks one
// as stopping on an empty iteration.
bool is_group_opener(uint8_t opcode) {
    return has_trait(opcode, TRAIT_GROUP_OPENER) && !has_trait(opcode, TRAIT_CHECKS_EMPTY);
}

}  // namespace

MV_NATURAL_8_POINTER read_brace_quantifier(MV_NATURAL_8_POINTER position,
                                           MV_INTEGER_32_POINTER minimum_cell,
                                           MV_INTEGER_32_POINTER maximum_cell,
                                           MV_INTEGER_32_POINTER error_code) {
    int32_t minimum = read_count(position);
    if (minimum > QUANTIFIER_COUNT_LIMIT) {
        error_code.set_item(ERROR_QUANTIFIER_TOO_BIG);
        return position;
    }
    int32_t maximum = minimum;
    if (position.item() == ',') {
        position = position.plus(1);
        maximum = -1;
        if (position.item() != '}') {
            maximum = read_count(position);
            if (maximum > QUANTIFIER_COUNT_LIMIT) {
                error_code.set_item(ERROR_QUANTIFIER_TOO_BIG);
                return position;
            }
            if (maximum < minimum) {
                error_code.set_item(ERROR_QUANTIFIER_OUT_OF_ORDER);
                return position;
            }
        }
    }
    minimum_cell.set_item(minimum);
    maximum_cell.set_item(maximum);
    return position;
}

// The few bytes one repeat writes, put together before they are written.
class BRANCH_COMPILATION::REPEAT_BYTES {
public:
    void add(int32_t byte) { bytes_[count_++] = static_cast<uint8_t>(byte); }
    void add_count(int32_t count) {
        add(count >> 8);
        add(count & 0xFF);
    }
    int32_t size() const { return count_; }
    uint8_t at(int32_t index) const { return bytes_[index]; }

private:
    std::array<uint8_t, 8> bytes_{};
    int32_t count_ = 0;
};

bool BRANCH_COMPILATION::compile_quantifier(uint8_t c) {
    REPEAT repeat;
    if (c == '{') {
        if (!read_repeat_counts(repeat)) return false;
    } else {
        repeat.minimum = c == '+' ? 1 : 0;
        repeat.maximum = c == '?' ? 1 : -1;
    }
    if (previous_item_.is_null()) return fail(ERROR_NOTHING_TO_REPEAT);
    take_back_empty_item_callouts();
    if (repeat.minimum == 0) restore_fallbacks();
    repeat.varies_flag = repeat.minimum != repeat.maximum ? CHAR_FLAG_VARIES : 0;
    repeat.repeated_item = previous_item_;
    read_repeat_suffix(repeat);
    REPEAT_END end = compile_repeat(repeat);
    if (end == REPEAT_END::FAILED) return false;
    if (end == REPEAT_END::POSSESSIVE_STEP && repeat.possessive && !make_possessive(repeat))
        return false;
    previous_item_ = MV_NATURAL_8_POINTER::make_null();
    PD_COMPILE_DATA_HANDLE fields = data();
    fields.set_req_varyopt(fields.req_varyopt() | repeat.varies_flag);
    return true;
}

// Every repeat rewrites the code from its item to `code`: the callouts of
// items that wrote nothing since must not stand between them.
void BRANCH_COMPILATION::take_back_empty_item_callouts() {
    if (empty_item_callouts_ == 0) return;
    int32_t byte_count = empty_item_callouts_ * opcode_length(CALLOUT_ITEM);
    empty_item_callouts_ = 0;
    code_ = code_.minus(byte_count);
    // The last of them was still to be finished. The measure keeps them:
    // the real pass writes them all before the quantifier comes.
    previous_callout_ = MV_NATURAL_8_POINTER::make_null();
}

bool BRANCH_COMPILATION::read_repeat_counts(REPEAT& repeat) {
    MV_INTEGER_32_ARRAY minimum = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY maximum = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    position_ = read_brace_quantifier(position_.plus(1), minimum, maximum, error_code_);
    if (error_code_.item() != 0) return fail(error_code_.item());
    repeat.minimum = minimum.item();
    repeat.maximum = maximum.item();
    return true;
}

void BRANCH_COMPILATION::restore_fallbacks() {
    first_char_ = fallback_first_char_;
    first_char_flags_ = fallback_first_char_flags_;
    req_char_ = fallback_req_char_;
    req_char_flags_ = fallback_req_char_flags_;
}

// A "+" right after the quantifier makes it possessive, a "?" gives it the
// repeat type that is not the default.
void BRANCH_COMPILATION::read_repeat_suffix(REPEAT& repeat) {
    uint8_t next = position_.item_at(1);
    if (next == '+') {
        position_ = position_.plus(1);
        repeat.type = 0;
        repeat.possessive = true;
        return;
    }
    repeat.type = greedy_default_;
    if (next == '?') {
        position_ = position_.plus(1);
        repeat.type = greedy_non_default_;
    }
}

BRANCH_COMPILATION::REPEAT_END BRANCH_COMPILATION::compile_repeat(REPEAT& repeat) {
    uint8_t opcode = previous_item_.item();
    if (has_trait(opcode, TRAIT_LITERAL)) {
        repeat.block_offset = (opcode - LITERAL) * REPEAT_GRID_BLOCK_SIZE;
        return compile_single_repeat(repeat, previous_item_.item_at(OPERAND_AT));
    }
    if (has_trait(opcode, TRAIT_CHARACTER_TYPE)) {
        repeat.block_offset = CHAR_TYPE_BLOCK;
        return compile_single_repeat(repeat, opcode);
    }
    if (is_suffix_repeated(opcode)) return write_repeat_suffix(repeat);
    // A call repeats as a group: it is wrapped in one first.
    if (opcode == RECURSIVE_CALL && !wrap_repeated_call()) return REPEAT_END::FAILED;
    if (opcode == RECURSIVE_CALL || is_group_opener(opcode)) return compile_group_repeat(repeat);
    // Only "[]" under JavaScript compatibility leaves a never-matching item.
    if (opcode == VERB_FAIL) return REPEAT_END::DONE;
    fail(ERROR_UNEXPECTED_REPEAT);
    return REPEAT_END::FAILED;
}

// A character or character type, `value` being what the grid item repeats.
BRANCH_COMPILATION::REPEAT_END BRANCH_COMPILATION::compile_single_repeat(REPEAT& repeat,
                                                                         uint8_t value) {
    uint8_t opcode = previous_item_.item();
    // A character repeated at least twice is required, even when it is
    // also the first character.
    if ((opcode == LITERAL || opcode == LITERAL_CASELESS) && repeat.minimum > 1) {
        req_char_ = value;
        req_char_flags_ = char_case_flag_ | data().req_varyopt();
    }
    if (!repeat.possessive && repeat.maximum == -1 &&
        next_item_allows_possessive(previous_item_, 0, position_.plus(1), options_,
                                    compile_data_) != 0) {
        repeat.type = 0;
        repeat.possessive = true;
    }
    return write_repeat_grid(repeat, value);
}

BRANCH_COMPILATION::REPEAT_END BRANCH_COMPILATION::write_repeat_grid(const REPEAT& repeat,
                                                                     uint8_t value) {
    MV_NATURAL_8_POINTER item_end = code_;
    code_ = previous_item_;
    if (repeat.maximum == 0) return REPEAT_END::DONE;
    int32_t grid = LITERAL_ZERO_OR_MORE + repeat.type + repeat.block_offset;
    REPEAT_BYTES bytes;
    // Up to `count` more after the item or its exact repeats.
    auto add_up_to = [&bytes, grid, value](int32_t count) {
        if (count == 1) {
            bytes.add(grid + SLOT_OPTIONAL);
        } else {
            bytes.add(grid + SLOT_UP_TO);
            bytes.add_count(count);
        }
        bytes.add(value);
    };
    if (repeat.minimum == 0) {
        if (repeat.maximum == -1) {
            bytes.add(grid + SLOT_ZERO_OR_MORE);
            bytes.add(value);
        } else {
            add_up_to(repeat.maximum);
        }
    } else if (repeat.minimum == 1) {
        if (repeat.maximum == -1) {
            bytes.add(grid + SLOT_ONE_OR_MORE);
            bytes.add(value);
        } else {
            // The single item stays as it is.
            code_ = item_end;
            if (repeat.maximum == 1) return REPEAT_END::DONE;
            bytes.add(grid + SLOT_UP_TO);
            bytes.add_count(repeat.maximum - 1);
            bytes.add(value);
        }
    } else {
        bytes.add(LITERAL_ZERO_OR_MORE + repeat.block_offset + SLOT_EXACTLY);
        bytes.add_count(repeat.minimum);
        bytes.add(value);
        if (repeat.maximum == -1) {
            bytes.add(grid + SLOT_ZERO_OR_MORE);
            bytes.add(value);
        } else if (repeat.maximum != repeat.minimum) {
            add_up_to(repeat.maximum - repeat.minimum);
        }
    }
    return write_repeat_bytes(bytes);
}

// Classes and back references keep their item and gain a repeat item.
BRANCH_COMPILATION::REPEAT_END BRANCH_COMPILATION::write_repeat_suffix(const REPEAT& repeat) {
    if (repeat.maximum == 0) {
        code_ = previous_item_;
        return REPEAT_END::DONE;
    }
    REPEAT_BYTES bytes;
    if (repeat.minimum == 0 && repeat.maximum == -1) {
        bytes.add(REPEAT_ZERO_OR_MORE + repeat.type);
    } else if (repeat.minimum == 1 && repeat.maximum == -1) {
        bytes.add(REPEAT_ONE_OR_MORE + repeat.type);
    } else if (repeat.minimum == 0 && repeat.maximum == 1) {
        bytes.add(REPEAT_OPTIONAL + repeat.type);
    } else {
        bytes.add(REPEAT_RANGE + repeat.type);
        bytes.add_count(repeat.minimum);
        bytes.add_count(repeat.maximum == -1 ? 0 : repeat.maximum);
    }
    return write_repeat_bytes(bytes);
}

BRANCH_COMPILATION::REPEAT_END BRANCH_COMPILATION::write_repeat_bytes(const REPEAT_BYTES& bytes) {
    if (!reserve(bytes.size())) return REPEAT_END::FAILED;
    for (int32_t i = 0; i < bytes.size(); ++i) emit(bytes.at(i));
    return REPEAT_END::POSSESSIVE_STEP;
}

// The grid has a possessive opcode for most repeats; the rest are wrapped
// in an atomic group. An exact repeat before the variable part stays out.
bool BRANCH_COMPILATION::make_possessive(const REPEAT& repeat) {
    MV_NATURAL_8_POINTER start = repeat.repeated_item;
    uint8_t opcode = start.item();
    if (opcode == CHAR_TYPE_EXACTLY || opcode == LITERAL_EXACTLY || opcode == NOT_LITERAL_EXACTLY)
        start = next_item(start);
    int32_t length = code_.difference(start);
    if (length <= 0) return true;
    opcode = start.item();
    int32_t slot = repeat_slot(opcode);
    bool has_possessive_form = is_grid_repeat(opcode) && slot <= SLOT_UP_TO && slot % 2 == 0;
    if (has_possessive_form) {
        start.set_item(
            static_cast<uint8_t>(opcode - slot + SLOT_ZERO_OR_MORE_POSSESSIVE + slot / 2));
        return true;
    }
    return wrap_code(start, repeat.atomic_opener);
}

// Puts the code from `start` to `code` inside a group of its own, opened by
// an atomic or a non-capturing opener.
bool BRANCH_COMPILATION::wrap_code(MV_NATURAL_8_POINTER start, uint8_t opener) {
    if (!reserve(GROUP_WRAPPER_LENGTH)) return false;
    code_ = wrap_in_group(start, code_, opener, compile_data_, saved_hwm());
    return true;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
