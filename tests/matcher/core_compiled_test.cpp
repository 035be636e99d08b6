// The hand-assembled code of the core's tests is the code the compiler
// writes, so what those tests show holds for compiled patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compile_entry.hpp"
#include "memory/mv_utilities.hpp"
#include "tests/matcher/match_test_support.hpp"

namespace vestra::matcher_test {
namespace {

// The code bytes the compiler writes for `source`, the final END_OF_PATTERN
// included.
CODE compiled_code(const std::string& source) {
    MV_INTEGER_8_ARRAY text = MV_UTILITIES::to_c_char_array(source);
    auto error_text = MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::make_with_dimensions({1});
    MV_INTEGER_32_ARRAY error_offset = MV_INTEGER_32_ARRAY::make_with_dimensions({1});
    MV_CLASS_POINTER<PD_COMPILED_PATTERN> compiled = P_VESTRA_COMPILE_STATIC::compile_pattern(
        MV_INTEGER_8_POINTER::make_from_other(text), 0, error_text,
        MV_INTEGER_32_POINTER::make_from_other(error_offset), MV_NATURAL_8_POINTER::make_null());
    if (compiled.is_null()) {
        ADD_FAILURE() << source << ": " << MV_UTILITIES::string_from_c(error_text.item());
        return {};
    }
    PD_COMPILED_PATTERN header = compiled.item();
    int32_t start = header.name_table_offset + header.name_count * header.name_entry_size;
    MV_NATURAL_8_POINTER at = MV_NATURAL_8_POINTER::make_from_other(compiled).plus(start);
    CODE code;
    for (int32_t k = start; k < static_cast<int32_t>(header.size); ++k)
        code.push_back(at.item_at(k - start));
    while (!code.empty() && code.back() != END_OF_PATTERN) code.pop_back();
    MV_UTILITIES::free_c_memory(compiled);
    return code;
}

TEST(CoreHandAssembly, AgreesWithTheCompiler) {
    struct CASE {
        const char* source;
        CODE hand;
    };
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
