// The repeat of a one-character item, shared by every repeat handler: the
// repeat tables, the bounds of a repeat-grid item and of a repeat suffix,
// and the loop of the repeat (the fixed minimum, then the lazy loop, or the
// greedy run with its backing off or its possessive end). Only the
// backtracking points make nested calls, one after another, so a long run
// never deepens the recursion.
//
// The loop is parameterised by a repetition: how one repetition is taken
// at the current subject position, and how one is given back. A byte test
// makes the repetition of most items; line breaks, the dot, any byte and
// back references bring their own. Tested by tests/matcher/literal_test.cpp
// and tests/matcher/long_repeat_test.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>

#include "matcher/core_frame.hpp"
#include "matcher/refuted_steps.hpp"
#include "memory/mv_static.hpp"

namespace vestra::P_VESTRA_EXEC_STATIC {

// A maximum with no upper limit.
inline constexpr int32_t UNLIMITED_REPEAT_COUNT = 0x7FFFFFFF;

// Least and greatest count of the repeat kinds 0 to 5 (star, plus and
// question mark, each greedy then lazy); a greatest count of 0 stands for
// no limit. The repeat handlers read the constants; the tables are built
// from them on first use.
inline constexpr std::array<int8_t, 6> REPEAT_MINIMA = {0, 0, 1, 1, 0, 0};
inline constexpr std::array<int8_t, 6> REPEAT_MAXIMA = {0, 0, 0, 0, 1, 1};
const MV_STATIC<MV_INTEGER_8_ARRAY>& repeat_min_table();
const MV_STATIC<MV_INTEGER_8_ARRAY>& repeat_max_table();

struct REPEAT_BOUNDS {
    int32_t minimum;
    int32_t maximum;
    bool lazy;
    bool possessive;
};

// An item that is not repeated: one repetition, given back by no one.
inline constexpr REPEAT_BOUNDS SINGLE_REPETITION = {1, 1, false, false};

// The bounds of repeat kind 0 to 5, from the tables.
REPEAT_BOUNDS repeat_bounds_of_kind(int32_t kind);

// The bounds of a repeat-grid item whose opcode lies `slot` (0 to 12) into
// its block; moves `code` from the opcode to the item's character or type.
REPEAT_BOUNDS grid_repeat_bounds(int32_t slot, CORE_POSITION& code);

// The bounds of the repeat suffix at `code` after a class or a back
// reference, one repetition when the byte there is no suffix; moves `code`
// past the suffix.
REPEAT_BOUNDS suffix_repeat_bounds(CORE_POSITION& code);

// What came of taking one repetition at a position before the subject end.
enum class TAKEN : uint8_t {
    ONE,       // taken: the subject position is past it
    LAST,      // taken, and a greedy run stops after it at once
    REFUSED,   // not there; the position is unchanged
    CUT_OFF,   // the subject ends inside it; the position is unchanged
    PARTIAL,   // the match ends with EXEC_PARTIAL
    BAD_ITEM,  // the item cannot be matched: EXEC_INTERNAL_ERROR
};

// Repetitions of one byte each are given back one byte at a time.
struct GIVES_BACK_ONE_BYTE {
    static void give_back(CORE_FRAME& frame, CORE_POSITION) {
        frame.subject = frame.subject.minus(1);
    }
};

// The repetition of a one-byte item whose byte test is `matches`.
template <class TEST>
struct BYTE_REPETITION : GIVES_BACK_ONE_BYTE {
    TEST matches;

    TAKEN take(CORE_FRAME& frame) const {
        if (!matches(frame.subject.item())) return TAKEN::REFUSED;
        frame.subject = frame.subject.plus(1);
        return TAKEN::ONE;
    }
    // How many of the `limit` bytes from `at` on pass, from the first on.
    int32_t run_length(MV_NATURAL_8_POINTER at, int32_t limit) const {
        int32_t taken = 0;
        while (taken < limit && matches(at.item_at(taken))) ++taken;
        return taken;
    }
};

template <class TEST>
BYTE_REPETITION<TEST> byte_repetition(TEST matches) {
    return {{}, matches};
}

// The byte test of a 256-bit map: byte b is in it when bit (b AND 7) of
// map byte (b / 8) is set.
struct BYTE_MAP_TEST {
    MV_NATURAL_8_POINTER map;

    bool operator()(uint8_t byte) const { return (map.item_at(byte >> 3) >> (byte & 7) & 1) != 0; }
};

// A repetition that declares `TAKES_ANY_BYTE` takes every byte there is:
// its fixed minimum is one comparison of lengths.
template <class REPETITION>
concept TAKES_ANY_BYTE = REPETITION::TAKES_ANY_BYTE;

// A repetition of one byte each that can say how long a run is at once,
// with the subject position and its end held in registers.
template <class REPETITION>
concept SCANS_A_RUN = requires(const REPETITION& repetition, MV_NATURAL_8_POINTER at) {
    { repetition.run_length(at, 0) } -> std::same_as<int32_t>;
};

// A repeat in a repeated lookahead scans from each position of a run to
// its end again. The search keeps the last run scanned that went on past
// this many bytes (a shorter one costs no more to scan again than its
// count), and a scan of the same item from inside it goes on from its
// stop, so each byte of a long run is scanned once however often it is
// asked for.
inline constexpr int32_t KEPT_RUN_BYTES = 16;

// How many of the `limit` bytes from the current subject position pass
// when the first KEPT_RUN_BYTES do: from the kept run that covers the
// position, which grows by what a scan past its stop finds, or by a scan
// of the rest, which is kept.
template <class REPETITION>
[[gnu::noinline]] int32_t long_run_length(const CORE_FRAME& frame, const REPETITION& repetition,
                                          int32_t limit) {
    SCANNED_RUN& kept = frame.search->last_run;
    uintptr_t at = frame.subject.address();
    if (!kept.covers(frame.code, frame.subject)) {
        kept = {frame.code.address(), at, at + KEPT_RUN_BYTES, false};
    } else if (kept.ends_run || kept.stop - at >= static_cast<uintptr_t>(limit)) {
        return static_cast<int32_t>(std::min(kept.stop - at, static_cast<uintptr_t>(limit)));
    }
    auto known = static_cast<int32_t>(kept.stop - at);
    int32_t taken = known + repetition.run_length(frame.subject.plus(known), limit - known);
    kept.stop = at + static_cast<uintptr_t>(taken);
    kept.ends_run = taken < limit || kept.stop == frame.match_data.end_subject().address();
    return taken;
}

// How many of the `limit` bytes from the current subject position pass,
// as a scan from there finds it.
template <class REPETITION>
int32_t scanned_run_length(const CORE_FRAME& frame, const REPETITION& repetition, int32_t limit) {
    if constexpr (TAKES_ANY_BYTE<REPETITION>) {
        return repetition.run_length(frame.subject.view(), limit);
    } else {
        int32_t head = repetition.run_length(frame.subject.view(), std::min(limit, KEPT_RUN_BYTES));
        if (head < KEPT_RUN_BYTES || head == limit) return head;
        return long_run_length(frame, repetition, limit);
    }
}

// One repetition that must be there, or the level fails; the step goes on
// with the next item when it was taken.
template <class REPETITION>
STEP take_or_fail(CORE_FRAME& frame, const REPETITION& repetition) {
    if (frame.at_subject_end()) return fail_at_subject_end(frame);
    switch (repetition.take(frame)) {
        case TAKEN::ONE:
        case TAKEN::LAST:
            return continue_with_next_item();
        case TAKEN::REFUSED:
            return end_with(CORE_NO_MATCH);
        case TAKEN::CUT_OFF:
            frame.subject = frame.match_data.end_subject();
            return fail_at_subject_end(frame);
        case TAKEN::PARTIAL:
            return end_with(EXEC_PARTIAL);
        case TAKEN::BAD_ITEM:
            break;
    }
    return end_with(EXEC_INTERNAL_ERROR);
}

template <class REPETITION>
STEP take_fixed_minimum(CORE_FRAME& frame, int32_t minimum, const REPETITION& repetition) {
    if constexpr (TAKES_ANY_BYTE<REPETITION>) {
        if (frame.bytes_left() < minimum) return fail_at_subject_end(frame);
        frame.subject = frame.subject.plus(minimum);
        return continue_with_next_item();
    }
    for (int32_t i = 0; i < minimum; ++i) {
        STEP step = take_or_fail(frame, repetition);
        if (step.kind != STEP::NEXT_ITEM) return step;
    }
    return continue_with_next_item();
}

// The lazy steps from `count` on whose calls the byte refutes and whose
// repetitions are there, taken in one move: each would have counted its
// levels, found the byte refuting it and taken the byte, as the run's scan
// does; the first step after them is made in full.
template <class REPETITION>
[[gnu::noinline]] int32_t take_refuted_lazy_steps(CORE_FRAME& frame, int32_t& count,
                                                  int32_t maximum, const REPETITION& repetition,
                                                  const REFUTED_STEP& refuted) {
    int32_t refuted_run =
        std::min(refuted_positions_ahead(frame, refuted.literal), maximum - count);
    int32_t steps = repetition.run_length(frame.subject.view(), refuted_run);
    int32_t rc = run_refuted_steps(frame, refuted, steps, [&frame](int32_t steps_run) {
        return frame.subject.plus(steps_run - 1);
    });
    if (rc != CORE_NO_MATCH) return rc;
    frame.subject = frame.subject.plus(steps);
    count += steps;
    return CORE_NO_MATCH;
}

// The rest of the pattern from the current position, at count `count` of
// a lazy repeat; when the steps from here on are refuted, after them.
template <class REPETITION>
int32_t lazy_step(CORE_FRAME& frame, int32_t& count, int32_t maximum, const REPETITION& repetition,
                  const REFUTED_STEP& refuted) {
    if constexpr (SCANS_A_RUN<REPETITION>) {
        if (count < maximum && step_is_refuted(frame, refuted)) {
            int32_t rc = take_refuted_lazy_steps(frame, count, maximum, repetition, refuted);
            if (rc != CORE_NO_MATCH) return rc;
        }
    }
    return nested_call(frame, frame.subject, frame.code);
}

template <class REPETITION>
[[gnu::noinline]] STEP run_lazy_repeat(CORE_FRAME& frame, int32_t count, int32_t maximum,
                                       const REPETITION& repetition) {
    REFUTED_STEP refuted = refuted_step_of(frame, frame.code);
    for (;; ++count) {
        int32_t rest = lazy_step(frame, count, maximum, repetition, refuted);
        if (rest != CORE_NO_MATCH) return end_with(rest);
        if (count >= maximum) return end_with(CORE_NO_MATCH);
        STEP step = take_or_fail(frame, repetition);
        if (step.kind != STEP::NEXT_ITEM) return step;
    }
}

// A greedy run that meets the subject end stops there, unless the
// subject-end rule ends the match (false, with `result` set).
inline bool run_stops_at_subject_end(CORE_FRAME& frame, int32_t& result) {
    result = EXEC_PARTIAL;
    return !subject_end_ends_match(frame, frame.match_data.end_subject());
}

// Takes repetitions from `count` on while fewer than `maximum` are taken
// and the next one is there; false when that ends the match, `result`
// then holding how.
template <class REPETITION>
bool extend_greedy_run(CORE_FRAME& frame, int32_t count, int32_t maximum,
                       const REPETITION& repetition, int32_t& result) {
    if (count >= maximum) return true;
    if constexpr (SCANS_A_RUN<REPETITION>) {
        int32_t wanted = maximum - count;
        int32_t room = frame.bytes_left();
        int32_t taken = scanned_run_length(frame, repetition, std::min(wanted, room));
        frame.subject = frame.subject.plus(taken);
        if (taken < room || taken == wanted) return true;
        return run_stops_at_subject_end(frame, result);
    }
    for (; count < maximum; ++count) {
        if (frame.at_subject_end()) return run_stops_at_subject_end(frame, result);
        switch (repetition.take(frame)) {
            case TAKEN::ONE:
                continue;
            case TAKEN::LAST:
            case TAKEN::REFUSED:
                return true;
            case TAKEN::CUT_OFF:
                return run_stops_at_subject_end(frame, result);
            case TAKEN::PARTIAL:
                result = EXEC_PARTIAL;
                return false;
            case TAKEN::BAD_ITEM:
                result = EXEC_INTERNAL_ERROR;
                return false;
        }
    }
    return true;
}

// Tries the rest of the pattern after the run that ends at the current
// subject position, then after each shorter one down to `run_start`; no
// position before the run's start is ever formed.
// The back-off steps from the current position down whose calls the byte
// refutes, taken in one move down to the last of them: each would have
// counted its levels and failed, and given back its one byte.
[[gnu::noinline]] inline int32_t give_back_refuted_steps(CORE_FRAME& frame, CORE_POSITION run_start,
                                                         const REFUTED_STEP& refuted) {
    int32_t steps = refuted_positions_back(frame, run_start, refuted.literal);
    int32_t rc = run_refuted_steps(frame, refuted, steps, [&frame](int32_t steps_run) {
        return frame.subject.minus(steps_run - 1);
    });
    if (rc != CORE_NO_MATCH) return rc;
    frame.subject = frame.subject.minus(steps - 1);
    return CORE_NO_MATCH;
}

// The rest of the pattern after the run that ends at the current position,
// or after the shortest of the refuted ones from here down.
template <class REPETITION>
int32_t back_off_step(CORE_FRAME& frame, CORE_POSITION run_start, const REFUTED_STEP& refuted) {
    if constexpr (std::derived_from<REPETITION, GIVES_BACK_ONE_BYTE>) {
        if (step_is_refuted(frame, refuted))
            return give_back_refuted_steps(frame, run_start, refuted);
    }
    return nested_call(frame, frame.subject, frame.code);
}

template <class REPETITION>
STEP back_off_repeat(CORE_FRAME& frame, CORE_POSITION run_start, const REPETITION& repetition) {
    REFUTED_STEP refuted = refuted_step_of(frame, frame.code);
    for (;;) {
        int32_t rest = back_off_step<REPETITION>(frame, run_start, refuted);
        if (rest != CORE_NO_MATCH) return end_with(rest);
        if (frame.subject.address() <= run_start.address()) return end_with(CORE_NO_MATCH);
        repetition.give_back(frame, run_start);
    }
}

template <class REPETITION>
STEP run_greedy_repeat(CORE_FRAME& frame, const REPEAT_BOUNDS& bounds,
                       const REPETITION& repetition) {
    CORE_POSITION run_start = frame.subject;
    int32_t result = CORE_NO_MATCH;
    if (!extend_greedy_run(frame, bounds.minimum, bounds.maximum, repetition, result))
        return end_with(result);
    if (bounds.possessive) return continue_with_next_item();
    return back_off_repeat(frame, run_start, repetition);
}

// The repeat of `repetition` within `bounds`, with the code position
// already on the rest of the pattern.
template <class REPETITION>
STEP run_repetitions(CORE_FRAME& frame, const REPEAT_BOUNDS& bounds, const REPETITION& repetition) {
    STEP minimum = take_fixed_minimum(frame, bounds.minimum, repetition);
    if (minimum.kind != STEP::NEXT_ITEM) return minimum;
    if (bounds.minimum == bounds.maximum) return continue_with_next_item();
    if (bounds.lazy) return run_lazy_repeat(frame, bounds.minimum, bounds.maximum, repetition);
    return run_greedy_repeat(frame, bounds, repetition);
}

// The repeat of a one-byte item whose byte test is `matches`.
template <class TEST>
STEP run_repeat(CORE_FRAME& frame, const REPEAT_BOUNDS& bounds, TEST matches) {
    return run_repetitions(frame, bounds, byte_repetition(matches));
}

}  // namespace vestra::P_VESTRA_EXEC_STATIC
