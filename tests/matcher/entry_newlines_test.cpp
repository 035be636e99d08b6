// The matcher's newline tests under each convention, read only inside the
// subject (each subject sits in a block of exactly its length), and the
// split-newline rule of partial matching.
#include <gtest/gtest.h>

#include "matcher/matcher_newlines.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// One question to a newline test: the subject, where to ask, the answer, and the newline length
// the match data holds afterwards.
struct NEWLINE_CASE {
    int32_t options;
    std::string subject;
    // A byte offset that may equal the subject's length, which asks at the very end, where there
    // is no byte to read.
    int32_t position;
    bool expected;
    // Checked after a false answer too. Under a fixed convention the length is known from the
    // start, so it reads 1 or 2 even when nothing is found; under ANY and ANYCRLF it is 0 until a
    // newline has been found.
    int32_t nllen_after;
};

// Runs `test` on a match data set up for `subject` under `options`.
template <class Test>
void with_match_data(int32_t options, const std::string& subject, Test test) {
    // The pattern and the vector serve only to get through the preparation; the newline tests look
    // at the subject and the match data. All three are locals declared before the prepared match,
    // so they outlive it.
    TEST_PATTERN compiled(pattern(literal("a")));
    TEST_SUBJECT bytes(subject);
    TEST_VECTOR vector(30, 0);
    PREPARED_MATCH prepared(compiled, bytes, vector, options);
    // On failure this returns from the helper alone: the callback is skipped, and a caller looping
    // over cases goes on with the next one.
    ASSERT_EQ(prepared.rc, 0);
    test(prepared, bytes);
}

using NEWLINE_TEST = bool (*)(MV_CLASS_POINTER<PD_MATCH_DATA>, MV_NATURAL_8_POINTER, bool);

// Both newline tests share one signature, so a single driver serves them through a function
// pointer. Each case gets fresh match data, so a length found by one case cannot leak into the
// next.
void expect_newline_answers(NEWLINE_TEST newline_test, std::initializer_list<NEWLINE_CASE> cases) {
    for (const NEWLINE_CASE& c : cases) {
        with_match_data(
            c.options, c.subject, [&](const PREPARED_MATCH& prepared, const TEST_SUBJECT& bytes) {
                // Has to run before the length is read below, since the call itself may store it.
                EXPECT_EQ(
                    newline_test(prepared.match_data, bytes.pointer().plus(c.position), false),
                    c.expected)
                    << c.options << " at " << c.position;
                EXPECT_EQ(prepared.data().nllen, c.nllen_after)
                    << c.options << " at " << c.position;
            });
    }
}

// Asks whether a newline begins at the position. Under CRLF a lone "\r" as the last byte is no
// newline, since its "\n" is absent, while under ANY the same byte counts with length 1 and "\r\n"
// counts as one newline of length 2. ANYCRLF turns down "\x0b", which ANY accepts.
TEST(MatcherNewlines, NewlineAtPosition) {
    expect_newline_answers(P_VESTRA_EXEC_STATIC::newline_at_position,
                           {
                               {0, "a\n", 1, true, 1},
                               {0, "a\n", 0, false, 1},
                               {0, "a\n", 2, false, 1},
                               {OPT_NEWLINE_CR, "\r", 0, true, 1},
                               {OPT_NEWLINE_CRLF, "\r\n", 0, true, 2},
                               {OPT_NEWLINE_CRLF, "\r\n", 1, false, 2},
                               {OPT_NEWLINE_CRLF, "a\r", 1, false, 2},
                               {OPT_NEWLINE_ANY, "\r\n", 0, true, 2},
                               {OPT_NEWLINE_ANY, "a\r", 1, true, 1},
                               {OPT_NEWLINE_ANY, "\x0b", 0, true, 1},
                               {OPT_NEWLINE_ANY, "\x85", 0, true, 1},
                               {OPT_NEWLINE_ANY, "a", 1, false, 0},
                               {OPT_NEWLINE_ANYCRLF, "\x0b", 0, false, 0},
                               {OPT_NEWLINE_ANYCRLF, "\r", 0, true, 1},
                           });
}

// Asks whether a newline ends just before the position, so position 0 is false under every
// convention tried. In "\r\n" at position 1 only the "\r" lies behind: too little for CRLF, but a
// newline of length 1 for ANY. At position 2 both see the whole pair, length 2.
TEST(MatcherNewlines, NewlineBeforePosition) {
    expect_newline_answers(P_VESTRA_EXEC_STATIC::newline_before_position,
                           {
                               {0, "\n", 1, true, 1},
                               {0, "\n", 0, false, 1},
                               {OPT_NEWLINE_CRLF, "\r\n", 2, true, 2},
                               {OPT_NEWLINE_CRLF, "\r\n", 1, false, 2},
                               {OPT_NEWLINE_CRLF, "\r\n", 0, false, 2},
                               {OPT_NEWLINE_ANY, "\r\n", 1, true, 1},
                               {OPT_NEWLINE_ANY, "\r\n", 2, true, 2},
                               {OPT_NEWLINE_ANY, "\r\n", 0, false, 0},
                               {OPT_NEWLINE_ANY, "\x0c", 1, true, 1},
                               {OPT_NEWLINE_ANYCRLF, "\x0c", 1, false, 0},
                               {OPT_NEWLINE_ANYCRLF, "\n", 0, false, 0},
                           });
}

// The three calls share one match data and depend on their order, because each starts from the
// length the previous one left.
TEST(MatcherNewlines, LengthFoundLastStaysForLaterReaders) {
    with_match_data(OPT_NEWLINE_ANY, "\r\nx\n",
                    [](const PREPARED_MATCH& prepared, const TEST_SUBJECT& bytes) {
                        EXPECT_TRUE(P_VESTRA_EXEC_STATIC::newline_at_position(
                            prepared.match_data, bytes.pointer(), false));
                        EXPECT_EQ(prepared.data().nllen, 2);
                        EXPECT_FALSE(P_VESTRA_EXEC_STATIC::newline_at_position(
                            prepared.match_data, bytes.pointer().plus(2), false));
                        // The "x" at offset 2 is no newline, and the failed test leaves the 2 from
                        // the pair standing instead of clearing it. A length is therefore news
                        // only after a true answer.
                        EXPECT_EQ(prepared.data().nllen, 2);
                        EXPECT_TRUE(P_VESTRA_EXEC_STATIC::newline_at_position(
                            prepared.match_data, bytes.pointer().plus(3), false));
                        // The single "\n" at offset 3 replaces the longer length found earlier.
                        EXPECT_EQ(prepared.data().nllen, 1);
                    });
}

TEST(MatcherNewlines, SplitNewlineRule) {
    struct CASE {
        int32_t options;
        std::string subject;
        int32_t position;
        // The function's return value; hitend is its side effect, and the two can differ.
        bool ends_match;
        int32_t hitend;
    };
    // The rule applies when a two-byte newline may have been cut off: in "a\r" at offset 1 the
    // "\r" is the last byte, so its "\n" could still follow. Soft mode then only records the hit,
    // while hard mode also ends the match. The other rows each remove one condition: the pair is
    // complete, the byte is not "\r", partial matching is off, or a lone "\r" is already a
    // newline.
    const CASE cases[] = {
        {OPT_NEWLINE_CRLF | OPT_PARTIAL_SOFT, "a\r", 1, false, 1},
        {OPT_NEWLINE_CRLF | OPT_PARTIAL_HARD, "a\r", 1, true, 1},
        {OPT_NEWLINE_CRLF | OPT_PARTIAL_HARD, "\r\n", 0, false, 0},
        {OPT_NEWLINE_CRLF | OPT_PARTIAL_HARD, "ab", 1, false, 0},
        {OPT_NEWLINE_CRLF, "a\r", 1, false, 0},
        {OPT_NEWLINE_CR | OPT_PARTIAL_HARD, "a\r", 1, false, 0},
        {OPT_NEWLINE_ANY | OPT_PARTIAL_HARD, "a\r", 1, false, 0},
    };
    for (const CASE& c : cases) {
        with_match_data(
            c.options, c.subject, [&](const PREPARED_MATCH& prepared, const TEST_SUBJECT& bytes) {
                EXPECT_EQ(P_VESTRA_EXEC_STATIC::split_newline_ends_match(
                              prepared.match_data, bytes.pointer().plus(c.position)),
                          c.ends_match)
                    << c.options << " at " << c.position;
                // Fresh match data per case means a 1 here was set by the call just made.
                EXPECT_EQ(prepared.data().hitend, c.hitend) << c.options << " at " << c.position;
            });
    }
}

}  // namespace
}  // namespace vestra::matcher_test
