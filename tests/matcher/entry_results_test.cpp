// What the caller sees after the search: the result, the pairs in its
// vector, a partial match, the final mark, and the core's errors.
#include <gtest/gtest.h>

#include "matcher/execute_match.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// Runs small patterns through the match entry and compares what the caller gets back: the result
// code, the vector's slots and the mark cell. The helpers build the patterns from code pieces, and
// run_match returns the slots in a MATCH_RUN. The first two thirds of a vector hold pairs and the
// rest is work space, so 30 slots hold pairs 0 to 9. A slot left alone still reads 77, and -1
// means unset.
std::vector<int32_t> first_slots(const MATCH_RUN& run, size_t count) {
    return std::vector<int32_t>(run.slots.begin(),
                                run.slots.begin() + static_cast<std::ptrdiff_t>(count));
}

// Pairs 0 to 9 of ten one-letter groups matched against "abcdefghij".
std::vector<int32_t> ten_group_pairs() {
    std::vector<int32_t> slots{0, 10};
    // Group k covers the letter at k - 1. Pair 0 and nine groups fill 20 slots, so the tenth
    // group's {9, 10} is left out.
    for (int32_t group = 0; group < 9; ++group) slots.insert(slots.end(), {group, group + 1});
    return slots;
}

// One capturing group around each letter of `letters`, numbered from
// `first` on.
CODE letter_groups(int32_t first, const std::string& letters) {
    CODE groups;
    for (size_t k = 0; k < letters.size(); ++k)
        groups = groups + capture(first + static_cast<int32_t>(k), {literal(letters.substr(k, 1))});
    return groups;
}

// "a(b)c".
CODE a_group_b_c() { return pattern(literal("a") + letter_groups(1, "b") + literal("c")); }

// "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)".
CODE ten_groups() { return pattern(letter_groups(1, "abcdefghij")); }

struct SIZE_CASE {
    int32_t size;
    int32_t rc;
    std::vector<int32_t> slots;
};

// The match covers 1 to 4 and the group 2 to 3; the result 2 is one more than the highest pair
// set. With 2 or 3 slots only pair 0 fits. With 6, slot 5 is the group's work slot and still holds
// the start 2 noted there, while slot 4 is not touched.
TEST(EntryVectorSizes, PairsStoredAsFarAsTheVectorHoldsThem) {
    const SIZE_CASE cases[] = {
        {1, EXEC_VECTOR_TOO_SMALL, {-1}},
        {2, EXEC_VECTOR_TOO_SMALL, {1, 4}},
        {3, EXEC_VECTOR_TOO_SMALL, {1, 4, -1}},
        {6, 2, {1, 4, 2, 3, 77, 2}},
        {30, 2, {1, 4, 2, 3}},
    };
    for (const SIZE_CASE& c : cases) {
        MATCH_CALL call;
        call.vector_size = c.size;
        MATCH_RUN run = run_match(TEST_PATTERN(a_group_b_c()), "xabc", call);
        EXPECT_EQ(run.rc, c.rc) << c.size;
        EXPECT_EQ(first_slots(run, c.slots.size()), c.slots) << c.size;
        EXPECT_TRUE(run.guards_intact) << c.size;
    }
}

// A null vector of size 0 is accepted: the match is found, but not even pair 0 has room.
TEST(EntryVectorSizes, NoVectorAtAll) {
    TEST_PATTERN compiled(a_group_b_c());
    TEST_SUBJECT subject("xabc");
    EXPECT_EQ(P_VESTRA_EXEC_STATIC::execute_match(
                  compiled.pointer(), MV_CLASS_POINTER<PD_VESTRA_EXTRA>::make_null(),
                  subject.pointer(), subject.length(), 0, 0, MV_INTEGER_32_POINTER::make_null(), 0),
              EXEC_VECTOR_TOO_SMALL);
}

TEST(EntryCaptures, GroupThatDoesNotFitMakesTheVectorTooSmall) {
    MATCH_RUN run = run_match(TEST_PATTERN(ten_groups()), "abcdefghij");
    EXPECT_EQ(run.rc, EXEC_VECTOR_TOO_SMALL);
    EXPECT_EQ(first_slots(run, 20), ten_group_pairs());
    // Slots 20 and 21 are where group 10's pair would go; they read -1 and not {9, 10}.
    EXPECT_EQ(run.slots[20], -1);
    EXPECT_EQ(run.slots[21], -1);
}

TEST(EntryCaptures, GroupsAboveTheHighestStoredReadAsUnset) {
    // "(a)(b)|(c)(d)(e)".
    MATCH_RUN run =
        run_match(TEST_PATTERN(pattern({letter_groups(1, "ab"), letter_groups(3, "cde")})), "ab");
    // Pair 2 is the highest one set, hence 3. Groups 3 to 5 belong to the alternative not taken,
    // so slots 6 to 11 must read -1.
    EXPECT_EQ(run.rc, 3);
    EXPECT_EQ(first_slots(run, 12),
              (std::vector<int32_t>{0, 2, 0, 1, 1, 2, -1, -1, -1, -1, -1, -1}));
}

TEST(EntryWorkVector, PairsComeBackAndOverflowIsReported) {
    TEST_PATTERN compiled(ten_groups());
    // Pair 10 does not fit in 30 slots, so claiming a back reference to group 10 makes the core
    // match in a vector of its own. Slots 0 to 19 come back from it, and slot 20 keeps the
    // caller's 77.
    compiled.with_top_backref(10);
    MATCH_RUN run = run_match(compiled, "abcdefghij");
    EXPECT_EQ(run.rc, EXEC_VECTOR_TOO_SMALL);
    EXPECT_EQ(first_slots(run, 20), ten_group_pairs());
    EXPECT_EQ(run.slots[20], 77);
}

// The core's own vector comes from an allocator that does not clear it;
// pairs the core never writes must come back unset, not as garbage.
TEST(EntryWorkVector, SkippedPairsComeBackUnset) {
    // "(a)|b(c)".
    TEST_PATTERN compiled(pattern({letter_groups(1, "a"), literal("b") + letter_groups(2, "c")}));
    compiled.with_top_backref(10);
    MATCH_RUN run = run_match(compiled, "bc");
    EXPECT_EQ(run.rc, 3);
    // The match of b(c) skips pair 1, which is -1 between two set pairs. The rest of the 20 pair
    // slots comes back as -1, and the caller's last third stays at 77.
    std::vector<int32_t> expected{0, 2, -1, -1, 1, 2};
    expected.resize(20, -1);
    expected.resize(30, 77);
    EXPECT_EQ(run.slots, expected);
}

// For xab, the attempt at 1 runs out of subject inside abc. Soft mode goes on and finds the full
// match of b at 2; hard mode stops there with {1, 3}.
TEST(EntryPartial, SubjectEndingInsideAMatch) {
    struct CASE {
        const char* source;  // the pattern the code stands for
        CODE code;
        std::string subject;
        int32_t options;
        int32_t rc;
        std::vector<int32_t> pair;
    };
    CODE abcd = pattern(literal("abcd"));
    CODE abc_or_b = pattern({literal("abc"), literal("b")});
    const CASE cases[] = {
        {"abcd", abcd, "abc", OPT_PARTIAL_SOFT, EXEC_PARTIAL, {0, 3}},
        {"abcd", abcd, "abc", OPT_PARTIAL_HARD, EXEC_PARTIAL, {0, 3}},
        {"abc|b", abc_or_b, "xab", OPT_PARTIAL_SOFT, 1, {2, 3}},
        {"abc|b", abc_or_b, "xab", OPT_PARTIAL_HARD, EXEC_PARTIAL, {1, 3}},
        {"abcd", abcd, "abc", 0, EXEC_NO_MATCH, {-1, -1}},
    };
    for (const CASE& c : cases) {
        MATCH_CALL call;
        call.match_options = c.options;
        call.vector_fill = 77;
        MATCH_RUN run = run_match(TEST_PATTERN(c.code), c.subject, call);
        EXPECT_EQ(run.rc, c.rc) << c.source << " " << c.options;
        EXPECT_EQ(first_slots(run, 2), c.pair) << c.source << " " << c.options;
    }
}

TEST(EntryMark, HandedOverOnMatchAndNoMatchButNotOnError) {
    TEST_SUBJECT marker("m");
    struct CASE {
        const char* subject;
        uint32_t match_limit;
        int32_t rc;
        bool cell_written;
    };
    const CASE cases[] = {
        {"xa", DEFAULT_MATCH_LIMIT, 1, true},
        {"xx", DEFAULT_MATCH_LIMIT, EXEC_NO_MATCH, true},
        {"xa", 0, EXEC_MATCH_LIMIT, false},
    };
    for (const CASE& c : cases) {
        TEST_EXTRA extra;
        // The cell starts out holding marker's address, which is not null, so a null afterwards
        // shows that the entry wrote it.
        extra.with_mark_cell(marker.pointer()).with_match_limit(c.match_limit);
        MATCH_CALL call;
        call.extra_block = extra.pointer();
        EXPECT_EQ(run_match(TEST_PATTERN(pattern(literal("a"))), c.subject, call).rc, c.rc)
            << c.subject;
        // A pattern without mark verbs leaves no mark: a written cell is null.
        EXPECT_EQ(extra.mark_cell_value().is_null(), c.cell_written) << c.subject;
    }
}

TEST(EntryCoreErrors, PassUnchangedAndLeaveThePairsAlone) {
    struct CASE {
        std::function<void(TEST_EXTRA&)> limit;
        int32_t rc;
    };
    const CASE cases[] = {
        {[](TEST_EXTRA& e) { e.with_match_limit(0); }, EXEC_MATCH_LIMIT},
        {[](TEST_EXTRA& e) { e.with_depth_limit(0); }, EXEC_DEPTH_LIMIT},
    };
    for (const CASE& c : cases) {
        TEST_EXTRA extra;
        c.limit(extra);
        MATCH_CALL call;
        call.extra_block = extra.pointer();
        MATCH_RUN run = run_match(TEST_PATTERN(a_group_b_c()), "xabc", call);
        EXPECT_EQ(run.rc, c.rc);
        // Slots 0 and 1 were unset before the first attempt; slots 2 and 3 keep the fill value
        // because the error ends the call.
        EXPECT_EQ(first_slots(run, 4), (std::vector<int32_t>{-1, -1, 77, 77}));
    }
}

}  // namespace
}  // namespace vestra::matcher_test
