// Subject and line anchors under each newline convention and the options
// that change them, word boundaries with partial matching, and the reset
// of the match start, on compiled patterns.
#include <gtest/gtest.h>

#include "records/compiled_pattern_format.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

TEST(AnchorLineStart, SubjectStartAndNewlinesByConvention) {
    expect_compiled_cases({
        {"^a", "a", "1 [0,1]"},
        {"^b", "ab", "-1"},
        {"^a", "a", "-1", OPT_NOT_LINE_START},
        {"(?m)^a", "a", "-1", OPT_NOT_LINE_START},
        {"(?m)^b", "a\nb", "1 [2,3]", OPT_NOT_LINE_START},
        // No line starts at the very end, even after a newline.
        {"(?m)^\\z", "abc\n", "-1"},
        {"(?m)^\\z", "", "1 [0,0]"},
        // A CR alone ends a newline under the conventions of several.
        {"(*ANY)(?m)\\r^\\n", "\r\n", "1 [0,2]"},
        {"(*CRLF)(?m)\\r^\\n", "\r\n", "-1"},
        {"(*CR)(?m)^b", "a\rb", "1 [2,3]"},
        {"(*CR)(?m)^b", "a\nb", "-1"},
        {"(*CRLF)(?m)^b", "a\r\nb", "1 [3,4]"},
        {"(*ANY)(?m)^b",
         "a\x0c"
         "b",
         "1 [2,3]"},
        {"(*ANYCRLF)(?m)^b",
         "a\x0c"
         "b",
         "-1"},
    });
}

TEST(AnchorLineEnd, DollarAndItsOptions) {
    expect_compiled_cases({
        {"c$", "abc\n", "1 [2,3]"},
        {"\\n$", "abc\n", "1 [3,4]"},
        {"a$", "a\nb", "-1"},
        {"(?m)a$", "a\nb", "1 [0,1]"},
        {"c$", "abc\n", "-1", 0, OPT_DOLLAR_AT_END_ONLY},
        {"\\n$", "abc\n", "1 [3,4]", 0, OPT_DOLLAR_AT_END_ONLY},
        {"c$", "abc\n", "-1", OPT_NOT_LINE_END},
        {"\\n$", "abc\n", "-1", OPT_NOT_LINE_END},
        {"(?m)c$", "abc\nd", "1 [2,3]", OPT_NOT_LINE_END},
        {"(?m)d$", "abc\nd", "-1", OPT_NOT_LINE_END},
        {"c\\z", "abc\n", "-1"},
        {"\\n\\z", "abc\n", "1 [3,4]"},
    });
}

// "\Z" before "ab" CR LF: at offsets 3 and 4 by default, 2 and 4 with the
// CR LF newline, 2, 3 and 4 under the conventions of several.
TEST(AnchorLineEnd, FinalNewlineByConvention) {
    expect_compiled_cases({
        {"ab\\Z", "ab\r\n", "-1"},
        {"\\r\\Z", "ab\r\n", "1 [2,3]"},
        {"\\n\\Z", "ab\r\n", "1 [3,4]"},
        {"(*CRLF)ab\\Z", "ab\r\n", "1 [0,2]"},
        {"(*CRLF)\\r\\Z", "ab\r\n", "-1"},
        {"(*CRLF)\\n\\Z", "ab\r\n", "1 [3,4]"},
        {"(*ANY)ab\\Z", "ab\r\n", "1 [0,2]"},
        {"(*ANY)\\r\\Z", "ab\r\n", "1 [2,3]"},
        {"(*ANYCRLF)ab\\Z", "ab\r\n", "1 [0,2]"},
        // The newline found must end the subject; a CR that does is no
        // CR LF newline.
        {"(*CRLF)a\\Z", "a\r", "-1"},
        {"(*ANY)a\\Z", "a\r\r", "-1"},
    });
}

TEST(AnchorLineEnd, PartialMatchingAtAndBeforeTheEnd) {
    expect_compiled_cases({
        // "\Z" before a final newline is a place where more could follow.
        {"a\\Z", "a\n", "-12 [0,2]", HARD},
        {"a\\Z", "a\n", "1 [0,1]", SOFT},
        {"a\\z", "a\n", "-1", HARD},
        {"a\\z", "a", "-12 [0,1]", HARD},
        {"a$", "a", "-12 [0,1]", HARD},
        // A CR that ends the subject may be half a CR LF newline.
        {"(*CRLF)(?m)a$", "a\r", "-12 [0,2]", HARD},
        {"(*CRLF)(?m)a$", "a\r", "-12 [0,2]", SOFT},
        {"(*CRLF)(?m)a$", "a\r", "-1"},
        {"(*CRLF)a\\Z", "a\r", "-12 [0,2]", HARD},
    });
}

TEST(AnchorWordBoundary, BoundariesAndPartialMatching) {
    expect_compiled_cases({
        {"\\babc\\b", "abc", "1 [0,3]"},
        {"\\b", "abc", "1 [0,0]"},
        {"\\B", "", "1 [0,0]"},
        {"\\Bb", "ab", "1 [1,2]"},
        {"a\\b", "a_", "-1"},
        {"a\\B", "a_", "1 [0,1]"},
        {"\\b", "\xe9", "-1"},
        {"\\B", "", "1 [0,0]", HARD},
        {"abc\\b", "abc", "1 [0,3]", SOFT},
        {"abc\\b", "abc", "-12 [0,3]", HARD},
        // The byte before the start offset counts as inspected.
        {"\\bx", "ab", "-12 [1,2]", SOFT, 0, 2},
        {"\\bx", "ab", "-12 [1,2]", HARD, 0, 2},
    });
}

TEST(AnchorStartOffset, SubjectStartAgainstStartOffset) {
    expect_compiled_cases({
        {"\\Ab", "abb", "-1", 0, 0, 2},
        {"\\Gb", "abb", "1 [2,3]", 0, 0, 2},
        {"\\Gb", "ab", "-1"},
        {"\\Ga", "ab", "1 [0,1]"},
    });
}

TEST(AnchorResetMatchStart, MovesTheReportedStartUnlessBacktrackedOver) {
    expect_compiled_cases({
        {"a\\Kb", "ab", "1 [1,2]"},
        {"(?:a\\Kx|ab)", "ab", "1 [0,2]"},
        {"(a\\Kb)", "ab", "2 [1,2][0,2]"},
        {"a\\K", "a", "1 [1,1]"},
        // Each iteration of a possessive repeat passes its start on.
        {"(?:\\K-)++", "--", "1 [1,2]"},
        {"(\\K-)++b", "--b", "2 [1,3][1,2]"},
        {"(?:-\\K)*+b", "--b", "1 [2,3]"},
    });
}

}  // namespace
}  // namespace vestra::matcher_test
