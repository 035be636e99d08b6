// What the levels of the backtracking core and their opcode handlers share:
// the working values of one level, the way a handler tells the level how to
// go on, nested calls, and the small code and match data helpers every
// handler needs. A handler file declares its handlers here and the dispatch
// table in match_core.cpp names them; no handler knows another's file.
//
// Handlers read and write the match data in place through the level's
// handle (`frame.match_data.mark()`, `frame.match_data.set_mark(p)`), one
// load or store per field: no whole record view on any path of the core.
// Tested through the core by tests/matcher/core_test.cpp.
#pragma once

#include <cstdint>

#include "matcher/core_codes.hpp"
#include "matcher/exec_results.hpp"
#include "memory/mv_pointer.hpp"
#include "platform/machine_stack.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/engine_records.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// A subject or code position of the core: the 8-byte address of a byte
// view with no size known, which is all a position needs. It converts to
// and from that view, so the code walks and views take it as they are.
class CORE_POSITION {
public:
    constexpr CORE_POSITION() = default;
    CORE_POSITION(const MV_NATURAL_8_POINTER& view) : address_(view.address()) {}
    operator MV_NATURAL_8_POINTER() const { return view(); }

    MV_NATURAL_8_POINTER view() const {
        return MV_NATURAL_8_POINTER::make_from_pointer(reinterpret_cast<const void*>(address_));
    }
    uintptr_t address() const { return address_; }
    bool is_null() const { return address_ == 0; }
    bool is_equal(CORE_POSITION other) const { return address_ == other.address_; }

    uint8_t item() const { return view().item(); }
    uint8_t item_at(int32_t i) const { return view().item_at(i); }
    CORE_POSITION plus(int32_t n) const { return view().plus(n); }
    CORE_POSITION minus(int32_t n) const { return view().minus(n); }
    // Distance from `other` to this position, in bytes.
    int32_t difference(const MV_VIEW& other) const { return view().difference(other); }

private:
    uintptr_t address_ = 0;
};

// What a level entered from outside an attempt takes to have been
// opened before it: every group there can be.
inline constexpr int32_t ANY_GROUP_OPENED = 0xFFFF;

// The last run a repeat of a one-byte item scanned: every position from
// `start` up to `stop` passes the test of the repeat item whose code ends
// at `item`, and when `ends_run`, the position `stop` fails it or the
// subject ends there. Such a test looks at the subject from the position
// alone (the subject, tables and newline are the search's own), so this
// holds for the whole search, and a repeat inside a repeated lookahead
// takes its run from here instead of scanning the same bytes again at
// every position.
struct SCANNED_RUN {
    uintptr_t item = 0;
    uintptr_t start = 0;
    uintptr_t stop = 0;
    bool ends_run = false;

    bool covers(CORE_POSITION item_end, CORE_POSITION at) const {
        return item == item_end.address() && at.address() >= start && at.address() <= stop;
    }
};

// What every level of every attempt of one search shares, owned by the
// search's start loop (or by one call of match_here): where the code block
// ends, so that a handler may read code ahead of the items it has seen
// (null when the caller did not tell it, and then no handler reads ahead),
// the last scanned run, and the failure carried past an atomic group.
struct CORE_SEARCH {
    CORE_POSITION code_end;
    SCANNED_RUN last_run;
    int32_t failure_past_atomic_group = CORE_NO_MATCH;
};

// The working values of one level of the core, kept in the level's own
// stack frame: no allocation, and nothing zeroed, per call.
//
// A pattern recursion needs more: a PD_RECURSION_INFO record to link into
// the match data's `recursive`, and a buffer of SAVED_OFFSETS_BUFFER_SIZE
// slots for the offsets it saves, as a positive assertion over captures in
// use needs the buffer. They belong to the handler that needs them, in its
// own frame, so that only those levels pay for them; a level holds none.
struct CORE_FRAME {
    static constexpr int32_t GROUP_START_LINK_BYTES = PD_EPTRBLOCK_HANDLE::layout.size;

    CORE_FRAME(CORE_POSITION subject_position, CORE_POSITION code_position,
               CORE_SEARCH* search_state, CORE_POSITION match_start_position, int32_t offsets,
               PD_MATCH_DATA_HANDLE data, PD_EPTRBLOCK_HANDLE chain, uint32_t level_depth,
               int32_t groups_opened)
        : subject(subject_position),
          code(code_position),
          search(search_state),
          match_start(match_start_position),
          match_data(data),
          group_start_chain(chain),
          offsets_in_use(offsets),
          highest_group_opened(groups_opened),
          depth(level_depth) {}

    CORE_POSITION subject;
    CORE_POSITION code;
    CORE_SEARCH* search;
    CORE_POSITION match_start;
    PD_MATCH_DATA_HANDLE match_data;
    PD_EPTRBLOCK_HANDLE group_start_chain;
    int32_t offsets_in_use;
    // No group numbered higher has had its work slot written by this
    // level or the levels it was called from, in this attempt: a group
    // still open here is never above it.
    int32_t highest_group_opened;
    // The depth cell: the level's depth, compared unsigned.
    uint32_t depth;
    uint8_t opcode = 0;
    // The level's own link of the group-start chain, written only when the
    // level was called for a group that may match the empty string.
    alignas(8) uint8_t group_start_link[GROUP_START_LINK_BYTES];

    MV_NATURAL_32_POINTER depth_cell() const {
        return MV_NATURAL_32_POINTER::make_from_pointer(&depth);
    }
    PD_EPTRBLOCK_HANDLE own_group_start_link() const {
        return PD_EPTRBLOCK_HANDLE::make_from_pointer(group_start_link);
    }
    bool at_subject_end() const { return subject.address() >= match_data.end_subject().address(); }
    // The subject bytes from the current position on.
    int32_t bytes_left() const {
        return static_cast<int32_t>(match_data.end_subject().address() - subject.address());
    }
};

// How a handler tells its level to go on.
struct STEP {
    enum KIND : uint8_t {
        NEXT_ITEM,  // interpret the item at the current code position
        FROM_TOP,   // continue in the same level from the top (limits again)
        RESULT,     // end the level with `result`
    };
    KIND kind;
    int32_t result;
};

inline STEP continue_with_next_item() { return {STEP::NEXT_ITEM, 0}; }
inline STEP continue_from_top() { return {STEP::FROM_TOP, 0}; }
inline STEP end_with(int32_t result) { return {STEP::RESULT, result}; }

// One entry to the top of a level, counted; false when the match-call
// limit stops it.
inline bool count_entry(PD_MATCH_DATA_HANDLE match_data) {
    uint32_t calls = match_data.match_call_count();
    match_data.set_match_call_count(calls + 1);
    return calls < match_data.match_limit();
}

// Whether a level at `depth` may run: below the depth limit, and with
// machine stack to spare. Neither changes while a level continues from its
// top, so only its first entry asks.
inline bool depth_allowed(PD_MATCH_DATA_HANDLE match_data, uint32_t depth) {
    return depth < match_data.match_limit_recursion() && !MACHINE_STACK::is_low();
}

// A level one deeper than `frame`'s, from `subject` and `code`, with the
// frame's match start and offsets in use and the group-start chain `chain`.
int32_t enter_level(const CORE_FRAME& frame, CORE_POSITION subject, CORE_POSITION code,
                    PD_EPTRBLOCK_HANDLE chain);

// Whether the level that would start at `code` from `subject` fails at its
// first item: a plain literal that the subject byte there does not match,
// with no empty-capable link pending. Such a level needs no storage.
inline bool fails_at_first_item(PD_MATCH_DATA_HANDLE match_data, CORE_POSITION subject,
                                CORE_POSITION code) {
    return code.item() == LITERAL && subject.address() < match_data.end_subject().address() &&
           subject.item() != literal_of(code) &&
           match_data.match_function_type() != CALL_EMPTY_CAPABLE_GROUP;
}

// The result of a level at `depth` that fails at its first item, given
// without entering it: it is counted and limited as every level is, and as
// it takes no machine stack, only its depth is limited.
inline int32_t first_item_failure(PD_MATCH_DATA_HANDLE match_data, uint32_t depth) {
    if (!count_entry(match_data)) return EXEC_MATCH_LIMIT;
    return depth < match_data.match_limit_recursion() ? CORE_NO_MATCH : EXEC_DEPTH_LIMIT;
}

// A nested call for the rest of the pattern at `code`, from `subject`,
// with the level's match start and offsets in use and the group-start
// chain `chain`, one level deeper.
inline int32_t nested_call(const CORE_FRAME& frame, CORE_POSITION subject, CORE_POSITION code,
                           PD_EPTRBLOCK_HANDLE chain) {
    if (!fails_at_first_item(frame.match_data, subject, code))
        return enter_level(frame, subject, code, chain);
    return first_item_failure(frame.match_data, frame.depth + 1);
}

// The same with the level's own group-start chain: the rest of the pattern.
inline int32_t nested_call(const CORE_FRAME& frame, CORE_POSITION subject, CORE_POSITION code) {
    return nested_call(frame, subject, code, frame.group_start_chain);
}

// The same with no group-start chain: an assertion's branch, or the
// assertion that is a condition, whose empty-iteration checks must never
// reach a group outside it.
inline int32_t nested_call_without_chain(const CORE_FRAME& frame, CORE_POSITION subject,
                                         CORE_POSITION code) {
    return nested_call(frame, subject, code, PD_EPTRBLOCK_HANDLE());
}

// The top call of an attempt from `start`, as the start loop makes it:
// match_here with the start as the match start, 2 offsets in use, a null
// group-start chain and depth 0, within `search`. An attempt after the
// first of a search asks only the match limit at its top.
int32_t match_attempt(CORE_POSITION start, CORE_POSITION code, CORE_SEARCH& search,
                      PD_MATCH_DATA_HANDLE match_data, bool first_of_search);

// Sets the kind of the next nested call.
inline void set_call_kind(const CORE_FRAME& frame, int32_t kind) {
    frame.match_data.set_match_function_type(kind);
}

// The subject-end rule at position `p`, where a handler needed a byte the
// subject does not have: true when it ends the match with EXEC_PARTIAL.
bool subject_end_ends_match(const CORE_FRAME& frame, CORE_POSITION p);

// The result of a handler that needed a byte at the subject's end.
inline STEP fail_at_subject_end(const CORE_FRAME& frame) {
    return end_with(subject_end_ends_match(frame, frame.subject) ? EXEC_PARTIAL : CORE_NO_MATCH);
}

// Groups whose branch calls each link their start into the group-start
// chain, for their closing item to read: atomic groups, and the groups that
// may match the empty string and repeat from their closing item. A
// possessive group's handler sees an empty iteration itself.
struct LINKING_OPENINGS {
    bool links[256] = {};
    constexpr LINKING_OPENINGS() {
        for (uint8_t opcode : {ATOMIC_GROUP, NON_CAPTURING_GROUP_CHECK_EMPTY,
                               CAPTURING_GROUP_CHECK_EMPTY, CONDITIONAL_GROUP_CHECK_EMPTY})
            links[opcode] = true;
    }
};
inline constexpr LINKING_OPENINGS LINKING_OPENING_TABLE{};

// One load: the test is made at every group end.
inline bool links_group_start(uint8_t opcode) { return LINKING_OPENING_TABLE.links[opcode]; }

// Whether the match data's `once_target` is the atomic group at `opening`.
inline bool is_once_target(const CORE_FRAME& frame, CORE_POSITION opening) {
    return frame.match_data.once_target().address() == opening.address();
}

// What follows an atomic group that keeps its captures runs inside the
// group's levels, whose verbs must not see its failure: a failure that a
// verb would act on travels up to the group's entry as
// CORE_ATOMIC_GROUP_END, which the entry turns back into it. A skip to a
// mark goes on as it is, since the group's marks answer it.
inline int32_t carried_past_atomic_group(CORE_FRAME& frame, CORE_POSITION opening, int32_t rc) {
    if (rc != CORE_NO_MATCH && rc != CORE_THEN && rc != CORE_PRUNE && rc != CORE_SKIP) return rc;
    frame.match_data.set_once_target(opening);
    frame.search->failure_past_atomic_group = rc;
    return CORE_ATOMIC_GROUP_END;
}

// At the entry of the atomic group at `opening`: the failure carried past it.
inline int32_t atomic_group_result(const CORE_FRAME& frame, CORE_POSITION opening, int32_t rc) {
    if (rc != CORE_ATOMIC_GROUP_END || !is_once_target(frame, opening)) return rc;
    return frame.search->failure_past_atomic_group;
}

// Records the capture of group `n` ending at the current subject position:
// the pair when it fits below `offset_max` (the pairs it skips over become
// unset), else the overflow.
void close_group_capture(CORE_FRAME& frame, int32_t n);

// Handlers, by the file that holds them.
// match_end.cpp
STEP match_end(CORE_FRAME& frame);
STEP close_capture(CORE_FRAME& frame);
// group_entry.cpp
STEP enter_plain_group(CORE_FRAME& frame);
STEP enter_capturing_group(CORE_FRAME& frame);
STEP enter_atomic_group_no_capture(CORE_FRAME& frame);
STEP enter_possessive_group(CORE_FRAME& frame);
// The possessive groups, entered with the code position on the opening
// item and its opcode as the current opcode.
STEP run_possessive_group(CORE_FRAME& frame, bool zero_iterations_allowed);
// group_ends.cpp
STEP next_alternative(CORE_FRAME& frame);
STEP group_end(CORE_FRAME& frame);
STEP skippable_group_greedy(CORE_FRAME& frame);
STEP skippable_group_lazy(CORE_FRAME& frame);
STEP skippable_group_possessive(CORE_FRAME& frame);
STEP skip_next_group(CORE_FRAME& frame);
// literal_repeats.cpp
STEP match_literal(CORE_FRAME& frame);
STEP match_literal_repeat(CORE_FRAME& frame);
// anchors.cpp
STEP match_subject_start(CORE_FRAME& frame);
STEP match_start_offset(CORE_FRAME& frame);
STEP reset_match_start(CORE_FRAME& frame);
STEP match_line_start_multi(CORE_FRAME& frame);
STEP match_subject_end(CORE_FRAME& frame);
STEP match_end_or_final_newline(CORE_FRAME& frame);
STEP match_line_end_single(CORE_FRAME& frame);
STEP match_line_end_multi(CORE_FRAME& frame);
STEP match_word_boundary(CORE_FRAME& frame);
// character_types.cpp
STEP match_character_type(CORE_FRAME& frame);
STEP match_line_break(CORE_FRAME& frame);
STEP match_character_type_repeat(CORE_FRAME& frame);
// classes.cpp
STEP match_class(CORE_FRAME& frame);
// back_references.cpp
STEP match_back_reference(CORE_FRAME& frame);
// Compares `length` subject bytes from `subject_pointer` with the capture
// of the pair at `offset_index`: `length` when all are equal, -1 when
// `length` is negative or a byte differs, -2 when the subject ends first.
int32_t backreference_length(int32_t offset_index, MV_NATURAL_8_POINTER subject_pointer,
                             int32_t length, PD_MATCH_DATA_HANDLE match_data, bool caseless);
// assertions.cpp
STEP positive_assertion(CORE_FRAME& frame);
STEP negative_assertion(CORE_FRAME& frame);
STEP lookbehind_step_back(CORE_FRAME& frame);
// conditional_groups.cpp
STEP conditional_group(CORE_FRAME& frame);
// recursion.cpp
STEP recursive_call(CORE_FRAME& frame);
STEP callout_item(CORE_FRAME& frame);
// verbs.cpp
STEP verb_mark(CORE_FRAME& frame);
STEP verb_prune(CORE_FRAME& frame);
STEP verb_prune_named(CORE_FRAME& frame);
STEP verb_skip(CORE_FRAME& frame);
STEP verb_skip_named(CORE_FRAME& frame);
STEP verb_then(CORE_FRAME& frame);
STEP verb_then_named(CORE_FRAME& frame);
STEP verb_commit(CORE_FRAME& frame);
STEP verb_fail(CORE_FRAME& frame);

}  // namespace vestra::P_VESTRA_EXEC_STATIC
