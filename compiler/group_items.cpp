// What follows a "(": nested groups and assertions, option settings,
// comments and callouts.
#include <algorithm>

#include "compiler/branch_frame.hpp"
#include "compiler/compile_errors.hpp"
#include "compiler/compile_workspace.hpp"
#include "compiler/group_compiler.hpp"
#include "memory/mv_array.hpp"
#include "platform/machine_stack.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

namespace {

inline constexpr int32_t CALLOUT_NUMBER_LIMIT = 255;

// The option bit an option letter sets or clears; 0 for any other byte.
int32_t option_letter_bit(uint8_t letter) {
    switch (letter) {
        case 'i':
            return OPT_IGNORE_CASE;
        case 'm':
            return OPT_LINE_ANCHORS;
        case 's':
            return OPT_DOT_MATCHES_NEWLINE;
        case 'x':
            return OPT_FREE_SPACING;
        case 'X':
            return OPT_STRICT_ESCAPES;
        case 'U':
            return OPT_LAZY_BY_DEFAULT;
        case 'J':
            return OPT_DUPLICATE_NAMES;
        default:
            return 0;
    }
}

}  // namespace

bool BRANCH_COMPILATION::compile_parenthesis() {
    position_ = position_.plus(1);
    GROUP_START group{CAPTURING_GROUP, options_};
    uint8_t c = position_.item();
    uint8_t after = c == 0 ? 0 : position_.item_at(1);
    // A comment leaves the item before it repeatable, so the calls listed
    // since that item began must stay the ones a repeat of it moves.
    if (c == '?' && after == '#') {
        position_ = position_.plus(1);
        return skip_comment();
    }
    save_hwm();
    if (c == '*' && (after == ':' || (ctypes_.item_at(after) & CTYPE_LETTER) != 0))
        return compile_verb();
    if (c == '?') {
        position_ = position_.plus(1);
        return compile_question_item(group);
    }
    if ((options_ & OPT_EXPLICIT_CAPTURE) != 0)
        group.opcode = NON_CAPTURING_GROUP;
    else if (!start_numbered_group(group))
        return false;
    return compile_nested_group(group);
}

// The byte after "(?" decides what the item is.
bool BRANCH_COMPILATION::compile_question_item(GROUP_START& group) {
    uint8_t c = position_.item();
    switch (c) {
        case '|':
            group.reset_group_count = true;
            [[fallthrough]];
        case ':':
            position_ = position_.plus(1);
            group.opcode = NON_CAPTURING_GROUP;
            return compile_nested_group(group);
        case '=':
            return open_assertion(group, LOOKAHEAD, 1);
        case '!':
            return compile_negative_lookahead(group);
        case '<':
            return compile_angle_item(group);
        case '>':
            position_ = position_.plus(1);
            group.opcode = ATOMIC_GROUP;
            return compile_nested_group(group);
        case 'C':
            return compile_callout();
        case '(':
            return compile_condition(group);
        case '\'':
            return compile_named_group(group);
        case 'P':
            return compile_p_item(group);
        case '&':
            return read_named_reference(true, ')');
        case 'R':
            position_ = position_.plus(1);
            return compile_whole_pattern_call();
        case '+':
            return read_numbered_recursion(')');
        case '-':
            // "(?-x)" is an option setting, "(?-1)" a call.
            if (is_decimal_digit(position_.item_at(1))) return read_numbered_recursion(')');
            break;
        default:
            if (is_decimal_digit(c)) return read_numbered_recursion(')');
            break;
    }
    return compile_option_setting(group);
}

// Groups are numbered in the order their "(" is read.
bool BRANCH_COMPILATION::start_numbered_group(GROUP_START& group) {
    group.skip_bytes = opcode_length(CAPTURING_GROUP) - OPENING_LINK_END;
    if (!reserve(OPENING_LINK_END + group.skip_bytes)) return false;
    PD_COMPILE_DATA_HANDLE fields = data();
    fields.set_bracount(fields.bracount() + 1);
    set_group_number_of(code_, fields.bracount() & 0xFFFF);
    return true;
}

bool BRANCH_COMPILATION::open_assertion(GROUP_START& group, int32_t opcode, int32_t syntax_length) {
    position_ = position_.plus(syntax_length);
    group.opcode = opcode;
    change_assert_depth(1);
    return compile_nested_group(group);
}

// "(?!)" never matches and needs no group.
bool BRANCH_COMPILATION::compile_negative_lookahead(GROUP_START& group) {
    if (position_.item_at(1) != ')') return open_assertion(group, NEGATIVE_LOOKAHEAD, 1);
    position_ = position_.plus(1);
    if (!reserve(1)) return false;
    emit(VERB_FAIL);
    previous_item_ = MV_NATURAL_8_POINTER::make_null();
    return true;
}

// "(?<=", "(?<!" or a named group "(?<name>".
bool BRANCH_COMPILATION::compile_angle_item(GROUP_START& group) {
    uint8_t after = position_.item_at(1);
    if (after == '=') return open_assertion(group, LOOKBEHIND, 2);
    if (after == '!') return open_assertion(group, NEGATIVE_LOOKBEHIND, 2);
    if ((ctypes_.item_at(after) & CTYPE_WORD) != 0) return compile_named_group(group);
    position_ = position_.plus(1);
    return fail(ERROR_BAD_LOOKBEHIND_START);
}

// "(?P<name>", "(?P=name)" or "(?P>name)".
bool BRANCH_COMPILATION::compile_p_item(GROUP_START& group) {
    position_ = position_.plus(1);
    switch (position_.item()) {
        case '<':
            return compile_named_group(group);
        case '=':
            return read_named_reference(false, ')');
        case '>':
            return read_named_reference(true, ')');
        default:
            return fail(ERROR_BAD_P_GROUP);
    }
}

// "(?#...)": nothing inside is read, and a quantifier after it repeats the
// item before it.
bool BRANCH_COMPILATION::skip_comment() {
    do {
        position_ = position_.plus(1);
    } while (position_.item() != 0 && position_.item() != ')');
    return position_.item() != 0 || fail(ERROR_MISSING_COMMENT_END);
}

// "(?C" with an optional number up to 255.
bool BRANCH_COMPILATION::compile_callout() {
    if (!reserve(opcode_length(CALLOUT_ITEM))) return false;
    previous_callout_ = code_;
    after_manual_callout_ = 1;
    // Saturates just above the limit, so that any longer number is refused.
    int32_t number = 0;
    while (is_decimal_digit(position_.item_at(1))) {
        position_ = position_.plus(1);
        number = std::min(number * 10 + (position_.item() - '0'), CALLOUT_NUMBER_LIMIT + 1);
    }
    position_ = position_.plus(1);
    if (position_.item() != ')') return fail(ERROR_MISSING_CALLOUT_END);
    if (number > CALLOUT_NUMBER_LIMIT) return fail(ERROR_CALLOUT_NUMBER_TOO_BIG);
    // The item it stands before begins after the ")".
    code_ = write_callout(code_, static_cast<uint8_t>(number),
                          position_.difference(start_pattern_) + 1);
    previous_item_ = MV_NATURAL_8_POINTER::make_null();
    return true;
}

// "(?letters)" changes the options to the end of the enclosing group;
// "(?letters:" opens a group whose body alone has them.
bool BRANCH_COMPILATION::compile_option_setting(GROUP_START& group) {
    int32_t to_set = 0;
    int32_t to_unset = 0;
    bool unsetting = false;
    for (uint8_t c = position_.item(); c != ')' && c != ':'; c = position_.item()) {
        int32_t bit = option_letter_bit(c);
        if (c == '-') {
            unsetting = true;
        } else if (bit == 0) {
            return fail(ERROR_BAD_OPTION_LETTER);
        } else {
            (unsetting ? to_unset : to_set) |= bit;
        }
        if (c == 'J') {
            PD_COMPILE_DATA_HANDLE fields = data();
            fields.set_external_flags(fields.external_flags() | FLAG_DUPNAMES_CHANGED);
        }
        position_ = position_.plus(1);
    }
    int32_t new_options = (options_ | to_set) & ~to_unset;
    if (position_.item() == ':') {
        position_ = position_.plus(1);
        group.opcode = NON_CAPTURING_GROUP;
        group.options = new_options;
        return compile_nested_group(group);
    }
    apply_option_setting(new_options);
    return true;
}

// A setting before anything is compiled in the pattern becomes the
// pattern's own options. The branch follows it either way: an item
// repeated no time ("x{0}(?i)c") leaves the code at the start too. Only the
// length pass decides it: the real pass starts from its choice, and the
// forward group lookup reads the text from the start with it ("#{0}(?x)"
// is at the start of the code in the real pass alone).
void BRANCH_COMPILATION::apply_option_setting(int32_t new_options) {
    PD_COMPILE_DATA_HANDLE fields = data();
    bool at_pattern_start = is_length_pass() &&
                            code_.is_equal(alternative_start(fields.start_code())) &&
                            length_accumulator_.item() == EMPTY_GROUP_LENGTH;
    if (at_pattern_start) fields.set_external_options(new_options);
    greedy_default_ = (new_options & OPT_LAZY_BY_DEFAULT) != 0 ? 1 : 0;
    greedy_non_default_ = 1 - greedy_default_;
    char_case_flag_ = (new_options & OPT_IGNORE_CASE) != 0 ? CHAR_FLAG_CASELESS : 0;
    options_ = new_options;
    options_cell_.set_item(new_options);
    previous_item_ = MV_NATURAL_8_POINTER::make_null();
}

bool BRANCH_COMPILATION::compile_nested_group(const GROUP_START& group) {
    // Each level of nesting costs machine stack here and in the group
    // compiler; too deep a pattern is refused before the stack runs out.
    if (MACHINE_STACK::is_low()) return fail(ERROR_NESTED_TOO_DEEPLY);
    if (!reserve(OPENING_LINK_END + group.skip_bytes)) return false;
    previous_item_ = code_;
    code_.set_item(static_cast<uint8_t>(group.opcode));
    PD_COMPILE_DATA_HANDLE before = data();
    uint32_t captures_before = before.bracount();
    int32_t req_vary_before = before.req_varyopt();
    // Cleared while the body is compiled, the then flag tells whether the
    // body holds a then verb; the pattern's flag comes back after it.
    int32_t flags_before = before.external_flags();
    before.set_external_flags(flags_before & ~FLAG_HAS_THEN);

    MV_NATURAL_32_ARRAY group_first_char = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY group_first_char_flags = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    MV_NATURAL_32_ARRAY group_req_char = MV_NATURAL_32_ARRAY::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY group_req_char_flags = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY group_length = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    code_cell_.set_item(code_);
    pattern_cell_.set_item(position_);
    bool is_lookbehind = group.opcode == LOOKBEHIND || group.opcode == NEGATIVE_LOOKBEHIND;
    int32_t depth = condition_depth_ + (group.opcode == CONDITIONAL_GROUP ? 1 : 0);
    bool compiled = compile_group_code(
        group.options, code_cell_, pattern_cell_, error_code_, is_lookbehind,
        group.reset_group_count, group.skip_bytes, depth, group_first_char, group_first_char_flags,
        group_req_char, group_req_char_flags, branch_chain_, compile_data_,
        is_length_pass() ? group_length.pointer() : MV_INTEGER_32_POINTER::make_null());
    position_ = pattern_cell_.item();
    PD_COMPILE_DATA_HANDLE after = data();
    group_holds_then_ = (after.external_flags() & FLAG_HAS_THEN) != 0;
    after.set_external_flags(after.external_flags() | (flags_before & FLAG_HAS_THEN));
    if (!compiled) return false;

    group_captures_ = group.opcode == CAPTURING_GROUP || after.bracount() > captures_before;
    if (group.opcode == ATOMIC_GROUP) previous_item_.set_item(atomic_opener_around_group());
    if (has_trait(static_cast<uint8_t>(group.opcode), TRAIT_ASSERTION)) change_assert_depth(-1);
    if (position_.item() != ')') return fail(ERROR_MISSING_PARENTHESIS);
    if (is_length_pass()) return cut_group_to_placeholder(group_length.item());
    code_ = code_cell_.item();
    int32_t opcode = group.opcode;
    int32_t first_char_flags = group_first_char_flags.item();
    int32_t req_char_flags = group_req_char_flags.item();
    if (opcode == CONDITIONAL_GROUP &&
        !check_condition_branches(previous_item_, group, opcode, first_char_flags, req_char_flags))
        return false;
    // A DEFINE group sets the fallbacks too: a quantifier after it, though
    // ignored, restores them, and older ones would make the item before optional.
    note_group_chars(opcode, group_first_char.item(), first_char_flags, group_req_char.item(),
                     req_char_flags, req_vary_before);
    return true;
}

// In the length pass a group leaves only its opening item's opcode and link
// and a closing item in the workspace; the rest of its length is counted
// here.
bool BRANCH_COMPILATION::cut_group_to_placeholder(int32_t group_length) {
    group_length_ = group_length;
    if (!add_length(group_length - EMPTY_GROUP_LENGTH)) return false;
    MV_NATURAL_8_POINTER closing = previous_item_.plus(OPENING_LINK_END);
    set_link_of(previous_item_, OPENING_LINK_END);
    closing.set_item(GROUP_END);
    set_link_of(closing, OPENING_LINK_END);
    code_ = closing.plus(opcode_length(GROUP_END));
    return true;
}

// Folds the group's first and required characters into the branch's. An
// assertion never gives the first character; only a lookahead may give the
// required one, once the branch's first character is decided.
void BRANCH_COMPILATION::note_group_chars(int32_t opcode, uint32_t group_first_char,
                                          int32_t group_first_char_flags, uint32_t group_req_char,
                                          int32_t group_req_char_flags, int32_t req_vary_before) {
    save_fallbacks();
    group_set_first_char_ = false;
    if (opcode == LOOKAHEAD) {
        // Before the first character is decided, a later item may become it
        // at the very position the lookahead requires its character, and
        // the start loop looks for the required character after the first.
        if (group_req_char_flags >= 0 && first_char_flags_ != CHAR_FLAGS_UNSET) {
            req_char_ = group_req_char;
            req_char_flags_ = group_req_char_flags;
        }
        return;
    }
    if (opcode != ATOMIC_GROUP && opcode != NON_CAPTURING_GROUP && opcode != CAPTURING_GROUP &&
        opcode != CONDITIONAL_GROUP)
        return;
    if (first_char_flags_ == CHAR_FLAGS_UNSET) {
        if (group_first_char_flags >= 0) {
            first_char_ = group_first_char;
            first_char_flags_ = group_first_char_flags;
            group_set_first_char_ = true;
        } else {
            first_char_flags_ = CHAR_FLAGS_NONE;
        }
        fallback_first_char_flags_ = CHAR_FLAGS_NONE;
    } else if (group_first_char_flags >= 0 && group_req_char_flags < 0) {
        // The group's first character is also a character it requires.
        group_req_char = group_first_char;
        group_req_char_flags = group_first_char_flags | req_vary_before;
    }
    if (group_req_char_flags >= 0) {
        req_char_ = group_req_char;
        req_char_flags_ = group_req_char_flags;
    }
}

void BRANCH_COMPILATION::change_assert_depth(int32_t by) {
    PD_COMPILE_DATA_HANDLE fields = data();
    fields.set_assert_depth(fields.assert_depth() + by);
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
