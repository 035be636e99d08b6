#include "platform/machine_stack.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <cerrno>

#include "platform/errors.hpp"

namespace vestra::MACHINE_STACK {
namespace detail {

constinit thread_local uintptr_t low_mark = 0;
constinit thread_local uintptr_t populated_floor = UINTPTR_MAX;
namespace {
constinit thread_local uintptr_t lowest_address = 0;
constinit thread_local uintptr_t highest_address = 0;
}  // namespace

uintptr_t learn_low_mark() {
    pthread_attr_t attributes;
    int asked;
    // The system reads the main thread's stack from a file, which takes memory.
    while ((asked = pthread_getattr_np(pthread_self(), &attributes)) == ENOMEM) {
        meet_memory_shortage();
    }
    if (asked != 0) throw ROUTINE_FAILURE("MACHINE_STACK: the stack of this thread is unknown");
    void* lowest = nullptr;
    std::size_t size = 0;
    int status = pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    if (status != 0) throw ROUTINE_FAILURE("MACHINE_STACK: the stack of this thread is unknown");
    set_stack_bounds(lowest, size);
    return low_mark;
}

// The first call only notes where its block ends: a search that stays
// within it makes no system call.
void populate_below(uintptr_t at) {
    constexpr uintptr_t page_mask = ~uintptr_t{4095};
    if (populated_floor == UINTPTR_MAX) {
        populated_floor = (at & page_mask) - POPULATED_BLOCK_BYTES;
        return;
    }
    if (low_mark == 0 || populated_floor < low_mark + POPULATED_BLOCK_BYTES) return;
    populated_floor -= POPULATED_BLOCK_BYTES;
    // A kernel without the advice leaves the pages to fault in one by one.
    madvise(reinterpret_cast<void*>(populated_floor), POPULATED_BLOCK_BYTES, MADV_POPULATE_WRITE);
}

}  // namespace detail

std::size_t remaining_bytes() {
    if (detail::low_mark == 0) detail::learn_low_mark();
    uintptr_t here = current_position();
    return here > detail::lowest_address ? here - detail::lowest_address : 0;
}

void set_stack_bounds(const void* lowest, std::size_t size) {
    auto bottom = reinterpret_cast<uintptr_t>(lowest);
    detail::lowest_address = bottom;
    detail::highest_address = bottom + size;
    detail::low_mark = bottom + reserve_for(size);
}

void limit_stack_growth(std::size_t bytes) {
    if (bytes < SMALLEST_WORKING_STACK) meet_memory_shortage();
    if (detail::low_mark == 0) detail::learn_low_mark();
    uintptr_t here = current_position();
    if (here - detail::lowest_address <= bytes) return;
    uintptr_t lowest = here - bytes;
    set_stack_bounds(reinterpret_cast<const void*>(lowest), detail::highest_address - lowest);
}

}  // namespace vestra::MACHINE_STACK
