// The levels of the backtracking core allocate nothing: a search through
// many start positions and levels allocates exactly what a search through
// one does. The test program counts the C allocations that everything,
// operator new included, goes through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/matcher/match_test_support.hpp"

namespace {
bool counting = false;
int32_t allocations = 0;
// Where the block of the counting's own check escapes to, so that no
// compiler may leave its allocation out (clang drops an unused vector's).
void* volatile escaped_block = nullptr;

[[maybe_unused]] void count_allocation() {
    if (counting) ++allocations;
}
}  // namespace

// The address sanitizer brings its own allocation functions.
#ifndef __SANITIZE_ADDRESS__
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) {
    count_allocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    count_allocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    count_allocation();
    return __libc_realloc(block, size);
}
}
#endif

namespace vestra::matcher_test {
namespace {

int32_t allocations_during(const std::function<void()>& work) {
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations;
}

std::string words(int32_t count) {
    std::string text;
    for (int32_t k = 0; k < count; ++k) text += "sigma beta kappa theta ";
    return text;
}

struct SEARCH_CASE {
    const char* name;
    CODE code;
    std::string one_level;  // a subject the search matches at once
    std::string many_levels;
};

TEST(CoreAllocations, NoneByTheLevelsOfTheCore) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer owns the allocation functions";
#endif
    ASSERT_GT(allocations_during([] { escaped_block = std::malloc(8); }), 0);
    std::free(escaped_block);
    CODE alternation = pattern(
        capture(1, {literal("omicron"), literal("epsilon"), literal("zeta")}) + literal("!"));
    // "(a)+b" with a capture: every iteration nests two levels more.
    CODE repeated_capture = pattern(
        capture(1, {literal("a")}, CAPTURING_GROUP, GROUP_END_REPEAT_GREEDY) + literal("b"));
    // "(a(?1)?b)": each recursion saves the vector in its own frame.
    CODE recursion = pattern(capture(1, {literal("a") + CODE{SKIPPABLE_GROUP_GREEDY} +
                                         group(ATOMIC_GROUP, {call(1)}) + literal("b")}));
    for (const SEARCH_CASE& c : std::vector<SEARCH_CASE>{
             {"an alternation tried at every start", alternation, "zeta!", words(100) + "zeta!"},
             {"a repeated group nesting deeply", repeated_capture, "ab",
              std::string(2000, 'a') + "b"},
             {"a recursion nesting deeply", recursion, "ab",
              std::string(500, 'a') + std::string(500, 'b')},
         }) {
        TEST_PATTERN compiled(c.code);
        run_match(compiled, c.one_level);  // builds what is built once per process
        MATCH_RUN first;
        MATCH_RUN second;
        int32_t at_once = allocations_during([&] { first = run_match(compiled, c.one_level); });
        int32_t after_many =
            allocations_during([&] { second = run_match(compiled, c.many_levels); });
        EXPECT_GT(first.rc, 0) << c.name;
        EXPECT_GT(second.rc, 0) << c.name;
        EXPECT_EQ(after_many, at_once) << c.name;
    }
}

}  // namespace
}  // namespace vestra::matcher_test
