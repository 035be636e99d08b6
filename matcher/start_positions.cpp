#include "matcher/start_positions.hpp"

#include "matcher/byte_scans.hpp"
#include "matcher/core_frame.hpp"
#include "matcher/matcher_newlines.hpp"
#include "records/compiled_pattern_format.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

namespace {

constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

// The shortcut that moves the start position before an attempt.
enum class START_SKIP : uint8_t { NONE, FIRST_CHAR, LINE_START, START_BITS };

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
    // The first offset from `from` on, before `end`, holding `wanted` or
    // `other`; `end` (or `from`, when past it) when there is none.
    int32_t find_either(int32_t from, int32_t end, uint8_t wanted, uint8_t other) const;
    template <class Stops>
    void advance_start_until(Stops stops_at);

    void limit_to_first_line();
    void skip_to_possible_start();
    void skip_to_line_start();
    bool rest_can_match();
    bool required_char_ahead();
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
    int32_t start_;
    int32_t current_end_;
    int32_t required_char_found_at_;
    std::optional<int32_t> partial_start_;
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
    start_ = state.start_offset;
    current_end_ = state.subject_length;
    required_char_found_at_ = state.start_offset - 1;
}

START_POSITION_OUTCOME START_POSITION_LOOP::run() {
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

bool START_POSITION_LOOP::rest_can_match() {
    if (static_cast<uint32_t>(current_end_ - start_) < least_length_) return false;
    return !state_.req_char || current_end_ - start_ >= REQUIRED_CHAR_SCAN_LIMIT ||
           required_char_ahead();
}

// Searches afresh only once the start has passed the place last found.
bool START_POSITION_LOOP::required_char_ahead() {
    int32_t from = state_.first_char ? start_ + 1 : start_;
    if (from <= required_char_found_at_) return true;
    int32_t found = find_either(from, current_end_, *state_.req_char, state_.req_char_other_case);
    if (found >= current_end_) return false;
    required_char_found_at_ = found;
    return true;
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
    int32_t rc = match_attempt(start, start_code_, search_, match_data_);
    if (match_data_.hitend() != 0 && !partial_start_)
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
