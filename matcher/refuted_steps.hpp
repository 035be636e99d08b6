// Steps of a repeat whose nested call the subject byte refutes at once:
// the rest of the pattern begins with a plain literal, with a lookahead of
// one branch that begins with one, or with a plain group's end before one,
// and the byte is not that literal. Such a call enters its levels, counts
// them and fails, with nothing else done but a capture's end writing its
// pair; a repeat takes a run of such steps in one move, counting every
// level each would have entered, so the match limit sees the same count at
// the same step, a limit that falls inside the run stops it as it would
// have stopped the step, and the pair holds what the last step wrote.
// Tested by tests/matcher/refuted_step_test.cpp and, against the steps
// taken one by one, by the Proof.* runs (tests/proof/).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "matcher/core_frame.hpp"
#include "matcher/shortcut_switch.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// The levels a refuted step enters, the literal whose absence refutes it
// and the group whose capture it records first (0 for none); no levels
// when the rest of the pattern is of another kind.
struct REFUTED_STEP {
    uint32_t levels = 0;
    uint8_t literal = 0;
    int32_t capture = 0;
};

// The branch of a lookahead at `code`.
inline CORE_POSITION lookahead_branch(CORE_POSITION code) {
    return code.plus(opcode_length(LOOKAHEAD));
}

// The item after a GROUP_END at `code`.
inline CORE_POSITION after_group_end(CORE_POSITION code) {
    return code.plus(opcode_length(GROUP_END));
}

// A lookahead of one branch, tried with no captures in use, only counts
// its level and the branch's before the branch's literal fails: it has
// no pairs to keep and no later branch to try.
inline bool is_literal_lookahead(const CORE_FRAME& frame, CORE_POSITION code) {
    return code.item() == LOOKAHEAD && frame.offsets_in_use <= 2 &&
           linked_item(code).item() != NEXT_ALTERNATIVE && lookahead_branch(code).item() == LITERAL;
}

// The end of a group that is neither repeated, atomic, an assertion nor
// able to match the empty string goes on in its own level to the item
// after it: a capturing group's end records the capture first, unless it
// ends the recursion that called the group.
inline bool is_plain_group_end(const CORE_FRAME& frame, CORE_POSITION code) {
    if (code.item() != GROUP_END || after_group_end(code).item() != LITERAL) return false;
    CORE_POSITION opening = group_opening_item(code);
    if (opening.item() == NON_CAPTURING_GROUP) return true;
    if (opening.item() != CAPTURING_GROUP) return false;
    MV_CLASS_POINTER<PD_RECURSION_INFO> recursion = frame.match_data.recursive();
    return recursion.is_null() || handle_of(recursion).group_num() != group_number_of(opening);
}

inline int32_t group_number_at_end(CORE_POSITION code) {
    CORE_POSITION opening = group_opening_item(code);
    return opening.item() == CAPTURING_GROUP ? static_cast<int32_t>(group_number_of(opening)) : 0;
}

// The refuted step of the rest of the pattern at `code`, read once for a
// whole repeat: the code and the recursion do not change while it runs.
inline REFUTED_STEP refuted_step_of(const CORE_FRAME& frame, CORE_POSITION code) {
    if (!core_shortcuts_on()) return {};
    if (code.item() == LITERAL) return {1, literal_of(code), 0};
    if (is_literal_lookahead(frame, code)) return {2, literal_of(lookahead_branch(code)), 0};
    if (is_plain_group_end(frame, code))
        return {1, literal_of(after_group_end(code)), group_number_at_end(code)};
    return {};
}

// Whether the step from the current subject position is refuted, and
// every level it enters is below the depth limit, which is the same for
// every step of the repeat. A call kind other than plain would change
// what its first level does, so such a step is made in full. Levels not
// entered take no machine stack, so only their depth is limited, as for
// a level that fails at its first item.
inline bool step_is_refuted(const CORE_FRAME& frame, const REFUTED_STEP& refuted) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    return refuted.levels != 0 && !frame.at_subject_end() &&
           frame.subject.item() != refuted.literal &&
           match_data.match_function_type() == CALL_PLAIN &&
           frame.depth + refuted.levels < match_data.match_limit_recursion();
}

// Counts `steps` refuted steps as their levels would count one by one,
// and gives how many of them the match limit let through whole: fewer
// than `steps` when it refused an entry, the count then standing where
// that entry left it.
inline int32_t count_refuted_steps(PD_MATCH_DATA_HANDLE match_data, const REFUTED_STEP& refuted,
                                   int32_t steps) {
    uint32_t calls = match_data.match_call_count();
    uint32_t limit = match_data.match_limit();
    uint64_t entries = static_cast<uint64_t>(refuted.levels) * static_cast<uint32_t>(steps);
    if (calls + entries <= limit) {
        match_data.set_match_call_count(static_cast<uint32_t>(calls + entries));
        return steps;
    }
    match_data.set_match_call_count(std::max(calls, limit) + 1);
    return calls < limit ? static_cast<int32_t>((limit - calls) / refuted.levels) : 0;
}

// What the last refuted step that ran left in the match data, at `at`: a
// capture's end writes the same pairs and fields at every step, so the
// last one's writes are all that stays of them.
[[gnu::noinline]] inline void leave_last_refuted_step(const CORE_FRAME& frame,
                                                      const REFUTED_STEP& refuted,
                                                      CORE_POSITION at) {
    if (refuted.capture == 0) return;
    CORE_FRAME closing = frame;
    closing.subject = at;
    close_group_capture(closing, refuted.capture);
}

// Counts `steps` refuted steps, the last of which that ran was at the
// position `last_at(steps_run)` gives: CORE_NO_MATCH when all ran, else
// the match limit's error.
template <class LAST_POSITION>
int32_t run_refuted_steps(const CORE_FRAME& frame, const REFUTED_STEP& refuted, int32_t steps,
                          LAST_POSITION last_at) {
    int32_t steps_run = count_refuted_steps(frame.match_data, refuted, steps);
    if (steps_run > 0) leave_last_refuted_step(frame, refuted, last_at(steps_run));
    return steps_run == steps ? CORE_NO_MATCH : EXEC_MATCH_LIMIT;
}

inline const uint8_t* raw_bytes(CORE_POSITION position) {
    return reinterpret_cast<const uint8_t*>(position.address());
}

// How many positions from the current one back to `run_start` hold a byte
// other than the literal; the current one does.
inline int32_t refuted_positions_back(const CORE_FRAME& frame, CORE_POSITION run_start,
                                      uint8_t literal) {
    auto span = static_cast<size_t>(frame.subject.address() - run_start.address());
    const void* found = memrchr(raw_bytes(run_start), literal, span);
    if (found == nullptr) return static_cast<int32_t>(span) + 1;
    return static_cast<int32_t>(raw_bytes(frame.subject) - static_cast<const uint8_t*>(found));
}

// How many positions from the current one on, before the subject's end,
// hold a byte other than the literal; the current one does.
inline int32_t refuted_positions_ahead(const CORE_FRAME& frame, uint8_t literal) {
    auto room = static_cast<size_t>(frame.bytes_left());
    const void* found = std::memchr(raw_bytes(frame.subject), literal, room);
    if (found == nullptr) return static_cast<int32_t>(room);
    return static_cast<int32_t>(static_cast<const uint8_t*>(found) - raw_bytes(frame.subject));
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
