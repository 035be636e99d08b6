// Runs of consecutive literal items, which the core compares many items at
// a time once it knows where the code ends: whatever a run's length, its
// case, where it stops and where the subject ends, the results, the
// captures and the counts the limits see are those of one item at a time.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// `length` bytes of a text that repeats only every 63 bytes, with a
// byte above 127 among them.
std::string run_text(size_t length) {
    const std::string letters =
        "qwertyuiopasdfghjklzxcvbnm\xE9QWERTYUIOPASDFGHJKLZXCVBNM0123456789";
    std::string text;
    for (size_t k = 0; k < length; ++k) text += letters[(k * 5) % letters.size()];
    return text;
}

std::string flipped_case(std::string text) {
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(std::isupper(byte) ? std::tolower(byte) : std::toupper(byte));
    }
    return text;
}

// `text` with its byte at `at` changed into one that no case of it matches.
std::string broken_at(std::string text, size_t at) {
    text[at] = '#';
    return text;
}

std::vector<int32_t> pair(const MATCH_RUN& run) { return {run.slots[0], run.slots[1]}; }

// Run lengths on both sides of the block size, and far beyond it.
const size_t RUN_LENGTHS[] = {1, 2, 4, 5, 15, 16, 17, 20, 31, 32, 33, 47, 64, 100};

TEST(LiteralRuns, MatchWhereTheWholeRunOccursFirst) {
    for (bool caseless : {false, true}) {
        for (size_t length : RUN_LENGTHS) {
            std::string run = run_text(length);
            std::string seen = caseless ? flipped_case(run) : run;
            TEST_PATTERN compiled(pattern(literal(run, caseless ? LITERAL_CASELESS : LITERAL)));
            // Near misses, each broken at another item, before the run.
            std::string subject = "..";
            for (size_t at : {size_t{0}, length / 2, length - 1, size_t{16}, size_t{17}}) {
                if (at < length) subject += broken_at(seen, at) + ".";
            }
            auto start = static_cast<int32_t>(subject.size());
            subject += seen + "..";
            std::string name = std::to_string(length) + (caseless ? " caseless" : "");

            MATCH_RUN found = run_match(compiled, subject);
            EXPECT_EQ(found.rc, 1) << name;
            EXPECT_EQ(pair(found),
                      (std::vector<int32_t>{start, start + static_cast<int32_t>(length)}))
                << name;
            // Without the run itself nothing matches.
            EXPECT_EQ(run_match(compiled, subject.substr(0, static_cast<size_t>(start))).rc,
                      EXEC_NO_MATCH)
                << name;
        }
    }
}

TEST(LiteralRuns, CaselessItemsCompareLowerCaseImages) {
    struct CASE {
        const char* subject;
        int32_t rc;
    };
    // 20 items, so that they are compared in a block.
    TEST_PATTERN compiled(pattern(literal("abcdefghij-1234567\xE9Z", LITERAL_CASELESS)));
    for (const CASE& c : {
             CASE{"abcdefghij-1234567\xE9z", 1},
             CASE{"ABCDEFGHIJ-1234567\xE9Z", 1},
             CASE{"aBcDeFgHiJ-1234567\xE9z", 1},
             // Neither a byte above 127 nor punctuation has another case.
             CASE{"abcdefghij-1234567\xC9z", EXEC_NO_MATCH},
             CASE{"abcdefghij_1234567\xE9z", EXEC_NO_MATCH},
             CASE{"abcdefghij-1234567\xE9y", EXEC_NO_MATCH},
         }) {
        EXPECT_EQ(run_match(compiled, c.subject).rc, c.rc) << c.subject;
    }
    // A plain run takes only its own case.
    TEST_PATTERN plain(pattern(literal("abcdefghijklmnopqrst")));
    EXPECT_EQ(run_match(plain, "abcdefghijklmnopqrsT").rc, EXEC_NO_MATCH);
}

struct BREAK_CASE {
    const char* name;
    CODE body;
    std::string subject;
    int32_t rc;
    std::vector<int32_t> slots;  // from slot 0, when rc is positive
};

TEST(LiteralRuns, EndAtTheFirstItemOfAnotherKind) {
    const std::string a18(18, 'a');
    const std::string letters = run_text(20);
    const std::string flipped = flipped_case(letters);
    for (const BREAK_CASE& c : std::vector<BREAK_CASE>{
             {"plain run, then a caseless one",
              literal(letters) + literal("UVW", LITERAL_CASELESS),
              "x" + letters + "uvW",
              1,
              {1, 24}},
             {"plain run, then a caseless one that the plain part fails",
              literal(letters) + literal("UVW", LITERAL_CASELESS),
              "x" + flipped + "uvw",
              EXEC_NO_MATCH,
              {}},
             {"caseless run, then a plain one",
              literal(letters, LITERAL_CASELESS) + literal("xyz"),
              flipped + "xyz",
              1,
              {0, 23}},
             {"caseless run, then a plain one in the other case",
              literal(letters, LITERAL_CASELESS) + literal("xyz"),
              flipped + "XYZ",
              EXEC_NO_MATCH,
              {}},
             {"run, then a negated literal that takes the next byte",
              literal(a18) + literal("b", NOT_LITERAL),
              a18 + "a",
              1,
              {0, 19}},
             {"run, then a negated literal that refuses it",
              literal(a18) + literal("b", NOT_LITERAL),
              a18 + "b",
              EXEC_NO_MATCH,
              {}},
             {"runs on both sides of a capture and inside it",
              literal(a18) + capture(1, {literal(letters)}) + literal(a18),
              "." + a18 + letters + a18 + ".",
              2,
              {1, 57, 19, 39}},
             {"alternatives that share a long prefix",
              capture(1, {literal(letters + "1"), literal(letters + "2")}),
              letters + "2",
              2,
              {0, 21, 0, 21}},
             {"a repeat after the run",
              literal(a18) + repeat(LITERAL_ONE_OR_MORE, 'b') + literal("c"),
              a18 + "bbbc",
              1,
              {0, 22}},
         }) {
        MATCH_RUN run = run_match(TEST_PATTERN(pattern(c.body)), c.subject);
        EXPECT_EQ(run.rc, c.rc) << c.name;
        if (c.rc > 0) {
            EXPECT_EQ(std::vector<int32_t>(run.slots.begin(), run.slots.begin() + c.slots.size()),
                      c.slots)
                << c.name;
        }
    }
}

struct SUBJECT_END_CASE {
    const char* name;
    std::string subject;
    int32_t options;
    int32_t rc;
    std::vector<int32_t> pair;  // when rc is 1 or EXEC_PARTIAL
};

TEST(LiteralRuns, AtTheSubjectEnd) {
    // 40 items: the subject may end in the part compared in blocks or in
    // the part compared item by item.
    const std::string run = run_text(40);
    const std::string all_but_the_last = run.substr(0, 39);
    TEST_PATTERN compiled(pattern(literal(run)));
    for (const SUBJECT_END_CASE& c : std::vector<SUBJECT_END_CASE>{
             {"run ends with the subject", "." + run, 0, 1, {1, 41}},
             {"subject ends in the blocks", run.substr(0, 20), 0, EXEC_NO_MATCH, {}},
             {"subject ends after the blocks", all_but_the_last, 0, EXEC_NO_MATCH, {}},
             {"hard, subject ends in the blocks",
              run.substr(0, 20),
              OPT_PARTIAL_HARD,
              EXEC_PARTIAL,
              {0, 20}},
             {"hard, subject ends after the blocks",
              "." + all_but_the_last,
              OPT_PARTIAL_HARD,
              EXEC_PARTIAL,
              {1, 40}},
             {"soft, subject ends in the blocks",
              run.substr(0, 17),
              OPT_PARTIAL_SOFT,
              EXEC_PARTIAL,
              {0, 17}},
             {"hard, subject differs before its end",
              broken_at(run.substr(0, 30), 25),
              OPT_PARTIAL_HARD,
              EXEC_NO_MATCH,
              {}},
             {"empty subject, hard", "", OPT_PARTIAL_HARD, EXEC_NO_MATCH, {}},
         }) {
        MATCH_CALL call;
        call.match_options = c.options;
        MATCH_RUN found = run_match(compiled, c.subject, call);
        EXPECT_EQ(found.rc, c.rc) << c.name;
        if (!c.pair.empty()) {
            EXPECT_EQ(pair(found), c.pair) << c.name;
        }
        EXPECT_TRUE(found.guards_intact) << c.name;
    }
}

TEST(LiteralRuns, CountsAndLimitsAreThoseOfSingleItems) {
    // "a*" then a run of 20 "a" and a "b", against 40 "a" and a "b": the
    // repeat gives back one byte at a time, and each try of the run is one
    // level, until 20 are given back: 23 levels in all.
    const std::string a20(20, 'a');
    TEST_PATTERN compiled(pattern(repeat(LITERAL_ZERO_OR_MORE, 'a') + literal(a20 + "b")));
    const std::string subject = std::string(40, 'a') + "b";
    struct CASE {
        uint32_t match_limit;
        uint32_t depth_limit;
        int32_t rc;
    };
    for (const CASE& c : {
             CASE{23, 100, 1},
             CASE{22, 100, EXEC_MATCH_LIMIT},
             CASE{23, 2, 1},
             CASE{23, 1, EXEC_DEPTH_LIMIT},
         }) {
        TEST_EXTRA extra;
        extra.with_match_limit(c.match_limit).with_depth_limit(c.depth_limit);
        MATCH_CALL call;
        call.extra_block = extra.pointer();
        MATCH_RUN found = run_match(compiled, subject, call);
        EXPECT_EQ(found.rc, c.rc) << c.match_limit << " " << c.depth_limit;
        if (c.rc == 1) {
            EXPECT_EQ(pair(found), (std::vector<int32_t>{0, 41}));
        }
    }
}

}  // namespace
}  // namespace vestra::matcher_test
