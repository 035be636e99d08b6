/*
 * Runs a search twice, first without the studied shortcuts and then with them, and reports any
 * difference the caller could see or any attempt wrongly passed over. checked_match is installed
 * as the entry check; it saves the caller's slots and mark, makes both runs with the switches and
 * the attempt observer set for each, and puts the saved state back in between. The two outcomes
 * are then compared, and a difference goes to the handler with a description of the call. The
 * caller receives the results of the second run.
 */
#include "tests/proof/shortcut_check.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "matcher/execute_match.hpp"
#include "matcher/shortcut_switch.hpp"
#include "memory/mv_address_array.hpp"

namespace vestra::SHORTCUT_PROOF {

namespace {

// The handler in force until another is set: it stops the program at the first difference, so that
// a run without a test framework cannot overlook one.
void report_and_abort(const std::string& difference) {
    std::fprintf(stderr, "studied shortcuts changed a search: %s\n", difference.c_str());
    std::abort();
}

DIFFERENCE_HANDLER difference_handler = report_and_abort;
CHECK_FIGURES figures;
// Points at the log of the current run and is null outside one. log_attempt relies on it being
// set, so run sets it before the observer. Being a plain global, it serves one run at a time.
std::vector<ATTEMPT>* attempt_log = nullptr;

void log_attempt(const ATTEMPT& attempt) { attempt_log->push_back(attempt); }

// The arguments of one call of the entry.
struct CALL {
    MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern;
    MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block;
    MV_NATURAL_8_POINTER subject;
    int32_t subject_length;
    int32_t start_offset;
    int32_t match_options;
    MV_INTEGER_32_POINTER capture_offsets;
    int32_t capture_offsets_size;
};

// The cell the entry hands the mark back in, when the call asks for one.
MV_POINTER_POINTER<MV_NATURAL_8_POINTER> mark_cell(const CALL& call) {
    if (call.extra_block.is_null()) return MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::make_null();
    PD_VESTRA_EXTRA extra = call.extra_block.item();
    if ((extra.flags & EXTRA_FLAG_MARK) == 0)
        return MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::make_null();
    // The mark field is read only when its flag is set; without the flag, its content says nothing
    // about a cell.
    return extra.mark;
}

// What a call can leave for its caller to see, and its attempts.
struct OUTCOME {
    int32_t rc = 0;
    std::vector<int32_t> slots;
    uintptr_t mark = 0;
    // Refers to one of the two kept logs, not to a copy, so an outcome's attempts last only until
    // the next run with the same switch setting. The two runs of one check use different logs and
    // can be compared.
    std::vector<ATTEMPT>& attempts;
};

// The attempts of the two runs, kept from search to search, so that a
// search allocates what its arguments ask for and not what its attempts
// do (a test counts the allocations of a search).
std::vector<ATTEMPT>& attempts_kept(bool shortcuts_on) {
    constexpr size_t ROOM = size_t{1} << 16;
    // Both vectors are built with 65536 entries on the first call, and clear keeps that capacity.
    // A search with more attempts still works, but its log then has to grow.
    static std::vector<ATTEMPT> kept[2] = {std::vector<ATTEMPT>(ROOM), std::vector<ATTEMPT>(ROOM)};
    std::vector<ATTEMPT>& attempts = kept[shortcuts_on ? 1 : 0];
    attempts.clear();
    return attempts;
}

// The caller's slots and mark cell, as they were before the first run.
class CALLER_STATE {
public:
    // Must be built before the first run, since that run may overwrite the slots and the mark.
    explicit CALLER_STATE(const CALL& call)
        : call_(call), slots_(slots_of(call)), cell_(mark_cell(call)) {
        if (!cell_.is_null()) mark_ = cell_.item();
    }
    void restore() const {
        // put_at takes the value first and the index second.
        for (size_t k = 0; k < slots_.size(); ++k)
            call_.capture_offsets.put_at(slots_[k], static_cast<int32_t>(k));
        if (!cell_.is_null()) cell_.set_item(mark_);
    }
    static std::vector<int32_t> slots_of(const CALL& call) {
        std::vector<int32_t> slots;
        // A call without a vector has no slots to save, whatever size it gives, and restore then
        // writes none.
        if (call.capture_offsets.is_null()) return slots;
        for (int32_t k = 0; k < call.capture_offsets_size; ++k)
            slots.push_back(call.capture_offsets.item_at(k));
        return slots;
    }
    // Reads the cell as it is now, not the saved mark, so run can use it to see what the search
    // has left. 0 stands for both no cell and a null mark.
    uintptr_t mark() const { return cell_.is_null() ? 0 : cell_.item().address(); }

private:
    CALL call_;
    std::vector<int32_t> slots_;
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> cell_;
    MV_NATURAL_8_POINTER mark_;
};

// Sets a value for the life of the object.
template <class T>
class SETTING {
public:
    // The old value is kept before the new one is set, and the destructor puts it back even when
    // the search throws. Copying is ruled out because a second object would restore the place
    // again at its own end.
    SETTING(T& place, T value) : place_(place), kept_(place) { place_ = value; }
    SETTING(const SETTING&) = delete;
    SETTING& operator=(const SETTING&) = delete;
    ~SETTING() { place_ = kept_; }

private:
    T& place_;
    T kept_;
};

OUTCOME run(const CALL& call, bool shortcuts_on, const CALLER_STATE& caller) {
    OUTCOME outcome{0, {}, 0, attempts_kept(shortcuts_on)};
    // Both switches change together, so the first run has neither group of shortcuts and the
    // second has both.
    SETTING<bool> shortcuts(studied_shortcuts_on, shortcuts_on);
    SETTING<bool> refuted_steps(core_shortcuts_on, shortcuts_on);
    SETTING<std::vector<ATTEMPT>*> log(attempt_log, &outcome.attempts);
    SETTING<ATTEMPT_OBSERVER> observer(attempt_observer, log_attempt);
    outcome.rc = P_VESTRA_EXEC_STATIC::execute_match(
        call.compiled_pattern, call.extra_block, call.subject, call.subject_length,
        call.start_offset, call.match_options, call.capture_offsets, call.capture_offsets_size);
    // Copied out at once, because restore and the second run will overwrite the caller's vector.
    outcome.slots = CALLER_STATE::slots_of(call);
    outcome.mark = caller.mark();
    return outcome;
}

std::string shown(const std::vector<ATTEMPT>& attempts) {
    std::string text;
    for (const ATTEMPT& attempt : attempts) {
        // Each attempt appears as start:calls:rc, so one at offset 3 with 12 calls and result 0
        // reads 3:12:0.
        text += ' ' + std::to_string(attempt.start) + ":" + std::to_string(attempt.calls) + ":" +
                std::to_string(attempt.rc);
    }
    return text.empty() ? " none" : text;
}

// What is wrong with the attempts made with the shortcuts: each must be
// the next of those made without them that it is not passed over, the same
// in all, and each passed over must have ended in no match.
std::string attempts_fault(const std::vector<ATTEMPT>& without, const std::vector<ATTEMPT>& with) {
    // Walks both logs in step. With starts 0, 1, 2, 3 without shortcuts and 0, 3 with them, 0
    // pairs up, 1 and 2 must have result 0, and 3 pairs up, leaving next at 2. An entry that finds
    // no partner stops next there, so the final test catches additional or reordered attempts.
    size_t next = 0;
    for (const ATTEMPT& attempt : without) {
        if (next < with.size() && with[next].start == attempt.start) {
            const ATTEMPT& same = with[next++];
            if (same.calls != attempt.calls || same.rc != attempt.rc) return "an attempt differs";
        } else if (attempt.rc != 0) {
            return "an attempt that did not fail was passed over";
        }
    }
    return next == with.size() ? "" : "an attempt was made that was not made before";
}

std::string shown(const std::vector<int32_t>& slots) {
    std::string text;
    for (int32_t slot : slots) text += ' ' + std::to_string(slot);
    return text;
}

std::string outcome_fault(const OUTCOME& without, const OUTCOME& with) {
    // The visible results come first and the attempts last, so the fault named is the one nearest
    // to what a caller would notice.
    if (without.rc != with.rc)
        return "result " + std::to_string(with.rc) + " where it was " + std::to_string(without.rc);
    if (without.slots != with.slots)
        return "slots" + shown(with.slots) + " where they were" + shown(without.slots);
    if (without.mark != with.mark) return "another mark";
    return attempts_fault(without.attempts, with.attempts);
}

// The pattern's code, as hexadecimal bytes.
std::string code_of(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern) {
    PD_COMPILED_PATTERN header = compiled_pattern.item();
    auto block = MV_NATURAL_8_POINTER::make_from_other(compiled_pattern);
    // The code follows the name table: a table at 50 with 3 entries of 6 bytes puts its start at
    // 50 + 18 = 68. The header's size marks the end.
    int32_t start = header.name_table_offset + header.name_count * header.name_entry_size;
    std::string text;
    for (int32_t at = start; at < static_cast<int32_t>(header.size); ++at) {
        static const char digits[] = "0123456789abcdef";
        uint8_t byte = block.item_at(at);
        // The high half of the byte comes first, so 47 is written as 2f.
        text += {' ', digits[byte >> 4], digits[byte & 15]};
    }
    return text;
}

std::string describe(const CALL& call, const OUTCOME& without, const OUTCOME& with) {
    std::string subject;
    // At most 200 bytes of the subject are shown, and a null subject gives an empty text instead
    // of being read.
    for (int32_t k = 0; !call.subject.is_null() && k < std::min(call.subject_length, 200); ++k)
        subject += static_cast<char>(call.subject.item_at(k));
    return "code" + code_of(call.compiled_pattern) + ", subject \"" + subject +
           "\", start offset " + std::to_string(call.start_offset) + ", options " +
           std::to_string(call.match_options) + ", vector " +
           std::to_string(call.capture_offsets_size) +
           "; attempts without:" + shown(without.attempts) + "; with:" + shown(with.attempts);
}

int32_t checked_match(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_pattern,
                      MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block, MV_NATURAL_8_POINTER subject,
                      int32_t subject_length, int32_t start_offset, int32_t match_options,
                      MV_INTEGER_32_POINTER capture_offsets, int32_t capture_offsets_size) {
    CALL call{compiled_pattern, extra_block,   subject,         subject_length,
              start_offset,     match_options, capture_offsets, capture_offsets_size};
    // With the check cleared, the searches made below run directly instead of being checked in
    // turn, which would never end. It is set again on every way out.
    SETTING<MATCH_ENTRY> unchecked(entry_check, nullptr);
    // The stack probe makes no search.
    if (compiled_pattern.is_null())
        return P_VESTRA_EXEC_STATIC::execute_match(compiled_pattern, extra_block, subject,
                                                   subject_length, start_offset, match_options,
                                                   capture_offsets, capture_offsets_size);
    CALLER_STATE caller(call);
    OUTCOME without = run(call, false, caller);
    // Without this, the second run would start from the slots and mark left by the first, and a
    // value it failed to write could pass as equal.
    caller.restore();
    // This run comes last, so the caller's vector and mark agree with the result returned below.
    OUTCOME with = run(call, true, caller);
    ++figures.searches;
    figures.attempts_without += static_cast<long>(without.attempts.size());
    figures.attempts_with += static_cast<long>(with.attempts.size());
    // The handler may return, as one that only records a test failure does; the search then still
    // gives its result.
    if (std::string fault = outcome_fault(without, with); !fault.empty())
        difference_handler(fault + ": " + describe(call, without, with));
    return with.rc;
}

}  // namespace

// Outside a check, both groups of shortcuts are on, so a search that is not being compared uses
// them.
bool studied_shortcuts_on = true;
bool core_shortcuts_on = true;
ATTEMPT_OBSERVER attempt_observer = nullptr;
// Starts as the check itself, so no call is needed to turn the comparison on.
MATCH_ENTRY entry_check = checked_match;

void set_difference_handler(DIFFERENCE_HANDLER handler) { difference_handler = handler; }

CHECK_FIGURES check_figures() { return figures; }

}  // namespace vestra::SHORTCUT_PROOF
