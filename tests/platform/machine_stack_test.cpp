#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <thread>

#include "platform/machine_stack.hpp"
#include "tests/support/large_stack.hpp"

namespace vestra {
namespace {

// Recurses with a sizeable frame until the guard says stop; returns the
// depth reached. Without the guard this would overflow any stack.
__attribute__((noinline)) int descend(int depth, size_t& least_remaining) {
    if (MACHINE_STACK::is_low()) {
        least_remaining = MACHINE_STACK::remaining_bytes();
        return depth;
    }
    volatile char frame[512];
    std::memset(const_cast<char*>(frame), depth & 0xFF, sizeof frame);
    int reached = descend(depth + 1, least_remaining);
    return reached + (frame[depth % 512] & 0);
}

// Stops with `reserve` bytes still free, and not much more.
void expect_guarded_descent(size_t reserve) {
    size_t least_remaining = 0;
    EXPECT_GT(descend(0, least_remaining), 100);
    EXPECT_LE(least_remaining, reserve);
    EXPECT_GT(least_remaining, reserve / 2);
    EXPECT_FALSE(MACHINE_STACK::is_low());
}

TEST(MachineStack, GuardStopsDeepRecursionOnTheMainThread) {
    expect_guarded_descent(MACHINE_STACK::SAFETY_RESERVE);
}

// A thread the guard was never told about learns its bounds on first use.
TEST(MachineStack, GuardStopsDeepRecursionOnAnotherThread) {
    std::thread([] { expect_guarded_descent(MACHINE_STACK::SAFETY_RESERVE); }).join();
}

// A stack too small for the whole reserve keeps a quarter of itself free.
TEST(MachineStack, GuardStopsDeepRecursionOnASmallStack) {
    const size_t stack_bytes = 256 << 10;
    test_support::run_on_stack(stack_bytes, [&] { expect_guarded_descent(stack_bytes / 4); });
}

// On a thread of its own, so that the bounds declared here stay there.
TEST(MachineStack, DeclaredBoundsDecide) {
    std::thread([] {
        char here = 0;
        auto position = reinterpret_cast<uintptr_t>(&here);
        struct BOUNDS_CASE {
            size_t below_here;  // how far below this frame the stack begins
            size_t size;
            bool low;
        } cases[] = {
            {MACHINE_STACK::SAFETY_RESERVE + 65536, size_t{1} << 30, false},
            {MACHINE_STACK::SAFETY_RESERVE - 4096, size_t{1} << 30, true},
            // A quarter of a small stack is its reserve.
            {(64 << 10) + 4096, 256 << 10, false},
            {(64 << 10) - 4096, 256 << 10, true},
        };
        for (const BOUNDS_CASE& c : cases) {
            MACHINE_STACK::set_stack_bounds(reinterpret_cast<void*>(position - c.below_here),
                                            c.size);
            EXPECT_EQ(MACHINE_STACK::is_low(), c.low) << c.below_here;
        }
    }).join();
}

// A stack that cannot grow as far as its bounds say is held to what it can,
// its reserve scaled to what is left.
TEST(MachineStack, LimitedGrowthNarrowsTheStack) {
    std::thread([] {
        char here = 0;
        auto position = reinterpret_cast<uintptr_t>(&here);
        const size_t size = size_t{1} << 30;
        const size_t used = 64 << 10;  // between this frame and the stack's top
        struct GROWTH_CASE {
            size_t growth;
            size_t remaining;  // give or take a page
        } cases[] = {
            {size_t{4} << 20, size_t{4} << 20},
            {256 << 10, 256 << 10},
            {size_t{2} << 30, size - used},  // more than the stack has changes nothing
        };
        for (const GROWTH_CASE& c : cases) {
            MACHINE_STACK::set_stack_bounds(reinterpret_cast<void*>(position + used - size), size);
            MACHINE_STACK::limit_stack_growth(c.growth);
            size_t remaining = MACHINE_STACK::remaining_bytes();
            EXPECT_GE(remaining + 4096, c.remaining) << c.growth;
            EXPECT_LE(remaining, c.remaining + 4096) << c.growth;
            EXPECT_FALSE(MACHINE_STACK::is_low()) << c.growth;
        }
    }).join();
}

// With less room than any pattern needs, the run is short of memory, not of
// nesting depth: "(a)" must not be refused as nested too deeply.
TEST(MachineStack, GrowthBelowAWorkingStackIsAMemoryShortage) {
    struct SHORTAGE {};
    std::new_handler previous = std::set_new_handler([] { throw SHORTAGE(); });
    EXPECT_THROW(MACHINE_STACK::limit_stack_growth(MACHINE_STACK::SMALLEST_WORKING_STACK - 1),
                 SHORTAGE);
    std::set_new_handler(previous);
}

}  // namespace
}  // namespace vestra
