// The fuzz entry over the seed corpus and over pseudo-random inputs, so that
// every build runs what the fuzzer runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/compile_match_entry.hpp"
#include "tests/support/engine_faults.hpp"

namespace vestra {
namespace {

// An empty text from run_input means that nothing went wrong; any other text becomes the failure
// message. EXPECT rather than ASSERT lets the inputs after a failing one still run, and the input
// is printed so that it can be replayed.
void expect_clean(const std::vector<uint8_t>& input, const std::string& name) {
    EXPECT_EQ(fuzz::run_input(input.data(), input.size()), "")
        << name << ": " << fuzz::printable(input);
}

// Binary mode and stream buffer iterators keep each byte as it is stored, line ends, blanks and 0
// bytes included.
std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(FuzzReplay, SplitsPatternControlsAndSubject) {
    struct CASE {
        std::string input;
        std::string pattern;
        uint32_t option_word;
        int32_t vector_size;
        int32_t start_offset;
        std::string subject;
    };
    // Inputs that hold a 0 byte are built with an explicit length, since a plain literal would end
    // at the first one. In the second, the four bytes after the pattern's 0 are read low byte
    // first: 01 02 00 80 gives 0x80000201. The next two each stand for one less than their value,
    // so 1F gives a vector size of 30 and 03 a start offset of 2, while a 0 byte gives -1.
    const std::vector<CASE> cases = {
        {"a(b)", "a(b)", 0, -1, -1, ""},
        {std::string("ab\0\x01\x02\x00\x80\x1F\x03\x00\x00xyz", 14), "ab", 0x80000201, 30, 2,
         "xyz"},
        // The subject keeps its own 0 bytes.
        {std::string("a\0\0\0\0\0\x05\x04\0\0b\0c", 13), "a", 0, 4, 3, std::string("b\0c", 3)},
        // Control bytes cut short count as 0.
        {std::string("a\0\x07", 3), "a", 7, -1, -1, ""},
    };
    for (const CASE& c : cases) {
        auto bytes = reinterpret_cast<const uint8_t*>(c.input.data());
        fuzz::FUZZ_INPUT input = fuzz::split_input(bytes, c.input.size());
        fuzz::MATCH_CALL call = fuzz::controlled_call(input);
        EXPECT_EQ(input.pattern, c.pattern) << c.pattern;
        EXPECT_EQ(input.option_word, c.option_word) << c.pattern;
        EXPECT_EQ(call.vector_size, c.vector_size) << c.pattern;
        EXPECT_EQ(call.start_offset, c.start_offset) << c.pattern;
        EXPECT_EQ(input.subject, c.subject) << c.pattern;
    }
}

TEST(FuzzReplay, MatchOptionsComeFromTheAcceptedSetUnlessTheWordIsAsked) {
    fuzz::FUZZ_INPUT input;
    // With every bit set in the word, any of it leaking into the options of the first loop would
    // show as a rejected bit.
    input.option_word = 0xFFFFFFFF;
    // The step sets bits in the three lower hex digits at once and stays below 0x8000, the bit
    // that asks for the word itself. Each choice but 0 must yield at least one option.
    for (uint32_t choice = 0; choice < 0x8000; choice += 0x111) {
        input.match_choice = static_cast<uint16_t>(choice);
        auto options = static_cast<uint32_t>(fuzz::controlled_call(input).match_options);
        EXPECT_EQ(options & MATCH_OPTIONS_REJECTED, 0u) << choice;
        EXPECT_EQ(options == 0, choice == 0) << choice;
    }
    input.match_choice = 0x8000;
    EXPECT_EQ(static_cast<uint32_t>(fuzz::controlled_call(input).match_options), 0xFFFFFFFF);
}

// Runs of one search that must agree, and the one way they may differ: a
// match counts the pairs that fitted below its first unfitted capture.
TEST(FuzzReplay, RunsOfOneSearchAgree) {
    // Slots that a case leaves out are filled with -7 up to the vector size.
    auto run = [](int32_t vector_size, int32_t rc, std::vector<int32_t> slots) {
        fuzz::MATCH_RUN made;
        made.call.vector_size = vector_size;
        made.rc = rc;
        slots.resize(static_cast<size_t>(vector_size), -7);
        made.slots = slots;
        return made;
    };
    struct CASE {
        fuzz::MATCH_RUN first;
        fuzz::MATCH_RUN second;
        bool agree;
    };
    // Six slots hold two pairs here. The small vector's (0,2) (0,1) therefore agrees with a large
    // one that adds (1,2), but not with one whose second pair is (1,2). A larger vector may count
    // more pairs, as 14 against 1, never fewer, as 1 against 2. A run stopped by the match limit
    // contradicts no result.
    const std::vector<CASE> cases = {
        {run(30, 2, {0, 3, 1, 2}), run(30, 2, {0, 3, 1, 2}), true},
        {run(30, 2, {0, 3, 1, 2}), run(30, 2, {0, 3, 1, 3}), false},
        {run(30, 1, {0, 3}), run(30, 2, {0, 3, 1, 2}), false},
        {run(30, EXEC_NO_MATCH, {}), run(30, 1, {0, 0}), false},
        {run(6, 1, {0, 0}), run(45, 14, {0, 0}), true},
        {run(6, EXEC_VECTOR_TOO_SMALL, {0, 2, 0, 1}), run(45, 3, {0, 2, 0, 1, 1, 2}), true},
        {run(6, EXEC_VECTOR_TOO_SMALL, {0, 2, 0, 1}), run(45, 3, {0, 2, 1, 2, 1, 2}), false},
        {run(6, 2, {0, 2, 0, 1}), run(45, 1, {0, 2}), false},
        {run(2, EXEC_PARTIAL, {1, 3}), run(30, EXEC_PARTIAL, {1, 3}), true},
        {run(30, EXEC_MATCH_LIMIT, {}), run(30, 1, {0, 1}), true},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(fuzz::disagreement(cases[i].first, cases[i].second).empty(), cases[i].agree) << i;
}

// No call earns a result of an engine fault, whatever its arguments.
TEST(FuzzReplay, EngineFaultResultsAreNeverEarned) {
    // The default call, then negative arguments, rejected option bits, and a start offset of 5,
    // past the 4 given to is_earned: arguments bad enough to earn other errors.
    const std::vector<fuzz::MATCH_CALL> calls = {
        {}, {-1, -1, -1}, {0, 0, static_cast<int32_t>(MATCH_OPTIONS_REJECTED)}, {45, 5, 0}};
    for (int32_t rc = -40; rc < 0; ++rc) {
        if (!is_engine_fault_result(rc)) continue;
        for (const fuzz::MATCH_CALL& call : calls)
            EXPECT_FALSE(fuzz::is_earned(rc, call, 4)) << rc << " " << fuzz::describe(call);
    }
}

// A refusal is clean only with a message, a place within the pattern and a
// number that no fault of the compiler alone gives.
TEST(FuzzReplay, RefusalsOfCompilerFaultsAreFaults) {
    struct CASE {
        int32_t error_number;
        int32_t offset;
        bool clean;
    };
    // "(a(" has three bytes, so offset 3, its end, is still a place within it, while 4 and -1 are
    // not. A workspace overrun counts as clean because deep nesting alone can bring it about.
    const std::vector<CASE> cases = {
        {ERROR_MISSING_PARENTHESIS, 3, true},           {ERROR_WORKSPACE_OVERRUN, 0, true},
        {ERROR_MISSING_PARENTHESIS, 4, false},          {ERROR_MISSING_PARENTHESIS, -1, false},
        {ERROR_FORWARD_REFERENCE_NOT_FOUND, 3, false},  {ERROR_CODE_OVERFLOW, 3, false},
        {ERROR_UNKNOWN_OPCODE_IN_LOOKBEHIND, 0, false}, {ERROR_UNEXPECTED_REPEAT, 2, false},
    };
    for (const CASE& c : cases) {
        auto message = P_VESTRA_COMPILE_STATIC::error_message(c.error_number);
        EXPECT_EQ(fuzz::refusal_fault(c.error_number, message, c.offset, "(a(").empty(), c.clean)
            << c.error_number << " at " << c.offset;
    }
    // Same number and offset as the first clean row, so only the null message can make this a
    // fault.
    EXPECT_NE(
        fuzz::refusal_fault(ERROR_MISSING_PARENTHESIS, MV_INTEGER_8_POINTER::make_null(), 3, "(a("),
        "");
}

TEST(FuzzReplay, SeedCorpus) {
    // Found from this source's path as the compiler was given it, so the source tree must still be
    // there when the test runs.
    const auto corpus =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        expect_clean(file_bytes(entry.path()), entry.path().filename().string());
        ++seeds;
    }
    // Without this an empty corpus directory would pass with nothing run.
    EXPECT_GT(seeds, 0) << corpus;
}

// Patterns and subjects from small alphabets, so that most inputs reach the
// matcher; control bytes at random.
std::vector<uint8_t> random_input(std::mt19937& generator) {
    // Drawn one character at a time, so repeats act as weights: "(" and the backslash stand here
    // five times, "a" once. Groups and escapes form only by chance, and many patterns are
    // malformed.
    static const std::string pattern_alphabet =
        "ab()|(?:)(?=)(?!)(?>)\\1\\2\\d\\w\\b^$.i-xsm#*RQEC\n";
    static const std::string subject_alphabet = "ab\n\r 1";
    std::uniform_int_distribution<size_t> pattern_length(0, 24);
    std::uniform_int_distribution<size_t> subject_length(0, 12);
    std::uniform_int_distribution<int> byte(0, 255);
    auto pick = [&generator](const std::string& alphabet) {
        return static_cast<uint8_t>(alphabet[generator() % alphabet.size()]);
    };
    std::vector<uint8_t> input;
    for (size_t i = pattern_length(generator); i > 0; --i) input.push_back(pick(pattern_alphabet));
    // The pattern alphabet has no 0 byte, so this is the first one and the place where split_input
    // ends the pattern.
    input.push_back(0);
    for (size_t i = 0; i < fuzz::CONTROL_BYTES; ++i)
        input.push_back(static_cast<uint8_t>(byte(generator)));
    for (size_t i = subject_length(generator); i > 0; --i) input.push_back(pick(subject_alphabet));
    return input;
}

TEST(FuzzReplay, PseudoRandomInputs) {
    // A fixed seed repeats the same inputs on each run with the same standard library. All inputs
    // draw from one generator, so a change to what random_input draws alters the inputs that
    // follow as well.
    std::mt19937 generator(20240611);
    for (int i = 0; i < 3000; ++i)
        expect_clean(random_input(generator), "input " + std::to_string(i));
}

}  // namespace
}  // namespace vestra
