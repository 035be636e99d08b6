// The type mapper (type codes, alignments and the view class for an element
// type), the raw-block and NUL-terminated text services, and the
// process-wide caches of the memory layer. The type codes, alignments and
// blank views refuse a type they do not know with an error naming it.
// Tested by tests/memory/type_mapper_test.cpp.
#pragma once

#include <memory>
#include <string>

#include "memory/mv_array.hpp"
#include "memory/mv_void_pointer.hpp"

namespace vestra {

// The base class of the records, which the mapper tests conformance to.
TYPE_ID mv_class_type_id();

namespace MV_UTILITIES {

// 1 to 16, by the MV_TYPE_* codes; DEVELOPER_EXCEPTION naming the type
// for any other type.
int32_t mv_type_code(TYPE_ID t);
int32_t c_alignment(TYPE_ID t);
// The pointer (or array) view class for memory holding elements of type t;
// -1 when the name built for it is not registered.
TYPE_ID effective_type_id(bool is_pointer, TYPE_ID t);
// A blank view of the class `effective_type_id` gives; CHECK_VIOLATION
// naming the class when no such class is registered.
std::unique_ptr<MV_VIEW_OBJECT> blank_view(bool is_pointer, TYPE_ID t);

// Registers every view class of the memory layer, so that a lookup by
// name finds them. Done once; the type mapper does it before it first looks
// up a derivation. A basic element type's classes register when first named.
void register_view_classes();

// A fresh block of n bytes, not cleared and not tested: a null address when
// memory is exhausted, which the caller tests.
MV_VOID_POINTER new_void_pointer(int32_t n);
void free_c_memory(const MV_VIEW& p);

std::string string_from_c(const MV_VIEW& p);
// A new owned array of the text's bytes and a final 0.
MV_INTEGER_8_ARRAY to_c_char_array(const std::string& s);
// The NUL-terminated copy of s, made on first request and shared by every
// caller for the rest of the run: read it, never write it.
const MV_INTEGER_8_ARRAY& cached_c_string(const std::string& s);

// The element-type caches of the address arrays and of the arrays of
// arrays, indexed by type id, -1 until an entry is known.
const MV_INTEGER_32_ARRAY& element_type_cache();
const MV_INTEGER_32_ARRAY& element_info_cache();

}  // namespace MV_UTILITIES
}  // namespace vestra
