// Hand-assembled compiled code and what a test needs around it: a compiled
// pattern block with header fields set at will, a subject and an offset
// vector that show reads and writes past their ends, an extra block, a
// match data record set up by the match entry, and single attempts of the
// backtracking core on it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "matcher/match_core.hpp"
#include "matcher/match_entry_state.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/engine_records.hpp"
#include "records/opcodes.hpp"

namespace vestra::matcher_test {

using CODE = std::vector<uint8_t>;

inline CODE operator+(CODE left, const CODE& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

inline CODE two_bytes(int32_t value) {
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// One item per character of `text`, each `opcode` followed by the character.
inline CODE literal(const std::string& text, uint8_t opcode = LITERAL) {
    CODE items;
    for (char c : text) items = items + CODE{opcode, static_cast<uint8_t>(c)};
    return items;
}

// A repeat-grid item without a count, and one with a count.
inline CODE repeat(uint8_t opcode, char c) { return {opcode, static_cast<uint8_t>(c)}; }
inline CODE counted(uint8_t opcode, int32_t count, char c) {
    return CODE{opcode} + two_bytes(count) + CODE{static_cast<uint8_t>(c)};
}

// A repeat suffix with counts, as after a class or a back reference.
inline CODE range_suffix(uint8_t suffix, int32_t minimum, int32_t maximum) {
    return CODE{suffix} + two_bytes(minimum) + two_bytes(maximum);
}

// A group with its links: the opening item (with the group number when
// `number` is not negative), the alternatives separated by NEXT_ALTERNATIVE
// items, and the closing item.
inline CODE group(uint8_t opening, const std::vector<CODE>& alternatives,
                  uint8_t closing = GROUP_END, int32_t number = -1) {
    CODE code{opening, 0, 0};
    if (number >= 0) code = code + two_bytes(number);
    size_t head = 0;
    auto link_head = [&code, &head] {
        CODE link = two_bytes(static_cast<int32_t>(code.size() - head));
        code[head + 1] = link[0];
        code[head + 2] = link[1];
    };
    for (size_t k = 0; k < alternatives.size(); ++k) {
        if (k > 0) {
            link_head();
            head = code.size();
            code = code + CODE{NEXT_ALTERNATIVE, 0, 0};
        }
        code = code + alternatives[k];
    }
    link_head();
    return code + CODE{closing} + two_bytes(static_cast<int32_t>(code.size()));
}

inline CODE capture(int32_t number, const std::vector<CODE>& alternatives,
                    uint8_t opening = CAPTURING_GROUP, uint8_t closing = GROUP_END) {
    return group(opening, alternatives, closing, number);
}

// A whole pattern: the outermost group around its alternatives (or its one
// body), then the end.
inline CODE pattern(const std::vector<CODE>& alternatives) {
    return group(NON_CAPTURING_GROUP, alternatives) + CODE{END_OF_PATTERN};
}
inline CODE pattern(const CODE& body) { return pattern(std::vector<CODE>{body}); }

// A call of group `number` (0: the whole pattern). It holds the number,
// as the compiler's forward references do, until TEST_PATTERN puts the
// offset of the group's opening item in its place.
inline CODE call(int32_t number) { return CODE{RECURSIVE_CALL} + two_bytes(number); }

// An item of an opcode and a 2-byte number: a condition, a lookbehind's
// step back.
inline CODE numbered(uint8_t opcode, int32_t number) { return CODE{opcode} + two_bytes(number); }

// A verb that carries a name.
inline CODE named_verb(uint8_t opcode, const std::string& name) {
    return CODE{opcode, static_cast<uint8_t>(name.size())} + CODE(name.begin(), name.end()) +
           CODE{0};
}

// A lookbehind whose branches match the given lengths.
inline CODE lookbehind(uint8_t opening, const std::vector<std::pair<int32_t, CODE>>& branches) {
    std::vector<CODE> stepping_back;
    for (const auto& [length, branch] : branches)
        stepping_back.push_back(numbered(LOOKBEHIND_STEP_BACK, length) + branch);
    return group(opening, stepping_back);
}

// The names of groups, as (group number, name), in name-table order.
using NAMES = std::vector<std::pair<int32_t, std::string>>;

// One compiled-pattern block that the test owns: a 48-byte header written
// as the compile entry writes it (magic number, size, FLAG_CODE_UNIT_8, the
// highest group number in the code, the name table's place and shape),
// followed by the name table of `names` and `code`, whose calls then hold
// the offsets of the groups they call.
class TEST_PATTERN {
public:
    explicit TEST_PATTERN(const CODE& code, const NAMES& names = {});

    MV_CLASS_POINTER<PD_COMPILED_PATTERN> pointer() const;
    // A view of the header, whose setters change the block.
    PD_COMPILED_PATTERN header() const;

    TEST_PATTERN& add_flags(uint16_t flags);
    TEST_PATTERN& add_options(uint32_t options);
    TEST_PATTERN& with_first_char(uint8_t character, bool caseless = false);
    TEST_PATTERN& with_req_char(uint8_t character, bool caseless = false);
    TEST_PATTERN& with_top_backref(uint16_t group);

private:
    MV_NATURAL_8_ARRAY block_;
};

// An owned offset vector of `size` slots, each holding `fill`, with guard
// slots after it so that a write past its end shows.
class TEST_VECTOR {
public:
    static constexpr int32_t GUARD_SLOTS = 4;
    static constexpr int32_t GUARD_VALUE = 0x5A5A;

    TEST_VECTOR(int32_t size, int32_t fill);
    MV_INTEGER_32_POINTER pointer() const { return slots_.pointer(); }
    int32_t size() const { return size_; }
    int32_t operator[](int32_t slot) const { return slots_.item_at(slot); }
    std::vector<int32_t> values() const;
    bool guards_intact() const;

private:
    int32_t size_;
    MV_INTEGER_32_ARRAY slots_;
};

// A subject in a block of exactly its own length (one byte for the empty
// subject), so that a read past its end shows under the address sanitizer.
class TEST_SUBJECT {
public:
    explicit TEST_SUBJECT(const std::string& text);
    MV_NATURAL_8_POINTER pointer() const { return bytes_.pointer(); }
    int32_t length() const { return length_; }

private:
    int32_t length_;
    MV_NATURAL_8_ARRAY bytes_;
};

// An extra block with its study data and mark cell, all owned by the test.
// The records have no setters: fields are assigned and written by name.
class TEST_EXTRA {
public:
    TEST_EXTRA();
    MV_CLASS_POINTER<PD_VESTRA_EXTRA> pointer() const { return extra_.pointer(); }

    TEST_EXTRA& with_match_limit(uint32_t limit);
    TEST_EXTRA& with_depth_limit(uint32_t limit);
    TEST_EXTRA& with_tables(MV_NATURAL_8_POINTER tables);
    TEST_EXTRA& with_callout_data(MV_VOID_POINTER data);
    // Study data whose start bits hold exactly the bytes of `starts`.
    TEST_EXTRA& with_start_bits(const std::string& starts);
    TEST_EXTRA& with_min_length(uint32_t length);
    // Asks for the final mark in the mark cell, which first holds `before`.
    TEST_EXTRA& with_mark_cell(MV_NATURAL_8_POINTER before);
    MV_NATURAL_8_POINTER mark_cell_value() const { return mark_cell_.item(); }

private:
    // Assigns one field of the extra block, writes it and sets its flag.
    template <class Assign>
    TEST_EXTRA& with_field(const char* name, uint32_t flag, Assign assign);
    void add_flags(uint32_t flags);
    void add_study_flags(uint32_t flags);

    MV_CLASS_ARRAY<PD_VESTRA_EXTRA> extra_;
    MV_CLASS_ARRAY<PD_VESTRA_STUDY_DATA> study_;
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> mark_cell_;
};

// The checks and set-up of one call, stopped before its loop over start
// positions, for a look at the match data and the state.
class PREPARED_MATCH {
public:
    PREPARED_MATCH(const TEST_PATTERN& pattern, const TEST_SUBJECT& subject,
                   const TEST_VECTOR& vector, int32_t match_options = 0,
                   MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block =
                       MV_CLASS_POINTER<PD_VESTRA_EXTRA>::make_null());
    PREPARED_MATCH(const PREPARED_MATCH&) = delete;
    PREPARED_MATCH& operator=(const PREPARED_MATCH&) = delete;
    ~PREPARED_MATCH();

    PD_MATCH_DATA data() const { return match_data.item(); }

    int32_t rc;
    MATCH_ENTRY_STATE state;
    MV_CLASS_ARRAY<PD_MATCH_DATA> match_data;
};

// One call of execute_match and what it left in the caller's vector.
struct MATCH_RUN {
    int32_t rc = 0;
    std::vector<int32_t> slots;
    bool guards_intact = false;
};

struct MATCH_CALL {
    int32_t match_options = 0;
    int32_t start_offset = 0;
    int32_t vector_size = 30;
    int32_t vector_fill = 77;
    MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block = MV_CLASS_POINTER<PD_VESTRA_EXTRA>::make_null();
};

MATCH_RUN run_match(MV_CLASS_POINTER<PD_COMPILED_PATTERN> pattern, const std::string& subject,
                    const MATCH_CALL& call = {});
inline MATCH_RUN run_match(const TEST_PATTERN& pattern, const std::string& subject,
                           const MATCH_CALL& call = {}) {
    return run_match(pattern.pointer(), subject, call);
}

// A result as the tables of the tests write it: the result code, then the
// pairs it filled, "1 [0,2]"; a partial match shows its one pair.
std::string describe(const MATCH_RUN& run);

// A pattern that the compiler made from `source` under compile options
// `options`, released with the object; a compile failure fails the test
// and leaves a null pointer.
class COMPILED_PATTERN {
public:
    explicit COMPILED_PATTERN(const std::string& source, int32_t options = 0);
    COMPILED_PATTERN(const COMPILED_PATTERN&) = delete;
    COMPILED_PATTERN& operator=(const COMPILED_PATTERN&) = delete;
    ~COMPILED_PATTERN();

    MV_CLASS_POINTER<PD_COMPILED_PATTERN> pointer() const { return compiled_; }
    // The code bytes, the final END_OF_PATTERN included.
    CODE code() const;

private:
    MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled_;
};

// The partial-matching options, as the tables of the tests name them.
inline constexpr int32_t SOFT = OPT_PARTIAL_SOFT;
inline constexpr int32_t HARD = OPT_PARTIAL_HARD;

// One match of a compiled pattern, and its result as `describe` writes it.
struct COMPILED_CASE {
    const char* source;
    std::string subject;
    std::string expected;
    int32_t match_options = 0;
    int32_t compile_options = 0;
    int32_t start_offset = 0;
};

void expect_compiled_cases(const std::vector<COMPILED_CASE>& cases);

// `describe` of one match of `body` as a whole hand-assembled pattern, whose
// header holds `pattern_options` (a newline or "\R" convention, say).
std::string describe_hand_match(const CODE& body, const std::string& subject,
                                int32_t match_options = 0, uint32_t pattern_options = 0);

// Attempts of the backtracking core itself on `code` against `subject`,
// over a match data that the entry set up (every slot of the vector
// unset); a test may change fields of the match data before an attempt.
class HAND_MATCH {
public:
    explicit HAND_MATCH(const CODE& code, const std::string& subject = "", int32_t vector_size = 30,
                        const NAMES& names = {});

    PD_MATCH_DATA data() const { return prepared_.data(); }
    MV_CLASS_POINTER<PD_MATCH_DATA> data_pointer() const { return prepared_.match_data.pointer(); }
    MV_NATURAL_8_POINTER subject_at(int32_t offset) const {
        return subject_.pointer().plus(offset);
    }
    int32_t slot(int32_t k) const { return vector_[k]; }
    void set_slot(int32_t k, int32_t value) const { vector_.pointer().put_at(value, k); }
    std::vector<int32_t> slots(int32_t first, int32_t count) const;

    // One attempt from `start`, prepared as the entry prepares it; the
    // match start may be given apart, as if it had been moved.
    int32_t run(int32_t start = 0) const { return run_with_match_start(start, start); }
    int32_t run_with_match_start(int32_t start, int32_t match_start) const {
        return run_code_at(0, start, match_start);
    }
    // The same from the item at `code_offset`, as a nested call would.
    int32_t run_code_at(int32_t code_offset, int32_t start, int32_t match_start) const;

    // Where the match that was found starts and ends, as subject offsets.
    int32_t match_start_offset() const;
    int32_t match_end_offset() const;
    uint32_t calls() const { return data().match_call_count; }

private:
    TEST_PATTERN pattern_;
    TEST_SUBJECT subject_;
    TEST_VECTOR vector_;
    PREPARED_MATCH prepared_;
};

// One attempt of the core on hand-assembled code, and what it must leave.
struct CORE_CASE {
    const char* name;
    CODE code;
    std::string subject;
    int32_t start;
    int32_t result;
    int32_t match_end;           // checked on a match
    int32_t end_offset_top;      // checked on a match: the offsets in use at its end
    std::vector<int32_t> pairs;  // slots 2 onwards after the attempt
};

struct CORE_CASE_SETUP {
    int32_t vector_size = 30;
    NAMES names;
    // What the pair slots above pair 0 hold before the attempt, so that
    // what the attempt writes, and what it gives back, shows.
    int32_t pair_fill = -1;
};

// Runs the case's attempt and checks its result, where a match ends, the
// pairs, and that no recursion is left linked.
void expect_core_case(const CORE_CASE& c, const CORE_CASE_SETUP& setup = {});

}  // namespace vestra::matcher_test
