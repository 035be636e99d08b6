#include "matcher/start_positions.hpp"

#include "matcher/byte_scans.hpp"
#include "matcher/core_frame.hpp"
#include "matcher/matcher_newlines.hpp"
#include "matcher/shortcut_switch.hpp"
#include "matcher/start_filter.hpp"
#include "platform/machine_stack.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/newline_tests.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

// The shortcut that moves the start position before an attempt.
enum class START_SKIP : uint8_t { NONE, FIRST_CHAR, LINE_START, START_BITS, STUDIED_BYTES };

// More machine stack than any level of an attempt takes, with the frames
// of the handler that calls the next one: a level and its handler take a
// few hundred bytes, and a few thousand in the sanitizer build.
constexpr size_t LEVEL_STACK_BOUND = 16 * 1024;

class START_POSITION_LOOP {
public:
    START_POSITION_LOOP(const MATCH_ENTRY_STATE& state, MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                        CORE_SEARCH& search);
    START_POSITION_OUTCOME run();

private:
    CORE_POSITION position(int32_t offset) const {
        return CORE_POSITION(state_.subject).plus(offset);
    }
    uint8_t byte_at(int32_t offset) const { return state_.subject.item_at(offset); }
    bool several_newlines() const {
        return nltype_ == NEWLINE_TYPE_ANY || nltype_ == NEWLINE_TYPE_ANYCRLF;
    }
    START_SKIP start_skip() const;
    uint32_t least_length() const;
    void apply_study();
    bool within_limits(const ATTEMPT_COST& cost) const;
    REQUIRED_BYTES required_bytes() const;
    // The first offset from `from` on, before `end`, holding `wanted` or
    // `other`; `end` (or `from`, when past it) when there is none.
    int32_t find_either(int32_t from, int32_t end, uint8_t wanted, uint8_t other) const;
    template <class Stops>
    void advance_start_until(Stops stops_at);

    void limit_to_first_line();
    void skip_to_possible_start();
    void skip_to_line_start();
    void skip_refuted_starts();
    [[gnu::always_inline]] bool rest_can_match();
    void find_last_required_char();
    void prepare_attempt(CORE_POSITION start);
    NEXT_START attempt();
    void step_over_crlf();

    const MATCH_ENTRY_STATE& state_;
    PD_MATCH_DATA_HANDLE match_data_;
    CORE_POSITION start_code_;
    // Apart from the loop, so that the attempts reaching it do not make
    // the loop's own values live in memory.
    CORE_SEARCH& search_;
    int32_t nltype_;
    // What does not change during a search, decided once: the shortcut
    // that moves the start, whether the rest of the subject is tested,
    // the study data's minimum length (0 when none), and whether a start
    // between a CR and an LF may be stepped over.
    START_SKIP skip_;
    bool tests_rest_;
    uint32_t least_length_;
    bool steps_over_crlf_;
    // Only partial matching sets the match data's `hitend`.
    bool watches_hitend_;
    // What the start study allows: the bytes that refute a start, and a
    // search for the required character over the whole subject.
    std::optional<START_FILTER> filter_;
    bool searches_whole_subject_ = false;
    int32_t start_;
    int32_t current_end_;
    // The last start before which the required character lies, once
    // looked for (below every start when there is none).
    std::optional<int32_t> last_start_before_required_char_;
    std::optional<int32_t> partial_start_;
    bool attempted_ = false;
    // A change decided after an attempt, written with the next one's set-up.
    std::optional<int32_t> ignore_skip_arg_;
};

START_POSITION_LOOP::START_POSITION_LOOP(const MATCH_ENTRY_STATE& state,
                                         MV_CLASS_POINTER<PD_MATCH_DATA> match_data,
                                         CORE_SEARCH& search)
    : state_(state), match_data_(handle_of(match_data)), search_(search) {
    start_code_ = match_data_.start_code();
    search_.code_end = CORE_POSITION(MV_NATURAL_8_POINTER::make_from_other(state.compiled_pattern))
                           .plus(static_cast<int32_t>(handle_of(state.compiled_pattern).size()));
    nltype_ = match_data_.nltype();
    skip_ = start_skip();
    tests_rest_ = state.start_shortcuts && match_data_.partial() == PARTIAL_MODE_OFF;
    least_length_ = least_length();
    // With one fixed newline its length never changes during the search.
    steps_over_crlf_ =
        !state.pattern_has_cr_or_lf && (several_newlines() || match_data_.nllen() == 2);
    watches_hitend_ = match_data_.partial() != PARTIAL_MODE_OFF;
    apply_study();
    start_ = state.start_offset;
    current_end_ = state.subject_length;
}

// Where the rest of the subject cannot hold a match from the first start,
// it cannot from a later one either: no shortcut needs to look for one.
START_POSITION_OUTCOME START_POSITION_LOOP::run() {
    if (tests_rest_ && !rest_can_match()) return {CORE_NO_MATCH, partial_start_};
    for (;;) {
        int32_t saved_end = current_end_;
        if (state_.first_line) limit_to_first_line();
        skip_to_possible_start();
        current_end_ = saved_end;
        if (tests_rest_ && !rest_can_match()) break;

        NEXT_START next = attempt();
        if (next.ends_search) return {next.rc, partial_start_};
        ignore_skip_arg_ = next.ignore_skip_arg;
        // In first-line mode a failed attempt at the first newline ends the search.
        if (state_.first_line &&
            newline_at_position(match_data_.pointer(), position(start_), state_.utf))
            break;

        start_ = next.start;
        if (state_.anchored || start_ > current_end_) break;
        step_over_crlf();
    }
    return {CORE_NO_MATCH, partial_start_};
}

int32_t START_POSITION_LOOP::find_either(int32_t from, int32_t end, uint8_t wanted,
                                         uint8_t other) const {
    return from + find_either_byte(state_.subject.plus(from), end - from, wanted, other);
}

template <class Stops>
void START_POSITION_LOOP::advance_start_until(Stops stops_at) {
    while (start_ < current_end_ && !stops_at(start_)) ++start_;
}

void START_POSITION_LOOP::limit_to_first_line() {
    int32_t end = start_;
    while (end < state_.subject_length &&
           !newline_at_position(match_data_.pointer(), position(end), state_.utf))
        ++end;
    current_end_ = end;
}

START_SKIP START_POSITION_LOOP::start_skip() const {
    if (!state_.start_shortcuts) return START_SKIP::NONE;
    if (state_.first_char) return START_SKIP::FIRST_CHAR;
    if (state_.line_start) return START_SKIP::LINE_START;
    if (!state_.start_bits.is_null()) return START_SKIP::START_BITS;
    return START_SKIP::NONE;
}

uint32_t START_POSITION_LOOP::least_length() const {
    if (state_.study_data.is_null()) return 0;
    PD_VESTRA_STUDY_DATA_HANDLE study = handle_of(state_.study_data);
    return (study.flags() & STUDY_FLAG_MIN_LENGTH) != 0 ? study.minlength() : 0;
}

// The shortcuts of the start study pass over attempts that would have
// failed with nothing to show: no result, mark, skip, partial match or
// limit error, and nothing left in the match data or the offset vector
// that was not there before. Such attempts fail at items whose effects the
// study knows (it stops at any other), with no partial matching, and cost
// no more than the study's bound, which the limits in force and the stack
// allow.
void START_POSITION_LOOP::apply_study() {
    bool may_filter = skip_ == START_SKIP::NONE && tests_rest_ && !state_.anchored;
    bool may_search_whole = tests_rest_ && state_.req_char.has_value();
    bool has_later_starts = state_.subject_length > state_.start_offset;
    if (!studied_shortcuts_on() || !has_later_starts || !(may_filter || may_search_whole)) return;
    std::optional<START_STUDY> study =
        study_start(match_data_, start_code_,
                    may_search_whole ? std::optional(required_bytes()) : std::nullopt);
    if (!study) return;
    if (may_filter && study->known_offsets > 0 && within_limits(study->refuted_attempt)) {
        filter_.emplace(*study);
        skip_ = START_SKIP::STUDIED_BYTES;
    }
    searches_whole_subject_ =
        study->attempt_needing_required && within_limits(*study->attempt_needing_required);
}

// What the search for the required character looks for, and from where.
REQUIRED_BYTES START_POSITION_LOOP::required_bytes() const {
    BYTE_SET bytes;
    bytes.add(*state_.req_char);
    bytes.add(state_.req_char_other_case);
    return {bytes, state_.first_char ? 1 : 0};
}

// Whether an attempt of `cost` can end neither in a limit nor for want of
// machine stack: its entries within the match limit, its deepest level
// below the depth limit, and each level above the stack's low mark, which
// no deeper than the reserve lies below the start loop.
bool START_POSITION_LOOP::within_limits(const ATTEMPT_COST& cost) const {
    size_t stack_needed =
        MACHINE_STACK::SAFETY_RESERVE + (cost.depth + size_t{1}) * LEVEL_STACK_BOUND;
    return cost.calls <= match_data_.match_limit() &&
           cost.depth < match_data_.match_limit_recursion() &&
           MACHINE_STACK::remaining_bytes() >= stack_needed;
}

void START_POSITION_LOOP::skip_to_possible_start() {
    switch (skip_) {
        case START_SKIP::NONE:
            return;
        case START_SKIP::FIRST_CHAR:
            start_ =
                find_either(start_, current_end_, *state_.first_char, state_.first_char_other_case);
            return;
        case START_SKIP::LINE_START:
            skip_to_line_start();
            return;
        case START_SKIP::START_BITS:
            advance_start_until([this](int32_t at) {
                uint8_t byte = byte_at(at);
                return (state_.start_bits.item_at(byte / 8) & (1u << (byte % 8))) != 0;
            });
            return;
        case START_SKIP::STUDIED_BYTES:
            skip_refuted_starts();
            return;
    }
}

// An attempt from a start that the study's bytes refute fails at the
// refuting byte, on every way through the pattern, or before it; on its
// way it meets only items the study walked. A start between a CR and an
// LF that follows one passed over is passed over too: the loop would have
// stepped over it after that start's failed attempt.
void START_POSITION_LOOP::skip_refuted_starts() {
    const auto* subject = static_cast<const uint8_t*>(state_.subject.c_pointer());
    int32_t entry = start_;
    for (;;) {
        start_ = filter_->first_possible(subject, start_, current_end_, state_.subject_length);
        if (start_ == entry || start_ >= current_end_ || !steps_over_crlf_ ||
            byte_at(start_ - 1) != CR || byte_at(start_) != LF)
            return;
        ++start_;
    }
}

// Not in the first iteration: the start offset itself may begin a line.
void START_POSITION_LOOP::skip_to_line_start() {
    if (start_ <= state_.start_offset) return;
    advance_start_until([this](int32_t at) {
        return newline_before_position(match_data_.pointer(), position(at), state_.utf);
    });
    // Under the conventions of several newlines a CR LF ends after its LF.
    if (byte_at(start_ - 1) == CR && several_newlines() && start_ < current_end_ &&
        byte_at(start_) == LF)
        ++start_;
}

// Over the whole subject, the search for the required character ends the
// search as soon as none is left: every attempt from there on fails, and
// the study bounds each of them (the search without it would have ended
// too, once fewer than REQUIRED_CHAR_SCAN_LIMIT bytes were left, after
// those attempts).
inline bool START_POSITION_LOOP::rest_can_match() {
    int32_t left = current_end_ - start_;
    if (static_cast<uint32_t>(left) < least_length_) return false;
    if (!state_.req_char || (left >= REQUIRED_CHAR_SCAN_LIMIT && !searches_whole_subject_))
        return true;
    if (!last_start_before_required_char_) find_last_required_char();
    return start_ <= *last_start_before_required_char_;
}

// The required character is looked for from a start on, or from the byte
// after it when a first character is known: the subject holds one there
// exactly when its last one is not before that, which one search from the
// end finds for all starts.
void START_POSITION_LOOP::find_last_required_char() {
    int32_t last = find_last_either_byte(state_.subject, state_.subject_length, *state_.req_char,
                                         state_.req_char_other_case);
    last_start_before_required_char_ = state_.first_char ? last - 1 : last;
}

// Also clears the mark left by the attempt before (the set-up left none
// for the first one).
void START_POSITION_LOOP::prepare_attempt(CORE_POSITION start) {
    if (ignore_skip_arg_) match_data_.set_ignore_skip_arg(*ignore_skip_arg_);
    ignore_skip_arg_.reset();
    match_data_.set_mark(MV_NATURAL_8_POINTER::make_null());
    match_data_.set_start_match_ptr(start);
    match_data_.set_start_used_ptr(start);
    match_data_.set_match_call_count(0);
    match_data_.set_match_function_type(CALL_PLAIN);
    match_data_.set_end_offset_top(0);
}

NEXT_START START_POSITION_LOOP::attempt() {
    CORE_POSITION start = position(start_);
    prepare_attempt(start);
    int32_t rc = match_attempt(start, start_code_, search_, match_data_, !attempted_);
    attempted_ = true;
    observe_attempt(start_, match_data_.match_call_count(), rc);
    if (watches_hitend_ && match_data_.hitend() != 0 && !partial_start_)
        partial_start_ = match_data_.start_used_ptr().difference(state_.subject);
    return next_start_after(rc, start_, match_data_.start_match_ptr().difference(state_.subject));
}

// No attempt starts between the CR and the LF of a two-byte newline unless
// the pattern itself mentions CR or LF.
void START_POSITION_LOOP::step_over_crlf() {
    if (!steps_over_crlf_ || start_ <= state_.start_offset || start_ >= current_end_) return;
    if (byte_at(start_ - 1) == CR && byte_at(start_) == LF) ++start_;
}

}  // namespace

START_POSITION_OUTCOME try_start_positions(const MATCH_ENTRY_STATE& state,
                                           MV_CLASS_POINTER<PD_MATCH_DATA> match_data) {
    CORE_SEARCH search;
    return START_POSITION_LOOP(state, match_data, search).run();
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
