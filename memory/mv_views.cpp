#include <cstdlib>

#include "memory/mv_address_array.hpp"
#include "memory/mv_array_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_static.hpp"
#include "memory/mv_void_pointer.hpp"
#include "platform/errors.hpp"

namespace vestra {

TYPE_ID mv_pointer_generic_id() {
    static const TYPE_ID id = TYPE_REGISTRY::add_class("MV_POINTER");
    return id;
}

TYPE_ID mv_array_generic_id() {
    static const TYPE_ID id = TYPE_REGISTRY::add_class("MV_ARRAY", {mv_pointer_generic_id()});
    return id;
}

TYPE_ID pointer_derivation_id(TYPE_ID g) {
    return TYPE_REGISTRY::add_derivation(mv_pointer_generic_id(), {g});
}

TYPE_ID array_derivation_id(TYPE_ID g) {
    return TYPE_REGISTRY::add_derivation(mv_array_generic_id(), {g}, {pointer_derivation_id(g)});
}

namespace {

std::vector<TYPE_ID> view_parents(TYPE_ID viewed, bool is_array,
                                  const std::vector<TYPE_ID>& extra_parents) {
    std::vector<TYPE_ID> parents{pointer_derivation_id(viewed)};
    if (is_array) parents.push_back(array_derivation_id(viewed));
    parents.insert(parents.end(), extra_parents.begin(), extra_parents.end());
    return parents;
}

TYPE_ID with_blank(TYPE_ID id, BLANK_FACTORY blank) {
    if (blank) TYPE_REGISTRY::set_blank_factory(id, std::move(blank));
    return id;
}

}  // namespace

TYPE_ID register_typed_view_class(const std::string& class_name, TYPE_ID viewed, bool is_array,
                                  const std::vector<TYPE_ID>& extra_parents,
                                  BLANK_FACTORY blank) {
    return with_blank(
        TYPE_REGISTRY::add_class(class_name, view_parents(viewed, is_array, extra_parents)),
        std::move(blank));
}

TYPE_ID register_view_derivation(const char* generic_name, TYPE_ID g, TYPE_ID viewed,
                                 bool is_array, const std::vector<TYPE_ID>& extra_parents,
                                 BLANK_FACTORY blank) {
    return with_blank(TYPE_REGISTRY::add_derivation(TYPE_REGISTRY::add_class(generic_name), {g},
                                                    view_parents(viewed, is_array, extra_parents)),
                      std::move(blank));
}

TYPE_ID MV_VOID_POINTER::type_id() {
    static const TYPE_ID id = register_typed_view_class("MV_VOID_POINTER", ANY_TYPE_ID, false, {},
                                                        boxed_view_factory<MV_VOID_POINTER>());
    return id;
}

TYPE_ID register_static_cell_class(TYPE_ID held_type) {
    return TYPE_REGISTRY::add_derivation(TYPE_REGISTRY::add_class("MV_STATIC"), {held_type});
}

void* allocate_zeroed_block(int32_t count, int32_t size) {
    // A negative count widened with its sign is a request no allocator meets.
    void* block = std::calloc(static_cast<size_t>(static_cast<intptr_t>(count)),
                              static_cast<size_t>(size));
    while (block == nullptr && count > 0) {
        meet_memory_shortage();
        block = std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
    }
    if (block == nullptr && count != 0) {
        throw DEVELOPER_EXCEPTION("Out of memory: no block of " + std::to_string(count) +
                                  " elements.");
    }
    return block;
}

void refuse_for_arrays() { throw DEVELOPER_EXCEPTION("Not possible for arrays."); }

void refuse_for_pointers() {
    throw DEVELOPER_EXCEPTION("Not possible for pointers: they have no dimensions.");
}

void refuse_for_multi_dimension_arrays() {
    throw DEVELOPER_EXCEPTION("Not possible for multi-dimension arrays.");
}

void refuse_moving_multi_dimension_arrays() {
    throw CHECK_VIOLATION("A multi-dimension array does not move.");
}

void refuse_for_array_pointers() {
    throw CHECK_VIOLATION("A pointer to arrays has no element size.");
}

void refuse_untyped_element_access() {
    throw CHECK_VIOLATION("Untyped memory has no elements.");
}

}  // namespace vestra
