// The loop over start positions: where attempts are made, which shortcut
// moves the start, and what each core result decides.
#include <gtest/gtest.h>

#include "matcher/execute_match.hpp"
#include "matcher/match_core.hpp"
#include "matcher/start_positions.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// Checks the search loop at two levels. next_start_after is called directly with core results to
// see which start it picks or whether it ends the search; whole runs through run_match then show,
// by the result and the matched pair, which starts were attempted. The hints that steer those runs
// come from a pattern's header or from an extra block, set apart from the code itself. START_CASES
// feeds one parameterised test, and separate tests cover the required-character limit, the byte
// searches and the study data.
struct NEXT_START_CASE {
    int32_t rc;
    int32_t skip_target;
    NEXT_START expected;
};

// From start 5 a plain failure moves on to 6. CORE_SKIP_TO_MARK stays at 5 and sets
// ignore_skip_arg to 1, so the same start is tried again. CORE_SKIP goes to its target if that
// lies beyond the start, as 9 does; 5 and 3 give 6, which keeps the search moving forward.
TEST(EntryNextStart, EachCoreResultDecidesTheNextStart) {
    const int32_t start = 5;
    const NEXT_START_CASE cases[] = {
        {CORE_NO_MATCH, 0, {false, CORE_NO_MATCH, 6, 0}},
        {CORE_PRUNE, 0, {false, CORE_PRUNE, 6, 0}},
        {CORE_THEN, 0, {false, CORE_THEN, 6, 0}},
        {CORE_SKIP_TO_MARK, 0, {false, CORE_SKIP_TO_MARK, 5, 1}},
        {CORE_SKIP, 9, {false, CORE_SKIP, 9, std::nullopt}},
        {CORE_SKIP, 5, {false, CORE_SKIP, 6, 0}},
        // A skip set inside a lookbehind points behind the start: going
        // there would try the same starts again and again.
        {CORE_SKIP, 3, {false, CORE_SKIP, 6, 0}},
        {CORE_COMMIT, 0, {true, CORE_NO_MATCH, 5, std::nullopt}},
        {CORE_MATCH, 0, {true, CORE_MATCH, 5, std::nullopt}},
        {CORE_ACCEPT, 0, {true, CORE_ACCEPT, 5, std::nullopt}},
        {EXEC_MATCH_LIMIT, 0, {true, EXEC_MATCH_LIMIT, 5, std::nullopt}},
    };
    for (const NEXT_START_CASE& c : cases) {
        NEXT_START next = P_VESTRA_EXEC_STATIC::next_start_after(c.rc, start, c.skip_target);
        EXPECT_EQ(next.ends_search, c.expected.ends_search) << c.rc << " " << c.skip_target;
        // Once the search ends only the result is compared, with CORE_COMMIT turned into
        // CORE_NO_MATCH; otherwise the next start and the flag are.
        if (next.ends_search) {
            EXPECT_EQ(next.rc, c.expected.rc) << c.rc;
        } else {
            EXPECT_EQ(next.start, c.expected.start) << c.rc << " " << c.skip_target;
            EXPECT_EQ(next.ignore_skip_arg, c.expected.ignore_skip_arg)
                << c.rc << " " << c.skip_target;
        }
    }
}

struct START_CASE {
    const char* what;
    // A function and not a finished pattern: START_CASES is built at static initialisation, and
    // the pattern is made when its test runs.
    std::function<TEST_PATTERN()> pattern;
    std::string subject;
    MATCH_CALL call;
    int32_t rc;
    std::vector<int32_t> pair;  // slots 0 and 1 when rc is positive
};

// Patterns that match the literal `text`, with hints set in their headers.
TEST_PATTERN shape(const std::string& text) { return TEST_PATTERN(pattern(literal(text))); }

// The hint need not be the first byte of the text: with_first("a", 'z') sends the search to a z,
// where the literal a cannot match.
TEST_PATTERN with_first(const std::string& text, uint8_t first, bool caseless = false) {
    TEST_PATTERN compiled = shape(text);
    compiled.with_first_char(first, caseless);
    return compiled;
}

TEST_PATTERN with_required(const std::string& text, uint8_t required) {
    TEST_PATTERN compiled = shape(text);
    compiled.with_req_char(required);
    return compiled;
}

// Flags and options are added separately; 0 leaves either as shape made it.
TEST_PATTERN with_flags(const std::string& text, uint16_t flags, uint32_t options = 0) {
    TEST_PATTERN compiled = shape(text);
    compiled.add_flags(flags).add_options(options);
    return compiled;
}

MATCH_CALL options(int32_t match_options, int32_t start_offset = 0) {
    MATCH_CALL call;
    call.match_options = match_options;
    call.start_offset = start_offset;
    return call;
}

// The shortcuts are shown at work by hints that disagree with the code:
// an attempt where the code would match is never made when a hint rules
// the position out.
const START_CASE START_CASES[] = {
    {"every start is tried", [] { return shape("b"); }, "aab", {}, 1, {2, 3}},
    {"start offset", [] { return shape("a"); }, "aXa", options(0, 1), 1, {2, 3}},
    {"start at the very end", [] { return shape(""); }, "abc", options(0, 3), 1, {3, 3}},
    {"empty subject matches once", [] { return shape(""); }, "", {}, 1, {0, 0}},
    {"empty subject without a match", [] { return shape("a"); }, "", {}, EXEC_NO_MATCH, {}},
    {"anchored at match time",
     [] { return shape("a"); },
     "ba",
     options(OPT_ANCHOR_START),
     EXEC_NO_MATCH,
     {}},
    {"anchored at the start offset",
     [] { return shape("a"); },
     "ba",
     options(OPT_ANCHOR_START, 1),
     1,
     {1, 2}},
    {"anchored pattern",
     [] { return with_flags("a", 0, OPT_ANCHOR_START); },
     "ba",
     {},
     EXEC_NO_MATCH,
     {}},
    {"first character skips to its byte",
     [] { return with_first("za", 'z'); },
     "aazaa",
     {},
     1,
     {2, 4}},
    {"first character rules out other starts",
     [] { return with_first("a", 'z'); },
     "abza",
     {},
     EXEC_NO_MATCH,
     {}},
    {"caseless first character stops at the other case",
     [] { return with_first("A", 'a', true); },
     "xA",
     {},
     1,
     {1, 2}},
    {"first character without its other case",
     [] { return with_first("A", 'a'); },
     "xA",
     {},
     EXEC_NO_MATCH,
     {}},
    {"first character absent, required character not looked for",
     [] {
         TEST_PATTERN compiled = with_first("ab", 'a');
         compiled.with_req_char('b');
         return compiled;
     },
     "xxx",
     {},
     EXEC_NO_MATCH,
     {}},
    {"no start optimisation at match time",
     [] { return with_first("a", 'z'); },
     "abza",
     options(OPT_NO_START_OPT),
     1,
     {0, 1}},
    {"no start optimisation in the pattern",
     [] { return with_flags("a", 0, OPT_NO_START_OPT); },
     "ba",
     {},
     1,
     {1, 2}},
    {"required character present", [] { return with_required("a", 'q'); }, "xaq", {}, 1, {1, 2}},
    {"required character absent",
     [] { return with_required("a", 'q'); },
     "xaa",
     {},
     EXEC_NO_MATCH,
     {}},
    {"required character behind the start",
     [] { return with_required("a", 'q'); },
     "qa",
     {},
     EXEC_NO_MATCH,
     {}},
    {"required character ignored in partial mode",
     [] { return with_required("a", 'q'); },
     "xa",
     options(OPT_PARTIAL_SOFT),
     1,
     {1, 2}},
    {"line start: first start at the offset itself",
     [] { return with_flags("a", FLAG_START_AT_LINE_START); },
     "a",
     {},
     1,
     {0, 1}},
    {"line start: later starts only after a newline",
     [] { return with_flags("a", FLAG_START_AT_LINE_START); },
     "xa\nab",
     {},
     1,
     {3, 4}},
    {"line start: over the LF of a CR LF",
     [] { return with_flags("\nb", FLAG_START_AT_LINE_START); },
     "a\r\nb",
     options(OPT_NEWLINE_ANYCRLF),
     EXEC_NO_MATCH,
     {}},
    {"line start: after CR LF",
     [] { return with_flags("b", FLAG_START_AT_LINE_START); },
     "a\r\nb",
     options(OPT_NEWLINE_ANYCRLF),
     1,
     {3, 4}},
    {"first line only",
     [] { return with_flags("b", 0, OPT_FIRST_LINE_ONLY); },
     "a\nb",
     {},
     EXEC_NO_MATCH,
     {}},
    {"first line only, match on it",
     [] { return with_flags("b", 0, OPT_FIRST_LINE_ONLY); },
     "ab\nb",
     {},
     1,
     {1, 2}},
    {"first character not looked for past the first line",
     [] {
         // The b lies after the newline at 1. With OPT_FIRST_LINE_ONLY the search for it ends with
         // the first line; the next row drops the option and matches at 2.
         TEST_PATTERN compiled = with_first("b", 'b');
         compiled.add_options(OPT_FIRST_LINE_ONLY);
         return compiled;
     },
     "a\nb",
     {},
     EXEC_NO_MATCH,
     {}},
    {"first character found on the next line",
     [] { return with_first("b", 'b'); },
     "a\nb",
     {},
     1,
     {2, 3}},
    {"no start between CR and LF",
     [] { return shape("\n"); },
     "\r\n",
     options(OPT_NEWLINE_CRLF),
     EXEC_NO_MATCH,
     {}},
    {"start between CR and LF when the pattern has one",
     [] { return with_flags("\n", FLAG_HAS_CR_OR_LF); },
     "\r\n",
     options(OPT_NEWLINE_CRLF),
     1,
     {1, 2}},
    {"start between CR and LF under LF newlines",
     [] { return shape("\n"); },
     "\r\n",
     {},
     1,
     {1, 2}},
};

void PrintTo(const START_CASE& c, std::ostream* os) { *os << c.what; }

class EntryStartPositions : public ::testing::TestWithParam<START_CASE> {};

// On a match, slot 0 tells which start succeeded, so the pair shows more than the result: for za
// in aazaa, {2, 4} places the match at the z.
TEST_P(EntryStartPositions, AttemptsOnlyWherePermitted) {
    const START_CASE& c = GetParam();
    MATCH_RUN run = run_match(c.pattern(), c.subject, c.call);
    EXPECT_EQ(run.rc, c.rc);
    // Rows without a match have an empty pair, which must not be compared with two slots.
    if (c.rc > 0) {
        EXPECT_EQ(std::vector<int32_t>(run.slots.begin(), run.slots.begin() + 2), c.pair);
    }
}

// Turns the description into a test name, which may hold only letters, digits and underscores.
// Descriptions must still differ after that, since names must be unique within the suite.
std::string case_name(const ::testing::TestParamInfo<START_CASE>& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Loop, EntryStartPositions, ::testing::ValuesIn(START_CASES), case_name);

// The required-character search looks only when fewer than 1000 bytes are
// left; with more, attempts are made as usual.
TEST(EntryRequiredCharacter, SearchedOnlyNearTheEnd) {
    TEST_PATTERN compiled = with_required("a", 'q');
    // With 1000 bytes left the missing q is not searched for, and the attempt at 0 matches. With
    // 999 it is, and its absence ends the search although the literal a would match.
    EXPECT_EQ(run_match(compiled, std::string(REQUIRED_CHAR_SCAN_LIMIT, 'a')).rc, 1);
    EXPECT_EQ(run_match(compiled, std::string(REQUIRED_CHAR_SCAN_LIMIT - 1, 'a')).rc,
              EXEC_NO_MATCH);
}

// The searches for a first or a required character look at many bytes at
// a time: wherever the byte lies in a long subject, the one found is the
// first, and the empty pattern's match shows where the first attempt was.
TEST(EntryCharacterSearches, FindTheFirstByteAnywhereInALongSubject) {
    // Prefixes of 0 to 39 bytes vary where the wanted byte falls within such a step.
    for (int32_t at = 0; at < 40; ++at) {
        std::string before(static_cast<size_t>(at), 'x');
        TEST_PATTERN first = with_first("", 'z');
        TEST_PATTERN first_caseless = with_first("", 'z', true);
        // The Z stands at index at and a z one further, so the case-sensitive search must pass
        // over one byte more. The run of z behind them would expose a search that reports a later
        // hit.
        EXPECT_EQ(run_match(first, before + "Zz" + std::string(40, 'z')).slots[0], at + 1) << at;
        EXPECT_EQ(run_match(first_caseless, before + "Zz" + std::string(40, 'z')).slots[0], at)
            << at;
        // Not found: one attempt at the end.
        EXPECT_EQ(run_match(first, before + std::string(40, 'y')).slots[0], at + 40) << at;

        TEST_PATTERN required = with_required("", 'q');
        TEST_PATTERN required_caseless = shape("");
        required_caseless.with_req_char('q', true);
        // The required byte has the same filler on both sides. Its presence decides the result,
        // not its place: the empty pattern can match at 0 once the byte is found.
        EXPECT_EQ(run_match(required, before + "q" + before).rc, 1) << at;
        EXPECT_EQ(run_match(required, before + "Q" + before).rc, EXEC_NO_MATCH) << at;
        EXPECT_EQ(run_match(required_caseless, before + "Q" + before).rc, 1) << at;
    }
}

// For xxa and a minimum of 2, starts 0 and 1 have enough bytes left but cannot match, and start 2,
// where the a stands, has one byte left and is not tried. Partial matching and OPT_NO_START_OPT
// both switch this check off, so the match is found. Start bits for b pass over the a of axb in
// the same way.
TEST(EntryStudyData, StartBitsAndMinimumLength) {
    TEST_PATTERN compiled = shape("a");
    struct CASE {
        std::string subject;
        std::function<void(TEST_EXTRA&)> study;
        int32_t call_options;
        int32_t rc;
    };
    const CASE cases[] = {
        {"xxa", [](TEST_EXTRA& e) { e.with_start_bits("a"); }, 0, 1},
        {"axb", [](TEST_EXTRA& e) { e.with_start_bits("b"); }, 0, EXEC_NO_MATCH},
        {"xxa", [](TEST_EXTRA& e) { e.with_min_length(1); }, 0, 1},
        {"xxa", [](TEST_EXTRA& e) { e.with_min_length(2); }, 0, EXEC_NO_MATCH},
        {"xxa", [](TEST_EXTRA& e) { e.with_min_length(2); }, OPT_PARTIAL_SOFT, 1},
        {"xxa", [](TEST_EXTRA& e) { e.with_min_length(2); }, OPT_NO_START_OPT, 1},
    };
    for (const CASE& c : cases) {
        // A new block for each row keeps one row's hints from reaching the next; the pattern is
        // not changed and can be shared.
        TEST_EXTRA extra;
        c.study(extra);
        MATCH_CALL call = options(c.call_options);
        call.extra_block = extra.pointer();
        EXPECT_EQ(run_match(compiled, c.subject, call).rc, c.rc)
            << c.subject << " " << c.call_options;
    }
}

}  // namespace
}  // namespace vestra::matcher_test
