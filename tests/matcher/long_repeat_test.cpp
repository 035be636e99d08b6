// Repeats over a long subject keep their runs and their backing off in one
// level: with a depth limit of a few levels, a run of 131,071 bytes that
// the rest of the pattern never follows ends in no match, not at a limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

constexpr size_t LONG_RUN = 131071;

TEST(LongRepeat, RunsAndBackingOffStayInOneLevel) {
    struct CASE {
        const char* name;
        CODE body;
        char filler;
    };
    CODE class_a = CODE{CLASS_BITMAP} + CODE(32, 0);
    class_a[1 + 'a' / 8] = static_cast<uint8_t>(1u << ('a' % 8));
    for (const CASE& c : std::vector<CASE>{
             {".*x", CODE{CHAR_TYPE_ZERO_OR_MORE, ANY_BUT_NEWLINE} + literal("x"), 'a'},
             {".*?x", CODE{CHAR_TYPE_ZERO_OR_MORE_LAZY, ANY_BUT_NEWLINE} + literal("x"), 'a'},
             {"\\C*x", CODE{CHAR_TYPE_ZERO_OR_MORE, ANY_CHAR} + literal("x"), 'a'},
             {"\\w+x", CODE{CHAR_TYPE_ONE_OR_MORE, WORD_CHAR} + literal("x"), 'a'},
             // CRs under the LF newline: no position but the first starts a line.
             {"\\R*x", CODE{CHAR_TYPE_ZERO_OR_MORE, ANY_LINE_BREAK} + literal("x"), '\r'},
             {"[a]*x", class_a + CODE{REPEAT_ZERO_OR_MORE} + literal("x"), 'a'},
             {"(a)\\1*x",
              capture(1, {literal("a")}) + CODE{BACK_REFERENCE, 0, 1, REPEAT_ZERO_OR_MORE} +
                  literal("x"),
              'a'},
             {"a*x", repeat(LITERAL_ZERO_OR_MORE, 'a') + literal("x"), 'a'},
         }) {
        TEST_PATTERN hand(pattern(c.body));
        hand.add_flags(FLAG_START_AT_LINE_START);
        TEST_EXTRA extra;
        extra.with_depth_limit(4);
        MATCH_CALL call;
        call.extra_block = extra.pointer();
        EXPECT_EQ(run_match(hand, std::string(LONG_RUN, c.filler), call).rc, EXEC_NO_MATCH)
            << c.name;
    }
}

}  // namespace
}  // namespace vestra::matcher_test
