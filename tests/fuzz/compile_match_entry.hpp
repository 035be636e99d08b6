// One fuzz input through the compile and match entries and through the
// program's own run, on the large-stack runner. Shared by the fuzz target
// and by the replay test, so that the normal builds run the same checks.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/compile_entry.hpp"
#include "driver/vestra.hpp"
#include "matcher/execute_match.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_utilities.hpp"
#include "platform/errors.hpp"
#include "platform/startup.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"
#include "tests/support/engine_faults.hpp"

namespace vestra::fuzz {

// An input is a pattern, a 0 byte, CONTROL_BYTES control bytes and the
// subject. Without a 0 byte the whole input is the pattern; missing control
// bytes are 0.
inline constexpr size_t CONTROL_BYTES = 8;

// Bytes as a report shows them: printable ASCII as it is, others escaped.
template <class BYTES>
std::string printable(const BYTES& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (auto byte : bytes) {
        auto value = static_cast<uint8_t>(byte);
        if (value >= 0x20 && value < 0x7F && value != '\\') {
            text += static_cast<char>(value);
        } else {
            text += "\\x";
            text += digits[value >> 4];
            text += digits[value & 0xF];
        }
    }
    return text;
}

struct FUZZ_INPUT {
    std::string pattern;
    // Compiled with as it stands, so that refusals are reached, and with
    // its refused bits cleared.
    uint32_t option_word = 0;
    // The offset vector's size, as -1 + vector_choice % 41.
    uint8_t vector_choice = 0;
    // The start offset, as -1 + offset_choice % (subject length + 3).
    uint8_t offset_choice = 0;
    // Bit 15 set: the option word as match options; else the low bits
    // spread over the accepted match options.
    uint16_t match_choice = 0;
    std::string subject;
};

inline FUZZ_INPUT split_input(const uint8_t* data, size_t size) {
    FUZZ_INPUT input;
    const uint8_t* end = data + size;
    const uint8_t* pattern_end = std::find(data, end, uint8_t{0});
    input.pattern.assign(data, pattern_end);
    if (pattern_end == end) return input;
    uint8_t control[CONTROL_BYTES] = {};
    const uint8_t* controls = pattern_end + 1;
    size_t control_count = std::min(CONTROL_BYTES, static_cast<size_t>(end - controls));
    std::memcpy(control, controls, control_count);
    input.option_word = uint32_t{control[0]} | uint32_t{control[1]} << 8 |
                        uint32_t{control[2]} << 16 | uint32_t{control[3]} << 24;
    input.vector_choice = control[4];
    input.offset_choice = control[5];
    input.match_choice = static_cast<uint16_t>(control[6] | control[7] << 8);
    input.subject.assign(controls + control_count, end);
    return input;
}

// The bits of `bits`, lowest first, placed on the set bits of `mask`.
inline uint32_t spread_over(uint32_t bits, uint32_t mask) {
    uint32_t spread = 0;
    for (uint32_t place = 1; place != 0 && bits != 0; place <<= 1) {
        if ((mask & place) == 0) continue;
        if ((bits & 1) != 0) spread |= place;
        bits >>= 1;
    }
    return spread;
}

struct MATCH_CALL {
    int32_t vector_size = VESTRA::REPORT_VECTOR_SIZE;
    int32_t start_offset = 0;
    int32_t match_options = 0;
};

inline MATCH_CALL controlled_call(const FUZZ_INPUT& input) {
    MATCH_CALL call;
    call.vector_size = -1 + input.vector_choice % 41;
    call.start_offset = -1 + static_cast<int32_t>(input.offset_choice % (input.subject.size() + 3));
    uint32_t options = (input.match_choice & 0x8000) != 0
                           ? input.option_word
                           : spread_over(input.match_choice, ~MATCH_OPTIONS_REJECTED);
    call.match_options = static_cast<int32_t>(options);
    return call;
}

// One call of the match entry and what it left: the result and the slots
// of the offset vector, and whether the guard slots after them held.
struct MATCH_RUN {
    MATCH_CALL call;
    int32_t rc = 0;
    std::vector<int32_t> slots;
    bool guards_intact = false;
};

// The limits of the fuzzing runs, far below the program's: the fuzzing
// build takes microseconds per call of the core, and a search that needs
// more calls has nothing new to show.
inline constexpr uint32_t FUZZ_MATCH_LIMIT = 10000;
inline constexpr uint32_t FUZZ_DEPTH_LIMIT = 5000;

// An extra block that holds the fuzzing limits and nothing else.
class LIMITS_BLOCK {
public:
    LIMITS_BLOCK() : extra_(MV_CLASS_ARRAY<PD_VESTRA_EXTRA>::make_with_dimensions({1})) {
        PD_VESTRA_EXTRA extra = extra_.item();
        extra.flags = EXTRA_FLAG_MATCH_LIMIT | EXTRA_FLAG_MATCH_LIMIT_RECURSION;
        extra.match_limit = FUZZ_MATCH_LIMIT;
        extra.match_limit_recursion = FUZZ_DEPTH_LIMIT;
        for (const char* field : {"flags", "match_limit", "match_limit_recursion"})
            extra.write_field(field);
    }
    MV_CLASS_POINTER<PD_VESTRA_EXTRA> pointer() const { return extra_.pointer(); }

private:
    MV_CLASS_ARRAY<PD_VESTRA_EXTRA> extra_;
};

inline bool is_limit(int32_t rc) { return rc == EXEC_MATCH_LIMIT || rc == EXEC_DEPTH_LIMIT; }

// The subject goes in a block of exactly its length and the vector is
// followed by guard slots, so that a stray read or write shows.
inline MATCH_RUN run_match(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled,
                           const std::string& subject, const MATCH_CALL& call) {
    constexpr int32_t GUARD_SLOTS = 4;
    constexpr int32_t GUARD_VALUE = 0x5A5A5A5A;
    auto subject_block = std::make_unique<uint8_t[]>(subject.size());
    std::memcpy(subject_block.get(), subject.data(), subject.size());
    size_t slot_count = static_cast<size_t>(std::max(call.vector_size, 0));
    std::vector<int32_t> slots(slot_count + GUARD_SLOTS, -7);
    std::fill(slots.begin() + static_cast<ptrdiff_t>(slot_count), slots.end(), GUARD_VALUE);
    MATCH_RUN run{call, 0, {}, false};
    LIMITS_BLOCK limits;
    run.rc = P_VESTRA_EXEC_STATIC::execute_match(
        compiled, limits.pointer(), MV_NATURAL_8_POINTER::make_from_pointer(subject_block.get()),
        static_cast<int32_t>(subject.size()), call.start_offset, call.match_options,
        MV_INTEGER_32_POINTER::make_from_pointer(slots.data()), call.vector_size);
    run.guards_intact = std::all_of(slots.begin() + static_cast<ptrdiff_t>(slot_count), slots.end(),
                                    [](int32_t value) { return value == GUARD_VALUE; });
    slots.resize(slot_count);
    run.slots = std::move(slots);
    return run;
}

// The most pairs a match may report: those below two thirds of the vector,
// and pair 0 alone in a vector of 2 slots.
inline int32_t pair_limit(int32_t vector_size) {
    return std::max(vector_size / 3, vector_size >= 2 ? 1 : 0);
}

// The pairs a result vouches for: those it counts; after a match whose
// captures did not all fit, those below the limit; pair 0 of a partial
// match.
inline int32_t vouched_pairs(const MATCH_RUN& run) {
    if (run.rc > 0) return run.rc;
    bool pair_0_written = run.call.vector_size >= 2;
    if (run.rc == EXEC_VECTOR_TOO_SMALL && pair_0_written) return pair_limit(run.call.vector_size);
    if (run.rc == EXEC_PARTIAL && pair_0_written) return 1;
    return 0;
}

// Whether a call earned `rc`: a refusal of its own arguments, or an outcome
// of matching. Codes that speak of a broken pattern, of code the core
// cannot run or of null arguments are never earned here, as every pattern
// comes from the compiler.
inline bool is_earned(int32_t rc, const MATCH_CALL& call, int32_t subject_length) {
    switch (rc) {
        case EXEC_NO_MATCH:
        case EXEC_MATCH_LIMIT:
        case EXEC_DEPTH_LIMIT:
        case EXEC_RECURSION_LOOP:
        case EXEC_PARTIAL:
        case EXEC_PARTIAL_REFUSED:
        case EXEC_BAD_NEWLINE:
            return true;
        case EXEC_BAD_OPTION:
            return (static_cast<uint32_t>(call.match_options) & MATCH_OPTIONS_REJECTED) != 0;
        case EXEC_BAD_VECTOR_SIZE:
            return call.vector_size < 0;
        case EXEC_BAD_START_OFFSET:
            return call.start_offset < 0 || call.start_offset > subject_length;
        default:
            return rc >= 0 && rc <= pair_limit(call.vector_size);
    }
}

// What is wrong with the pairs a run vouches for: each is unset or lies
// within the subject, its start not after its end. The match itself may
// end before it starts: a "\\K" inside a lookahead moves its start past the
// place where the match ends ("(?=ab\\K)" on "ab" gives 2..0).
inline std::string bad_pair(const MATCH_RUN& run, int32_t subject_length) {
    for (int32_t pair = 0; pair < vouched_pairs(run); ++pair) {
        int32_t start = run.slots[static_cast<size_t>(2 * pair)];
        int32_t end = run.slots[static_cast<size_t>(2 * pair + 1)];
        bool unset = start == -1 && end == -1;
        bool out_of_order = start > end && pair > 0;
        if (!unset && (start < 0 || start > subject_length || end < 0 || end > subject_length ||
                       out_of_order))
            return "pair " + std::to_string(pair) + " is " + std::to_string(start) + ".." +
                   std::to_string(end);
    }
    return "";
}

// A match, no match or partial match: results that other calls for the
// same subject must repeat. Limits and a recursion loop may depend on the
// start positions tried.
inline bool is_comparable(int32_t rc) { return rc >= EXEC_NO_MATCH || rc == EXEC_PARTIAL; }

// What differs between two runs of the same search, `wider` with at least
// as many slots as `run`: a match may count more pairs with more slots (a
// capture that did not fit is not counted, unless it left no slot free);
// the pairs `run` vouches for are the same.
inline std::string disagreement(const MATCH_RUN& run, const MATCH_RUN& wider) {
    if (!is_comparable(run.rc) || !is_comparable(wider.rc)) return "";
    bool fitted_more = run.rc >= 0 && wider.rc > 0 && wider.rc >= run.rc &&
                       wider.call.vector_size > run.call.vector_size;
    if (run.rc != wider.rc && !fitted_more)
        return "result " + std::to_string(wider.rc) + " where the first run gave " +
               std::to_string(run.rc);
    auto vouched_slots = static_cast<ptrdiff_t>(2 * vouched_pairs(run));
    if (!std::equal(run.slots.begin(), run.slots.begin() + vouched_slots, wider.slots.begin()))
        return "other pairs";
    return "";
}

// Walks the items of a compiled pattern's code, each opcode to `visit`, and
// tells what is wrong with them: every item starts with an opcode and lies
// within the block, and END_OF_PATTERN ends the code. Bytes may follow it:
// the measured length keeps what a "{0}" took out.
template <class VISIT>
std::string walk_code(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled, VISIT visit) {
    PD_COMPILED_PATTERN header = compiled.item();
    auto block = MV_NATURAL_8_POINTER::make_from_pointer(compiled.c_pointer());
    auto end = static_cast<int32_t>(header.size);
    int32_t at = header.name_table_offset + header.name_entry_size * header.name_count;
    while (at < end) {
        uint8_t opcode = block.item_at(at);
        if (opcode >= OPCODE_COUNT)
            return "byte " + std::to_string(opcode) + " as opcode at " + std::to_string(at);
        if (opcode == END_OF_PATTERN) return "";
        visit(opcode);
        int32_t length = item_length(block.plus(at));
        if (length <= 0 || at + length > end) return "item past the block at " + std::to_string(at);
        at += length;
    }
    return "code without an end";
}

inline std::string code_fault(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled) {
    return walk_code(compiled, [](uint8_t) {});
}

// The start shortcuts apply in partial mode too. They pass over starts at
// which no whole match can begin, but where an assertion can still reach
// the subject's end: "(?=a;){" gives a partial match on "a" only when they
// are off. A partial result may therefore come or go with them.
inline bool partial_may_differ(const MATCH_RUN& run, const MATCH_RUN& unhinted) {
    auto options = static_cast<uint32_t>(run.call.match_options);
    bool partial_mode = (options & (OPT_PARTIAL_SOFT | OPT_PARTIAL_HARD)) != 0;
    return partial_mode && (run.rc == EXEC_PARTIAL || unhinted.rc == EXEC_PARTIAL);
}

// A "(*COMMIT)" ends the search at the first start where it is reached, and
// the start shortcuts decide which starts are tried: "(*COMMIT)abc" finds
// "abc" in "xyzabc" only with them.
inline bool commit_may_differ(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled) {
    bool commits = false;
    walk_code(compiled, [&commits](uint8_t opcode) { commits |= opcode == VERB_COMMIT; });
    return commits;
}

inline std::string describe(const MATCH_CALL& call) {
    return "vector " + std::to_string(call.vector_size) + ", offset " +
           std::to_string(call.start_offset) + ", options " + std::to_string(call.match_options);
}

// What went wrong in one run: a result not earned, a write past the vector,
// pairs outside the subject, or a result that changes when the start-of-
// match shortcuts are off or when the vector has room for every group.
inline std::string run_fault(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled,
                             const std::string& subject, const MATCH_CALL& call) {
    auto length = static_cast<int32_t>(subject.size());
    MATCH_RUN run = run_match(compiled, subject, call);
    if (!is_earned(run.rc, call, length)) return "result " + std::to_string(run.rc);
    if (!run.guards_intact) return "write past the offset vector";
    if (std::string fault = bad_pair(run, length); !fault.empty()) return fault;
    MATCH_CALL without_shortcuts = call;
    without_shortcuts.match_options |= static_cast<int32_t>(OPT_NO_START_OPT);
    MATCH_RUN unhinted = run_match(compiled, subject, without_shortcuts);
    if (std::string fault = disagreement(run, unhinted);
        !fault.empty() && !partial_may_differ(run, unhinted) && !commit_may_differ(compiled))
        return "without start shortcuts: " + fault;
    MATCH_CALL every_group = call;
    every_group.vector_size = 3 * (compiled.item().top_bracket + 1);
    if (call.vector_size >= 0 && call.vector_size < every_group.vector_size) {
        if (std::string fault = disagreement(run, run_match(compiled, subject, every_group));
            !fault.empty())
            return "with room for every group: " + fault;
    }
    return "";
}

inline std::string match_fault(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled,
                               const std::string& subject, const MATCH_CALL& call) {
    std::string fault = run_fault(compiled, subject, call);
    return fault.empty() ? fault : fault + " (" + describe(call) + ")";
}

// A refusal names its reason and a place within the pattern, and it is not
// one that only a fault of the compiler gives.
inline std::string refusal_fault(int32_t error_number, MV_INTEGER_8_POINTER message, int32_t offset,
                                 const std::string& pattern) {
    if (message.is_null() || MV_UTILITIES::string_from_c(message).empty())
        return "refusal without a message";
    if (is_internal_compile_error(error_number))
        return "refusal " + std::to_string(error_number) + " at " + std::to_string(offset) + ": " +
               MV_UTILITIES::string_from_c(message);
    if (offset < 0 || offset > static_cast<int32_t>(pattern.size()))
        return "refusal at offset " + std::to_string(offset);
    return "";
}

// The compiled pattern of one compile, released when it goes.
class COMPILED_PATTERN {
public:
    COMPILED_PATTERN(const std::string& pattern, int32_t options) {
        MV_INTEGER_8_ARRAY text = MV_UTILITIES::to_c_char_array(pattern);
        auto error_number = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
        auto error_text = MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::make_with_dimensions({1});
        auto error_offset = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
        compiled_ = P_VESTRA_COMPILE_STATIC::compile_pattern_with_error_code(
            text, options, error_number, error_text, error_offset,
            MV_NATURAL_8_POINTER::make_null());
        error_number_ = error_number.item();
        if (compiled_.is_null())
            fault_ = refusal_fault(error_number_, error_text.item(), error_offset.item(), pattern);
    }
    COMPILED_PATTERN(const COMPILED_PATTERN&) = delete;
    COMPILED_PATTERN& operator=(const COMPILED_PATTERN&) = delete;
    ~COMPILED_PATTERN() {
        if (!compiled_.is_null()) MV_UTILITIES::free_c_memory(compiled_);
    }

    MV_CLASS_POINTER<PD_COMPILED_PATTERN> pointer() const { return compiled_; }
    // The refusal's number; 0 when compiling did not fail.
    int32_t error_number() const { return error_number_; }
    // What is wrong with the way compiling failed; empty when it did not.
    const std::string& fault() const { return fault_; }

private:
    MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_ =
        MV_CLASS_POINTER<PD_COMPILED_PATTERN>::make_null();
    int32_t error_number_ = 0;
    std::string fault_;
};

// The option words an input is compiled with: 0, its own word, and that
// word without its refused bits, each once.
inline std::vector<uint32_t> option_words(const FUZZ_INPUT& input) {
    std::vector<uint32_t> words{0};
    for (uint32_t word : {input.option_word, input.option_word & ~COMPILE_OPTIONS_REJECTED})
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    return words;
}

inline std::string compile_and_match_fault(const FUZZ_INPUT& input, uint32_t options) {
    COMPILED_PATTERN compiled(input.pattern, static_cast<int32_t>(options));
    if (compiled.pointer().is_null()) return compiled.fault();
    if (std::string fault = code_fault(compiled.pointer()); !fault.empty()) return fault;
    for (const MATCH_CALL& call : {MATCH_CALL{}, controlled_call(input)}) {
        std::string fault = match_fault(compiled.pointer(), input.subject, call);
        if (!fault.empty()) return fault;
    }
    return "";
}

// Standard output goes nowhere while one lives: the program's report is
// not what is looked at here.
class SILENT_STANDARD_OUTPUT {
public:
    SILENT_STANDARD_OUTPUT() : kept_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        close(nowhere);
    }
    SILENT_STANDARD_OUTPUT(const SILENT_STANDARD_OUTPUT&) = delete;
    SILENT_STANDARD_OUTPUT& operator=(const SILENT_STANDARD_OUTPUT&) = delete;
    ~SILENT_STANDARD_OUTPUT() {
        std::fflush(stdout);
        dup2(kept_, STDOUT_FILENO);
        close(kept_);
    }

private:
    int kept_;
};

// Runs one step; an error that escapes it is a fault.
template <class Step>
std::string guarded(Step step) {
    try {
        return step();
    } catch (const VESTRA_ERROR& error) {
        return std::string(error.kind()) + ": " + error.what();
    } catch (const std::exception& error) {
        return std::string("exception: ") + error.what();
    }
}

// Whether the program's own search for this input ends within the fuzzing
// limits; beyond them it would run up to its own limits, for seconds.
inline bool program_search_is_short(const FUZZ_INPUT& input) {
    COMPILED_PATTERN compiled(input.pattern, 0);
    return compiled.pointer().is_null() ||
           !is_limit(run_match(compiled.pointer(), input.subject, {}).rc);
}

inline std::string input_fault(const FUZZ_INPUT& input) {
    for (uint32_t options : option_words(input)) {
        std::string fault = guarded([&] { return compile_and_match_fault(input, options); });
        if (!fault.empty()) return "compile options " + std::to_string(options) + ": " + fault;
    }
    std::string fault = guarded([&input] {
        if (program_search_is_short(input)) {
            SILENT_STANDARD_OUTPUT silence;
            VESTRA::make({"vestra", input.pattern, input.subject});
        }
        return std::string();
    });
    return fault.empty() ? fault : "program run: " + fault;
}

// What went wrong with the input; empty when it was handled cleanly.
inline std::string run_input(const uint8_t* data, size_t size) {
    FUZZ_INPUT input = split_input(data, size);
    std::string fault;
    run_program("vestra_fuzz", [&] { fault = input_fault(input); });
    return fault;
}

}  // namespace vestra::fuzz
