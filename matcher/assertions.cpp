// Assertions: each branch is tried at the current subject position by a
// nested call with no group-start chain, and the subject position never
// moves. A lookbehind's branches begin by stepping back their own fixed
// length. As a conditional group's condition, an assertion only answers
// whether it holds. The captures of a positive assertion last only while
// the match goes on through it: the pairs it overwrote come back when the
// rest of the pattern fails.
#include "matcher/core_frame.hpp"
#include "matcher/saved_offsets.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// Whether the assertion is the condition of a conditional group. The call
// kind is consumed either way, so that assertions in its branches are plain.
bool takes_condition_call(const CORE_FRAME& frame) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    if (match_data.match_function_type() != CALL_CONDITION_ASSERTION) return false;
    match_data.set_match_function_type(CALL_PLAIN);
    return true;
}

// An assertion's opening item and a NEXT_ALTERNATIVE, the heads of its
// branches.
constexpr int32_t BRANCH_HEAD_LENGTH = shared_length<LOOKAHEAD, NEGATIVE_LOOKAHEAD, LOOKBEHIND,
                                                     NEGATIVE_LOOKBEHIND, NEXT_ALTERNATIVE>();

// The branch after `head`, the opening item or a NEXT_ALTERNATIVE.
int32_t try_branch(const CORE_FRAME& frame, CORE_POSITION head) {
    return nested_call_without_chain(frame, frame.subject, head.plus(BRANCH_HEAD_LENGTH));
}

// What a branch's result makes of the assertion.
enum BRANCH_OUTCOME : uint8_t {
    TRY_NEXT_BRANCH,  // the branch failed
    HOLDS,
    FAILS,
    PASSES_ON,  // the result ends the level as it is
};

// A then verb fails only its branch. A commit verb fails a positive
// assertion and makes a negative one hold; skip and prune verbs make a
// negative one hold and leave a positive one.
BRANCH_OUTCOME outcome_of(int32_t rc, bool negative) {
    if (rc == CORE_MATCH || rc == CORE_ACCEPT) return negative ? FAILS : HOLDS;
    if (rc == CORE_NO_MATCH || rc == CORE_THEN) return TRY_NEXT_BRANCH;
    if (rc == CORE_COMMIT) return negative ? HOLDS : FAILS;
    if (negative && (rc == CORE_SKIP || rc == CORE_PRUNE)) return HOLDS;
    return PASSES_ON;
}

// The branches in turn, until one decides. A branch gives back the mark
// it set, except the branch that makes a positive assertion hold; that
// branch also keeps its captures (the offsets in use it reached) and may
// move the match start. Nothing else a branch did survives.
STEP run_assertion(CORE_FRAME& frame, bool negative) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    CORE_POSITION opening = frame.code;
    CORE_POSITION mark = match_data.mark();
    bool is_condition = takes_condition_call(frame);
    int32_t rc;
    BRANCH_OUTCOME outcome;
    for (CORE_POSITION head = opening;; head = linked_item(head)) {
        rc = try_branch(frame, head);
        outcome = outcome_of(rc, negative);
        if (negative || outcome != HOLDS) match_data.set_mark(mark);
        if (outcome != TRY_NEXT_BRANCH) break;
        if (linked_item(head).item() != NEXT_ALTERNATIVE) {
            outcome = negative ? HOLDS : FAILS;
            break;
        }
    }
    if (outcome == FAILS) return end_with(CORE_NO_MATCH);
    if (outcome == PASSES_ON) return end_with(rc);
    if (is_condition) return end_with(CORE_MATCH);
    if (!negative) {
        frame.match_start = match_data.start_match_ptr();
        frame.offsets_in_use = match_data.end_offset_top();
    }
    frame.code = item_after_group(opening);
    return continue_with_next_item();
}

// A positive assertion that may overwrite captures set before it.
[[gnu::noinline]] STEP run_assertion_keeping_pairs(CORE_FRAME& frame) {
    return run_keeping_pairs_in_use(frame, [&frame] { return run_assertion(frame, false); });
}

}  // namespace

// A condition answers its conditional group, which keeps the pairs itself.
STEP positive_assertion(CORE_FRAME& frame) {
    if (!has_captures_in_use(frame) ||
        frame.match_data.match_function_type() == CALL_CONDITION_ASSERTION)
        return run_assertion(frame, false);
    return run_assertion_keeping_pairs(frame);
}

STEP negative_assertion(CORE_FRAME& frame) { return run_assertion(frame, true); }

// A branch cannot look at bytes before the subject; one that looks before
// the attempt's start counts them as inspected, for a partial match.
STEP lookbehind_step_back(CORE_FRAME& frame) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    auto length = static_cast<int32_t>(operand_of(frame.code));
    if (frame.subject.difference(match_data.start_subject()) < length)
        return end_with(CORE_NO_MATCH);
    frame.subject = frame.subject.minus(length);
    if (frame.subject.address() < match_data.start_used_ptr().address())
        match_data.set_start_used_ptr(frame.subject);
    frame.code = frame.code.plus(opcode_length(LOOKBEHIND_STEP_BACK));
    return continue_with_next_item();
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
