/*
 * Compares and measures byte strings through the views' item_at, and hands byte ranges to the C
 * library. Each range routine has its count checked before it touches memory, and skips the
 * library call for 0 bytes.
 */
#include "memory/s_string_static.hpp"

#include <cstring>

namespace vestra::S_STRING_STATIC {
namespace {

// Signed order puts byte 0xE9, which is -23, before 'a', which is 97.
int32_t sign_of_difference(int8_t a, int8_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The scan both comparisons share: up to `limit` positions.
int32_t compare_up_to(MV_INTEGER_8_POINTER s1, MV_INTEGER_8_POINTER s2, int32_t limit) {
    for (int32_t i = 0; i < limit; ++i) {
        int8_t a = s1.item_at(i);
        int8_t b = s2.item_at(i);
        // The difference is tested before the end, so a NUL meets the other string's next byte:
        // "ab" against "abc" compares 0 with 99 and gives -1.
        if (a != b) return sign_of_difference(a, b);
        if (a == 0) return 0;
    }
    return 0;
}

size_t checked_byte_count(int32_t n) {
    check(n >= 0, "A byte count must not be negative.");
    return static_cast<size_t>(n);
}

}  // namespace

int32_t compare_strings(MV_INTEGER_8_POINTER s1, MV_INTEGER_8_POINTER s2) {
    return compare_up_to(s1, s2, NO_SIZE);
}

int32_t compare_strings_n(MV_INTEGER_8_POINTER s1, MV_INTEGER_8_POINTER s2, int32_t n) {
    return compare_up_to(s1, s2, n);
}

// Needs a NUL in readable memory, as nothing else stops the scan; "abc" gives 3.
int32_t string_length(MV_INTEGER_8_POINTER s) {
    int32_t length = 0;
    while (s.item_at(length) != 0) ++length;
    return length;
}

bool bytes_equal(const MV_VOID_POINTER& a, const MV_VOID_POINTER& b, int32_t n) {
    size_t bytes = checked_byte_count(n);
    return bytes == 0 || std::memcmp(a.c_pointer(), b.c_pointer(), bytes) == 0;
}

const MV_VOID_POINTER& move_memory(const MV_VOID_POINTER& destination,
                                   const MV_VOID_POINTER& source, int32_t n) {
    size_t bytes = checked_byte_count(n);
    // The C library wants valid pointers even for 0 bytes, so an empty range never reaches it.
    if (bytes > 0) std::memmove(destination.c_pointer(), source.c_pointer(), bytes);
    return destination;
}

const MV_VOID_POINTER& copy_memory(const MV_VOID_POINTER& destination,
                                   const MV_VOID_POINTER& source, int32_t n) {
    size_t bytes = checked_byte_count(n);
    if (bytes > 0) std::memcpy(destination.c_pointer(), source.c_pointer(), bytes);
    return destination;
}

const MV_VOID_POINTER& fill_memory(const MV_VOID_POINTER& p, int32_t fill, int32_t n) {
    size_t bytes = checked_byte_count(n);
    // A fill of 257 writes bytes of 1.
    if (bytes > 0) std::memset(p.c_pointer(), static_cast<uint8_t>(fill), bytes);
    return p;
}

}  // namespace vestra::S_STRING_STATIC
