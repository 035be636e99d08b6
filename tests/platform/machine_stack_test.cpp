#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/machine_stack.hpp"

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

void expect_guarded_descent() {
    size_t least_remaining = 0;
    EXPECT_GT(descend(0, least_remaining), 100);
    // It stopped with the reserve still free, and not much more.
    EXPECT_LE(least_remaining, MACHINE_STACK::SAFETY_RESERVE);
    EXPECT_GT(least_remaining, MACHINE_STACK::SAFETY_RESERVE / 2);
    EXPECT_FALSE(MACHINE_STACK::is_low());
}

TEST(MachineStack, GuardStopsDeepRecursionOnTheMainThread) { expect_guarded_descent(); }

// A thread the guard was never told about learns its bounds on first use.
TEST(MachineStack, GuardStopsDeepRecursionOnAnotherThread) {
    std::thread(expect_guarded_descent).join();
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
            {512, 1024, true},  // a stack smaller than the reserve is always low
        };
        for (const BOUNDS_CASE& c : cases) {
            MACHINE_STACK::set_stack_bounds(reinterpret_cast<void*>(position - c.below_here),
                                            c.size);
            EXPECT_EQ(MACHINE_STACK::is_low(), c.low) << c.below_here;
        }
    }).join();
}

}  // namespace
}  // namespace vestra
