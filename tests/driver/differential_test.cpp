// Generated patterns and subjects through vestra's compile and match entries
// and through perl, which must agree wherever the two dialects agree: on
// whether the pattern compiles, whether it matches, and on every offset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pattern_generator.hpp"
#include "perl_oracle.hpp"
#include "platform/startup.hpp"
#include "test_settings.hpp"
#include "tests/fuzz/compile_match_entry.hpp"
#include "tests/support/engine_faults.hpp"

namespace vestra::test_support {
namespace {

using KIND = CASE_OUTCOME::KIND;

CASE_OUTCOME vestra_outcome(const std::string& pattern, const std::string& subject) {
    fuzz::COMPILED_PATTERN compiled(pattern, 0);
    if (is_internal_compile_error(compiled.error_number()))
        return {KIND::ENGINE_FAULT, {}, "compile error " + std::to_string(compiled.error_number())};
    if (compiled.pointer().is_null()) return {KIND::COMPILE_ERROR, {}, ""};
    int32_t pairs = compiled.pointer().item().top_bracket + 1;
    fuzz::MATCH_RUN run = fuzz::run_match(compiled.pointer(), subject, {3 * pairs, 0, 0});
    if (run.rc == EXEC_NO_MATCH) return {KIND::NO_MATCH, {}, ""};
    if (is_engine_fault_result(run.rc))
        return {KIND::ENGINE_FAULT, {}, "Matching error: " + std::to_string(run.rc)};
    if (fuzz::is_limit(run.rc)) return {KIND::NOT_COMPARABLE, {}, "match or depth limit"};
    // Ends the whole match here, where perl may fail that path alone.
    if (run.rc == EXEC_RECURSION_LOOP) return {KIND::NOT_COMPARABLE, {}, "recursion loop"};
    if (run.rc <= 0) return {KIND::MATCH_ERROR, {}, "Matching error: " + std::to_string(run.rc)};
    std::vector<int32_t> offsets(run.slots.begin(), run.slots.begin() + 2 * pairs);
    std::fill(offsets.begin() + 2 * run.rc, offsets.end(), -1);
    return {KIND::MATCH, offsets, ""};
}

std::string shown(const CASE_OUTCOME& outcome) {
    switch (outcome.kind) {
        case KIND::COMPILE_ERROR:
            return "compile error";
        case KIND::NO_MATCH:
            return "no match";
        case KIND::MATCH_ERROR:
        case KIND::NOT_COMPARABLE:
        case KIND::ENGINE_FAULT:
            return outcome.reason;
        case KIND::MATCH:
            break;
    }
    std::string offsets = "match";
    for (int32_t offset : outcome.offsets) offsets += " " + std::to_string(offset);
    return offsets;
}

// What a run found; at most a few differences are kept in full.
struct DIFFERENTIAL_FIGURES {
    static constexpr size_t DIFFERENCES_SHOWN = 25;
    long cases = 0;
    long compared = 0;
    std::map<std::string, long> not_comparable;
    long difference_count = 0;
    std::vector<std::string> differences;

    void add(const GENERATED_CASE& generated, const CASE_OUTCOME& vestra,
             const CASE_OUTCOME& perl) {
        ++cases;
        if (const CASE_OUTCOME* unfit = not_comparable_outcome(vestra, perl)) {
            ++not_comparable[unfit->reason];
            return;
        }
        ++compared;
        if (vestra == perl) return;
        if (++difference_count > static_cast<long>(DIFFERENCES_SHOWN)) return;
        differences.push_back("/" + fuzz::printable(generated.pattern) + "/ on \"" +
                              fuzz::printable(generated.subject) + "\": vestra " + shown(vestra) +
                              ", perl " + shown(perl));
    }

    // The outcome that keeps a case from being compared, or null. An engine
    // fault differs from whatever perl made of the case.
    static const CASE_OUTCOME* not_comparable_outcome(const CASE_OUTCOME& vestra,
                                                      const CASE_OUTCOME& perl) {
        if (vestra.kind == KIND::ENGINE_FAULT) return nullptr;
        for (const CASE_OUTCOME* outcome : {&vestra, &perl})
            if (outcome->kind == KIND::NOT_COMPARABLE) return outcome;
        return nullptr;
    }

    std::string summary() const {
        std::string text = std::to_string(cases) + " cases, " + std::to_string(compared) +
                           " compared, " + std::to_string(difference_count) + " differences";
        for (const auto& [reason, count] : not_comparable)
            text += ", " + std::to_string(count) + " not comparable (" + reason + ")";
        return text;
    }
};

// Runs `cases` generated cases from `seed` through both engines.
DIFFERENTIAL_FIGURES differential_run(PERL_ORACLE& perl, uint32_t seed, long cases) {
    DIFFERENTIAL_FIGURES figures;
    run_program("vestra_differential", [&] {
        PATTERN_GENERATOR generator(seed);
        for (long i = 0; i < cases; ++i) {
            GENERATED_CASE generated = generator.next();
            CASE_OUTCOME vestra = vestra_outcome(generated.pattern, generated.subject);
            figures.add(generated, vestra, perl.outcome(generated.pattern, generated.subject));
        }
    });
    return figures;
}

// VESTRA_DIFFERENTIAL_CASES and VESTRA_DIFFERENTIAL_SEED make a longer run.
TEST(Differential, GeneratedCasesAgreeWithPerl) {
    PERL_ORACLE perl;
    if (!perl.running()) GTEST_SKIP() << "perl cannot be started";
    auto seed = static_cast<uint32_t>(setting("VESTRA_DIFFERENTIAL_SEED", 1414));
    DIFFERENTIAL_FIGURES figures =
        differential_run(perl, seed, setting("VESTRA_DIFFERENTIAL_CASES", 50000));
    std::cout << "seed " << seed << ": " << figures.summary() << "\n";
    for (const std::string& difference : figures.differences) ADD_FAILURE() << difference;
    EXPECT_EQ(figures.difference_count, 0);
}

}  // namespace
}  // namespace vestra::test_support
