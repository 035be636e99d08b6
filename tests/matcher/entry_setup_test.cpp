// The match data and the offset vector as the match entry sets them up
// before its first attempt.
#include <gtest/gtest.h>

#include "matcher/execute_match.hpp"
#include "matcher/match_core.hpp"
#include "records/character_tables.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// Runs the match entry's set-up and checks the record and state it leaves behind. Each test builds
// a pattern, adjusts its header or options, and hands it with a subject, a vector and perhaps an
// extra block to a PREPARED_MATCH. The adjustments must come first, since constructing that object
// runs the set-up. The tests then read prepared.data() for the match data and prepared.state for
// what the start loop needs. The data points into the pattern, subject and vector, so these are
// declared earlier and outlive it.
struct NEWLINE_CASE {
    uint32_t match_options;
    uint32_t pattern_options;
    int32_t nltype;
    int32_t nllen;
    uint8_t first_byte;
    uint8_t second_byte;
};

class EntryNewlineSetUp : public ::testing::TestWithParam<NEWLINE_CASE> {};

// With no newline option on either side the newline is the single byte 10. The last row sets both:
// LF from the call beats CR LF from the pattern, so length 1 and byte 10 are expected. ANY and
// ANYCRLF have no fixed bytes, hence length 0.
TEST_P(EntryNewlineSetUp, TakesTheMatchFieldOverThePatternField) {
    const NEWLINE_CASE& c = GetParam();
    TEST_PATTERN compiled(pattern(literal("a")));
    compiled.add_options(c.pattern_options);
    TEST_SUBJECT subject("a");
    TEST_VECTOR vector(30, 0);
    PREPARED_MATCH prepared(compiled, subject, vector, static_cast<int32_t>(c.match_options));
    // A failed set-up must end the test here, before the data is read.
    ASSERT_EQ(prepared.rc, 0);
    PD_MATCH_DATA data = prepared.data();
    EXPECT_EQ(data.nltype, c.nltype);
    EXPECT_EQ(data.nllen, c.nllen);
    EXPECT_EQ(data.nl.item_at(0), c.first_byte);
    EXPECT_EQ(data.nl.item_at(1), c.second_byte);
}

INSTANTIATE_TEST_SUITE_P(
    Conventions, EntryNewlineSetUp,
    ::testing::Values(NEWLINE_CASE{0, 0, NEWLINE_TYPE_FIXED, 1, 10, 0},
                      NEWLINE_CASE{OPT_NEWLINE_CR, 0, NEWLINE_TYPE_FIXED, 1, 13, 0},
                      NEWLINE_CASE{OPT_NEWLINE_LF, 0, NEWLINE_TYPE_FIXED, 1, 10, 0},
                      NEWLINE_CASE{OPT_NEWLINE_CRLF, 0, NEWLINE_TYPE_FIXED, 2, 13, 10},
                      NEWLINE_CASE{OPT_NEWLINE_ANY, 0, NEWLINE_TYPE_ANY, 0, 0, 0},
                      NEWLINE_CASE{OPT_NEWLINE_ANYCRLF, 0, NEWLINE_TYPE_ANYCRLF, 0, 0, 0},
                      NEWLINE_CASE{0, OPT_NEWLINE_CR, NEWLINE_TYPE_FIXED, 1, 13, 0},
                      NEWLINE_CASE{OPT_NEWLINE_LF, OPT_NEWLINE_CRLF, NEWLINE_TYPE_FIXED, 1, 10,
                                   0}));

// OPT_BSR_UNICODE in the call gives 0 even when the pattern asks for ANYCRLF, so the pattern's
// choice counts when the call makes none. With both partial options set, hard mode wins.
TEST(EntryOptionSetUp, LineBreakConventionAndPartialMode) {
    struct CASE {
        uint32_t match_options;
        uint32_t pattern_options;
        int32_t bsr_anycrlf;
        int32_t partial;
    };
    const CASE cases[] = {
        {0, 0, 0, PARTIAL_MODE_OFF},
        {OPT_BSR_ANYCRLF, 0, 1, PARTIAL_MODE_OFF},
        {OPT_BSR_UNICODE, OPT_BSR_ANYCRLF, 0, PARTIAL_MODE_OFF},
        {0, OPT_BSR_ANYCRLF, 1, PARTIAL_MODE_OFF},
        {0, OPT_BSR_UNICODE, 0, PARTIAL_MODE_OFF},
        {OPT_PARTIAL_SOFT, 0, 0, PARTIAL_MODE_SOFT},
        {OPT_PARTIAL_HARD, 0, 0, PARTIAL_MODE_HARD},
        {OPT_PARTIAL_SOFT | OPT_PARTIAL_HARD, 0, 0, PARTIAL_MODE_HARD},
    };
    for (const CASE& c : cases) {
        TEST_PATTERN compiled(pattern(literal("a")));
        compiled.add_options(c.pattern_options);
        TEST_SUBJECT subject("a");
        TEST_VECTOR vector(30, 0);
        PREPARED_MATCH prepared(compiled, subject, vector, static_cast<int32_t>(c.match_options));
        ASSERT_EQ(prepared.rc, 0) << c.match_options;
        EXPECT_EQ(prepared.data().bsr_anycrlf, c.bsr_anycrlf)
            << c.match_options << " " << c.pattern_options;
        EXPECT_EQ(prepared.data().partial, c.partial) << c.match_options;
    }
}

TEST(EntryFieldSetUp, PositionsTablesFlagsAndDefaultLimits) {
    TEST_PATTERN compiled(pattern(literal("a")));
    compiled.add_options(OPT_DOLLAR_AT_END_ONLY | OPT_JSCRIPT_COMPAT).add_flags(FLAG_HAS_THEN);
    // The name table starts after the 48 header bytes and takes 2 * 5 = 10 bytes, so the code is
    // expected at 58. The set-up works this out from the two counts; no names need be present.
    compiled.header().set_name_count(2);
    compiled.header().set_name_entry_size(5);
    TEST_SUBJECT subject("abc");
    TEST_VECTOR vector(30, 0);
    PREPARED_MATCH prepared(compiled, subject, vector, OPT_NOT_LINE_START | OPT_NO_EMPTY_AT_START);
    ASSERT_EQ(prepared.rc, 0);
    PD_MATCH_DATA data = prepared.data();
    auto block = MV_NATURAL_8_POINTER::make_from_other(compiled.pointer());
    EXPECT_TRUE(data.name_table.is_equal(block.plus(48)));
    EXPECT_TRUE(data.start_code.is_equal(block.plus(58)));
    EXPECT_EQ(data.name_count, 2);
    EXPECT_EQ(data.name_entry_size, 5);
    EXPECT_TRUE(data.start_subject.is_equal(subject.pointer()));
    EXPECT_TRUE(data.end_subject.is_equal(subject.pointer().plus(3)));
    // Neither the pattern nor an extra block brings tables here, so the default ones are expected.
    // lcc is their start, fcc lies 256 bytes on and ctypes at 832.
    auto tables = MV_NATURAL_8_POINTER::make_from_other(default_character_tables().item());
    EXPECT_TRUE(data.lcc.is_equal(tables));
    EXPECT_TRUE(data.fcc.is_equal(tables.plus(256)));
    EXPECT_TRUE(data.ctypes.is_equal(tables.plus(832)));
    EXPECT_EQ(data.match_limit, DEFAULT_MATCH_LIMIT);
    EXPECT_EQ(data.match_limit_recursion, DEFAULT_MATCH_LIMIT_RECURSION);
    EXPECT_EQ(data.endonly, 1);
    EXPECT_EQ(data.jscript_compat, 1);
    EXPECT_EQ(data.use_ucp, 0);
    EXPECT_EQ(data.hasthen, 1);
    EXPECT_EQ(data.notbol, 1);
    EXPECT_EQ(data.noteol, 0);
    EXPECT_EQ(data.notempty, 0);
    EXPECT_EQ(data.notempty_atstart, 1);
    EXPECT_EQ(data.capture_last, -1);
}

TEST(EntryFieldSetUp, ExtraBlockReplacesLimitsTablesAndCalloutData) {
    TEST_PATTERN compiled(pattern(literal("a")));
    TEST_SUBJECT subject("a");
    TEST_VECTOR vector(30, 0);
    // The comparisons use the address and not the contents; 1088 bytes leave 256 from the ctypes
    // offset of 832 to the end.
    auto own_tables = MV_NATURAL_8_ARRAY::make_with_dimensions({1088});
    int32_t callout_target = 0;
    TEST_EXTRA extra;
    extra.with_match_limit(7)
        .with_depth_limit(9)
        .with_tables(own_tables.pointer())
        .with_callout_data(MV_VOID_POINTER::make_from_pointer(&callout_target));
    PREPARED_MATCH prepared(compiled, subject, vector, 0, extra.pointer());
    ASSERT_EQ(prepared.rc, 0);
    PD_MATCH_DATA data = prepared.data();
    EXPECT_EQ(data.match_limit, 7u);
    EXPECT_EQ(data.match_limit_recursion, 9u);
    EXPECT_TRUE(data.lcc.is_equal(own_tables.pointer()));
    EXPECT_TRUE(data.ctypes.is_equal(own_tables.plus(832)));
    EXPECT_EQ(data.callout_data.c_pointer(), &callout_target);
}

// size_in_use is the length of the vector the core works in, a multiple of 3, be it the caller's
// or the core's own.
struct VECTOR_CASE {
    const char* what;
    int32_t size;
    uint16_t top_bracket;
    uint16_t top_backref;
    int32_t size_in_use;
    bool work_vector;
    // The caller's slots after the set-up (77 where the caller's value stays).
    std::vector<int32_t> slots;
};

// Ranges include their start and exclude their end: slots_with(3, {{0, 2}}) yields {-1, -1, 77}.
std::vector<int32_t> slots_with(int32_t size,
                                std::initializer_list<std::pair<int32_t, int32_t>> unset_ranges) {
    std::vector<int32_t> slots(static_cast<size_t>(size), 77);
    for (auto [from, to] : unset_ranges)
        for (int32_t slot = from; slot < to; ++slot) slots[static_cast<size_t>(slot)] = -1;
    return slots;
}

// The test framework finds this by argument-dependent lookup, so it must stay in the namespace of
// VECTOR_CASE; without it a failure would print the raw bytes.
void PrintTo(const VECTOR_CASE& c, std::ostream* os) { *os << c.what; }

class EntryVectorSetUp : public ::testing::TestWithParam<VECTOR_CASE> {};

// The core needs its own vector when the back reference's pair does not fit: 30 slots hold pairs 0
// to 9, so group 9 fits and group 10 does not. That vector then has (10 + 1) * 3 = 33 slots, and
// the caller's 30 are left alone. For size 0 and group 1 it has (1 + 1) * 3 = 6.
TEST_P(EntryVectorSetUp, ChoosesTheVectorAndUnsetsItsWorkSlots) {
    const VECTOR_CASE& c = GetParam();
    TEST_PATTERN compiled(pattern(literal("a")));
    compiled.header().set_top_bracket(c.top_bracket);
    compiled.with_top_backref(c.top_backref);
    TEST_SUBJECT subject("a");
    TEST_VECTOR vector(c.size, 77);
    PREPARED_MATCH prepared(compiled, subject, vector);
    ASSERT_EQ(prepared.rc, 0);
    PD_MATCH_DATA data = prepared.data();
    EXPECT_EQ(data.offset_end, c.size_in_use);
    // Two thirds hold pairs: 20 of 30 slots, 22 of 33.
    EXPECT_EQ(data.offset_max, 2 * c.size_in_use / 3);
    EXPECT_EQ(data.offset_overflow, 0);
    EXPECT_EQ(prepared.state.owns_work_vector, c.work_vector);
    EXPECT_EQ(data.offset_vector.is_equal(vector.pointer()), !c.work_vector);
    EXPECT_EQ(vector.values(), c.slots);
    EXPECT_TRUE(vector.guards_intact());
    if (c.work_vector) {
        // Every slot of the core's own vector starts unset, not as the
        // allocator left it.
        for (int32_t slot = 0; slot < c.size_in_use; ++slot)
            EXPECT_EQ(data.offset_vector.item_at(slot), -1) << slot;
    }
}

// One work slot per group is unset, counted back from the end of the part in use: twelve groups in
// 30 slots give 18 to 29; one group in 32 slots gives slot 29, with 30 and 31 outside. Slots 0 and
// 1 are unset where they exist, even when the size in use is 0.
INSTANTIATE_TEST_SUITE_P(
    Sizes, EntryVectorSetUp,
    ::testing::Values(VECTOR_CASE{"thirty slots, twelve groups", 30, 12, 0, 30, false,
                                  slots_with(30, {{0, 2}, {18, 30}})},
                      VECTOR_CASE{"back reference to group 9 fits", 30, 9, 9, 30, false,
                                  slots_with(30, {{0, 2}, {21, 30}})},
                      VECTOR_CASE{"back reference to group 10 needs room", 30, 10, 10, 33, true,
                                  slots_with(30, {})},
                      VECTOR_CASE{"thirty-two slots use thirty", 32, 1, 0, 30, false,
                                  slots_with(32, {{0, 2}, {29, 30}})},
                      VECTOR_CASE{"two slots", 2, 1, 0, 0, false, slots_with(2, {{0, 2}})},
                      VECTOR_CASE{"one slot", 1, 1, 0, 0, false, slots_with(1, {{0, 1}})},
                      VECTOR_CASE{"no slot", 0, 1, 0, 0, false, {}},
                      VECTOR_CASE{"no slot and a back reference", 0, 1, 1, 6, true, {}}),
    [](const auto& info) {
        std::string name = info.param.what;
        // Test names may hold only letters, digits and underscores, so "two slots" becomes
        // two_slots. The cast keeps isalnum defined for negative char values.
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// An anchored search has no use for a first character, so the last row expects none although the
// header has one; the required character stays. Without caseless the other case equals the
// character itself.
TEST(EntryStartData, FirstAndRequiredCharactersWithTheirOtherCase) {
    struct CASE {
        bool anchored;
        bool caseless;
        std::optional<uint8_t> first;
        uint8_t first_other;
        std::optional<uint8_t> required;
        uint8_t required_other;
    };
    const CASE cases[] = {
        {false, false, 'a', 'a', 'c', 'c'},
        {false, true, 'a', 'A', 'c', 'C'},
        {true, true, std::nullopt, 0, 'c', 'C'},
    };
    for (const CASE& c : cases) {
        TEST_PATTERN compiled(pattern(literal("abc")));
        compiled.with_first_char('a', c.caseless).with_req_char('c', c.caseless);
        if (c.anchored) compiled.add_options(OPT_ANCHOR_START);
        TEST_SUBJECT subject("abc");
        TEST_VECTOR vector(30, 0);
        PREPARED_MATCH prepared(compiled, subject, vector);
        ASSERT_EQ(prepared.rc, 0);
        EXPECT_EQ(prepared.state.first_char, c.first);
        if (c.first) {
            EXPECT_EQ(prepared.state.first_char_other_case, c.first_other);
        }
        EXPECT_EQ(prepared.state.req_char, c.required);
        EXPECT_EQ(prepared.state.req_char_other_case, c.required_other);
    }
}

// A first character or FLAG_START_AT_LINE_START takes precedence: the set-up then leaves
// start_bits null although the extra block has them. Without an extra block there are none to use.
TEST(EntryStartData, StartBitsOnlyWithoutFirstCharacterOrLineStart) {
    TEST_EXTRA extra;
    extra.with_start_bits("b");
    TEST_SUBJECT subject("ab");
    TEST_VECTOR vector(30, 0);
    TEST_PATTERN plain(pattern(literal("b")));
    TEST_PATTERN with_first(pattern(literal("b")));
    with_first.with_first_char('b');
    TEST_PATTERN at_line_start(pattern(literal("b")));
    at_line_start.add_flags(FLAG_START_AT_LINE_START);
    EXPECT_FALSE(
        PREPARED_MATCH(plain, subject, vector, 0, extra.pointer()).state.start_bits.is_null());
    EXPECT_TRUE(
        PREPARED_MATCH(with_first, subject, vector, 0, extra.pointer()).state.start_bits.is_null());
    EXPECT_TRUE(PREPARED_MATCH(at_line_start, subject, vector, 0, extra.pointer())
                    .state.start_bits.is_null());
    EXPECT_TRUE(PREPARED_MATCH(plain, subject, vector).state.start_bits.is_null());
}

}  // namespace
}  // namespace vestra::matcher_test
