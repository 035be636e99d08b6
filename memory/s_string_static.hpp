// The byte-string and memory routines of the engine: NUL-terminated byte
// strings compared as signed bytes, and byte ranges compared, moved, copied
// and filled. They work on the memory at each view's address and test no
// bound against byte_count. A negative count to the range routines raises
// instead of widening into a huge range. Tested by
// tests/memory/s_string_static_test.cpp.
#pragma once

#include "memory/mv_pointer.hpp"
#include "memory/mv_void_pointer.hpp"

namespace vestra::S_STRING_STATIC {

// -1, 0 or 1; 0 exactly when both strings are equal, length included.
int32_t compare_strings(MV_INTEGER_8_POINTER s1, MV_INTEGER_8_POINTER s2);
// As compare_strings over at most the first n bytes; 0 for n <= 0.
int32_t compare_strings_n(MV_INTEGER_8_POINTER s1, MV_INTEGER_8_POINTER s2, int32_t n);
int32_t string_length(MV_INTEGER_8_POINTER s);

// The counts below must be 0 or more: a negative one raises CHECK_VIOLATION
// instead of turning into an enormous range.
bool bytes_equal(const MV_VOID_POINTER& a, const MV_VOID_POINTER& b, int32_t n);
// The ranges may overlap. Returns the destination view itself.
const MV_VOID_POINTER& move_memory(const MV_VOID_POINTER& destination,
                                   const MV_VOID_POINTER& source, int32_t n);
// The ranges must not overlap. Returns the destination view itself.
const MV_VOID_POINTER& copy_memory(const MV_VOID_POINTER& destination,
                                   const MV_VOID_POINTER& source, int32_t n);
// Sets n bytes to the low 8 bits of `fill`. Returns p itself.
const MV_VOID_POINTER& fill_memory(const MV_VOID_POINTER& p, int32_t fill, int32_t n);

}  // namespace vestra::S_STRING_STATIC
