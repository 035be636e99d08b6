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

namespace vestra::fuzz {

// An input is a pattern, a 0 byte, CONTROL_BYTES control bytes and the
// subject. Without a 0 byte the whole input is the pattern; missing control
// bytes are 0.
inline constexpr size_t CONTROL_BYTES = 8;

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

// The subject in a block of exactly its length, and the offset vector with
// guard slots after it, so that a stray read or write shows.
class MATCH_BUFFERS {
public:
    static constexpr int32_t GUARD_SLOTS = 4;
    static constexpr int32_t GUARD_VALUE = 0x5A5A5A5A;

    MATCH_BUFFERS(const std::string& subject, int32_t vector_size)
        : subject_(new uint8_t[subject.size()]),
          slots_(std::max(vector_size, 0) + GUARD_SLOTS, -7) {
        std::memcpy(subject_.get(), subject.data(), subject.size());
        std::fill(slots_.end() - GUARD_SLOTS, slots_.end(), GUARD_VALUE);
    }
    MV_NATURAL_8_POINTER subject() const { return MV_NATURAL_8_POINTER::make_from_pointer(subject_.get()); }
    MV_INTEGER_32_POINTER vector() { return MV_INTEGER_32_POINTER::make_from_pointer(slots_.data()); }
    int32_t slot(int32_t index) const { return slots_[static_cast<size_t>(index)]; }
    bool guards_intact() const {
        return std::all_of(slots_.end() - GUARD_SLOTS, slots_.end(),
                           [](int32_t value) { return value == GUARD_VALUE; });
    }

private:
    std::unique_ptr<uint8_t[]> subject_;
    std::vector<int32_t> slots_;
};

// The most pairs a match may report: those below two thirds of the vector,
// and pair 0 alone in a vector of 2 slots.
inline int32_t pair_limit(int32_t vector_size) {
    return std::max(vector_size / 3, vector_size >= 2 ? 1 : 0);
}

// Whether a call earned `rc`: a refusal of its own arguments, or an outcome
// of matching. Codes that speak of a broken pattern or of null arguments
// are never earned here, as every pattern comes from the compiler; an
// unknown opcode only means that the matcher has no handler for it yet, as
// the code has been walked first.
inline bool is_earned(int32_t rc, const MATCH_CALL& call, int32_t subject_length) {
    switch (rc) {
    case EXEC_UNKNOWN_OPCODE:
    case EXEC_NO_MATCH:
    case EXEC_MATCH_LIMIT:
    case EXEC_DEPTH_LIMIT:
    case EXEC_RECURSION_LOOP:
    case EXEC_PARTIAL:
    case EXEC_PARTIAL_REFUSED:
    case EXEC_BAD_NEWLINE: return true;
    case EXEC_BAD_OPTION: return (static_cast<uint32_t>(call.match_options) & MATCH_OPTIONS_REJECTED) != 0;
    case EXEC_BAD_VECTOR_SIZE: return call.vector_size < 0;
    case EXEC_BAD_START_OFFSET: return call.start_offset < 0 || call.start_offset > subject_length;
    default: return rc >= 0 && rc <= pair_limit(call.vector_size);
    }
}

// What is wrong with the offsets of a match that filled `pairs` pairs: each
// is unset or lies within the subject, its start not after its end.
inline std::string bad_pair(const MATCH_BUFFERS& buffers, int32_t pairs, int32_t subject_length) {
    for (int32_t pair = 0; pair < pairs; ++pair) {
        int32_t start = buffers.slot(2 * pair);
        int32_t end = buffers.slot(2 * pair + 1);
        bool unset = start == -1 && end == -1;
        if (!unset && (start < 0 || start > end || end > subject_length))
            return "pair " + std::to_string(pair) + " is " + std::to_string(start) + ".." +
                   std::to_string(end);
    }
    return "";
}

inline std::string describe(const MATCH_CALL& call) {
    return "vector " + std::to_string(call.vector_size) + ", offset " +
           std::to_string(call.start_offset) + ", options " + std::to_string(call.match_options);
}

// What went wrong in one match; empty when nothing did.
inline std::string match_fault(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled, const std::string& subject,
                               const MATCH_CALL& call) {
    MATCH_BUFFERS buffers(subject, call.vector_size);
    auto length = static_cast<int32_t>(subject.size());
    int32_t rc = P_VESTRA_EXEC_STATIC::execute_match(
        compiled, MV_CLASS_POINTER<PD_VESTRA_EXTRA>::make_null(), buffers.subject(), length,
        call.start_offset, call.match_options, buffers.vector(), call.vector_size);
    std::string fault;
    if (!is_earned(rc, call, length))
        fault = "result " + std::to_string(rc);
    else if (!buffers.guards_intact())
        fault = "write past the offset vector";
    else
        fault = bad_pair(buffers, rc, length);
    return fault.empty() ? fault : fault + " (" + describe(call) + ")";
}

// The compiled pattern of one compile, released when it goes.
class COMPILED_PATTERN {
public:
    COMPILED_PATTERN(const std::string& pattern, int32_t options) {
        MV_INTEGER_8_ARRAY text = MV_UTILITIES::to_c_char_array(pattern);
        auto error_text = MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::make_with_dimensions({1});
        auto error_offset = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
        compiled_ = P_VESTRA_COMPILE_STATIC::compile_pattern(text, options, error_text, error_offset,
                                                             MV_NATURAL_8_POINTER::make_null());
        if (compiled_.is_null()) fault_ = refusal_fault(error_text.item(), error_offset.item(), pattern);
    }
    COMPILED_PATTERN(const COMPILED_PATTERN&) = delete;
    COMPILED_PATTERN& operator=(const COMPILED_PATTERN&) = delete;
    ~COMPILED_PATTERN() {
        if (!compiled_.is_null()) MV_UTILITIES::free_c_memory(compiled_);
    }

    MV_CLASS_POINTER<PD_COMPILED_PATTERN> pointer() const { return compiled_; }
    // What is wrong with the way compiling failed; empty when it did not.
    const std::string& fault() const { return fault_; }

private:
    // A refusal names its reason and a place within the pattern.
    static std::string refusal_fault(MV_INTEGER_8_POINTER message, int32_t offset, const std::string& pattern) {
        if (message.is_null() || MV_UTILITIES::string_from_c(message).empty()) return "refusal without a message";
        if (offset < 0 || offset > static_cast<int32_t>(pattern.size()))
            return "refusal at offset " + std::to_string(offset);
        return "";
    }

    MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_ = MV_CLASS_POINTER<PD_COMPILED_PATTERN>::make_null();
    std::string fault_;
};

// What is wrong with the code of a compiled pattern: every item starts with
// an opcode and lies within the block, and END_OF_PATTERN ends the block.
inline std::string code_fault(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled) {
    PD_COMPILED_PATTERN header = compiled.item();
    auto block = MV_NATURAL_8_POINTER::make_from_pointer(compiled.c_pointer());
    auto end = static_cast<int32_t>(header.size);
    int32_t at = header.name_table_offset + header.name_entry_size * header.name_count;
    while (at < end) {
        uint8_t opcode = block.item_at(at);
        if (opcode >= OPCODE_COUNT) return "byte " + std::to_string(opcode) + " as opcode at " + std::to_string(at);
        if (opcode == END_OF_PATTERN) return at + 1 == end ? "" : "code after the end at " + std::to_string(at);
        int32_t length = item_length(block.plus(at));
        if (length <= 0 || at + length > end) return "item past the block at " + std::to_string(at);
        at += length;
    }
    return "code without an end";
}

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

// Parts of the pattern language still to come raise this instead of
// compiling wrongly; meeting one is no fault.
inline bool is_feature_not_yet_built(const DEVELOPER_EXCEPTION& error) {
    std::string message = error.what();
    const std::string ending = "not supported yet";
    return message.size() >= ending.size() &&
           message.compare(message.size() - ending.size(), ending.size(), ending) == 0;
}

// Runs one step; an error that escapes it is a fault, unless it names a
// feature not built yet.
template <class Step>
std::string guarded(Step step) {
    try {
        return step();
    } catch (const DEVELOPER_EXCEPTION& error) {
        if (is_feature_not_yet_built(error)) return "";
        return std::string(error.kind()) + ": " + error.what();
    } catch (const VESTRA_ERROR& error) {
        return std::string(error.kind()) + ": " + error.what();
    } catch (const std::exception& error) {
        return std::string("exception: ") + error.what();
    }
}

inline std::string input_fault(const FUZZ_INPUT& input) {
    std::string fault = guarded([&input] {
        SILENT_STANDARD_OUTPUT silence;
        VESTRA::make({"vestra", input.pattern, input.subject});
        return std::string();
    });
    if (!fault.empty()) return "program run: " + fault;
    for (uint32_t options : option_words(input)) {
        fault = guarded([&] { return compile_and_match_fault(input, options); });
        if (!fault.empty()) return "compile options " + std::to_string(options) + ": " + fault;
    }
    return "";
}

// What went wrong with the input; empty when it was handled cleanly.
inline std::string run_input(const uint8_t* data, size_t size) {
    FUZZ_INPUT input = split_input(data, size);
    std::string fault;
    run_program("vestra_fuzz", [&] { fault = input_fault(input); });
    return fault;
}

}  // namespace vestra::fuzz
