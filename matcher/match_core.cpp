// One level of the backtracking core: its storage, its two limits, the
// link of an empty-capable group, the stack probe and the loop that hands
// each opcode to its handler.
#include "matcher/core_frame.hpp"
#include "platform/machine_stack.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

STEP unknown_opcode(CORE_FRAME&) { return end_with(EXEC_UNKNOWN_OPCODE); }

using HANDLER = STEP (*)(CORE_FRAME&);

// Every byte value has an entry; opcodes without a handler, and values past
// the last opcode, end the match.
struct DISPATCH_TABLE {
    HANDLER handlers[256];

    constexpr void assign(int32_t first, int32_t last, HANDLER handler) {
        for (int32_t opcode = first; opcode <= last; ++opcode) handlers[opcode] = handler;
    }
    constexpr void assign(int32_t opcode, HANDLER handler) { assign(opcode, opcode, handler); }
};

constexpr DISPATCH_TABLE make_dispatch_table() {
    DISPATCH_TABLE table{};
    table.assign(0, 255, unknown_opcode);
    table.assign(END_OF_PATTERN, match_end);
    table.assign(VERB_ACCEPT, VERB_ACCEPT_IN_ASSERTION, match_end);
    table.assign(CLOSE_CAPTURE, close_capture);
    table.assign(AT_SUBJECT_START, match_subject_start);
    table.assign(AT_START_OFFSET, match_start_offset);
    table.assign(RESET_MATCH_START, reset_match_start);
    table.assign(NOT_AT_WORD_BOUNDARY, AT_WORD_BOUNDARY, match_word_boundary);
    table.assign(NON_DIGIT_CHAR, ANY_BYTE, match_character_type);
    table.assign(ANY_LINE_BREAK, match_line_break);
    table.assign(NON_HORIZONTAL_SPACE, VERTICAL_SPACE, match_character_type);
    table.assign(AT_END_OR_FINAL_NEWLINE, match_end_or_final_newline);
    table.assign(AT_SUBJECT_END, match_subject_end);
    table.assign(LINE_START_SINGLE, match_subject_start);
    table.assign(LINE_START_MULTI, match_line_start_multi);
    table.assign(LINE_END_SINGLE, match_line_end_single);
    table.assign(LINE_END_MULTI, match_line_end_multi);
    table.assign(LITERAL, NOT_LITERAL_CASELESS, match_literal);
    table.assign(LITERAL_ZERO_OR_MORE, NOT_LITERAL_CASELESS_UP_TO_POSSESSIVE, match_literal_repeat);
    table.assign(CHAR_TYPE_ZERO_OR_MORE, CHAR_TYPE_UP_TO_POSSESSIVE, match_character_type_repeat);
    table.assign(CLASS_BITMAP, NEGATED_CLASS_BITMAP, match_class);
    table.assign(BACK_REFERENCE, BACK_REFERENCE_CASELESS, match_back_reference);
    table.assign(NEXT_ALTERNATIVE, next_alternative);
    table.assign(GROUP_END, GROUP_END_REPEAT_POSSESSIVE, group_end);
    table.assign(SKIPPABLE_GROUP_GREEDY, skippable_group_greedy);
    table.assign(SKIPPABLE_GROUP_LAZY, skippable_group_lazy);
    table.assign(SKIPPABLE_GROUP_POSSESSIVE, skippable_group_possessive);
    table.assign(SKIP_NEXT_GROUP, skip_next_group);
    table.assign(ATOMIC_GROUP, enter_plain_group);
    table.assign(ATOMIC_GROUP_NO_CAPTURE, enter_atomic_group_no_capture);
    table.assign(NON_CAPTURING_GROUP, enter_plain_group);
    table.assign(NON_CAPTURING_GROUP_POSSESSIVE, enter_possessive_group);
    table.assign(CAPTURING_GROUP, enter_capturing_group);
    table.assign(CAPTURING_GROUP_POSSESSIVE, enter_possessive_group);
    table.assign(NON_CAPTURING_GROUP_CHECK_EMPTY, enter_plain_group);
    table.assign(NON_CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY, enter_possessive_group);
    table.assign(CAPTURING_GROUP_CHECK_EMPTY, enter_capturing_group);
    table.assign(CAPTURING_GROUP_POSSESSIVE_CHECK_EMPTY, enter_possessive_group);
    table.assign(LOOKAHEAD, positive_assertion);
    table.assign(LOOKBEHIND, positive_assertion);
    table.assign(NEGATIVE_LOOKAHEAD, negative_assertion);
    table.assign(NEGATIVE_LOOKBEHIND, negative_assertion);
    table.assign(LOOKBEHIND_STEP_BACK, lookbehind_step_back);
    table.assign(CONDITIONAL_GROUP, conditional_group);
    table.assign(CONDITIONAL_GROUP_CHECK_EMPTY, conditional_group);
    table.assign(RECURSIVE_CALL, recursive_call);
    table.assign(CALLOUT_ITEM, callout_item);
    table.assign(VERB_MARK, verb_mark);
    table.assign(VERB_PRUNE, verb_prune);
    table.assign(VERB_PRUNE_NAMED, verb_prune_named);
    table.assign(VERB_SKIP, verb_skip);
    table.assign(VERB_SKIP_NAMED, verb_skip_named);
    table.assign(VERB_THEN, verb_then);
    table.assign(VERB_THEN_NAMED, verb_then_named);
    table.assign(VERB_COMMIT, verb_commit);
    table.assign(VERB_FAIL, verb_fail);
    return table;
}

constexpr DISPATCH_TABLE DISPATCH = make_dispatch_table();

// A call made for an empty-capable group links its own start into the
// group-start chain that its nested calls receive.
[[gnu::cold, gnu::noinline]] void link_group_start(CORE_FRAME& frame) {
    PD_EPTRBLOCK_HANDLE link = frame.own_group_start_link();
    link.set_epb_saved_eptr(frame.subject);
    link.set_epb_prev(frame.group_start_chain.pointer());
    frame.group_start_chain = link;
}

// A pending link of an empty-capable group, made and consumed.
[[gnu::always_inline]] inline void take_pending_link(CORE_FRAME& frame) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    if (match_data.match_function_type() == CALL_EMPTY_CAPABLE_GROUP) [[unlikely]] {
        link_group_start(frame);
        match_data.set_match_function_type(CALL_PLAIN);
    }
}

// The items of a level that has passed its top, each handed to its
// handler, until one ends the level. A handler continues from the top only
// after its nested calls, which consume the kind they were given, so no
// link is pending there.
[[gnu::always_inline]] inline int32_t interpret_items(CORE_FRAME& frame) {
    for (;;) {
        STEP step;
        do {
            frame.opcode = frame.code.item();
            step = DISPATCH.handlers[frame.opcode](frame);
        } while (step.kind == STEP::NEXT_ITEM);
        if (step.kind == STEP::RESULT) return step.result;
        if (!count_entry(frame.match_data)) return EXEC_MATCH_LIMIT;
    }
}

// The top of a level (the match-call count, the depth, a pending link),
// then its items.
[[gnu::always_inline]] inline int32_t interpret(CORE_FRAME& frame) {
    if (!count_entry(frame.match_data)) return EXEC_MATCH_LIMIT;
    if (!depth_allowed(frame.match_data, frame.depth)) return EXEC_DEPTH_LIMIT;
    MACHINE_STACK::populate_ahead();
    take_pending_link(frame);
    return interpret_items(frame);
}

int32_t stack_probe(const CORE_FRAME& frame);

// A level: the stack probe, or the interpretation of the code.
[[gnu::always_inline]] inline int32_t run_level(CORE_FRAME& frame) {
    if (frame.code.is_null()) [[unlikely]]
        return stack_probe(frame);
    return interpret(frame);
}

// The probe's first level calls a second one with its own depth cell as
// the subject position; the second measures the distance to its own.
[[gnu::noinline]] int32_t stack_probe(const CORE_FRAME& frame) {
    MV_NATURAL_32_POINTER depth_cell = frame.depth_cell();
    if (depth_cell.item() == 0)
        return enter_level(frame, MV_NATURAL_8_POINTER::make_from_other(depth_cell),
                           CORE_POSITION(), PD_EPTRBLOCK_HANDLE());
    int32_t distance = frame.subject.difference(depth_cell);
    return distance > 0 ? -distance : distance;
}

}  // namespace

bool subject_end_ends_match(const CORE_FRAME& frame, CORE_POSITION p) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    int32_t partial = match_data.partial();
    if (partial == PARTIAL_MODE_OFF) return false;
    if (p.address() <= match_data.start_used_ptr().address()) return false;
    match_data.set_hitend(1);
    return partial > PARTIAL_MODE_SOFT;
}

int32_t enter_level(const CORE_FRAME& frame, CORE_POSITION subject, CORE_POSITION code,
                    PD_EPTRBLOCK_HANDLE chain) {
    CORE_FRAME level(subject, code, frame.search, frame.match_start, frame.offsets_in_use,
                     frame.match_data, chain, frame.depth + 1, frame.highest_group_opened);
    return run_level(level);
}

// Every attempt of a search starts at depth 0 from the same place on the
// machine stack, set up with no link pending: when the first passed the
// depth test, every later one passes it.
int32_t match_attempt(CORE_POSITION start, CORE_POSITION code, CORE_SEARCH& search,
                      PD_MATCH_DATA_HANDLE match_data, bool first_of_search) {
    CORE_FRAME level(start, code, &search, start, 2, match_data, PD_EPTRBLOCK_HANDLE(), 0, 0);
    if (first_of_search) return run_level(level);
    if (!count_entry(match_data)) return EXEC_MATCH_LIMIT;
    return interpret_items(level);
}

int32_t match_here(MV_NATURAL_8_POINTER subject_pointer, MV_NATURAL_8_POINTER code_pointer,
                   MV_NATURAL_8_POINTER match_start, int32_t offsets_in_use,
                   MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                   MV_CLASS_POINTER<PD_EPTRBLOCK> group_start_chain, int32_t depth) {
    CORE_SEARCH search;
    CORE_FRAME level(subject_pointer, code_pointer, &search, match_start, offsets_in_use,
                     handle_of(match_data), handle_of(group_start_chain),
                     static_cast<uint32_t>(depth), ANY_GROUP_OPENED);
    return run_level(level);
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
