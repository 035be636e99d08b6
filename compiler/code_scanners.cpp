#include "compiler/code_scanners.hpp"

#include "compiler/compile_workspace.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_void_pointer.hpp"
#include "memory/s_string_static.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

// The one-byte items a repeat puts before the group it makes optional or
// skips.
bool is_repeat_marker(uint8_t op) {
    return op == SKIPPABLE_GROUP_GREEDY || op == SKIPPABLE_GROUP_LAZY ||
           op == SKIPPABLE_GROUP_POSSESSIVE || op == SKIP_NEXT_GROUP;
}

bool is_starred_char_type(uint8_t op) {
    if (!is_char_type_repeat(op)) return false;
    int32_t slot = repeat_slot(op);
    return slot == SLOT_ZERO_OR_MORE || slot == SLOT_ZERO_OR_MORE_LAZY ||
           slot == SLOT_ZERO_OR_MORE_POSSESSIVE;
}

// Whether `holds` is true of the first item that can begin a match in each
// branch of the group at `code`, found by first_significant_item with
// `skip_assertions`.
template <typename BRANCH_TEST>
bool every_branch_begins(MV_NATURAL_8_POINTER code, int32_t skip_assertions, BRANCH_TEST holds) {
    do {
        if (!holds(first_significant_item(next_item(code), skip_assertions))) return false;
        code = linked_item(code);
    } while (code.item() == NEXT_ALTERNATIVE);
    return true;
}

// A conditional group whose link reaches a NEXT_ALTERNATIVE has both
// branches written; with one branch, a false condition matches nothing at
// all there and leaves the start to whatever follows the group.
bool has_second_branch(MV_NATURAL_8_POINTER conditional) {
    return linked_item(conditional).item() == NEXT_ALTERNATIVE;
}

uint32_t group_bit(MV_NATURAL_8_POINTER capturing_opener) {
    uint32_t number = group_number_of(capturing_opener);
    return number <= 31 ? uint32_t{1} << number : uint32_t{1};
}

// The literal of a literal item or the literal or type of a grid repeat.
uint8_t held_character(MV_NATURAL_8_POINTER item) {
    uint8_t op = item.item();
    return item.item_at(is_grid_repeat(op) ? grid_repeat_operand(op) : OPERAND_AT);
}

// The conditions a starred character type must meet to pin its branch to
// the start: a backtrack into it could otherwise restart the match later.
// A star inside an assertion consumes nothing, so a match need not start
// where the star could: "(?s)(?=.*b)a" matches "xab" at 1. Inside one, as
// inside an atomic group, a star pins nothing.
constexpr int32_t ASSERTION_DEPTH = 1;

bool star_pins_start(MV_NATURAL_8_POINTER item, uint8_t wanted_type, uint32_t bracket_map,
                     MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, int32_t atomic_depth) {
    PD_COMPILE_DATA_HANDLE data = handle_of(compile_data);
    return held_character(item) == wanted_type && (bracket_map & data.backref_map()) == 0 &&
           atomic_depth <= 0 && data.had_pruneorskip() == 0;
}

// Merges the first character `c` of one more branch into (`ch`, `chf`);
// false when the branches disagree.
bool merge_literal(uint32_t c, int32_t flags, uint32_t& ch, int32_t& chf) {
    if (chf < 0) {
        ch = c;
        chf = flags;
        return true;
    }
    if (c != ch) return false;
    // Either case of a caseless branch may start the match, so the merged
    // character must be looked for caselessly.
    chf |= flags;
    return true;
}

bool asserted_group_char(MV_NATURAL_8_POINTER group, bool in_assertion, uint32_t& ch,
                         int32_t& chf) {
    MV_INTEGER_32_ARRAY flags_cell = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    uint32_t d = asserted_first_char(group, flags_cell, in_assertion ? 1 : 0);
    int32_t df = flags_cell.item();
    if (df < 0) return false;
    if (chf < 0) {
        ch = d;
        chf = df;
        return true;
    }
    return d == ch && df == chf;
}

// Folds the first item `s` of one branch into (`ch`, `chf`).
bool asserted_branch_char(MV_NATURAL_8_POINTER s, int32_t in_assertion, uint32_t& ch,
                          int32_t& chf) {
    switch (s.item()) {
        case CONDITIONAL_GROUP:
            if (!has_second_branch(s)) return false;
            return asserted_group_char(s, false, ch, chf);
        case LOOKAHEAD:
            return asserted_group_char(s, true, ch, chf);
        case ATOMIC_GROUP:
        case ATOMIC_GROUP_NO_CAPTURE:
        case NON_CAPTURING_GROUP:
        case NON_CAPTURING_GROUP_POSSESSIVE:
        case CAPTURING_GROUP:
        case CAPTURING_GROUP_POSSESSIVE:
        case CAPTURING_GROUP_CHECK_EMPTY:
        case CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY:
            return asserted_group_char(s, false, ch, chf);
        case LITERAL:
        case LITERAL_EXACTLY:
        case LITERAL_ONE_OR_MORE:
        case LITERAL_ONE_OR_MORE_LAZY:
        case LITERAL_ONE_OR_MORE_POSSESSIVE:
            return in_assertion != 0 && merge_literal(held_character(s), 0, ch, chf);
        case LITERAL_CASELESS:
        case LITERAL_CASELESS_EXACTLY:
        case LITERAL_CASELESS_ONE_OR_MORE:
        case LITERAL_CASELESS_ONE_OR_MORE_LAZY:
        case LITERAL_CASELESS_ONE_OR_MORE_POSSESSIVE:
            return in_assertion != 0 &&
                   merge_literal(held_character(s), CHAR_FLAG_CASELESS, ch, chf);
        default:
            return false;
    }
}

bool anchored_item(MV_NATURAL_8_POINTER s, uint32_t bracket_map,
                   MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, int32_t atomic_depth) {
    auto map = static_cast<int32_t>(bracket_map);
    switch (s.item()) {
        case NON_CAPTURING_GROUP:
        case NON_CAPTURING_GROUP_POSSESSIVE:
        case NON_CAPTURING_GROUP_CHECK_EMPTY:
        case NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY:
            return is_always_anchored(s, map, compile_data, atomic_depth) != 0;
        case LOOKAHEAD:
            return is_always_anchored(s, map, compile_data, atomic_depth + ASSERTION_DEPTH) != 0;
        case CAPTURING_GROUP:
        case CAPTURING_GROUP_POSSESSIVE:
        case CAPTURING_GROUP_CHECK_EMPTY:
        case CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY:
            return is_always_anchored(s, static_cast<int32_t>(bracket_map | group_bit(s)),
                                      compile_data, atomic_depth) != 0;
        case CONDITIONAL_GROUP:
            return has_second_branch(s) &&
                   is_always_anchored(s, map, compile_data, atomic_depth) != 0;
        case ATOMIC_GROUP:
        case ATOMIC_GROUP_NO_CAPTURE:
            return is_always_anchored(s, map, compile_data, atomic_depth + 1) != 0;
        case CHAR_TYPE_ZERO_OR_MORE:
        case CHAR_TYPE_ZERO_OR_MORE_LAZY:
        case CHAR_TYPE_ZERO_OR_MORE_POSSESSIVE:
            return star_pins_start(s, ANY_CHAR, bracket_map, compile_data, atomic_depth);
        case AT_SUBJECT_START:
        case AT_START_OFFSET:
        case LINE_START_SINGLE:
            return true;
        default:
            return false;
    }
}

bool line_start_item(MV_NATURAL_8_POINTER s, uint32_t bracket_map,
                     MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, int32_t atomic_depth) {
    auto map = static_cast<int32_t>(bracket_map);
    uint8_t op = s.item();
    if (is_capturing_opening(op)) {
        return always_starts_at_line_start(s, static_cast<int32_t>(bracket_map | group_bit(s)),
                                           compile_data, atomic_depth) != 0;
    }
    if (is_starred_char_type(op)) {
        return star_pins_start(s, ANY_BUT_NEWLINE, bracket_map, compile_data, atomic_depth);
    }
    switch (op) {
        case NON_CAPTURING_GROUP:
        case NON_CAPTURING_GROUP_POSSESSIVE:
        case NON_CAPTURING_GROUP_CHECK_EMPTY:
        case NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY:
            return always_starts_at_line_start(s, map, compile_data, atomic_depth) != 0;
        case LOOKAHEAD:
            return always_starts_at_line_start(s, map, compile_data,
                                               atomic_depth + ASSERTION_DEPTH) != 0;
        case ATOMIC_GROUP:
        case ATOMIC_GROUP_NO_CAPTURE:
            return always_starts_at_line_start(s, map, compile_data, atomic_depth + 1) != 0;
        case LINE_START_SINGLE:
        case LINE_START_MULTI:
            return true;
        default:
            return false;
    }
}

// A conditional group starts at a line start when its assertion condition,
// the first item of its first branch and the first item of the branch taken
// when the assertion fails all do.
bool conditional_at_line_start(MV_NATURAL_8_POINTER conditional, uint32_t bracket_map,
                               MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                               int32_t atomic_depth) {
    MV_NATURAL_8_POINTER condition = condition_of(conditional);
    if (condition.item() == CALLOUT_ITEM) condition = condition.plus(opcode_length(CALLOUT_ITEM));
    if (has_trait(condition.item(), TRAIT_CONDITION)) return false;
    // A quantified assertion leaves its marker in the condition's place
    // ("(?(?=^)?^)", "(?(?=^){0}^)"): no assertion there to judge.
    if (is_repeat_marker(condition.item())) return false;
    auto map = static_cast<int32_t>(bracket_map);
    if (always_starts_at_line_start(condition, map, compile_data, atomic_depth + ASSERTION_DEPTH) ==
        0)
        return false;
    MV_NATURAL_8_POINTER first = first_significant_item(item_after_group(condition), 0);
    if (!line_start_item(first, bracket_map, compile_data, atomic_depth)) return false;
    if (!has_second_branch(conditional)) return false;
    MV_NATURAL_8_POINTER second =
        first_significant_item(alternative_start(linked_item(conditional)), 0);
    return line_start_item(second, bracket_map, compile_data, atomic_depth);
}

}  // namespace

MV_NATURAL_8_POINTER find_recursion_item(MV_NATURAL_8_POINTER code, int32_t /*utf8_mode*/) {
    for (;;) {
        uint8_t op = code.item();
        if (op == END_OF_PATTERN) return MV_NATURAL_8_POINTER::make_null();
        if (op == RECURSIVE_CALL) return code;
        code = next_item(code);
    }
}

MV_NATURAL_8_POINTER find_group_by_number(MV_NATURAL_8_POINTER code, int32_t /*utf8_mode*/,
                                          int32_t number) {
    for (;;) {
        uint8_t op = code.item();
        if (op == END_OF_PATTERN) return MV_NATURAL_8_POINTER::make_null();
        if (op == LOOKBEHIND_STEP_BACK) {
            if (number < 0) return code;
            code = code.plus(opcode_length(LOOKBEHIND_STEP_BACK));
        } else if (is_capturing_opening(op)) {
            if (static_cast<int32_t>(group_number_of(code)) == number) return code;
            code = alternative_start(code);
        } else {
            code = next_item(code);
        }
    }
}

MV_NATURAL_8_POINTER first_significant_item(MV_NATURAL_8_POINTER code, int32_t skip_assertions) {
    for (;;) {
        uint8_t op = code.item();
        switch (op) {
            case NEGATIVE_LOOKAHEAD:
            case LOOKBEHIND:
            case NEGATIVE_LOOKBEHIND:
                if (skip_assertions == 0) return code;
                code = item_after_group(code);
                break;
            case NOT_AT_WORD_BOUNDARY:
            case AT_WORD_BOUNDARY:
                if (skip_assertions == 0) return code;
                code = next_item(code);
                break;
            case CALLOUT_ITEM:
            case CONDITION_GROUP_SET:
            case CONDITION_NAMED_GROUP_SET:
            case CONDITION_IN_RECURSION:
            case CONDITION_IN_NAMED_RECURSION:
            case CONDITION_DEFINE:
                code = next_item(code);
                break;
            default:
                return code;
        }
    }
}

uint32_t asserted_first_char(MV_NATURAL_8_POINTER code, MV_INTEGER_32_POINTER flags_out,
                             int32_t in_assertion) {
    flags_out.set_item(CHAR_FLAGS_NONE);
    uint32_t ch = 0;
    int32_t chf = CHAR_FLAGS_NONE;
    bool agreed = every_branch_begins(code, 1, [&](MV_NATURAL_8_POINTER first) {
        return asserted_branch_char(first, in_assertion, ch, chf);
    });
    if (!agreed) return 0;
    flags_out.set_item(chf);
    return ch;
}

int32_t is_always_anchored(MV_NATURAL_8_POINTER code, int32_t bracket_map,
                           MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, int32_t atomic_depth) {
    auto map = static_cast<uint32_t>(bracket_map);
    auto anchored = [&](MV_NATURAL_8_POINTER first) {
        return anchored_item(first, map, compile_data, atomic_depth);
    };
    return every_branch_begins(code, 0, anchored) ? 1 : 0;
}

int32_t always_starts_at_line_start(MV_NATURAL_8_POINTER code, int32_t bracket_map,
                                    MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                    int32_t atomic_depth) {
    auto map = static_cast<uint32_t>(bracket_map);
    auto at_line_start = [&](MV_NATURAL_8_POINTER first) {
        return first.item() == CONDITIONAL_GROUP
                   ? conditional_at_line_start(first, map, compile_data, atomic_depth)
                   : line_start_item(first, map, compile_data, atomic_depth);
    };
    return every_branch_begins(code, 0, at_line_start) ? 1 : 0;
}

void shift_recursion_offsets(MV_NATURAL_8_POINTER group, int32_t shift, int32_t utf8_mode,
                             MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                             MV_NATURAL_8_POINTER saved_hwm) {
    PD_COMPILE_DATA_HANDLE data = handle_of(compile_data);
    // The calls are told apart by the entries as they were before the move:
    // an entry already shifted can equal the next call's operand.
    for (MV_NATURAL_8_POINTER call = find_recursion_item(group, utf8_mode); !call.is_null();
         call = find_recursion_item(call.plus(opcode_length(RECURSIVE_CALL)), utf8_mode)) {
        if (lists_forward_operand(saved_hwm, data.hwm(),
                                  call.plus(OPERAND_AT).difference(data.start_code())))
            continue;
        uint32_t target = operand_of(call);
        if (data.start_code().plus(static_cast<int32_t>(target)).difference(group) >= 0) {
            set_operand_of(call, target + static_cast<uint32_t>(shift));
        }
    }
    // Nothing after the stretch is compiled yet, so every entry at or after
    // its start is a call inside it.
    for (MV_NATURAL_8_POINTER entry = saved_hwm; entry.difference(data.hwm()) < 0;
         entry = entry.plus(LINK_SIZE)) {
        uint32_t offset = listed_operand_offset(entry);
        if (data.start_code().plus(static_cast<int32_t>(offset)).difference(group) >= 0) {
            set_listed_operand_offset(entry, offset + static_cast<uint32_t>(shift));
        }
    }
}

void move_code_up(MV_NATURAL_8_POINTER from, MV_NATURAL_8_POINTER end, int32_t shift,
                  MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data, MV_NATURAL_8_POINTER saved_hwm) {
    end.set_item(END_OF_PATTERN);
    shift_recursion_offsets(from, shift, 0, compile_data, saved_hwm);
    S_STRING_STATIC::move_memory(MV_VOID_POINTER::make_from_other(from.plus(shift)),
                                 MV_VOID_POINTER::make_from_other(from), end.difference(from));
}

MV_NATURAL_8_POINTER wrap_in_group(MV_NATURAL_8_POINTER start, MV_NATURAL_8_POINTER end,
                                   uint8_t opener, MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data,
                                   MV_NATURAL_8_POINTER saved_hwm) {
    constexpr int32_t OPENER_LENGTH = shared_length<NON_CAPTURING_GROUP, ATOMIC_GROUP>();
    int32_t link = end.difference(start) + OPENER_LENGTH;
    move_code_up(start, end, OPENER_LENGTH, compile_data, saved_hwm);
    start.set_item(opener);
    set_link_of(start, link);
    MV_NATURAL_8_POINTER closing = end.plus(OPENER_LENGTH);
    closing.set_item(GROUP_END);
    set_link_of(closing, link);
    return closing.plus(opcode_length(GROUP_END));
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
