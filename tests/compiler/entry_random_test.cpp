// Random patterns from a regex-like alphabet: every one must compile or fail
// with a reported error, never crash or read outside its text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "records/compiled_pattern_format.hpp"
#include "tests/compiler/entry_harness.hpp"

namespace vestra {
namespace {

using test_support::compile;
using test_support::COMPILE_OUTCOME;

// Throws generated patterns at the compiler and checks that each ends in one of two well-formed
// ways: code with the expected first byte, or an error with a valid number, a message and an
// offset inside the text. Each test below builds patterns from its own vocabulary and passes them
// here one at a time. The seeds are fixed, so a build meets the same patterns on every run, and
// each message carries the pattern that failed. A failed assertion leaves only this function, so
// the calling loop goes on to the next pattern.
void expect_clean_outcome(const std::string& pattern, int32_t options = 0) {
    try {
        COMPILE_OUTCOME outcome = compile(pattern, options);
        if (outcome.compiled) {
            ASSERT_EQ(outcome.error, ERROR_NONE) << pattern;
            ASSERT_FALSE(outcome.code.empty()) << pattern;
            // The whole pattern is wrapped in a group that opens with the same byte as "(?:": the
            // empty pattern compiles to 7D 00 03 72 00 03 00.
            ASSERT_EQ(outcome.code.front(), 0x7D) << pattern;
        } else {
            ASSERT_GT(outcome.error, 0) << pattern;
            ASSERT_LT(outcome.error, ERROR_COUNT) << pattern;
            ASSERT_FALSE(outcome.message.empty()) << pattern;
            ASSERT_GE(outcome.offset, 0) << pattern;
            // An offset equal to the length is valid, since some errors are found only at the end
            // of the text: "(a" reports offset 2.
            ASSERT_LE(outcome.offset, static_cast<int32_t>(pattern.size())) << pattern;
        }
    } catch (const DEVELOPER_EXCEPTION& error) {
        // The exception becomes an ordinary test failure that names the pattern; uncaught, it
        // would end the whole test at this pattern.
        FAIL() << pattern << ": " << error.what();
    }
}

std::string random_pattern(std::mt19937& generator, const std::string& alphabet, size_t length) {
    // Both bounds are inclusive, hence the minus one. The alphabet must not be empty, or the upper
    // bound would wrap around to the largest size_t.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[pick(generator)];
    return text;
}

TEST(EntryRandom, ShortPatternsCompileOrFailCleanly) {
    const std::string alphabet = "ab()|?*+{}[]^$.\\-:=!<>#iQEx1CPR&'\"dbAz0\n";
    std::mt19937 generator(20261221);
    std::uniform_int_distribution<size_t> length(1, 14);
    for (int i = 0; i < 4000; ++i)
        expect_clean_outcome(random_pattern(generator, alphabet, length(generator)));
}

// Pieces of classes and quantifiers, joined at random: ranges, escapes and
// quotes inside classes, POSIX syntax whole and broken, counted repeats at
// and past their limits, suffixes, and the options that change them.
TEST(EntryRandom, ClassesAndQuantifiersCompileOrFailCleanly) {
    // Many pieces are fragments that depend on their neighbours. "[", "[:word", ":]" and "]" in a
    // row form a complete class, while "{0,", "0" and "}" form a counted repeat; in most other
    // orders the same pieces stay broken or become literals. A lone backslash escapes whatever
    // piece comes next.
    const std::vector<std::string> pieces = {
        "[",         "]",          "[^",     "-",       "a",       "z",
        "\\d",       "\\S",        "\\h",    "\\V",     "\\b",     "\\N",
        "\\Q",       "\\E",        "\\",     "\\x{",    "[:",      ":]",
        "[:alpha:]", "[:^space:]", "[:word", "[.",      "[=",      ".]",
        "*",         "+",          "?",      "{",       "}",       "{0}",
        "{2,}",      "{1,3}",      "{0,",    "{65535}", "{65536}", "{99999999999}",
        ",",         "0",          "(",      ")",       "|",       "(?i)",
        "(?x)",      "(?U)",       " ",      "#",       "\n",      "\\1"};
    const std::vector<int32_t> options = {0, OPT_IGNORE_CASE, OPT_JSCRIPT_COMPAT, OPT_FREE_SPACING,
                                          OPT_LAZY_BY_DEFAULT | OPT_STRICT_ESCAPES};
    std::mt19937 generator(3105);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<size_t> length(1, 10);
    for (int i = 0; i < 6000; ++i) {
        std::string pattern;
        for (size_t n = length(generator); n > 0; --n) pattern += pieces[pick(generator)];
        // The option set follows from the loop index and not from a draw, so the five sets get
        // 1200 patterns each, and changing the list leaves the sequence of patterns as it was.
        expect_clean_outcome(pattern, options[static_cast<size_t>(i) % options.size()]);
    }
}

// Random nested groups and assertions, each item with a random quantifier
// or none: copies, optional wrappers, empty branches, possessive and lazy
// forms, back references inside copies. Counts stay small enough that no
// legal pattern takes long to write out; a stray quantifier or parenthesis
// now and then reaches the errors.
class GROUP_PATTERNS {
public:
    explicit GROUP_PATTERNS(uint32_t seed) : generator_(seed) {}

    // Groups nest at most three deep, because each group passes a depth one lower to its contents.
    // The generator's state carries over, so successive calls give different patterns.
    std::string pattern() { return alternation(3); }

private:
    // Each further branch is added with a chance of one in four, so most alternations have a
    // single branch and there is no fixed upper limit.
    std::string alternation(int depth) {
        std::string text = sequence(depth);
        while (chance(4)) text += '|' + sequence(depth);
        return text;
    }

    std::string sequence(int depth) {
        std::string text;
        // A sequence has zero to three items. Zero is wanted: it yields empty groups and empty
        // branches such as "(a|)".
        for (size_t n = pick(4); n > 0; --n) text += item(depth) + quantifier();
        return text;
    }

    std::string item(int depth) {
        // The ")" is the stray parenthesis that may close a group early or match nothing. The back
        // references are placed without regard to which groups exist, so they may point to a group
        // that is open, later or absent.
        static const std::vector<std::string> atoms = {"a",   "b", "\\1",  "\\2", "\\b", "[ab]",
                                                       "\\d", "$", "(?U)", "c",   ")"};
        static const std::vector<std::string> openers = {"(",    "(?:",  "(?>",  "(?=", "(?!",
                                                         "(?<=", "(?<!", "(?i:", "(?|"};
        // Depth zero must choose an atom, which is what ends the recursion. Above it, half of the
        // items are atoms and half are groups.
        if (depth == 0 || chance(2)) return atoms[pick(atoms.size())];
        // About one group in thirty is left without its closing parenthesis.
        return openers[pick(openers.size())] + alternation(depth - 1) + (chance(30) ? "" : ")");
    }

    std::string quantifier() {
        static const std::vector<std::string> quantifiers = {
            "*",     "+",     "?",  "{0}", "{1}", "{2}", "{3,5}", "{0,2}",  "{2,}",
            "{0,1}", "{300}", "*+", "++",  "?+",  "*?",  "{2,}+", "{0,3}?", "{1,3}+"};
        // Half of the items get no quantifier.
        return chance(2) ? quantifiers[pick(quantifiers.size())] : "";
    }

    size_t pick(size_t count) {
        // The result lies between 0 and count - 1, so count must be at least 1.
        return std::uniform_int_distribution<size_t>(0, count - 1)(generator_);
    }
    // True once in one_in draws on average; each call advances the generator.
    bool chance(size_t one_in) { return pick(one_in) == 0; }

    std::mt19937 generator_;
};

TEST(EntryRandom, GroupRepeatsCompileOrFailCleanly) {
    const std::vector<int32_t> options = {0, OPT_LAZY_BY_DEFAULT, OPT_FREE_SPACING,
                                          OPT_EXPLICIT_CAPTURE};
    // The object lives outside the loop on purpose: built anew with this seed for each round, it
    // would give the same pattern every time.
    GROUP_PATTERNS patterns(3125);
    for (int i = 0; i < 5000; ++i)
        expect_clean_outcome(patterns.pattern(), options[static_cast<size_t>(i) % options.size()]);
}

// Pieces of names, references, calls, conditions and verbs, joined at
// random with groups and repeats: each compiles or fails cleanly, however
// its calls and conditions tangle (bench/compile_bench.cpp times a tangle
// as it grows).
TEST(EntryRandom, NamesCallsConditionsAndVerbsCompileOrFailCleanly) {
    // The large numbers probe integer widths: 65536 is one more than sixteen bits can hold, and
    // 4294967297 is 2^32 + 1, which would turn into group 1 if it were cut to 32 bits. The ")" is
    // listed twice to close more of the many groups the other pieces open.
    const std::vector<std::string> pieces = {"(?<n>",      "(?'m'",
                                             "(?P<n>",     "(?<ab>",
                                             "(?P=n)",     "(?P>m)",
                                             "(?&n)",      "(?&ab)",
                                             "\\k<n>",     "\\k'm'",
                                             "\\k{ab}",    "\\g{n}",
                                             "\\g<m>",     "\\g'-1'",
                                             "\\g<+1>",    "\\g<2>",
                                             "\\1",        "\\g{-1}",
                                             "\\g{65536}", "(?R)",
                                             "(?0)",       "(?1)",
                                             "(?2)",       "(?-1)",
                                             "(?+1)",      "(?4294967297)",
                                             "(?(1)",      "(?(2)",
                                             "(?(<n>)",    "(?('m')",
                                             "(?(R)",      "(?(R1)",
                                             "(?(R&n)",    "(?(DEFINE)",
                                             "(?(?=a)",    "(?(?<!b)",
                                             "(?(-1)",     "(?(+1)",
                                             "(?(R65535)", "(*ACCEPT)",
                                             "(*FAIL)",    "(*F)",
                                             "(*COMMIT)",  "(*PRUNE)",
                                             "(*SKIP:x)",  "(*THEN)",
                                             "(*MARK:(",   "(*:a)",
                                             "(*MARK)",    "(?<=",
                                             "(?<!",       "(?=",
                                             "(?>",        "(?:",
                                             "(?|",        "(?J)",
                                             "(?x)",       "#",
                                             "\n",         "(",
                                             ")",          ")",
                                             "|",          "a",
                                             "b",          "*",
                                             "+",          "?",
                                             "{2}",        "\\d"};
    // Several pieces open a group with the same name, so repeated names are tried both with and
    // without the option that permits them.
    const std::vector<int32_t> options = {0, OPT_IGNORE_CASE, OPT_DUPLICATE_NAMES,
                                          OPT_EXPLICIT_CAPTURE, OPT_AUTO_CALLOUT};
    std::mt19937 generator(3109);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<size_t> length(1, 12);
    for (int i = 0; i < 8000; ++i) {
        std::string pattern;
        for (size_t n = length(generator); n > 0; --n) pattern += pieces[pick(generator)];
        expect_clean_outcome(pattern, options[static_cast<size_t>(i) % options.size()]);
    }
}

TEST(EntryRandom, LongPatternsNearTheLengthLimit) {
    // Opening and closing parentheses are listed twice each, so both are equally likely.
    const std::string alphabet = "abc()|(?:)\\d";
    std::mt19937 generator(65536);
    // A plain literal takes two bytes of code and the code may take 65536 bytes, so 30000 literals
    // would still fit while 70000 would be far too many.
    std::uniform_int_distribution<size_t> length(30000, 70000);
    for (int i = 0; i < 8; ++i)
        expect_clean_outcome(random_pattern(generator, alphabet, length(generator)));
}

}  // namespace
}  // namespace vestra
