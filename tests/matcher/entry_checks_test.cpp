// The match entry's refusals: each argument and header check in its order,
// and nothing written into the caller's vector when one fails.
#include <gtest/gtest.h>

#include <functional>

#include "matcher/execute_match.hpp"
#include "matcher/match_core.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// The arguments of one call, valid until a case changes them.
struct CALL_ARGUMENTS {
    // The pointers have no default here; the test fills them from its own pattern, subject and
    // vector before a case may replace them.
    MV_CLASS_POINTER<PD_COMPILED_PATTERN> pattern;
    MV_NATURAL_8_POINTER subject;
    int32_t subject_length;
    int32_t start_offset = 0;
    int32_t match_options = 0;
    MV_INTEGER_32_POINTER vector;
    // Counted in slots and kept apart from the pointer, so a case can change either one alone.
    int32_t vector_size;
};

struct REFUSAL_CASE {
    const char* what;
    // Runs on a call that is already filled in, so it can derive a bad value from a good one: with
    // the subject "xa", subject_length + 1 gives a start offset of 3. It may alter the call, the
    // compiled pattern, or both.
    std::function<void(CALL_ARGUMENTS&, TEST_PATTERN&)> change;
    int32_t expected;
};

// Writes into the header of the pattern built for the running test, so no other case sees it. Of
// the two values used below, 0x45524350 with its bytes reversed is 0x50435245, and 0x50435246 is
// one more than that: the first must be told apart as swapped, the second is simply wrong.
void set_magic(TEST_PATTERN& compiled, uint32_t magic) {
    compiled.header().set_magic_number(magic);
}

// Most rows break one thing and leave the rest valid, so the code returned can come only from that
// check. Rows that break two things pin which check comes first; a new check needs such a row when
// its place in the order matters.
const REFUSAL_CASE REFUSALS[] = {
    {"rejected option bit",
     [](CALL_ARGUMENTS& c, TEST_PATTERN&) { c.match_options = OPT_IGNORE_CASE; }, EXEC_BAD_OPTION},
    {"rejected option before a null pattern",
     [](CALL_ARGUMENTS& c, TEST_PATTERN&) {
         // Both the options and the pattern are bad here, and the option error must win: the
         // options are judged before the pointers.
         c.match_options = static_cast<int32_t>(0x80000000u);
         c.pattern = MV_CLASS_POINTER<PD_COMPILED_PATTERN>::make_null();
     },
     EXEC_BAD_OPTION},
    {"null pattern",
     [](CALL_ARGUMENTS& c, TEST_PATTERN&) {
         c.pattern = MV_CLASS_POINTER<PD_COMPILED_PATTERN>::make_null();
     },
     EXEC_NULL_ARGUMENT},
    {"null subject",
     [](CALL_ARGUMENTS& c, TEST_PATTERN&) { c.subject = MV_NATURAL_8_POINTER::make_null(); },
     EXEC_NULL_ARGUMENT},
    {"null vector of one slot",
     [](CALL_ARGUMENTS& c, TEST_PATTERN&) {
         // The size drops from 30 to 1 to pin the boundary: a single promised slot is enough for a
         // null vector to be refused.
         c.vector = MV_INTEGER_32_POINTER::make_null();
         c.vector_size = 1;
     },
     EXEC_NULL_ARGUMENT},
    {"negative vector size", [](CALL_ARGUMENTS& c, TEST_PATTERN&) { c.vector_size = -3; },
     EXEC_BAD_VECTOR_SIZE},
    {"negative length before negative start",
     [](CALL_ARGUMENTS& c, TEST_PATTERN&) {
         // Either value alone would be refused, with different codes; expecting EXEC_BAD_LENGTH
         // fixes the length check ahead of the start offset check.
         c.subject_length = -1;
         c.start_offset = -1;
     },
     EXEC_BAD_LENGTH},
    {"negative start", [](CALL_ARGUMENTS& c, TEST_PATTERN&) { c.start_offset = -1; },
     EXEC_BAD_START_OFFSET},
    {"start past the end",
     [](CALL_ARGUMENTS& c, TEST_PATTERN&) { c.start_offset = c.subject_length + 1; },
     EXEC_BAD_START_OFFSET},
    {"magic of the other byte order",
     [](CALL_ARGUMENTS&, TEST_PATTERN& p) { set_magic(p, 0x45524350); }, EXEC_SWAPPED_MAGIC},
    {"other magic", [](CALL_ARGUMENTS&, TEST_PATTERN& p) { set_magic(p, 0x50435246); },
     EXEC_BAD_MAGIC},
    {"no 8-bit code flag", [](CALL_ARGUMENTS&, TEST_PATTERN& p) { p.header().set_flags(0); },
     EXEC_BAD_MODE},
    {"both \\R conventions",
     [](CALL_ARGUMENTS& c, TEST_PATTERN&) { c.match_options = OPT_BSR_ANYCRLF | OPT_BSR_UNICODE; },
     EXEC_BAD_NEWLINE},
    {"newline field 6 at match time",
     [](CALL_ARGUMENTS& c, TEST_PATTERN&) { c.match_options = 0x600000; }, EXEC_BAD_NEWLINE},
    {"newline field 7 in the pattern",
     [](CALL_ARGUMENTS&, TEST_PATTERN& p) { p.add_options(0x700000); }, EXEC_BAD_NEWLINE},
    {"partial match of a pattern that refuses it",
     [](CALL_ARGUMENTS& c, TEST_PATTERN& p) {
         // The flag belongs to the pattern and the option to the call, so the case has to change
         // both sides to bring about the conflict.
         p.add_flags(FLAG_NO_PARTIAL);
         c.match_options = OPT_PARTIAL_SOFT;
     },
     EXEC_PARTIAL_REFUSED},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// REFUSAL_CASE. A failing case is then shown by its text instead of as raw bytes.
void PrintTo(const REFUSAL_CASE& c, std::ostream* os) { *os << c.what; }

class EntryRefusal : public ::testing::TestWithParam<REFUSAL_CASE> {};

TEST_P(EntryRefusal, ReturnsItsCodeAndWritesNothing) {
    TEST_PATTERN compiled(pattern(literal("a")));
    TEST_SUBJECT subject("xa");
    // The filler 77 makes a write visible: a slot set to an offset or to -1 would no longer
    // compare equal.
    TEST_VECTOR vector(30, 77);
    CALL_ARGUMENTS call{
        compiled.pointer(), subject.pointer(), subject.length(), 0, 0, vector.pointer(), 30};
    // Must come after the call is filled in and before it is made. The call already holds the
    // pattern's pointer, so header changes made here have to show through that pointer.
    GetParam().change(call, compiled);
    int32_t rc = P_VESTRA_EXEC_STATIC::execute_match(
        call.pattern, MV_CLASS_POINTER<PD_VESTRA_EXTRA>::make_null(), call.subject,
        call.subject_length, call.start_offset, call.match_options, call.vector, call.vector_size);
    EXPECT_EQ(rc, GetParam().expected);
    // Reads the test's own vector, not call.vector, so the comparison still works for the case
    // that passes a null vector.
    EXPECT_EQ(vector.values(), std::vector<int32_t>(30, 77));
}

// Makes one separate test per row, so a new row in the table is run without further registration.
INSTANTIATE_TEST_SUITE_P(Checks, EntryRefusal, ::testing::ValuesIn(REFUSALS));

// The probe measures the distance between two nested levels of the core,
// which does not depend on where it is asked from.
TEST(EntryStackProbe, AnswersOnlyForTheExactProbeCall) {
    auto null_pattern = MV_CLASS_POINTER<PD_COMPILED_PATTERN>::make_null();
    auto null_extra = MV_CLASS_POINTER<PD_VESTRA_EXTRA>::make_null();
    auto null_subject = MV_NATURAL_8_POINTER::make_null();
    auto null_vector = MV_INTEGER_32_POINTER::make_null();
    // The reference value, asked of the core directly with null match data.
    int32_t core_probe = P_VESTRA_EXEC_STATIC::match_here(
        null_subject, MV_NATURAL_8_POINTER::make_null(), MV_NATURAL_8_POINTER::make_null(), 0,
        MV_CLASS_POINTER<PD_MATCH_DATA>::make_null(), MV_CLASS_POINTER<PD_EPTRBLOCK>::make_null(),
        0);
    // Guards the comparison below, which would also hold if both calls merely returned 0.
    EXPECT_LT(core_probe, 0);
    // The probe value stands in both the length and the start offset. The pattern is null as well,
    // so the entry has to recognise the probe before its null checks, or it would return
    // EXEC_NULL_ARGUMENT.
    EXPECT_EQ(P_VESTRA_EXEC_STATIC::execute_match(null_pattern, null_extra, null_subject,
                                                  STACK_PROBE_VALUE, STACK_PROBE_VALUE, 0,
                                                  null_vector, 0),
              core_probe);
    // Only the start offset differs from the call above. With the probe value in the length alone
    // this is an ordinary call, and its null arguments are refused.
    EXPECT_EQ(P_VESTRA_EXEC_STATIC::execute_match(null_pattern, null_extra, null_subject,
                                                  STACK_PROBE_VALUE, 0, 0, null_vector, 0),
              EXEC_NULL_ARGUMENT);
}

}  // namespace
}  // namespace vestra::matcher_test
