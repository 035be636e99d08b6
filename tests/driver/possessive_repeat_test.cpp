// Possessive repeats of groups, and the captures that a failed path gives
// back, through the program. Each pattern comes with a rewrite of the same
// meaning: a possessive repeat is an atomic group around the greedy one,
// and a then verb placed where it leads to the alternative that
// backtracking tries anyway changes nothing. Both spellings must print the
// sound report.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "run_binary.hpp"

namespace vestra::test_support {
namespace {

const std::string NO_MATCH = "No matches :-(\n";

struct REWRITE_CASE {
    const char* pattern;
    const char* rewrite;
    const char* subject;
    std::string report;
};

void PrintTo(const REWRITE_CASE& c, std::ostream* os) {
    *os << "'" << c.pattern << "' on '" << c.subject << "'";
}

class PossessiveRewrite : public ::testing::TestWithParam<REWRITE_CASE> {};

TEST_P(PossessiveRewrite, BothSpellingsPrintTheSoundReport) {
    const REWRITE_CASE& c = GetParam();
    for (const char* pattern : {c.pattern, c.rewrite}) {
        RUN_RESULT run = run_vestra({pattern, c.subject});
        EXPECT_FALSE(run.timed_out) << pattern;
        EXPECT_EQ(run.exit_status, 0) << pattern;
        EXPECT_EQ(run.err, "") << pattern;
        EXPECT_EQ(run.out, c.report) << pattern;
    }
}

// A group that may match the empty string ends its possessive repeat with
// an iteration that matched nothing, a conditional group as any other.
INSTANTIATE_TEST_SUITE_P(
    EmptyIterations, PossessiveRewrite,
    ::testing::Values(REWRITE_CASE{"(?(R))*+", "(?>(?(R))*)", "", matched("")},
                      REWRITE_CASE{"(?(R)a)*+", "(?>(?(R)a)*)", "a", matched("")},
                      REWRITE_CASE{"(?(?=a)a|b?)*+c", "(?>(?(?=a)a|b?)*)c", "abc", matched("abc")},
                      // The outer group's end reaches the outer repeat.
                      REWRITE_CASE{"(?:(?:b?)++a)++", "(?>(?:(?>(?:b?)+)a)+)", "a", matched("a")},
                      REWRITE_CASE{"(?:(?:)*+.)++", "(?>(?:(?>(?:)*).)+)", "-", matched("-")},
                      REWRITE_CASE{"(?:a(?:b?)++)++", "(?>(?:a(?>(?:b?)+))+)", "a", matched("a")},
                      // Nothing after the repeat comes back into it.
                      REWRITE_CASE{"(?:.*?)*+z", "(?>(?:.*?)*)z", "{z", matched("z")},
                      REWRITE_CASE{"(?:.*?){0,}+z", "(?>(?:.*?){0,})z", "{z", matched("z")},
                      REWRITE_CASE{"(?:(*COMMIT))*+a", "(?>(?:(*COMMIT))*)a", "ba", matched("a")}));

// Only the iteration at 0 is followed by "c": the capture of the one at 2
// goes when "c" fails there, and the outer repeat's dot takes the "b".
INSTANTIATE_TEST_SUITE_P(
    CapturesOfIterations, PossessiveRewrite,
    ::testing::Values(
        REWRITE_CASE{"^(?:(?:([ab]))++c|.)+\\1$", "^(?:(?>(?:([ab]))+)c|.)+\\1$", "acbdb",
                     NO_MATCH},
        REWRITE_CASE{"^(?:(?:([ab]))++c|.)+", "^(?:(?>(?:([ab]))+)c|.)+", "acbd",
                     matched("acbd", {"a"})},
        REWRITE_CASE{"^(?:(?:([ab]))*+c|.)+\\1$", "^(?:(?>(?:([ab]))*)c|.)+\\1$", "acbdb",
                     NO_MATCH},
        REWRITE_CASE{"^(?:(?:([ab]))*+c|.)+", "^(?:(?>(?:([ab]))*)c|.)+", "acbd",
                     matched("acbd", {"a"})},
        REWRITE_CASE{"^(?:(?:([ab])){1,}+c|.)+\\1$", "^(?:(?>(?:([ab])){1,})c|.)+\\1$", "acbdb",
                     NO_MATCH},
        REWRITE_CASE{"^(?:(?:([ab])){1,}+c|.)+", "^(?:(?>(?:([ab])){1,})c|.)+", "acbd",
                     matched("acbd", {"a"})},
        REWRITE_CASE{"^(?:(([ab]))++c|.)+\\2$", "^(?:(?>(([ab]))+)c|.)+\\2$", "acbdb", NO_MATCH},
        REWRITE_CASE{"^(?:(([ab]))++c|.)+", "^(?:(?>(([ab]))+)c|.)+", "acbd",
                     matched("acbd", {"a", "a"})},
        REWRITE_CASE{"^(?:(?:(?=([ab]))[ab])++c|.)+\\1$", "^(?:(?>(?:(?=([ab]))[ab])+)c|.)+\\1$",
                     "acbdb", NO_MATCH},
        REWRITE_CASE{"^(?:(?:(?=([ab]))[ab])++c|.)+", "^(?:(?>(?:(?=([ab]))[ab])+)c|.)+", "acbd",
                     matched("acbd", {"a"})}));

// The then verb fails the first alternative where "x" or "c" fails, as
// backtracking alone would: the capture made on the way is given back.
INSTANTIATE_TEST_SUITE_P(
    CapturesBeforeAThenVerb, PossessiveRewrite,
    ::testing::Values(REWRITE_CASE{"^(?:(.)(*THEN)x|.)+\\1$", "^(?:(.)x|.)+\\1$", "axbb", NO_MATCH},
                      REWRITE_CASE{"^(?:(.)(*THEN)x|.)+", "^(?:(.)x|.)+", "axb",
                                   matched("axb", {"a"})},
                      REWRITE_CASE{"^(?:([ab])++(*THEN)c|.)+", "^(?:([ab])++c|.)+", "acbd",
                                   matched("acbd", {"a"})}));

// A then verb that finds no alternative in its own iteration goes back into
// the iterations before it: where the second "b" finds no "c", the first
// iteration tries "cbd" instead, in every kind of unlimited repeat.
INSTANTIATE_TEST_SUITE_P(
    ThenVerbsOfLaterIterations, PossessiveRewrite,
    ::testing::Values(REWRITE_CASE{"(?:b(*THEN)(?:c|cbd))*+$", "(?>(?:b(*THEN)(?:c|cbd))*)$",
                                   "bcbd", matched("bcbd")},
                      REWRITE_CASE{"(?:b(*THEN)(?:c|cbd))++$", "(?>(?:b(*THEN)(?:c|cbd))+)$",
                                   "bcbd", matched("bcbd")},
                      REWRITE_CASE{"(?:b(*THEN)(?:c|cbd)){1,}+$", "(?>(?:b(*THEN)(?:c|cbd)){1,})$",
                                   "bcbd", matched("bcbd")},
                      // The verb of the third iteration goes back into the second.
                      REWRITE_CASE{"(?:b(*THEN)(?:c|cbd)){2,}+$", "(?>(?:b(*THEN)(?:c|cbd)){2,})$",
                                   "bcbcbd", matched("bcbcbd")},
                      REWRITE_CASE{"(b(*THEN)(?:c|cbd))++$", "(?>(b(*THEN)(?:c|cbd))+)$", "bcbd",
                                   matched("bcbd", {"bcbd"})},
                      REWRITE_CASE{"(?<n>b(*THEN)(c|cbd))*+$", "(?>(?<n>b(*THEN)(c|cbd))*)$",
                                   "bcbd", matched("bcbd", {"bcbd", "cbd"})},
                      REWRITE_CASE{"(?(?=b)b(*THEN)(?:c|cbd))*+$",
                                   "(?>(?(?=b)b(*THEN)(?:c|cbd))*)$", "bcbd", matched("bcbd")},
                      REWRITE_CASE{"(?:b(?:x?(*THEN))(?:c|cbd))*+$",
                                   "(?>(?:b(?:x?(*THEN))(?:c|cbd))*)$", "bcbd", matched("bcbd")},
                      REWRITE_CASE{"(?:b(*THEN:t)(?:c|cbd))*+$", "(?>(?:b(*THEN:t)(?:c|cbd))*)$",
                                   "bcbd", matched("bcbd")},
                      REWRITE_CASE{"(?:(?:b(*THEN)(?:c|cbd))++)++$",
                                   "(?>(?:(?>(?:b(*THEN)(?:c|cbd))+))+)$", "bcbd", matched("bcbd")},
                      // The captures are those of the way the first iteration takes then.
                      REWRITE_CASE{"(?:b((*THEN)((b)|b([b]b)))\\1?)*+$",
                                   "(?>(?:b((*THEN)((b)|b([b]b)))\\1?)*)$", "bbbb",
                                   matched("bbbb", {"bbb", "bbb", "", "bb"})}));

}  // namespace
}  // namespace vestra::test_support
