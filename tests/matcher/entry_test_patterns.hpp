// Hand-assembled compiled patterns for the match entry's tests, with header
// fields (flags, first and required characters, options) set at will, so
// that each shortcut and check can be driven on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "matcher/match_entry_state.hpp"
#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "records/engine_records.hpp"

namespace vestra::testing {

// The code of a pattern written with literal bytes, "(...)" capturing
// groups, "|" between alternatives and "*" after a literal (zero or more,
// greedy): the outermost group, then END_OF_PATTERN.
std::vector<uint8_t> assemble_code(const std::string& shape);

// One compiled-pattern block that the test owns: a 48-byte header written
// as the compile entry writes it (magic number, size, FLAG_CODE_UNIT_8, the
// group count of the shape) followed by the shape's code.
class TEST_PATTERN {
public:
    explicit TEST_PATTERN(const std::string& shape);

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
    PREPARED_MATCH(const TEST_PATTERN& pattern, const TEST_SUBJECT& subject, const TEST_VECTOR& vector,
                   int32_t match_options = 0,
                   MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block = MV_CLASS_POINTER<PD_VESTRA_EXTRA>::make_null());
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

MATCH_RUN run_match(const TEST_PATTERN& pattern, const std::string& subject,
                    const MATCH_CALL& call = {});

}  // namespace vestra::testing
