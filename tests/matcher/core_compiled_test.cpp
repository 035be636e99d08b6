// The hand-assembled code of the core's tests is the code the compiler
// writes, so what those tests show holds for compiled patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// The code bytes the compiler writes for `source`, the final END_OF_PATTERN
// included.
CODE compiled_code(const std::string& source) { return COMPILED_PATTERN(source).code(); }

// The comparison is byte for byte, so a change in what the compiler writes fails here even if
// patterns still match the same. The assembling helpers then have to follow, or the hand-made
// tests would exercise code that no pattern produces.
TEST(CoreHandAssembly, AgreesWithTheCompiler) {
    struct CASE {
        const char* source;
        CODE hand;
    };
    // The first two rows share a source: one gives plain bytes, the other the helpers' form, which
    // ties the helpers to a fixed sequence. Alternatives at the top level sit directly in the
    // outermost group, so that row adds the end itself instead of calling pattern(). Each
    // lookbehind alternative carries its own length, 2 for "ab" and 1 for "c". An atomic group has
    // a separate opcode when it holds no capture.
    for (const CASE& c : std::vector<CASE>{
             {"a|bc", CODE{0x7D, 0x00, 0x05, 0x1D, 0x61, 0x71, 0x00, 0x07, 0x1D, 0x62, 0x1D, 0x63,
                           0x72, 0x00, 0x0C, 0x00}},
             {"a|bc",
              group(NON_CAPTURING_GROUP, {literal("a"), literal("bc")}) + CODE{END_OF_PATTERN}},
             {"a(b)c", pattern(literal("a") + capture(1, {literal("b")}) + literal("c"))},
             {"(a|bc)d", pattern(capture(1, {literal("a"), literal("bc")}) + literal("d"))},
             {"(?:a|ab)c",
              pattern(group(NON_CAPTURING_GROUP, {literal("a"), literal("ab")}) + literal("c"))},
             {"(?>a|ab)c", pattern(group(ATOMIC_GROUP_NO_CAPTURE, {literal("a"), literal("ab")}) +
                                   literal("c"))},
             {"(?=(a))a", pattern(group(LOOKAHEAD, {capture(1, {literal("a")})}) + literal("a"))},
             {"(?!b|cd)a",
              pattern(group(NEGATIVE_LOOKAHEAD, {literal("b"), literal("cd")}) + literal("a"))},
             {"(?<=ab|c)d",
              pattern(lookbehind(LOOKBEHIND, {{2, literal("ab")}, {1, literal("c")}}) +
                      literal("d"))},
             {"(?<!a)b",
              pattern(lookbehind(NEGATIVE_LOOKBEHIND, {{1, literal("a")}}) + literal("b"))},
             {"(?>(a|ab))c",
              pattern(group(ATOMIC_GROUP, {capture(1, {literal("a"), literal("ab")})}) +
                      literal("c"))},
         }) {
        EXPECT_EQ(compiled_code(c.source), c.hand) << c.source;
    }
}

}  // namespace
}  // namespace vestra::matcher_test
