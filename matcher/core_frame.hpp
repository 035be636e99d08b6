// What the levels of the backtracking core and their opcode handlers share:
// the working values of one level, the way a handler tells the level how to
// go on, nested calls, and the small code and match data helpers every
// handler needs. A handler file declares its handlers here and the dispatch
// table in match_core.cpp names them; no handler knows another's file.
#pragma once

#include <cstdint>

#include "matcher/match_core.hpp"
#include "memory/mv_array.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// The storage each level owns, kept in the level's own stack frame: no
// allocation per call. The records are reached through views made over it:
// the recursion record and the saved offsets serve a pattern recursion that
// the level starts, the group-start link a level called for a group that
// may match the empty string.
struct CALL_STORAGE {
    static constexpr int32_t RECURSION_INFO_BYTES =
        VESTRA_COMPILE_TIME_SIZE(PD_RECURSION_INFO_FIELDS);
    static constexpr int32_t GROUP_START_LINK_BYTES = VESTRA_COMPILE_TIME_SIZE(PD_EPTRBLOCK_FIELDS);

    alignas(8) uint8_t recursion_info[RECURSION_INFO_BYTES];
    alignas(8) uint8_t group_start_link[GROUP_START_LINK_BYTES];
    alignas(4) uint8_t depth[sizeof(uint32_t)];
    alignas(4) uint8_t saved_offsets[SAVED_OFFSETS_BUFFER_SIZE * sizeof(int32_t)];
};

// The working values of one level of the core.
struct CORE_FRAME {
    MV_NATURAL_8_POINTER subject;
    MV_NATURAL_8_POINTER code;
    MV_NATURAL_8_POINTER match_start;
    MV_CLASS_POINTER<PD_MATCH_DATA> match_data;
    MV_CLASS_POINTER<PD_EPTRBLOCK> group_start_chain;
    // The subject's end and whether the pattern has a then verb, read from
    // the match data at the top of the level; neither changes while the
    // core runs.
    MV_NATURAL_8_POINTER end_subject;
    int32_t offsets_in_use;
    uint8_t opcode;
    bool has_then;
    CALL_STORAGE storage;

    MV_NATURAL_32_POINTER depth_cell() const {
        return MV_NATURAL_32_POINTER::make_from_pointer(storage.depth);
    }
    MV_CLASS_POINTER<PD_EPTRBLOCK> group_start_link() const {
        return MV_CLASS_POINTER<PD_EPTRBLOCK>::make_from_pointer(storage.group_start_link);
    }
    bool at_subject_end() const { return subject.address() >= end_subject.address(); }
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

// A nested call for the rest of the pattern at `code`, from `subject`,
// with the level's match start, offsets in use and group-start chain.
inline int32_t nested_call(const CORE_FRAME& frame, MV_NATURAL_8_POINTER subject,
                           MV_NATURAL_8_POINTER code) {
    return match_here(subject, code, frame.match_start, frame.offsets_in_use, frame.match_data,
                      frame.group_start_chain, static_cast<int32_t>(frame.depth_cell().item() + 1));
}

// Runs `use` on a fresh view of the match data. Out of line, so that the
// large view never sits in the frame of a handler that makes nested calls.
template <class USE>
[[gnu::noinline]] auto on_match_data(const CORE_FRAME& frame, USE use) {
    PD_MATCH_DATA match_data = frame.match_data.item();
    return use(match_data);
}

// Sets the kind of the next nested call.
void set_call_kind(const CORE_FRAME& frame, int32_t kind);

// The subject-end rule at position `p`, where a handler needed a byte the
// subject does not have: true when it ends the match with EXEC_PARTIAL.
bool subject_end_ends_match(const CORE_FRAME& frame, MV_NATURAL_8_POINTER p);

// The result of a handler that needed a byte at the subject's end.
inline STEP fail_at_subject_end(const CORE_FRAME& frame) {
    return end_with(subject_end_ends_match(frame, frame.subject) ? EXEC_PARTIAL : CORE_NO_MATCH);
}

// Groups whose branch calls each link their start into the group-start
// chain: those that may match the empty string, and atomic groups.
inline bool links_group_start(uint8_t opcode) {
    return opcode > CONDITIONAL_GROUP || opcode == ATOMIC_GROUP;
}

// Whether the match data's `once_target` is the atomic group at `opening`.
bool is_once_target(const CORE_FRAME& frame, MV_NATURAL_8_POINTER opening);

// Records, through `match_data`, the capture of group `n` ending at the
// current subject position: the pair when it fits below `offset_max` (the
// pairs it skips over become unset), else the overflow.
void close_group_capture(CORE_FRAME& frame, PD_MATCH_DATA& match_data, int32_t n);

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

}  // namespace vestra::P_VESTRA_EXEC_STATIC
