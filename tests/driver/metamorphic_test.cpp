// Generated patterns, each against a rewrite of itself that the dialect's
// own rules make equivalent, through vestra's compile and match entries:
// both must refuse alike or give the same result and the same offsets of
// every pair the report is made from, on every subject.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "metamorphic_generator.hpp"
#include "platform/startup.hpp"
#include "test_settings.hpp"
#include "tests/fuzz/compile_match_entry.hpp"

namespace vestra::test_support {
namespace {

// What one text did with one subject.
struct OUTCOME {
    enum class KIND { REFUSED, NO_MATCH, MATCH, RECURSION_LOOP, LIMIT, FAULT };
    KIND kind = KIND::FAULT;
    int32_t refusal = 0;           // the error number of a refusal
    std::vector<int32_t> offsets;  // of a match: every pair it counts
    std::string fault;             // what broke

    bool operator==(const OUTCOME& other) const {
        return kind == other.kind && refusal == other.refusal && offsets == other.offsets;
    }
};

using KIND = OUTCOME::KIND;

OUTCOME fault(std::string what) { return {KIND::FAULT, 0, {}, std::move(what)}; }

// The pattern's result on `subject` with `options`, with room for every
// group; whatever the report could not have come from is a fault.
OUTCOME match_outcome(const fuzz::COMPILED_PATTERN& compiled, const std::string& subject,
                      uint32_t options) {
    int32_t pairs = compiled.pointer().item().top_bracket + 1;
    fuzz::MATCH_RUN run =
        fuzz::run_match(compiled.pointer(), subject, {3 * pairs, 0, static_cast<int32_t>(options)});
    if (!run.guards_intact) return fault("write past the offset vector");
    if (fuzz::is_limit(run.rc)) return {KIND::LIMIT, 0, {}, ""};
    if (run.rc == EXEC_NO_MATCH) return {KIND::NO_MATCH, 0, {}, ""};
    if (run.rc == EXEC_RECURSION_LOOP) return {KIND::RECURSION_LOOP, 0, {}, ""};
    if (run.rc <= 0) return fault("Matching error: " + std::to_string(run.rc));
    std::string bad = fuzz::bad_pair(run, static_cast<int32_t>(subject.size()));
    if (!bad.empty()) return fault(bad);
    return {KIND::MATCH, 0, std::vector<int32_t>(run.slots.begin(), run.slots.begin() + 2 * run.rc),
            ""};
}

// One text compiled, or what came of compiling it.
class COMPILED_TEXT {
public:
    explicit COMPILED_TEXT(const std::string& pattern) : compiled_(pattern, 0) {
        if (compiled_.pointer().is_null()) {
            // An internal error is a fault of the compiler, not a refusal.
            whole_ = compiled_.fault().empty()
                         ? OUTCOME{KIND::REFUSED, compiled_.error_number(), {}, ""}
                         : fault("refused: " + compiled_.fault());
        } else if (std::string bad_code = fuzz::code_fault(compiled_.pointer());
                   !bad_code.empty()) {
            whole_ = fault(bad_code);
        }
    }

    OUTCOME outcome(const std::string& subject, uint32_t options) const {
        return whole_.kind == KIND::MATCH ? match_outcome(compiled_, subject, options) : whole_;
    }

private:
    fuzz::COMPILED_PATTERN compiled_;
    OUTCOME whole_{KIND::MATCH, 0, {}, ""};
};

std::string shown(const OUTCOME& outcome) {
    switch (outcome.kind) {
        case KIND::REFUSED:
            return "refused with error " + std::to_string(outcome.refusal);
        case KIND::NO_MATCH:
            return "no match";
        case KIND::RECURSION_LOOP:
            return "recursion loop";
        case KIND::LIMIT:
            return "limit";
        case KIND::FAULT:
            return "FAULT " + outcome.fault;
        case KIND::MATCH:
            break;
    }
    std::string offsets = "match";
    for (int32_t offset : outcome.offsets) offsets += " " + std::to_string(offset);
    return offsets;
}

// What a run found; the first `failures_shown` failures are kept in full.
struct METAMORPHIC_FIGURES {
    size_t failures_shown = 0;
    long cases = 0;
    long compared = 0;
    long limits = 0;
    long faults = 0;
    long differences = 0;
    std::map<std::string, long> cases_by_rewrite;
    std::map<std::string, long> failures_by_rewrite;
    std::vector<std::string> failures;

    void add(const METAMORPHIC_CASE& generated, const std::string& subject, const OUTCOME& left,
             const OUTCOME& right) {
        ++cases;
        ++cases_by_rewrite[generated.rewrite];
        bool broke = left.kind == KIND::FAULT || right.kind == KIND::FAULT;
        if (!broke && (left.kind == KIND::LIMIT || right.kind == KIND::LIMIT)) {
            ++limits;
            return;
        }
        ++compared;
        if (!broke && left == right) return;
        ++(broke ? faults : differences);
        ++failures_by_rewrite[generated.rewrite];
        if (failures.size() >= failures_shown) return;
        failures.push_back(generated.rewrite + ": /" + fuzz::printable(generated.pattern) +
                           "/ and /" + fuzz::printable(generated.rewritten) + "/ on \"" +
                           fuzz::printable(subject) + "\": " + shown(left) + "; " + shown(right));
    }

    std::string summary() const {
        std::string text = std::to_string(cases) + " cases, " + std::to_string(compared) +
                           " compared, " + std::to_string(limits) + " not compared (limit), " +
                           std::to_string(differences) + " differences, " + std::to_string(faults) +
                           " faults";
        for (const auto& [rewrite, count] : cases_by_rewrite) {
            auto failed = failures_by_rewrite.find(rewrite);
            text += "\n  " + rewrite + ": " + std::to_string(count) + " cases";
            if (failed != failures_by_rewrite.end())
                text += ", " + std::to_string(failed->second) + " failed";
        }
        return text;
    }
};

// The two texts' outcomes on `subject`. A recursion loop ends the search
// at the start where it is met, and the start shortcuts, which a rewrite
// may change, decide which starts are tried: where either text meets one,
// both are run with every start tried.
std::pair<OUTCOME, OUTCOME> outcomes(const COMPILED_TEXT& left, const COMPILED_TEXT& right,
                                     const std::string& subject) {
    std::pair<OUTCOME, OUTCOME> both{left.outcome(subject, 0), right.outcome(subject, 0)};
    if (both.first.kind != KIND::RECURSION_LOOP && both.second.kind != KIND::RECURSION_LOOP)
        return both;
    return {left.outcome(subject, OPT_NO_START_OPT), right.outcome(subject, OPT_NO_START_OPT)};
}

// Compares the two texts of `pair` on each of its subjects.
void compare(const METAMORPHIC_CASE& pair, METAMORPHIC_FIGURES& figures) {
    COMPILED_TEXT left(pair.pattern);
    COMPILED_TEXT right(pair.rewritten);
    for (const std::string& subject : pair.subjects) {
        auto [left_outcome, right_outcome] = outcomes(left, right, subject);
        figures.add(pair, subject, left_outcome, right_outcome);
    }
}

// Runs at least `cases` cases generated from `seed`.
METAMORPHIC_FIGURES metamorphic_run(uint32_t seed, long cases, size_t shown) {
    METAMORPHIC_FIGURES figures;
    figures.failures_shown = shown;
    run_program("vestra_metamorphic", [&] {
        METAMORPHIC_GENERATOR generator(seed);
        while (figures.cases < cases) compare(generator.next(), figures);
    });
    return figures;
}

// Rewrites that calls in moved code, possessive repeats, (*THEN) and the
// start shortcuts failed to keep.
TEST(Metamorphic, KnownPairsKeepTheReport) {
    const std::vector<METAMORPHIC_CASE> pairs = {
        {"possessive copies",
         "(a)(?:(?2)(?1)){2}+(b)",
         "(a)(?>(?:(?2)(?1))(?:(?2)(?1)))(b)",
         {"ababab", "ababababc"}},
        {"atomic self-reference", "(()\\1?(?3)(?2)(x))", "(?>(()\\1?(?3)(?2)(x)))", {"xx"}},
        {"possessive repeat", "(?:|.)*+$", "(?>(?:|.)*)$", {"a", "ab"}},
        {"possessive repeat", "(?(?=a)a|b?)*+c", "(?>(?(?=a)a|b?)*)c", {"abc"}},
        {"possessive repeat", "(?:(?:b?)++a)++", "(?>(?:(?>(?:b?)+)a)+)", {"a"}},
        {"possessive repeat", "(?:.*?)*+z", "(?>(?:.*?)*)z", {"{z"}},
        {"possessive repeat",
         "^(?:(?:([ab]))++c|.)+\\1$",
         "^(?:(?>(?:([ab]))+)c|.)+\\1$",
         {"acbdb", "acbd"}},
        {"(*THEN) before the next alternative",
         "^(?:(.)x|.)+\\1$",
         "^(?:(.)(*THEN)x|.)+\\1$",
         {"axbb", "axb"}},
        // The start shortcuts must not take the "x" after a repeated call
        // as the first character.
        {"empty group before", "(?1)?x(a)", "(?:)(?1)?x(a)", {"axa"}},
        // Nothing after an atomic group backtracks into it: its verbs see
        // no failure of what follows, with a capture inside as without.
        {"(*THEN) before the next alternative",
         "(?:(?>(*COMMIT)())x|.)",
         "(?:(?>(*COMMIT)())(*THEN)x|.)",
         {"X"}},
        {"(*THEN) before the next alternative",
         "(?:(?:(*COMMIT))?+x|.)",
         "(?:(?:(*COMMIT))?+(*THEN)x|.)",
         {"X"}},
        {"capture taken out of an atomic group",
         "a(?>(*COMMIT)())(*PRUNE)x|.",
         "a(?>(*COMMIT))()(*PRUNE)x|.",
         {"ab"}},
        {"capture taken out of an atomic group",
         "a(?>(*COMMIT)())(*SKIP)x|.",
         "a(?>(*COMMIT))()(*SKIP)x|.",
         {"ab"}},
    };
    METAMORPHIC_FIGURES figures;
    figures.failures_shown = pairs.size() * 2;
    run_program("vestra_metamorphic", [&] {
        for (const METAMORPHIC_CASE& pair : pairs) compare(pair, figures);
    });
    for (const std::string& failure : figures.failures) ADD_FAILURE() << failure;
    EXPECT_EQ(figures.compared, figures.cases);
}

// VESTRA_METAMORPHIC_CASES and VESTRA_METAMORPHIC_SEED make a longer run,
// VESTRA_METAMORPHIC_SHOWN shows more of its failures.
TEST(Metamorphic, RewritesKeepTheReport) {
    auto seed = static_cast<uint32_t>(setting("VESTRA_METAMORPHIC_SEED", 1919));
    auto shown = static_cast<size_t>(setting("VESTRA_METAMORPHIC_SHOWN", 25));
    METAMORPHIC_FIGURES figures =
        metamorphic_run(seed, setting("VESTRA_METAMORPHIC_CASES", 200000), shown);
    std::cout << "seed " << seed << ": " << figures.summary() << "\n";
    for (const std::string& failure : figures.failures) ADD_FAILURE() << failure;
    EXPECT_EQ(figures.differences + figures.faults, 0);
}

}  // namespace
}  // namespace vestra::test_support
