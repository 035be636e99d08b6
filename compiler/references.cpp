// Named groups, back references by name and subroutine calls.
#include <algorithm>

#include "compiler/branch_frame.hpp"
#include "compiler/code_scanners.hpp"
#include "compiler/compile_errors.hpp"
#include "compiler/compile_workspace.hpp"
#include "compiler/empty_match.hpp"
#include "compiler/forward_group_lookup.hpp"
#include "memory/mv_void_pointer.hpp"
#include "memory/s_string_static.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// Compares `length` bytes as unsigned values.
int32_t compare_bytes(MV_NATURAL_8_POINTER a, MV_NATURAL_8_POINTER b, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        int32_t difference = int32_t{a.item_at(i)} - int32_t{b.item_at(i)};
        if (difference != 0) return difference;
    }
    return 0;
}

}  // namespace

int32_t decimal_value(MV_NATURAL_8_POINTER from, MV_NATURAL_8_POINTER end) {
    int32_t value = 0;
    for (MV_NATURAL_8_POINTER at = from; at.difference(end) < 0; at = at.plus(1)) {
        if (!is_decimal_digit(at.item())) return -1;
        value = std::min(value * 10 + (at.item() - '0'), REFERENCE_NUMBER_LIMIT);
    }
    return value;
}

MV_NATURAL_8_POINTER BRANCH_COMPILATION::word_run_end(MV_NATURAL_8_POINTER from) const {
    while ((ctypes_.item_at(from.item()) & CTYPE_WORD) != 0) from = from.plus(1);
    return from;
}

// ------------------------------------------------------------ named groups

// "(?<name>", "(?'name'" and "(?P<name>", the position on the opener: the
// length pass measures the name, the real pass enters it in the table; the
// group is a numbered capturing group either way.
bool BRANCH_COMPILATION::compile_named_group(GROUP_START& group) {
    uint8_t terminator = position_.item() == '<' ? '>' : '\'';
    MV_NATURAL_8_POINTER name = position_.plus(1);
    position_ = word_run_end(name);
    int32_t length = position_.difference(name);
    if (is_length_pass() ? !measure_group_name(length, terminator)
                         : !enter_group_name(name, length))
        return false;
    PD_COMPILE_DATA_HANDLE fields = data();
    fields.set_names_found(fields.names_found() + 1);
    position_ = position_.plus(1);
    group.opcode = CAPTURING_GROUP;
    return start_numbered_group(group) && compile_nested_group(group);
}

bool BRANCH_COMPILATION::measure_group_name(int32_t length, uint8_t terminator) {
    if (position_.item() != terminator) return fail(ERROR_MISSING_NAME_TERMINATOR);
    PD_COMPILE_DATA_HANDLE fields = data();
    if (fields.names_found() >= GROUP_NAME_COUNT_LIMIT) return fail(ERROR_TOO_MANY_NAMES);
    int32_t entry_size = name_entry_size_for(length);
    if (entry_size > fields.name_entry_size()) {
        if (length > GROUP_NAME_LENGTH_LIMIT) return fail(ERROR_NAME_TOO_LONG);
        fields.set_name_entry_size(entry_size);
    }
    return true;
}

// The table stays sorted by name; equal names keep the order they came in.
bool BRANCH_COMPILATION::enter_group_name(MV_NATURAL_8_POINTER name, int32_t length) {
    PD_COMPILE_DATA_HANDLE fields = data();
    MV_NATURAL_8_POINTER table = fields.name_table();
    int32_t entry_size = fields.name_entry_size();
    int32_t count = fields.names_found();
    uint32_t number = fields.bracount() + 1;
    bool duplicate = false;
    int32_t index = 0;
    for (; index < count; ++index) {
        MV_NATURAL_8_POINTER entry = table.plus(index * entry_size);
        MV_NATURAL_8_POINTER entry_name = entry.plus(NAME_ENTRY_NAME_AT);
        int32_t order = compare_bytes(name, entry_name, length);
        if (order < 0) break;
        if (order > 0) continue;
        if (entry_name.item_at(length) != 0) break;
        if (name_entry_number(entry) != number && (options_ & OPT_DUPLICATE_NAMES) == 0)
            return fail(ERROR_DUPLICATE_NAME);
        duplicate = true;
    }
    if (!duplicate && name_table_holds_number(number))
        return fail(ERROR_DIFFERENT_NAMES_SAME_NUMBER);
    MV_NATURAL_8_POINTER slot = table.plus(index * entry_size);
    S_STRING_STATIC::move_memory(MV_VOID_POINTER::make_from_other(slot.plus(entry_size)),
                                 MV_VOID_POINTER::make_from_other(slot),
                                 (count - index) * entry_size);
    set_name_entry_number(slot, number);
    MV_NATURAL_8_POINTER slot_name = slot.plus(NAME_ENTRY_NAME_AT);
    S_STRING_STATIC::copy_memory(MV_VOID_POINTER::make_from_other(slot_name),
                                 MV_VOID_POINTER::make_from_other(name), length);
    slot_name.put_at(0, length);
    return true;
}

bool BRANCH_COMPILATION::name_table_holds_number(uint32_t number) const {
    PD_COMPILE_DATA_HANDLE fields = data();
    for (int32_t index = 0; index < fields.names_found(); ++index)
        if (name_entry_number(fields.name_table().plus(index * fields.name_entry_size())) == number)
            return true;
    return false;
}

// The number of the first table entry named exactly `length` bytes at
// `name`; -1 when there is none.
int32_t BRANCH_COMPILATION::number_in_name_table(MV_NATURAL_8_POINTER name, int32_t length) const {
    PD_COMPILE_DATA_HANDLE fields = data();
    for (int32_t index = 0; index < fields.names_found(); ++index) {
        MV_NATURAL_8_POINTER entry = fields.name_table().plus(index * fields.name_entry_size());
        MV_NATURAL_8_POINTER entry_name = entry.plus(NAME_ENTRY_NAME_AT);
        if (compare_bytes(name, entry_name, length) == 0 && entry_name.item_at(length) == 0)
            return static_cast<int32_t>(name_entry_number(entry));
    }
    return -1;
}

// Real pass: the table first, then a group named further on.
int32_t BRANCH_COMPILATION::named_group_number(MV_NATURAL_8_POINTER name, int32_t length) const {
    int32_t number = number_in_name_table(name, length);
    return number > 0 ? number : find_group_in_pattern(compile_data_, name, length, 0);
}

// -------------------------------------------------------------- references

// "(?P=", "(?P>", "(?&", "\k" and a named "\g", the position on the byte
// before the name; it ends on the terminator.
bool BRANCH_COMPILATION::read_named_reference(bool is_recursion, uint8_t terminator) {
    MV_NATURAL_8_POINTER name = position_.plus(1);
    position_ = word_run_end(name);
    int32_t length = position_.difference(name);
    int32_t number = 0;
    if (is_length_pass()) {
        if (length == 0) return fail(ERROR_NAME_EXPECTED);
        if (position_.item() != terminator) return fail(ERROR_MISSING_NAME_TERMINATOR);
        if (length > GROUP_NAME_LENGTH_LIMIT) return fail(ERROR_NAME_TOO_LONG);
        // Only a group already opened counts here, so that a reference
        // from inside it marks it in this pass too; any other stands as 0.
        number = std::max(find_group_in_pattern(compile_data_, name, length, 0), 0);
        if (static_cast<uint32_t>(number) > data().bracount()) number = 0;
    } else {
        number = named_group_number(name, length);
        if (number <= 0) return fail(ERROR_NONEXISTENT_SUBPATTERN);
    }
    return is_recursion ? write_recursion_item(number) : write_back_reference(number);
}

// "(?n)", "(?+n)", "(?-n)" and their "\g" forms, the position on the sign or
// the first digit; it ends on the terminator.
bool BRANCH_COMPILATION::read_numbered_recursion(uint8_t terminator) {
    uint8_t sign = position_.item();
    bool relative = sign == '+' || sign == '-';
    if (relative) {
        position_ = position_.plus(1);
        if (sign == '+' && !is_decimal_digit(position_.item()))
            return fail(ERROR_DIGIT_EXPECTED_AFTER_PLUS);
    }
    MV_NATURAL_8_POINTER digits = position_;
    while (is_decimal_digit(position_.item())) position_ = position_.plus(1);
    if (position_.item() != terminator) return fail(ERROR_BAD_RECURSION_END);
    int32_t number = decimal_value(digits, position_);
    if (relative) {
        if (number == 0) return fail(ERROR_ZERO_REFERENCE);
        auto bracount = static_cast<int32_t>(data().bracount());
        number = sign == '-' ? bracount - number + 1 : bracount + number;
        if (number <= 0) return fail(ERROR_NONEXISTENT_SUBPATTERN);
    }
    return write_recursion_item(number);
}

// "(?R)", the position after the "R".
bool BRANCH_COMPILATION::compile_whole_pattern_call() {
    if (position_.item() != ')') return fail(ERROR_BAD_RECURSION_END);
    return write_recursion_item(0);
}

// Real pass: the first opener of the group in the code so far, which ends
// at the END_OF_PATTERN at `code_`; null when there is none yet. While the
// branch is compiled, nothing rewrites the code before its latest item (a
// quantifier or a wrapper rewrites from the item it acts on, a nested
// group writes after it), so a search that found nothing need not go over
// that code again: the next one for the group starts where it ended.
MV_NATURAL_8_POINTER BRANCH_COMPILATION::compiled_group(int32_t group_number) {
    auto searched = unfound_group_ends_.find(group_number);
    MV_NATURAL_8_POINTER from =
        searched == unfound_group_ends_.end() ? data().start_code() : searched->second;
    MV_NATURAL_8_POINTER called = find_group_by_number(from, 0, group_number);
    if (called.is_null()) unfound_group_ends_.insert_or_assign(group_number, code_);
    return called;
}

// A call to a group not compiled yet holds its number until the compile
// entry puts in the offset.
bool BRANCH_COMPILATION::write_recursion_item(int32_t group_number) {
    if (!reserve(opcode_length(RECURSIVE_CALL))) return false;
    previous_item_ = code_;
    MV_NATURAL_8_POINTER start_code = data().start_code();
    uint32_t operand = 0;
    if (!is_length_pass()) {
        // Bounds the search to the code compiled so far.
        code_.set_item(END_OF_PATTERN);
        MV_NATURAL_8_POINTER called = group_number == 0 ? start_code : compiled_group(group_number);
        if (called.is_null()) {
            if (find_group_in_pattern(compile_data_, MV_NATURAL_8_POINTER::make_null(),
                                      group_number, 0) < 0)
                return fail(ERROR_NONEXISTENT_SUBPATTERN);
            int32_t error = append_forward_reference(compile_data_, code_.plus(OPERAND_AT));
            if (error != ERROR_NONE) return fail(error);
            operand = static_cast<uint32_t>(group_number);
        } else {
            // A group still open has no link yet.
            if (link_of(called) == 0 && condition_depth_ <= 0 &&
                chain_may_match_empty(called, code_, branch_chain_, 0, compile_data_) != 0)
                return fail(ERROR_RECURSION_COULD_LOOP);
            operand = static_cast<uint32_t>(called.difference(start_code));
        }
    }
    emit_with_operand(RECURSIVE_CALL, operand);
    group_set_first_char_ = false;
    // A repeat of the call that may take it no time falls back to this, so
    // what follows never becomes the first character.
    note_varying_char();
    save_fallbacks();
    return true;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
