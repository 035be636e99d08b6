// Conditional groups: the condition item after the opening item's link,
// and the count of alternatives once the group is compiled.
#include "compiler/branch_frame.hpp"
#include "compiler/compile_errors.hpp"
#include "compiler/forward_group_lookup.hpp"
#include "compiler/group_compiler.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// Stands for the terminator of "(?(R&name)", which has none of its own.
inline constexpr uint8_t RECURSION_NAME_MARK = 1;

// The length pass does not tell the conditions apart: it reserves the
// length of the ones with an operand, the longest.
inline constexpr int32_t MEASURED_CONDITION_LENGTH =
    shared_length<CONDITION_GROUP_SET, CONDITION_NAMED_GROUP_SET, CONDITION_IN_RECURSION,
                  CONDITION_IN_NAMED_RECURSION>();
static_assert(opcode_length(CONDITION_DEFINE) < MEASURED_CONDITION_LENGTH);

}  // namespace

// "(?(", the position on the second "(".
bool BRANCH_COMPILATION::compile_condition(GROUP_START& group) {
    group.opcode = CONDITIONAL_GROUP;
    uint8_t after = position_.item_at(1);
    if (after == '?' &&
        (position_.item_at(2) == '=' || position_.item_at(2) == '!' || position_.item_at(2) == '<'))
        return compile_nested_group(group);
    group.skip_bytes = MEASURED_CONDITION_LENGTH;
    if (!reserve(OPENING_LINK_END + group.skip_bytes)) return false;
    CONDITION condition;
    if (!read_condition(condition)) return false;
    if (!is_length_pass() && !settle_condition(condition, group)) return false;
    return compile_nested_group(group);
}

// Reads the condition up to its ")"; the position ends after it.
bool BRANCH_COMPILATION::read_condition(CONDITION& condition) {
    uint8_t c = position_.item_at(1);
    if (c == 'R' && position_.item_at(2) == '&') {
        position_ = position_.plus(2);
        condition.opcode = CONDITION_IN_RECURSION;
        condition.terminator = RECURSION_NAME_MARK;
    } else if (c == '<' || c == '\'') {
        position_ = position_.plus(1);
        condition.terminator = c == '<' ? '>' : '\'';
    } else if (c == '+' || c == '-') {
        position_ = position_.plus(1);
        condition.sign = c;
    }
    position_ = position_.plus(1);
    if ((ctypes_.item_at(position_.item()) & CTYPE_WORD) == 0)
        return fail(ERROR_ASSERTION_EXPECTED);
    condition.name = position_;
    position_ = word_run_end(position_);
    condition.length = position_.difference(condition.name);
    condition.number = decimal_value(condition.name, position_);
    if (condition.terminator == '>' || condition.terminator == '\'') {
        if (position_.item() != condition.terminator) return fail(ERROR_BAD_CONDITION_REFERENCE);
        position_ = position_.plus(1);
    }
    if (position_.item() != ')') return fail(ERROR_BAD_CONDITION_REFERENCE);
    position_ = position_.plus(1);
    return true;
}

// Real pass: the operand, found by number or name; a group's name wins
// over the special meanings of "R", "Rn" and "DEFINE".
bool BRANCH_COMPILATION::settle_condition(CONDITION& condition, GROUP_START& group) {
    int32_t operand = 0;
    if (condition.sign != 0) {
        if (condition.number <= 0) return fail(ERROR_ZERO_REFERENCE);
        auto bracount = static_cast<int32_t>(data().bracount());
        operand =
            condition.sign == '-' ? bracount - condition.number + 1 : bracount + condition.number;
        if (operand < 1 || operand > data().final_bracount())
            return fail(ERROR_NONEXISTENT_SUBPATTERN);
    } else if (int32_t named = named_group_number(condition.name, condition.length); named > 0) {
        ++condition.opcode;
        operand = named;
    } else if (condition.terminator != 0) {
        return fail(ERROR_NONEXISTENT_SUBPATTERN);
    } else if (condition.name.item() == 'R') {
        operand = decimal_value(condition.name.plus(1), condition.name.plus(condition.length));
        // A number that reaches the mark of any recursion names none.
        if (operand < 0 || operand >= ANY_RECURSION) return fail(ERROR_NONEXISTENT_SUBPATTERN);
        if (operand == 0) operand = ANY_RECURSION;
        condition.opcode = CONDITION_IN_RECURSION;
    } else if (is_define(condition)) {
        condition.opcode = CONDITION_DEFINE;
    } else if (condition.number > 0 && condition.number <= data().final_bracount()) {
        operand = condition.number;
    } else {
        return fail(condition.number == 0 ? ERROR_CONDITION_ZERO : ERROR_NONEXISTENT_SUBPATTERN);
    }
    // A condition tests a capture the way a back reference reads it; a
    // name may stand for later groups too.
    if (condition.opcode == CONDITION_GROUP_SET) raise_top_backref(operand);
    if (condition.opcode == CONDITION_NAMED_GROUP_SET) raise_top_backref(data().final_bracount());
    MV_NATURAL_8_POINTER condition_item = condition_of(code_);
    condition_item.set_item(static_cast<uint8_t>(condition.opcode));
    if (condition.opcode != CONDITION_DEFINE)
        set_operand_of(condition_item, static_cast<uint32_t>(operand));
    group.skip_bytes = opcode_length(static_cast<uint8_t>(condition.opcode));
    return true;
}

bool BRANCH_COMPILATION::is_define(const CONDITION& condition) const {
    static constexpr char DEFINE[] = "DEFINE";
    if (condition.length != 6) return false;
    for (int32_t i = 0; i < 6; ++i)
        if (condition.name.item_at(i) != static_cast<uint8_t>(DEFINE[i])) return false;
    return true;
}

// Real pass, the group compiled: a DEFINE group holds one alternative,
// any other conditional group at most two; with one the other alternative
// is empty, so the group gives no first or required character.
bool BRANCH_COMPILATION::check_condition_branches(MV_NATURAL_8_POINTER group_start,
                                                  const GROUP_START& group, int32_t& opcode,
                                                  int32_t& first_char_flags,
                                                  int32_t& req_char_flags) {
    int32_t alternatives = 0;
    MV_NATURAL_8_POINTER at = group_start;
    do {
        ++alternatives;
        at = linked_item(at);
    } while (at.item() != GROUP_END);
    // No other condition is as short as DEFINE.
    if (group.skip_bytes == opcode_length(CONDITION_DEFINE)) {
        if (alternatives > 1) return fail(ERROR_DEFINE_BRANCHES);
        opcode = CONDITION_DEFINE;
        return true;
    }
    if (alternatives > 2) return fail(ERROR_TOO_MANY_CONDITION_BRANCHES);
    if (alternatives == 1) {
        first_char_flags = CHAR_FLAGS_NONE;
        req_char_flags = CHAR_FLAGS_NONE;
    }
    return true;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
