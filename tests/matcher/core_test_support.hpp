// Hand-assembled code and a match data record set up the way the match
// entry sets it up, for driving the backtracking core directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "matcher/match_core.hpp"
#include "records/character_tables.hpp"
#include "records/opcodes.hpp"

namespace vestra::core_test {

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

// A whole pattern: the outermost group around `body`, then the end.
inline CODE pattern(const CODE& body) {
    return group(NON_CAPTURING_GROUP, {body}) + CODE{END_OF_PATTERN};
}

// One match attempt's state: the code, a subject block of exactly its own
// length, an offset vector and the match data record.
class HAND_MATCH {
public:
    explicit HAND_MATCH(CODE code, const std::string& subject = "", int32_t vector_size = 30)
        : code_(std::move(code)),
          subject_length_(static_cast<int32_t>(subject.size())),
          subject_(new uint8_t[subject.size()]),
          offsets_(MV_INTEGER_32_ARRAY::make_with_dimensions({vector_size})),
          match_data_(MV_CLASS_ARRAY<PD_MATCH_DATA>::make_with_dimensions({1})) {
        std::copy(subject.begin(), subject.end(), subject_.get());
        for (int32_t k = 0; k < vector_size; ++k) offsets_.put_at(-1, k);
        set_up(vector_size);
    }

    MV_NATURAL_8_POINTER subject_at(int32_t offset) const {
        return MV_NATURAL_8_POINTER::make_from_pointer(subject_.get()).plus(offset);
    }
    MV_NATURAL_8_POINTER code_at(int32_t offset) const {
        return MV_NATURAL_8_POINTER::make_from_pointer(code_.data()).plus(offset);
    }
    PD_MATCH_DATA data() const { return match_data_.item(); }
    const MV_CLASS_ARRAY<PD_MATCH_DATA>& match_data() const { return match_data_; }
    int32_t slot(int32_t k) const { return offsets_.item_at(k); }
    void set_slot(int32_t k, int32_t value) const { offsets_.put_at(value, k); }
    std::vector<int32_t> slots(int32_t first, int32_t count) const {
        std::vector<int32_t> values;
        for (int32_t k = first; k < first + count; ++k) values.push_back(slot(k));
        return values;
    }

    // One attempt from `start`, prepared as the entry prepares it; the
    // match start may be given apart, as if it had been moved.
    int32_t run(int32_t start = 0) const { return run_with_match_start(start, start); }
    int32_t run_with_match_start(int32_t start, int32_t match_start) const {
        return run_code_at(0, start, match_start);
    }
    // The same from the item at `code_offset`, as a nested call would.
    int32_t run_code_at(int32_t code_offset, int32_t start, int32_t match_start) const {
        PD_MATCH_DATA attempt = data();
        attempt.set_start_match_ptr(subject_at(start));
        attempt.set_start_used_ptr(subject_at(start));
        attempt.set_match_call_count(0);
        attempt.set_match_function_type(CALL_PLAIN);
        attempt.set_end_offset_top(0);
        return P_VESTRA_EXEC_STATIC::match_here(subject_at(start), code_at(code_offset),
                                                subject_at(match_start), 2, match_data_,
                                                MV_CLASS_POINTER<PD_EPTRBLOCK>::make_null(), 0);
    }

    // Where the match that was found starts and ends, as subject offsets.
    int32_t match_start_offset() const { return data().start_match_ptr.difference(subject_at(0)); }
    int32_t match_end_offset() const { return data().end_match_ptr.difference(subject_at(0)); }
    uint32_t calls() const { return data().match_call_count; }

private:
    void set_up(int32_t vector_size) {
        PD_MATCH_DATA set = data();
        MV_NATURAL_8_POINTER tables =
            MV_NATURAL_8_POINTER::make_from_other(default_character_tables().item());
        set.set_match_limit(10000000);
        set.set_match_limit_recursion(10000000);
        set.set_offset_vector(MV_INTEGER_32_POINTER::make_from_other(offsets_));
        set.set_offset_end(vector_size);
        set.set_offset_max(2 * vector_size / 3);
        set.set_capture_last(-1);
        set.set_lcc(tables.plus(LOWER_CASE_MAP_OFFSET));
        set.set_fcc(tables.plus(CASE_FLIP_MAP_OFFSET));
        set.set_ctypes(tables.plus(CHARACTER_TYPES_OFFSET));
        set.set_start_code(code_at(0));
        set.set_start_subject(subject_at(0));
        set.set_end_subject(subject_at(subject_length_));
    }

    CODE code_;
    int32_t subject_length_;
    std::unique_ptr<uint8_t[]> subject_;
    MV_INTEGER_32_ARRAY offsets_;
    MV_CLASS_ARRAY<PD_MATCH_DATA> match_data_;
};

}  // namespace vestra::core_test
