// Where an attempt succeeds: the end of the pattern and the accept verbs,
// the refusal of empty matches, and the captures that an accept verb
// closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

constexpr int32_t OLD = 77;

CODE close_capture_of(int32_t n) { return CODE{CLOSE_CAPTURE} + two_bytes(n); }

struct EMPTY_CASE {
    const char* name;
    CODE body;
    std::string subject;
    int32_t start;         // the attempt's start position
    int32_t match_start;   // the match start it is called with
    int32_t start_offset;  // the search's start offset
    int32_t notempty;
    int32_t notempty_atstart;
    bool in_recursion;
    int32_t result;
    int32_t match_start_found;  // checked when the attempt ends at an end item
    int32_t match_end;
};

TEST(CoreMatchEnd, EmptyMatchesRefusedWhenTheOptionsSaySo) {
    CODE nothing{};
    CODE lazy_a = repeat(LITERAL_OPTIONAL_LAZY, 'a');
    CODE accept{VERB_ACCEPT};
    CODE accept_in_assertion{VERB_ACCEPT_IN_ASSERTION};
    for (const EMPTY_CASE& c : std::vector<EMPTY_CASE>{
             {"empty allowed", nothing, "a", 0, 0, 0, 0, 0, false, CORE_MATCH, 0, 0},
             {"empty refused", nothing, "a", 0, 0, 0, 1, 0, false, CORE_NO_MATCH, 0, 0},
             {"refused empty gives way to a longer match", lazy_a, "a", 0, 0, 0, 1, 0, false,
              CORE_MATCH, 0, 1},
             {"refused at the search's start", nothing, "ab", 1, 1, 1, 0, 1, false, CORE_NO_MATCH,
              0, 0},
             {"allowed after the search's start", nothing, "ab", 1, 1, 0, 0, 1, false, CORE_MATCH,
              1, 1},
             {"allowed inside a recursion", nothing, "a", 0, 0, 0, 1, 0, true, CORE_MATCH, 0, 0},
             {"accept is refused like the end", accept, "a", 0, 0, 0, 1, 0, false, CORE_NO_MATCH, 0,
              0},
             {"accept", accept, "a", 0, 0, 0, 0, 0, false, CORE_ACCEPT, 0, 0},
             {"accept in an assertion is never refused", accept_in_assertion, "a", 0, 0, 0, 1, 1,
              false, CORE_ACCEPT, 0, 0},
             // A match start moved back: the match is not empty, and it is
             // reported from the moved start.
             {"moved match start", nothing, "ab", 1, 0, 0, 1, 0, false, CORE_MATCH, 0, 1},
             {"moved match start, empty", literal("b"), "ab", 1, 2, 0, 1, 0, false, CORE_NO_MATCH,
              0, 0},
         }) {
        HAND_MATCH m(pattern(c.body), c.subject);
        PD_MATCH_DATA set = m.data();
        set.set_notempty(c.notempty);
        set.set_notempty_atstart(c.notempty_atstart);
        set.set_start_offset(c.start_offset);
        MV_CLASS_ARRAY<PD_RECURSION_INFO> recursion =
            MV_CLASS_ARRAY<PD_RECURSION_INFO>::make_with_dimensions({1});
        if (c.in_recursion)
            set.set_recursive(MV_CLASS_POINTER<PD_RECURSION_INFO>::make_from_other(recursion));
        EXPECT_EQ(m.run_with_match_start(c.start, c.match_start), c.result) << c.name;
        if (c.result != CORE_NO_MATCH) {
            EXPECT_EQ(m.match_start_offset(), c.match_start_found) << c.name;
            EXPECT_EQ(m.match_end_offset(), c.match_end) << c.name;
            EXPECT_EQ(m.data().end_offset_top, 2) << c.name;
        }
    }
}

TEST(CoreMatchEnd, AcceptInsideAGroupClosesItsCapture) {
    // "(a(*ACCEPT))b": group 1 starts where its attempt began and ends at
    // the accept verb; what follows the group is never tried.
    CODE code = pattern(capture(1, {literal("a") + close_capture_of(1) + CODE{VERB_ACCEPT}}) +
                        literal("b"));
    HAND_MATCH m(code, "xax");
    ASSERT_EQ(m.run(1), CORE_ACCEPT);
    EXPECT_EQ(m.slots(2, 2), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(m.match_end_offset(), 2);
    EXPECT_EQ(m.data().end_offset_top, 4);
    EXPECT_EQ(m.data().capture_last, 1);
}

TEST(CoreMatchEnd, CloseCaptureMarksSkippedGroupsUnset) {
    // Group 3 closes while nothing above pair 0 is set: the pairs of groups
    // 1 and 2 below it read as unset, not as whatever the slots held.
    CODE code =
        pattern(capture(1, {capture(3, {literal("a") + close_capture_of(3) + CODE{VERB_ACCEPT}})}));
    HAND_MATCH m(code, "a");
    for (int32_t k = 2; k < 10; ++k) m.set_slot(k, OLD);
    ASSERT_EQ(m.run(), CORE_ACCEPT);
    EXPECT_EQ(m.slots(2, 7), (std::vector<int32_t>{-1, -1, -1, -1, 0, 1, OLD}));
    EXPECT_EQ(m.data().end_offset_top, 8);
}

TEST(CoreMatchEnd, CloseCaptureWithoutRoomOnlyReportsTheOverflow) {
    CODE code = pattern(literal("a") + close_capture_of(12) + CODE{VERB_ACCEPT});
    HAND_MATCH m(code, "a");
    for (int32_t k = 2; k < 30; ++k) m.set_slot(k, OLD);
    ASSERT_EQ(m.run(), CORE_ACCEPT);
    EXPECT_EQ(m.data().capture_last, 12);
    EXPECT_EQ(m.data().offset_overflow, 1);
    EXPECT_EQ(m.data().end_offset_top, 2);
    for (int32_t k = 2; k < 30; ++k) EXPECT_EQ(m.slot(k), OLD) << "slot " << k;
}

}  // namespace
}  // namespace vestra::matcher_test
