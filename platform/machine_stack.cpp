#include "platform/machine_stack.hpp"

#include <pthread.h>

#include "platform/errors.hpp"

namespace vestra::MACHINE_STACK {
namespace detail {

constinit thread_local uintptr_t low_mark = 0;
namespace {
constinit thread_local uintptr_t lowest_address = 0;
}

uintptr_t learn_low_mark() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        throw ROUTINE_FAILURE("MACHINE_STACK: the stack of this thread is unknown");
    }
    void* lowest = nullptr;
    std::size_t size = 0;
    int status = pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    if (status != 0) throw ROUTINE_FAILURE("MACHINE_STACK: the stack of this thread is unknown");
    set_stack_bounds(lowest, size);
    return low_mark;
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
    // A stack smaller than the reserve is always low.
    detail::low_mark = bottom + (size > SAFETY_RESERVE ? SAFETY_RESERVE : size);
}

}  // namespace vestra::MACHINE_STACK
