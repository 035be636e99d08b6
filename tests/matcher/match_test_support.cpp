/*
 * Builds the inputs of the matcher tests and runs them, either through the whole search or
 * straight into the core. TEST_PATTERN turns hand-written item bytes into a pattern block with a
 * header, while COMPILED_PATTERN gets its block from the compiler. run_match gives either of them
 * to execute_match with a new subject and vector, and describe turns the outcome into text to
 * compare. HAND_MATCH instead stops after the entry's preparation and calls match_here itself, so
 * a test can set the shared match data before a run and read it afterwards.
 */
#include "tests/matcher/match_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "compiler/compile_entry.hpp"
#include "matcher/core_frame.hpp"
#include "matcher/execute_match.hpp"
#include "memory/mv_utilities.hpp"
#include "records/compiled_pattern_format.hpp"
#include "records/opcodes.hpp"

namespace vestra::matcher_test {

namespace {

// Calls `visit(at)` for the item at each offset `at` of `code`, in order.
// The walk ends at the end item, or at a byte that starts no item of a
// known length (the stray bytes of a test).
template <class VISIT>
void for_each_item(const CODE& code, VISIT visit) {
    // Holds the fixed length of an item, indexed by its opcode; the loop condition checks code[at]
    // against OPCODE_COUNT before it is used as an index.
    const MV_NATURAL_8_ARRAY& lengths = opcode_length_table().item();
    for (size_t at = 0;
         at < code.size() && code[at] != END_OF_PATTERN && code[at] < OPCODE_COUNT;) {
        size_t length = lengths.item_at(code[at]);
        // A verb with a name is longer than its table entry by the length of the name, which is
        // stored in the item itself.
        if (has_trait(code[at], TRAIT_NAMED_VERB) && at + VERB_NAME_LENGTH_AT < code.size())
            length += code[at + VERB_NAME_LENGTH_AT];
        // A length of 0 would keep the walk at the same place for ever. An item that would pass
        // the end of the code is not visited, so a visitor may read the bytes of its item without
        // checking.
        if (length == 0 || at + length > code.size()) break;
        visit(at);
        at += length;
    }
}

// Reads a two-byte number with the high byte first: the bytes 1 and 44 give 1 * 256 + 44 = 300.
// Both bytes must lie inside the code.
uint16_t number_at(const CODE& code, size_t at) {
    return static_cast<uint16_t>(code[at] << 8 | code[at + 1]);
}

// The highest group number that a capturing group of `code` carries.
uint16_t highest_group_number(const CODE& code) {
    // Stays 0 for a pattern without capturing groups.
    uint16_t highest = 0;
    for_each_item(code, [&](size_t at) {
        if (is_capturing_opening(code[at])) highest = std::max(highest, number_at(code, at + 3));
    });
    return highest;
}

// `code` with the group number of each call replaced by the offset of
// that group's opening item; group 0 is the whole pattern, at offset 0.
CODE with_calls_resolved(CODE code) {
    // Works in two passes because a call may stand before the group it calls, so all the openings
    // must be known before the first call is rewritten. If group 2 opens at offset 12, a call that
    // held 2 holds 12 afterwards. Offsets count from the first item, not from the start of the
    // block.
    std::vector<size_t> openings(1, 0);
    for_each_item(code, [&](size_t at) {
        if (!is_capturing_opening(code[at])) return;
        uint16_t number = number_at(code, at + 3);
        if (openings.size() <= number) openings.resize(number + 1u, 0);
        // When several groups carry the same number, the last opening is the one that calls go to.
        openings[number] = at;
    });
    for_each_item(code, [&](size_t at) {
        if (code[at] != RECURSIVE_CALL) return;
        // The offset takes the place of the number in the same two bytes, so no item moves and the
        // offsets collected above stay right. A call of a number above the highest one in the code
        // makes at() throw.
        CODE offset = two_bytes(static_cast<int32_t>(openings.at(number_at(code, at + 1))));
        code[at + 1] = offset[0];
        code[at + 2] = offset[1];
    });
    return code;
}

// The name table: one entry per name, each the group number, the name and
// a 0 byte, as long as the longest entry.
CODE name_table_of(const NAMES& names, int32_t& entry_size) {
    // The 3 extra bytes are two for the group number and one for the closing 0. With the names "n"
    // and "year" the entry size is 4 + 3 = 7, and the entry of "n" is filled up with zeros to 7
    // bytes. Without names the size is 0 and the table is empty.
    entry_size = 0;
    for (const auto& [number, name] : names)
        entry_size = std::max(entry_size, static_cast<int32_t>(name.size()) + 3);
    CODE table;
    for (const auto& [number, name] : names) {
        CODE entry = two_bytes(number) + CODE(name.begin(), name.end());
        entry.resize(static_cast<size_t>(entry_size), 0);
        table = table + entry;
    }
    return table;
}

}  // namespace

// Lays the block out as header, name table and code, the order in which COMPILED_PATTERN::code
// reads a compiled block. Calls are resolved before the parts are joined, so their offsets do not
// count the header or the names.
TEST_PATTERN::TEST_PATTERN(const CODE& code, const NAMES& names) {
    int32_t entry_size = 0;
    CODE block = name_table_of(names, entry_size) + with_calls_resolved(code);
    auto size = static_cast<int32_t>(COMPILED_PATTERN_HEADER_SIZE + block.size());
    block_ = MV_NATURAL_8_ARRAY::make_with_dimensions({size});
    for (size_t i = 0; i < block.size(); ++i)
        block_.put_at(block[i], COMPILED_PATTERN_HEADER_SIZE + static_cast<int32_t>(i));
    // The setters write through to the bytes of block_, so nothing has to be stored back after
    // them.
    PD_COMPILED_PATTERN written = header();
    written.set_magic_number(PATTERN_MAGIC);
    written.set_size(static_cast<uint32_t>(size));
    written.set_flags(FLAG_CODE_UNIT_8);
    written.set_top_bracket(highest_group_number(code));
    written.set_name_table_offset(COMPILED_PATTERN_HEADER_SIZE);
    written.set_name_count(static_cast<uint16_t>(names.size()));
    written.set_name_entry_size(static_cast<uint16_t>(entry_size));
}

// Points at block_ itself, so flags or characters set later are also seen through a pointer taken
// earlier.
MV_CLASS_POINTER<PD_COMPILED_PATTERN> TEST_PATTERN::pointer() const {
    return MV_CLASS_POINTER<PD_COMPILED_PATTERN>::make_from_pointer(block_.c_pointer());
}

PD_COMPILED_PATTERN TEST_PATTERN::header() const { return pointer().item(); }

// Adds to the flags already there; replacing them would lose FLAG_CODE_UNIT_8, which the
// constructor sets.
TEST_PATTERN& TEST_PATTERN::add_flags(uint16_t flags) {
    PD_COMPILED_PATTERN written = header();
    written.set_flags(static_cast<uint16_t>(written.flags | flags));
    return *this;
}

TEST_PATTERN& TEST_PATTERN::add_options(uint32_t options) {
    PD_COMPILED_PATTERN written = header();
    written.set_options(written.options | options);
    return *this;
}

// Stores the character as given and sets the flag that says the field holds one. Being caseless is
// only a second flag; the character is not changed to another case.
TEST_PATTERN& TEST_PATTERN::with_first_char(uint8_t character, bool caseless) {
    header().set_first_char(character);
    return add_flags(
        static_cast<uint16_t>(FLAG_FIRST_CHAR_SET | (caseless ? FLAG_FIRST_CHAR_CASELESS : 0)));
}

TEST_PATTERN& TEST_PATTERN::with_req_char(uint8_t character, bool caseless) {
    header().set_req_char(character);
    return add_flags(
        static_cast<uint16_t>(FLAG_REQ_CHAR_SET | (caseless ? FLAG_REQ_CHAR_CASELESS : 0)));
}

TEST_PATTERN& TEST_PATTERN::with_top_backref(uint16_t group) {
    header().set_top_backref(group);
    return *this;
}

// Puts GUARD_SLOTS known values directly behind the `size` slots a test asks for, so that a write
// just past the end changes one of them and guards_intact reports it.
TEST_VECTOR::TEST_VECTOR(int32_t size, int32_t fill)
    : size_(size), slots_(MV_INTEGER_32_ARRAY::make_with_dimensions({size + GUARD_SLOTS})) {
    for (int32_t slot = 0; slot < size; ++slot) slots_.put_at(fill, slot);
    for (int32_t slot = size; slot < size + GUARD_SLOTS; ++slot) slots_.put_at(GUARD_VALUE, slot);
}

std::vector<int32_t> TEST_VECTOR::values() const {
    std::vector<int32_t> values;
    for (int32_t slot = 0; slot < size_; ++slot) values.push_back(slots_.item_at(slot));
    return values;
}

bool TEST_VECTOR::guards_intact() const {
    for (int32_t slot = size_; slot < size_ + GUARD_SLOTS; ++slot)
        if (slots_.item_at(slot) != GUARD_VALUE) return false;
    return true;
}

// An empty text still gets an array of one byte, so there is an element to point at, while length_
// stays 0. The array is sized from length_, which must therefore be declared before bytes_ in the
// class.
TEST_SUBJECT::TEST_SUBJECT(const std::string& text)
    : length_(static_cast<int32_t>(text.size())),
      bytes_(MV_NATURAL_8_ARRAY::make_with_dimensions({std::max(length_, 1)})) {
    for (int32_t i = 0; i < length_; ++i)
        bytes_.put_at(static_cast<uint8_t>(text[static_cast<size_t>(i)]), i);
}

TEST_EXTRA::TEST_EXTRA()
    : extra_(MV_CLASS_ARRAY<PD_VESTRA_EXTRA>::make_with_dimensions({1})),
      study_(MV_CLASS_ARRAY<PD_VESTRA_STUDY_DATA>::make_with_dimensions({1})),
      mark_cell_(MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1})) {}

// The item is a working copy here: a change to a field counts only once write_field has stored it
// under its name.
void TEST_EXTRA::add_flags(uint32_t flags) {
    PD_VESTRA_EXTRA extra = extra_.item();
    extra.flags |= flags;
    extra.write_field("flags");
}

// Attaches the study record to the extra block as well, so any setting of study data also makes
// the matcher see the record. Doing this again for a second setting changes nothing.
void TEST_EXTRA::add_study_flags(uint32_t flags) {
    PD_VESTRA_STUDY_DATA study = study_.item();
    study.flags |= flags;
    study.write_field("flags");
    MV_VOID_POINTER study_data = MV_VOID_POINTER::make_from_other(study_);
    with_field("study_data", EXTRA_FLAG_STUDY,
               [study_data](PD_VESTRA_EXTRA& e) { e.study_data = study_data; });
}

// Sets one field and the flag that marks it as present. `name` must be the field that `assign`
// changes, since only the named field is written back.
template <class Assign>
TEST_EXTRA& TEST_EXTRA::with_field(const char* name, uint32_t flag, Assign assign) {
    PD_VESTRA_EXTRA extra = extra_.item();
    assign(extra);
    extra.write_field(name);
    add_flags(flag);
    return *this;
}

TEST_EXTRA& TEST_EXTRA::with_match_limit(uint32_t limit) {
    return with_field("match_limit", EXTRA_FLAG_MATCH_LIMIT,
                      [limit](PD_VESTRA_EXTRA& e) { e.match_limit = limit; });
}

TEST_EXTRA& TEST_EXTRA::with_depth_limit(uint32_t limit) {
    return with_field("match_limit_recursion", EXTRA_FLAG_MATCH_LIMIT_RECURSION,
                      [limit](PD_VESTRA_EXTRA& e) { e.match_limit_recursion = limit; });
}

TEST_EXTRA& TEST_EXTRA::with_tables(MV_NATURAL_8_POINTER tables) {
    return with_field("tables", EXTRA_FLAG_TABLES,
                      [tables](PD_VESTRA_EXTRA& e) { e.tables = tables; });
}

TEST_EXTRA& TEST_EXTRA::with_callout_data(MV_VOID_POINTER data) {
    return with_field("callout_data", EXTRA_FLAG_CALLOUT_DATA,
                      [data](PD_VESTRA_EXTRA& e) { e.callout_data = data; });
}

// Sets one bit per byte value, eight to a byte: 'a' is 97, so it goes to byte 12, bit 1. The cast
// to unsigned keeps the index within 0 to 31 for bytes above 127, and bits set by earlier calls
// are kept.
TEST_EXTRA& TEST_EXTRA::with_start_bits(const std::string& starts) {
    PD_VESTRA_STUDY_DATA study = study_.item();
    for (char start : starts) {
        auto byte = static_cast<uint8_t>(start);
        study.start_bits.put_at(
            static_cast<uint8_t>(study.start_bits.item_at(byte / 8) | (1u << (byte % 8))),
            byte / 8);
    }
    add_study_flags(STUDY_FLAG_START_BITS);
    return *this;
}

TEST_EXTRA& TEST_EXTRA::with_min_length(uint32_t length) {
    PD_VESTRA_STUDY_DATA study = study_.item();
    study.minlength = length;
    study.write_field("minlength");
    add_study_flags(STUDY_FLAG_MIN_LENGTH);
    return *this;
}

// The cell starts out with `before`, so a test can tell a mark the matcher wrote from a cell it
// left alone.
TEST_EXTRA& TEST_EXTRA::with_mark_cell(MV_NATURAL_8_POINTER before) {
    mark_cell_.set_item(before);
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> cell = mark_cell_.pointer();
    return with_field("mark", EXTRA_FLAG_MARK, [cell](PD_VESTRA_EXTRA& e) { e.mark = cell; });
}

// Goes through the first two steps of a match, the entry state and then the match data made from
// it, without starting the search. `rc` keeps the answer of the preparation, where 0 means that it
// was accepted.
PREPARED_MATCH::PREPARED_MATCH(const TEST_PATTERN& pattern, const TEST_SUBJECT& subject,
                               const TEST_VECTOR& vector, int32_t match_options,
                               MV_CLASS_POINTER<PD_VESTRA_EXTRA> extra_block)
    : state(P_VESTRA_EXEC_STATIC::entry_state_for(pattern.pointer(), extra_block, subject.pointer(),
                                                  subject.length(), 0, match_options,
                                                  vector.pointer(), vector.size())),
      match_data(MV_CLASS_ARRAY<PD_MATCH_DATA>::make_with_dimensions({1})) {
    rc = P_VESTRA_EXEC_STATIC::prepare_match(state, match_data);
}

PREPARED_MATCH::~PREPARED_MATCH() {
    // The work vector is freed only if the state owns it; otherwise it is not this object's memory
    // to free.
    if (state.owns_work_vector) MV_UTILITIES::free_c_memory(state.work_vector);
}

// The subject and vector last only for this call, so the slots and the state of the guards are
// copied into the result before returning.
MATCH_RUN run_match(MV_CLASS_POINTER<PD_COMPILED_PATTERN> pattern, const std::string& subject,
                    const MATCH_CALL& call) {
    TEST_SUBJECT bytes(subject);
    TEST_VECTOR vector(call.vector_size, call.vector_fill);
    MATCH_RUN run;
    run.rc = P_VESTRA_EXEC_STATIC::execute_match(
        pattern, call.extra_block, bytes.pointer(), bytes.length(), call.start_offset,
        call.match_options, vector.pointer(), vector.size());
    run.slots = vector.values();
    run.guards_intact = vector.guards_intact();
    return run;
}

// Writes the return code and then the pairs it vouches for: a result of 2 with slots 1, 57, 19, 39
// gives "2 [1,57][19,39]". A partial match has one pair although its code is negative; other codes
// of 0 or below give the number alone. The loop also stops at the end of the slots, for a vector
// with room for fewer pairs.
std::string describe(const MATCH_RUN& run) {
    std::string text = std::to_string(run.rc);
    int32_t pairs = run.rc == EXEC_PARTIAL ? 1 : run.rc;
    for (int32_t k = 0; k < pairs && 2 * k + 1 < static_cast<int32_t>(run.slots.size()); ++k)
        text += (k == 0 ? " [" : "[") + std::to_string(run.slots[2 * k]) + "," +
                std::to_string(run.slots[2 * k + 1]) + "]";
    return text;
}

COMPILED_PATTERN::COMPILED_PATTERN(const std::string& source, int32_t options) {
    MV_INTEGER_8_ARRAY text = MV_UTILITIES::to_c_char_array(source);
    auto error_text = MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY error_offset = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    compiled_ = P_VESTRA_COMPILE_STATIC::compile_pattern(
        MV_INTEGER_8_POINTER::make_from_other(text), options, error_text,
        MV_INTEGER_32_POINTER::make_from_other(error_offset), MV_NATURAL_8_POINTER::make_null());
    // A source that does not compile fails the test with the compiler's message but does not stop
    // it, so the destructor and code() must accept a null pattern.
    if (compiled_.is_null())
        ADD_FAILURE() << source << ": " << MV_UTILITIES::string_from_c(error_text.item());
}

COMPILED_PATTERN::~COMPILED_PATTERN() {
    if (!compiled_.is_null()) MV_UTILITIES::free_c_memory(compiled_);
}

// Returns the items up to and including the last end item, or nothing if the pattern did not
// compile. Two names with entries of 7 bytes, for example, put the first item 14 bytes after the
// name table's offset.
CODE COMPILED_PATTERN::code() const {
    if (compiled_.is_null()) return {};
    PD_COMPILED_PATTERN header = compiled_.item();
    int32_t start = header.name_table_offset + header.name_count * header.name_entry_size;
    MV_NATURAL_8_POINTER at = MV_NATURAL_8_POINTER::make_from_other(compiled_).plus(start);
    CODE code;
    // k counts from the start of the block because the header's size does, while `at` already
    // points at the first item; hence the subtraction.
    for (int32_t k = start; k < static_cast<int32_t>(header.size); ++k)
        code.push_back(at.item_at(k - start));
    while (!code.empty() && code.back() != END_OF_PATTERN) code.pop_back();
    return code;
}

void expect_compiled_cases(const std::vector<COMPILED_CASE>& cases) {
    for (const COMPILED_CASE& c : cases) {
        COMPILED_PATTERN compiled(c.source, c.compile_options);
        MATCH_CALL call;
        call.match_options = c.match_options;
        call.start_offset = c.start_offset;
        // The message prints the options in hexadecimal and must switch back to decimal before the
        // offset, as the setting stays on the stream.
        EXPECT_EQ(describe(run_match(compiled.pointer(), c.subject, call)), c.expected)
            << "'" << c.source << "' on '" << c.subject << "', options " << std::hex
            << c.match_options << ", offset " << std::dec << c.start_offset;
    }
}

std::string describe_hand_match(const CODE& body, const std::string& subject, int32_t match_options,
                                uint32_t pattern_options) {
    TEST_PATTERN hand(pattern(body));
    hand.add_options(pattern_options);
    MATCH_CALL call;
    call.match_options = match_options;
    return describe(run_match(hand, subject, call));
}

// prepared_ is built from the other three members, so the class must declare it after them.
HAND_MATCH::HAND_MATCH(const CODE& code, const std::string& subject, int32_t vector_size,
                       const NAMES& names)
    : pattern_(code, names),
      subject_(subject),
      vector_(vector_size, -1),
      prepared_(pattern_, subject_, vector_) {
    EXPECT_EQ(prepared_.rc, 0) << "the entry refused the hand-assembled pattern";
}

std::vector<int32_t> HAND_MATCH::slots(int32_t first, int32_t count) const {
    std::vector<int32_t> values;
    for (int32_t k = first; k < first + count; ++k) values.push_back(slot(k));
    return values;
}

// Enters the core at any item of the code, with the current position and the start of the match
// given separately. Values left by an earlier run are reset first, among them the call count, so
// that one HAND_MATCH can run several times. The offset top passed is 2, so no group's pair lies
// below it at the start.
int32_t HAND_MATCH::run_code_at(int32_t code_offset, int32_t start, int32_t match_start) const {
    PD_MATCH_DATA attempt = data();
    attempt.set_start_match_ptr(subject_at(start));
    attempt.set_start_used_ptr(subject_at(start));
    attempt.set_match_call_count(0);
    attempt.set_match_function_type(CALL_PLAIN);
    attempt.set_end_offset_top(0);
    return P_VESTRA_EXEC_STATIC::match_here(subject_at(start), attempt.start_code.plus(code_offset),
                                            subject_at(match_start), 2, prepared_.match_data,
                                            MV_CLASS_POINTER<PD_EPTRBLOCK>::make_null(), 0);
}

int32_t HAND_MATCH::match_start_offset() const {
    return data().start_match_ptr.difference(subject_at(0));
}

// Has a meaning only after a run that returned CORE_MATCH; expect_case and expect_core_case ask
// for it only then.
int32_t HAND_MATCH::match_end_offset() const {
    return data().end_match_ptr.difference(subject_at(0));
}

void expect_core_case(const CORE_CASE& c, const CORE_CASE_SETUP& setup) {
    HAND_MATCH m(c.code, c.subject, setup.vector_size, setup.names);
    // Fills the group pairs in the first two thirds of the vector, slots 2 to 19 when the size is
    // 30, so that a pair the run did not touch can be recognized.
    for (int32_t k = 2; k < 2 * setup.vector_size / 3; ++k) m.set_slot(k, setup.pair_fill);
    EXPECT_EQ(m.run(c.start), c.result) << c.name;
    if (c.result == CORE_MATCH) {
        EXPECT_EQ(m.match_end_offset(), c.match_end) << c.name;
        EXPECT_EQ(m.data().end_offset_top, c.end_offset_top) << c.name;
    }
    // Compared after a failure too, which shows what a failed run leaves in the group pairs.
    EXPECT_EQ(m.slots(2, static_cast<int32_t>(c.pairs.size())), c.pairs) << c.name;
    // Whatever the result, no recursion may still be recorded in the match data once the run is
    // over.
    EXPECT_TRUE(m.data().recursive.is_null()) << c.name;
}

}  // namespace vestra::matcher_test
