// The depth guard of the recursive routines: each recursive call asks
// `is_low()` first and fails cleanly instead of running off its thread's
// stack. Tested by tests/platform/machine_stack_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vestra::MACHINE_STACK {

// What must stay free below the deepest guarded frame: room for the calls a
// guarded routine makes without guarding (a level's handlers, a sanitizer's
// larger frames), and for reporting the failure: the compiler's
// ERROR_NESTED_TOO_DEEPLY or the matcher's EXEC_DEPTH_LIMIT. Tested by
// tests/platform/machine_stack_test.cpp.
inline constexpr std::size_t SAFETY_RESERVE = 256 * 1024;

// The reserve of a stack of `size` bytes: a smaller stack keeps a quarter of
// itself, so that a few hundred KiB still hold a plain compile and match.
constexpr std::size_t reserve_for(std::size_t size) {
    return size / 4 < SAFETY_RESERVE ? size / 4 : SAFETY_RESERVE;
}

// The least stack a run needs to compile and match a plain pattern, with
// room to spare.
inline constexpr std::size_t SMALLEST_WORKING_STACK = 64 * 1024;

namespace detail {
// The address below which the current thread's stack is low; 0 until known.
extern constinit thread_local uintptr_t low_mark;
// The lowest stack address whose page is known to be in place; above any
// address until the first deep call.
extern constinit thread_local uintptr_t populated_floor;
// Puts the next block of stack pages below `populated_floor` in place.
void populate_below(uintptr_t at);
// Learns the current thread's stack bounds and sets `low_mark`.
uintptr_t learn_low_mark();
}  // namespace detail

inline uintptr_t current_position() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// True when fewer than the reserve's bytes of stack remain.
inline bool is_low() {
    uintptr_t mark = detail::low_mark;
    if (mark == 0) [[unlikely]]
        mark = detail::learn_low_mark();
    return current_position() < mark;
}

// A fresh stack page costs a fault when a frame first touches it. Past the
// first POPULATED_BLOCK_BYTES below the first caller, the pages come in
// blocks of that size, one system call each, ahead of their use and never
// into the reserve below the low mark; they hold what a touched page would
// hold. Asked after is_low(), which has learnt the mark.
inline constexpr uintptr_t POPULATED_BLOCK_BYTES = 256 * 1024;
inline void populate_ahead() {
    uintptr_t at = current_position();
    if (at - POPULATED_BLOCK_BYTES / 2 < detail::populated_floor) [[unlikely]]
        detail::populate_below(at);
}

// Bytes of stack left below the caller's frame, the reserve included.
std::size_t remaining_bytes();

// Declares the current thread's stack: [lowest, lowest + size). Threads the
// start-up runner makes declare theirs; others are asked of the system.
void set_stack_bounds(const void* lowest, std::size_t size);

// Where the current thread's stack cannot grow more than `bytes` below the
// caller's frame (its growth takes address space a limit may not have), the
// guard counts only those. Fewer than SMALLEST_WORKING_STACK bytes is a
// memory shortage: no pattern could be compiled in them.
void limit_stack_growth(std::size_t bytes);

}  // namespace vestra::MACHINE_STACK
