// The start loop's studied shortcuts change nothing: in this build every
// search runs with them off and on, and the check compares the two (a
// difference fails the test that made the search). Here the searches are
// those of the seed corpus and of generated cases, each also after a long
// run of filler, where the search for the required character looks at the
// whole subject, and each under a range of small match and depth limits,
// where a bound that the shortcuts rely on would show if it were wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "matcher/start_positions.hpp"
#include "tests/driver/pattern_generator.hpp"
#include "tests/fuzz/compile_match_entry.hpp"
#include "tests/proof/shortcut_check.hpp"

namespace vestra::SHORTCUT_PROOF {
namespace {

// The limits of one search, and a cell for the mark it hands back.
class LIMITS {
public:
    LIMITS(uint32_t match_limit, uint32_t depth_limit)
        : extra_(MV_CLASS_ARRAY<PD_VESTRA_EXTRA>::make_with_dimensions({1})),
          mark_cell_(MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::make_with_dimensions({1})) {
        PD_VESTRA_EXTRA extra = extra_.item();
        extra.flags = EXTRA_FLAG_MATCH_LIMIT | EXTRA_FLAG_MATCH_LIMIT_RECURSION | EXTRA_FLAG_MARK;
        extra.match_limit = match_limit;
        extra.match_limit_recursion = depth_limit;
        extra.mark = mark_cell_.pointer();
        for (const char* field : {"flags", "match_limit", "match_limit_recursion", "mark"})
            extra.write_field(field);
    }
    MV_CLASS_POINTER<PD_VESTRA_EXTRA> pointer() const { return extra_.pointer(); }

private:
    MV_CLASS_ARRAY<PD_VESTRA_EXTRA> extra_;
    MV_POINTER_ARRAY<MV_NATURAL_8_POINTER> mark_cell_;
};

// The limits each search runs under: ones far above what the shortcuts
// rely on (an attempt that needs more shows nothing new, and ends the
// search soon), then small ones, each with the other limit as before. A
// refuted attempt counts a few entries and goes a few levels deep.
struct LIMIT_PAIR {
    uint32_t match_limit;
    uint32_t depth_limit;
};
constexpr LIMIT_PAIR LARGE_LIMITS = {1000, 1000};

std::vector<LIMIT_PAIR> limit_pairs(uint32_t most_calls, uint32_t most_depth) {
    std::vector<LIMIT_PAIR> pairs{LARGE_LIMITS};
    for (uint32_t calls = 1; calls <= most_calls; ++calls)
        pairs.push_back({calls, LARGE_LIMITS.depth_limit});
    for (uint32_t depth = 1; depth <= most_depth; ++depth)
        pairs.push_back({LARGE_LIMITS.match_limit, depth});
    return pairs;
}

void search(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled, const std::string& subject,
            const fuzz::MATCH_CALL& call, const LIMIT_PAIR& limits) {
    std::vector<uint8_t> bytes(subject.begin(), subject.end());
    bytes.push_back(0);
    size_t slot_count = static_cast<size_t>(std::max(call.vector_size, 0));
    std::vector<int32_t> slots(slot_count + 1, -7);
    LIMITS extra(limits.match_limit, limits.depth_limit);
    P_VESTRA_EXEC_STATIC::execute_match(
        compiled, extra.pointer(), MV_NATURAL_8_POINTER::make_from_pointer(bytes.data()),
        static_cast<int32_t>(subject.size()), call.start_offset, call.match_options,
        MV_INTEGER_32_POINTER::make_from_pointer(slots.data()), call.vector_size);
}

// The subject after a run of filler longer than the required-character
// search's reach: its first byte, or one no pattern here names.
std::string after_filler(const std::string& subject) {
    char filler = subject.empty() ? '~' : subject.front();
    return std::string(REQUIRED_CHAR_SCAN_LIMIT + 100, filler) + subject;
}

void search_under(MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled, const std::string& subject,
                  const std::vector<fuzz::MATCH_CALL>& calls,
                  const std::vector<LIMIT_PAIR>& pairs) {
    for (const fuzz::MATCH_CALL& call : calls)
        for (const LIMIT_PAIR& limits : pairs) search(compiled, subject, call, limits);
}

// Every search of one case: the swept calls under each limit pair, the
// others under the large limits alone; after the filler, where a thousand
// attempts or so are made, only the swept calls of a pattern with a
// required character, with fewer small limits.
void search_every_way(const std::string& pattern, uint32_t options, const std::string& subject,
                      const std::vector<fuzz::MATCH_CALL>& swept_calls,
                      const std::vector<fuzz::MATCH_CALL>& other_calls = {}) {
    fuzz::COMPILED_PATTERN compiled(pattern, static_cast<int32_t>(options));
    if (compiled.pointer().is_null()) return;
    static const std::vector<LIMIT_PAIR> pairs = limit_pairs(12, 5);
    static const std::vector<LIMIT_PAIR> fewer_pairs = limit_pairs(3, 2);
    search_under(compiled.pointer(), subject, swept_calls, pairs);
    search_under(compiled.pointer(), subject, other_calls, {LARGE_LIMITS});
    if ((compiled.pointer().item().flags & FLAG_REQ_CHAR_SET) != 0)
        search_under(compiled.pointer(), after_filler(subject), swept_calls, fewer_pairs);
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void search_input(const fuzz::FUZZ_INPUT& input) {
    run_program("tests_driver_proof", [&input] {
        for (uint32_t options : fuzz::option_words(input))
            search_every_way(input.pattern, options, input.subject,
                             {fuzz::MATCH_CALL{}, fuzz::controlled_call(input)});
    });
}

// The comparisons below are not idle: where the first bytes of a match or
// its required character rule out most starts, the search with the
// shortcuts makes fewer attempts.
TEST(StudiedShortcuts, PassOverAttemptsThatWouldFail) {
    struct CASE {
        const char* pattern;
        std::string subject;
        long attempts_without;
        long attempts_with;
    };
    std::string pairs;
    for (int k = 0; k < 100; ++k) pairs += "ab";
    const std::vector<CASE> cases = {
        // Attempts from each start up to the match, or only from the one
        // whose two bytes can begin it.
        {"[xyz][0-9]", pairs + "z9", 201, 1},
        // Without the required "z", attempts until the search for it looks
        // at the rest of the subject, or none.
        {"(x|y)z", pairs + pairs + pairs + pairs + pairs + pairs, 201, 0},
    };
    for (const CASE& c : cases) {
        CHECK_FIGURES before = check_figures();
        fuzz::COMPILED_PATTERN compiled(c.pattern, 0);
        search(compiled.pointer(), c.subject, {},
               {DEFAULT_MATCH_LIMIT, DEFAULT_MATCH_LIMIT_RECURSION});
        CHECK_FIGURES after = check_figures();
        EXPECT_EQ(after.attempts_without - before.attempts_without, c.attempts_without)
            << c.pattern;
        EXPECT_EQ(after.attempts_with - before.attempts_with, c.attempts_with) << c.pattern;
    }
}

// Patterns at the edges of what the study walks, each through subjects that
// hold and miss its first bytes, under several vector sizes, start offsets,
// newline conventions and options.
TEST(StudiedShortcuts, ChangeNothingWhereTheirReasonsAreTight) {
    const std::vector<const char*> patterns = {
        // Captures: one that does not fit a small vector, one above a
        // group not set, one in an atomic group, one that gives back.
        "(?:(a)x|bcd)",
        "(?:x|(a)|b)(b)(c)d",
        "(?>(a))b",
        "(?:(a)(b)|ab)c",
        "(a)(b)(c)(d)(e)x",
        // Verbs, marks, callouts and the start offset after the first byte.
        "a(*COMMIT)b|xyz",
        "a(*SKIP)b|ab",
        "(*MARK:m)a|b(*PRUNE)c",
        "a(?C1)b|cd",
        "a\\Gb|cd",
        "a(*THEN)b|ac",
        "(?:a(*ACCEPT)|b)c",
        // Word boundaries, types, classes, repeats with a fixed count.
        "\\bab\\b|\\Bcd",
        "\\w\\d\\s",
        "[a-c][^a-c]x",
        "a{3}b|c{2,}",
        "(?i)aB|Cd",
        "\\.\\Rx",
        ".a|b.",
        "(?s).a",
        "\\h\\v|\\H\\V",
        // Groups in a row, nested, atomic; what no study can bound.
        "(a|b)(c|d)(e|f)g",
        "((a|b)c|d)e",
        "(?>ab|a)c",
        "(?:ab)+c",
        "(a|b)*c",
        "(?=a)ab|cd",
        "(?<=a)b|cd",
        "(a)\\1b|cd",
        "(?1)(ab)|cd",
    };
    const std::vector<std::string> subjects = {
        "",
        "a",
        "abcd",
        "xbcdab",
        "ab\r\nabc\ncd\rac",
        "aaab",
        "ba ab cd",
        "abcdex",
        "aBcDaxbcd",
        "1a 1 ab",
        "\r\n\r\nab\nac",
        "zzzzzzzzab",
        "a.\r\nx\nb\r",
    };
    const std::vector<uint32_t> options = {0,
                                           OPT_FIRST_LINE_ONLY,
                                           OPT_NEWLINE_CRLF,
                                           OPT_NEWLINE_ANY | OPT_FIRST_LINE_ONLY,
                                           OPT_NEWLINE_ANYCRLF,
                                           OPT_IGNORE_CASE | OPT_LINE_ANCHORS,
                                           OPT_NO_START_OPT,
                                           OPT_PARTIAL_SOFT,
                                           OPT_PARTIAL_HARD,
                                           OPT_NO_EMPTY_MATCH | OPT_NOT_LINE_START};
    std::vector<fuzz::MATCH_CALL> calls;
    for (int32_t vector_size : {30, 0, 3, 6, 9})
        for (int32_t start_offset : {0, 2}) calls.push_back({vector_size, start_offset, 0});
    CHECK_FIGURES before = check_figures();
    run_program("tests_driver_proof", [&] {
        for (const char* pattern : patterns) {
            for (uint32_t option : options) {
                std::vector<fuzz::MATCH_CALL> option_calls = calls;
                for (fuzz::MATCH_CALL& call : option_calls)
                    call.match_options = static_cast<int32_t>(option & ~MATCH_OPTIONS_REJECTED);
                uint32_t compile_options = option & ~COMPILE_OPTIONS_REJECTED;
                std::vector<fuzz::MATCH_CALL> swept(option_calls.begin(), option_calls.begin() + 1);
                std::vector<fuzz::MATCH_CALL> others(option_calls.begin() + 1, option_calls.end());
                for (const std::string& subject : subjects)
                    search_every_way(pattern, compile_options, subject, swept, others);
            }
        }
    });
    CHECK_FIGURES after = check_figures();
    EXPECT_LT(after.attempts_with - before.attempts_with,
              after.attempts_without - before.attempts_without);
}

// The core's refuted steps: repeats backing off or going on lazily before
// a literal, a one-branch lookahead of one, or a group's end before one,
// captures among them, under every match limit up to what their searches
// count, so that a limit falls inside each run of steps taken together.
TEST(StudiedShortcuts, RefutedStepsChangeNothingAtAnyLimit) {
    const std::vector<std::string> repeats = {"\\w+",    "\\w*",   ".*",      ".*?",
                                              "\\w+?",   "[a-c]+", "[a-c]*?", "a{2,4}",
                                              "a{2,4}?", "\\S+",   ".{1,3}?"};
    const std::vector<std::string> shapes = {"R!",       "Ra",       "R(?=!)",   "R(?=a)x",
                                             "(R)!",     "(?:R)a",   "(R)(?1)!", "(?=(R)!)",
                                             "(R)a|\\1", "(?>(R))!", "^R\\b!",   "(?i)Ra"};
    const std::vector<std::string> subjects = {"aaa!",     "aba aab!", "abcabc a", "a!a!",
                                               "caaab aa", "ab\nab!",  "aAaA!",    ""};
    static const std::vector<LIMIT_PAIR> pairs = limit_pairs(60, 8);
    std::vector<fuzz::MATCH_CALL> calls;
    for (int32_t vector_size : {30, 3})
        for (int32_t options : {0, static_cast<int32_t>(OPT_PARTIAL_HARD)})
            calls.push_back({vector_size, 0, options});
    CHECK_FIGURES before = check_figures();
    run_program("tests_driver_proof", [&] {
        for (const std::string& repeat : repeats) {
            for (const std::string& shape : shapes) {
                size_t at = shape.find('R');
                std::string pattern = shape.substr(0, at) + repeat + shape.substr(at + 1);
                fuzz::COMPILED_PATTERN compiled(pattern, 0);
                EXPECT_FALSE(compiled.pointer().is_null()) << pattern;
                for (const std::string& subject : subjects)
                    search_under(compiled.pointer(), subject, calls, pairs);
            }
        }
    });
    CHECK_FIGURES after = check_figures();
    EXPECT_GT(after.searches, before.searches);
}

TEST(StudiedShortcuts, ChangeNothingInTheSeedCorpus) {
    const auto corpus =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus";
    CHECK_FIGURES before = check_figures();
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::vector<uint8_t> bytes = file_bytes(entry.path());
        search_input(fuzz::split_input(bytes.data(), bytes.size()));
    }
    CHECK_FIGURES after = check_figures();
    EXPECT_GT(after.searches, before.searches);
    std::cout << after.searches - before.searches << " searches, "
              << after.attempts_without - before.attempts_without << " attempts without the "
              << "shortcuts, " << after.attempts_with - before.attempts_with << " with them\n";
}

TEST(StudiedShortcuts, ChangeNothingInGeneratedCases) {
    test_support::PATTERN_GENERATOR generator(20240917);
    CHECK_FIGURES before = check_figures();
    run_program("tests_driver_proof", [&generator] {
        for (int k = 0; k < 3000; ++k) {
            test_support::GENERATED_CASE c = generator.next();
            search_every_way(c.pattern, 0, c.subject, {fuzz::MATCH_CALL{}});
        }
    });
    CHECK_FIGURES after = check_figures();
    std::cout << after.searches - before.searches << " searches, "
              << after.attempts_without - before.attempts_without << " attempts without the "
              << "shortcuts, " << after.attempts_with - before.attempts_with << " with them\n";
}

}  // namespace
}  // namespace vestra::SHORTCUT_PROOF
