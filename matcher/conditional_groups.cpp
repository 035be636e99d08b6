// Conditional groups: the condition chooses the one branch that is tried;
// the branches are no alternatives to backtrack into. A false condition
// without a second branch passes over the group.
#include "matcher/core_frame.hpp"
#include "matcher/saved_offsets.hpp"
#include "memory/s_string_static.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// Entry k of the name table: a 2-byte group number and a NUL-terminated
// name.
struct NAME_TABLE {
    explicit NAME_TABLE(PD_MATCH_DATA_HANDLE match_data)
        : entries(match_data.name_table()),
          count(match_data.name_count()),
          entry_size(match_data.name_entry_size()) {}

    CORE_POSITION entry(int32_t k) const { return entries.plus(k * entry_size); }
    uint32_t number(int32_t k) const { return name_entry_number(entry(k)); }
    bool same_name(int32_t k, int32_t other) const {
        auto name = [this](int32_t at) {
            return MV_INTEGER_8_POINTER::make_from_other(entry(at).plus(NAME_ENTRY_NAME_AT).view());
        };
        return S_STRING_STATIC::compare_strings(name(k), name(other)) == 0;
    }

    CORE_POSITION entries;
    int32_t count;
    int32_t entry_size;
};

// For a named condition whose own group failed `test`: whether another
// group of the same name passes it. The entries of one name stand next to
// each other; those before the group's first entry are tried first,
// nearest first, then those after it.
template <class TEST>
bool other_group_of_name_passes(const CORE_FRAME& frame, uint32_t number, TEST test) {
    NAME_TABLE table(frame.match_data);
    int32_t found = 0;
    while (found < table.count && table.number(found) != number) ++found;
    if (found == table.count) return false;
    for (int32_t k = found - 1; k >= 0 && table.same_name(k, found); --k)
        if (test(table.number(k))) return true;
    for (int32_t k = found + 1; k < table.count && table.same_name(k, found); ++k)
        if (test(table.number(k))) return true;
    return false;
}

// Whether the condition item at `condition` holds: a recursion condition,
// a set-group condition or DEFINE, each in its numbered or named form.
bool condition_item_holds(const CORE_FRAME& frame, CORE_POSITION condition) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    uint8_t opcode = condition.item();
    uint32_t number = operand_of(condition);
    if (opcode == CONDITION_IN_RECURSION || opcode == CONDITION_IN_NAMED_RECURSION) {
        MV_CLASS_POINTER<PD_RECURSION_INFO> recursion = match_data.recursive();
        if (recursion.is_null()) return false;
        uint32_t called = handle_of(recursion).group_num();
        if (number == static_cast<uint32_t>(ANY_RECURSION) || number == called) return true;
        return opcode == CONDITION_IN_NAMED_RECURSION &&
               other_group_of_name_passes(frame, number,
                                          [called](uint32_t other) { return other == called; });
    }
    if (opcode == CONDITION_GROUP_SET || opcode == CONDITION_NAMED_GROUP_SET) {
        auto is_set = [&frame](uint32_t group) {
            auto offset = static_cast<int32_t>(2 * group);
            return offset < frame.offsets_in_use &&
                   frame.match_data.offset_vector().item_at(offset) >= 0;
        };
        if (is_set(number)) return true;
        return opcode == CONDITION_NAMED_GROUP_SET &&
               other_group_of_name_passes(frame, number, is_set);
    }
    return false;  // DEFINE: its group only defines groups to call
}

// The assertion at `assertion`, run as the condition. A positive one that
// holds keeps the captures it made; a negative one that holds made none
// that last, and the match data's `end_offset_top` then tells of some
// branch inside it, never of this level. CORE_MATCH or CORE_NO_MATCH, or a
// result that ends the level.
int32_t assertion_condition(CORE_FRAME& frame, CORE_POSITION assertion) {
    set_call_kind(frame, CALL_CONDITION_ASSERTION);
    int32_t rc = nested_call_without_chain(frame, frame.subject, assertion);
    // A named group in an assertion's place ("(?(?<n>x)...") takes no call
    // kind: none may reach an assertion after the condition.
    set_call_kind(frame, CALL_PLAIN);
    if (rc == CORE_THEN) return CORE_NO_MATCH;
    bool positive = assertion.item() == LOOKAHEAD || assertion.item() == LOOKBEHIND;
    if (rc == CORE_MATCH && positive) {
        int32_t reached = frame.match_data.end_offset_top();
        if (reached > frame.offsets_in_use) frame.offsets_in_use = reached;
    }
    return rc;
}

// The items that make the group after them optional, or skip it.
bool makes_optional(uint8_t opcode) {
    return (opcode >= SKIPPABLE_GROUP_GREEDY && opcode <= SKIPPABLE_GROUP_POSSESSIVE) ||
           opcode == SKIP_NEXT_GROUP;
}

// The group after such an item.
CORE_POSITION group_after_marker(CORE_POSITION marker) { return marker.plus(GROUP_MARKER_LENGTH); }

// A quantifier can make an assertion condition optional ("(?(?=a)?b|c)")
// or skip it ("{0}"). As an item of a branch such an assertion lets the
// branch go on whether it holds or not; as a condition it therefore always
// holds. It is still tried where the item before it tries the group first,
// for the captures it makes. CORE_MATCH or a result that ends the level.
int32_t optional_assertion_condition(CORE_FRAME& frame, CORE_POSITION marker) {
    uint8_t opcode = marker.item();
    if (opcode != SKIPPABLE_GROUP_GREEDY && opcode != SKIPPABLE_GROUP_POSSESSIVE) return CORE_MATCH;
    int32_t rc = assertion_condition(frame, group_after_marker(marker));
    return rc == CORE_NO_MATCH ? CORE_MATCH : rc;
}

// What can stand just before a chosen branch: a condition item that holds
// (DEFINE never does), a closing item or a NEXT_ALTERNATIVE.
constexpr int32_t BEFORE_BRANCH_LENGTH =
    shared_length<CONDITION_GROUP_SET, CONDITION_NAMED_GROUP_SET, CONDITION_IN_RECURSION,
                  CONDITION_IN_NAMED_RECURSION, NEXT_ALTERNATIVE>();
static_assert(BEFORE_BRANCH_LENGTH == CLOSING_ITEM_LENGTH);

// Goes on after the condition at `condition` of the group at `opening`,
// a condition item when `is_item`, else an assertion (optional or not)
// whose result `holds` tells.
STEP take_branch(CORE_FRAME& frame, CORE_POSITION opening, CORE_POSITION condition, bool is_item,
                 bool holds) {
    // The item just before the chosen branch: the condition item, the
    // assertion's closing item, or the group's NEXT_ALTERNATIVE; without a
    // second branch, a false condition finds the group's closing item.
    CORE_POSITION before_branch = linked_item(opening);
    if (holds) before_branch = is_item ? condition : CORE_POSITION(group_closing_item(condition));
    frame.code = before_branch.plus(BEFORE_BRANCH_LENGTH);
    if (!holds && before_branch.item() != NEXT_ALTERNATIVE) return continue_with_next_item();
    if (frame.opcode == CONDITIONAL_GROUP) return continue_from_top();
    set_call_kind(frame, CALL_EMPTY_CAPABLE_GROUP);
    return end_with(nested_call(frame, frame.subject, frame.code));
}

STEP branch_by_assertion(CORE_FRAME& frame, CORE_POSITION opening, CORE_POSITION condition) {
    bool optional = makes_optional(condition.item());
    int32_t rc = optional ? optional_assertion_condition(frame, condition)
                          : assertion_condition(frame, condition);
    if (rc != CORE_MATCH && rc != CORE_NO_MATCH) return end_with(rc);
    if (optional) condition = group_after_marker(condition);
    return take_branch(frame, opening, condition, false, rc == CORE_MATCH);
}

// Whether the assertion condition at `condition` may overwrite captures
// in use: a positive one, with any capture set before it.
bool may_overwrite_pairs(const CORE_FRAME& frame, CORE_POSITION condition) {
    if (!has_captures_in_use(frame)) return false;
    if (makes_optional(condition.item())) condition = group_after_marker(condition);
    return condition.item() == LOOKAHEAD || condition.item() == LOOKBEHIND;
}

[[gnu::noinline]] STEP branch_by_assertion_keeping_pairs(CORE_FRAME& frame, CORE_POSITION opening,
                                                         CORE_POSITION condition) {
    return run_keeping_pairs_in_use(frame, [&frame, opening, condition] {
        return branch_by_assertion(frame, opening, condition);
    });
}

}  // namespace

STEP conditional_group(CORE_FRAME& frame) {
    CORE_POSITION opening = frame.code;
    CORE_POSITION condition = condition_of(opening);
    // A callout before an assertion condition calls nothing out.
    if (condition.item() == CALLOUT_ITEM) condition = condition.plus(opcode_length(CALLOUT_ITEM));
    if (has_trait(condition.item(), TRAIT_CONDITION))
        return take_branch(frame, opening, condition, true, condition_item_holds(frame, condition));
    if (may_overwrite_pairs(frame, condition))
        return branch_by_assertion_keeping_pairs(frame, opening, condition);
    return branch_by_assertion(frame, opening, condition);
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
