// The start study's shortcuts pass over a start only where its attempt
// would have failed with nothing to show: an attempt that leaves a trace,
// or that a limit would have stopped, is still made. And the filter of
// starts finds, 16 starts at a time, the first start its bytes allow.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "matcher/start_filter.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

struct TRACE_CASE {
    const char* what;
    CODE code;
    std::string subject;
    int32_t vector_size;
    std::string expected;  // the result and the slots from 2 on
};

std::string result_and_slots(const MATCH_RUN& run) {
    std::string text = std::to_string(run.rc);
    for (size_t k = 2; k < run.slots.size(); ++k) text += ' ' + std::to_string(run.slots[k]);
    return text;
}

TEST(EntryStudy, AttemptsThatLeaveATraceAreMade) {
    const CODE atomic_capture =
        pattern(group(ATOMIC_GROUP_NO_CAPTURE, {capture(1, {literal("a")})}) + literal("b"));
    TRACE_CASE cases[] = {
        // The attempt from 0 records a capture that does not fit, and the
        // match from 3 reports that the vector was too small.
        {"a capture that does not fit", COMPILED_PATTERN("(?:(a)x|bcd)").code(), "ay bcd", 3,
         "0 -1"},
        // The attempt from 0 unsets pair 1 as it records pair 2.
        {"a capture above a pair not set", COMPILED_PATTERN("(?:(a)|b)(c)x").code(), "bcy", 9,
         "-1 -1 -1 77 77 77 -1 -1"},
        // No compiled pattern has it: its capture stays when "b" fails, and
        // so does the start its group noted.
        {"a capture in an atomic group without captures", atomic_capture, "ac", 9,
         "-1 0 1 77 77 77 77 0"},
    };
    for (const TRACE_CASE& c : cases) {
        MATCH_CALL call;
        call.vector_size = c.vector_size;
        EXPECT_EQ(result_and_slots(run_match(TEST_PATTERN(c.code), c.subject, call)), c.expected)
            << c.what;
    }
}

// An attempt from a start that the study's bytes refute, and that a limit
// would have stopped, ends the search as before.
TEST(EntryStudy, AttemptsThatALimitWouldStopAreMade) {
    struct CASE {
        const char* pattern;
        const char* subject;
        uint32_t match_limit;
        uint32_t depth_limit;
        int32_t rc;
    };
    const CASE cases[] = {
        // From "x": the first level, the outermost group's, and one entry
        // for each alternative of the next, one level deeper.
        {"(?:a|b)c", "xxxxac", 3, 10, EXEC_MATCH_LIMIT},
        {"(?:a|b)c", "xxxxac", 4, 10, 1},
        {"(?:a|b)c", "xxxxac", 10, 1, EXEC_DEPTH_LIMIT},
        {"(?:a|b)c", "xxxxac", 10, 2, 1},
        // From "q" two levels deep, through the two captures; from "x",
        // where the match is, one.
        {"(?:x|((a|b)))", "qx", 10, 2, EXEC_DEPTH_LIMIT},
        {"(?:x|((a|b)))", "qx", 10, 3, 1},
    };
    for (const CASE& c : cases) {
        COMPILED_PATTERN compiled(c.pattern);
        TEST_EXTRA extra;
        extra.with_match_limit(c.match_limit).with_depth_limit(c.depth_limit);
        MATCH_CALL call;
        call.extra_block = extra.pointer();
        EXPECT_EQ(run_match(compiled.pointer(), c.subject, call).rc, c.rc)
            << c.pattern << " " << c.match_limit << " " << c.depth_limit;
    }
}

// The first start from `from` that each offset's set allows, one start at
// a time.
int32_t first_allowed(const P_VESTRA_EXEC_STATIC::START_STUDY& study, const std::string& subject,
                      int32_t from) {
    auto length = static_cast<int32_t>(subject.size());
    for (int32_t start = from; start < length; ++start) {
        bool allowed = true;
        for (int32_t k = 0; k < study.known_offsets && start + k < length; ++k)
            allowed = allowed && study.bytes[static_cast<size_t>(k)].contains(
                                     static_cast<uint8_t>(subject[static_cast<size_t>(start + k)]));
        if (allowed) return start;
    }
    return length;
}

// Sets of up to five single bytes or ranges (none: every start refuted),
// at one to three offsets: the filter's tests of 16 starts at once, of
// each shape, and its test of one start where they do not apply.
TEST(EntryStudy, FilterFindsTheFirstStartItsBytesAllow) {
    std::mt19937 random(7);
    auto below = [&random](int32_t count) {
        return static_cast<int32_t>(random() % static_cast<uint32_t>(count));
    };
    for (int32_t round = 0; round < 400; ++round) {
        P_VESTRA_EXEC_STATIC::START_STUDY study;
        study.known_offsets = 1 + below(3);
        for (int32_t k = 0; k < study.known_offsets; ++k) {
            int32_t pieces = below(6);
            bool singles = below(2) == 0;
            for (int32_t piece = 0; piece < pieces; ++piece) {
                int32_t first = 'a' + below(20);
                int32_t last = singles ? first : first + below(4);
                for (int32_t byte = first; byte <= last; ++byte)
                    study.bytes[static_cast<size_t>(k)].add(static_cast<uint8_t>(byte));
            }
        }
        std::string subject;
        for (int32_t length = below(90); length > 0; --length)
            subject += static_cast<char>('a' + below(26));
        P_VESTRA_EXEC_STATIC::START_FILTER filter(study);
        const auto* bytes = reinterpret_cast<const uint8_t*>(subject.data());
        auto length = static_cast<int32_t>(subject.size());
        for (int32_t from = 0; from < length; from += 1 + below(20)) {
            EXPECT_EQ(filter.first_possible(bytes, from, length, length),
                      first_allowed(study, subject, from))
                << round << " " << subject << " " << from;
        }
    }
}

}  // namespace
}  // namespace vestra::matcher_test
