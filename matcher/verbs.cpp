// Backtracking verbs. Each but FAIL has the rest of the pattern tried by a
// nested call and changes nothing on the way there; when the rest fails
// back through it, it puts its own code in place of the failure, and that
// code travels up to the handler that acts on it or to the start loop. The
// named verbs also keep the marks to report.
#include "matcher/core_frame.hpp"
#include "memory/s_string_static.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// A named verb's name, NUL-terminated.
CORE_POSITION name_of(CORE_POSITION verb) { return verb.plus(VERB_NAME_AT); }

CORE_POSITION after_named_verb(CORE_POSITION verb) {
    return verb.plus(opcode_length(verb.item()) + verb.item_at(VERB_NAME_LENGTH_AT));
}

// The verbs without a name are their opcode alone.
constexpr int32_t UNNAMED_VERB_LENGTH =
    shared_length<VERB_PRUNE, VERB_SKIP, VERB_THEN, VERB_COMMIT>();

bool same_names(CORE_POSITION name, CORE_POSITION other) {
    return S_STRING_STATIC::compare_strings(MV_INTEGER_8_POINTER::make_from_other(name.view()),
                                            MV_INTEGER_8_POINTER::make_from_other(other.view())) ==
           0;
}

int32_t rest_after_unnamed_verb(const CORE_FRAME& frame) {
    return nested_call(frame, frame.subject, frame.code.plus(UNNAMED_VERB_LENGTH));
}

// After a verb that names a mark: its name is the mark to report if no
// match is found, and with the match when no verb after it named one.
int32_t rest_after_mark_name(const CORE_FRAME& frame) {
    PD_MATCH_DATA_HANDLE match_data = frame.match_data;
    CORE_POSITION name = name_of(frame.code);
    match_data.set_nomatch_mark(name);
    match_data.set_mark(MV_NATURAL_8_POINTER::make_null());
    int32_t rc = nested_call(frame, frame.subject, after_named_verb(frame.code));
    if ((rc == CORE_MATCH || rc == CORE_ACCEPT) && match_data.mark().is_null())
        match_data.set_mark(name);
    return rc;
}

// `code`, with the match data's `start_match_ptr` carrying its operand.
int32_t carrying(const CORE_FRAME& frame, int32_t code, CORE_POSITION operand) {
    frame.match_data.set_start_match_ptr(operand);
    return code;
}

int32_t pruned(int32_t rc) { return rc == CORE_NO_MATCH || rc == CORE_THEN ? CORE_PRUNE : rc; }

bool is_skipped_over(int32_t rc) {
    return rc == CORE_NO_MATCH || rc == CORE_PRUNE || rc == CORE_THEN;
}

// The code position of the then verb tells the enclosing groups whether it
// lies in their current alternative.
int32_t thenned(const CORE_FRAME& frame, int32_t rc) {
    return rc == CORE_NO_MATCH ? carrying(frame, CORE_THEN, frame.code) : rc;
}

}  // namespace

// A skip to a mark of this name, on its way up the path that passed here,
// ends here: the next start is where this mark was passed.
STEP verb_mark(CORE_FRAME& frame) {
    int32_t rc = rest_after_mark_name(frame);
    if (rc == CORE_SKIP_TO_MARK &&
        same_names(name_of(frame.code), frame.match_data.start_match_ptr()))
        rc = carrying(frame, CORE_SKIP, frame.subject);
    return end_with(rc);
}

STEP verb_prune(CORE_FRAME& frame) { return end_with(pruned(rest_after_unnamed_verb(frame))); }

STEP verb_prune_named(CORE_FRAME& frame) { return end_with(pruned(rest_after_mark_name(frame))); }

STEP verb_skip(CORE_FRAME& frame) {
    int32_t rc = rest_after_unnamed_verb(frame);
    return end_with(is_skipped_over(rc) ? carrying(frame, CORE_SKIP, frame.subject) : rc);
}

// Passed over while the start loop retries a start at which no mark of a
// skip's name was found.
STEP verb_skip_named(CORE_FRAME& frame) {
    CORE_POSITION next = after_named_verb(frame.code);
    if (frame.match_data.ignore_skip_arg() != 0) {
        frame.code = next;
        return continue_with_next_item();
    }
    int32_t rc = nested_call(frame, frame.subject, next);
    return end_with(is_skipped_over(rc) ? carrying(frame, CORE_SKIP_TO_MARK, name_of(frame.code))
                                        : rc);
}

STEP verb_then(CORE_FRAME& frame) {
    return end_with(thenned(frame, rest_after_unnamed_verb(frame)));
}

STEP verb_then_named(CORE_FRAME& frame) {
    return end_with(thenned(frame, rest_after_mark_name(frame)));
}

STEP verb_commit(CORE_FRAME& frame) {
    int32_t rc = rest_after_unnamed_verb(frame);
    bool commits = rc == CORE_NO_MATCH || rc == CORE_PRUNE || rc == CORE_SKIP ||
                   rc == CORE_SKIP_TO_MARK || rc == CORE_THEN;
    return end_with(commits ? CORE_COMMIT : rc);
}

STEP verb_fail(CORE_FRAME&) { return end_with(CORE_NO_MATCH); }

}  // namespace vestra::P_VESTRA_EXEC_STATIC
