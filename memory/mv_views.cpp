/*
 * Gives view classes their ids and parent links in the type registry, allocates zeroed blocks and
 * raises the errors for operations that do not apply. A registration first gets its id, by class
 * name or by generic class and parameter, then links the parents, and last attaches the blank
 * factory. The registry returns an id it already has and skips a parent already linked, so a
 * repeated registration yields the same id.
 */
#include <cstdlib>

#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_array_array.hpp"
#include "memory/mv_static.hpp"
#include "memory/mv_void_pointer.hpp"
#include "platform/errors.hpp"

namespace vestra {

TYPE_ID mv_pointer_generic_id() {
    static const TYPE_ID id = TYPE_REGISTRY::add_class("MV_POINTER");
    return id;
}

// The initializer asks for MV_POINTER first, so the parent has its id before MV_ARRAY is added
// under it.
TYPE_ID mv_array_generic_id() {
    static const TYPE_ID id = TYPE_REGISTRY::add_class("MV_ARRAY", {mv_pointer_generic_id()});
    return id;
}

TYPE_ID pointer_derivation_id(TYPE_ID g) {
    return TYPE_REGISTRY::derivation_of(mv_pointer_generic_id(), g);
}

TYPE_ID array_derivation_id(TYPE_ID g) {
    TYPE_ID id = TYPE_REGISTRY::derivation_of(mv_array_generic_id(), g);
    TYPE_REGISTRY::add_parent(id, pointer_derivation_id(g));
    return id;
}

namespace {

// A view class over elements of type `viewed` inherits MV_POINTER [viewed],
// an array class MV_ARRAY [viewed] too, and the extra parents.
TYPE_ID with_view_parents(TYPE_ID id, TYPE_ID viewed, bool is_array,
                          const std::vector<TYPE_ID>& extra_parents) {
    TYPE_REGISTRY::add_parent(id, pointer_derivation_id(viewed));
    if (is_array) TYPE_REGISTRY::add_parent(id, array_derivation_id(viewed));
    for (TYPE_ID parent : extra_parents) TYPE_REGISTRY::add_parent(id, parent);
    return id;
}

TYPE_ID with_blank(TYPE_ID id, BLANK_FACTORY blank) {
    // An empty factory leaves one set by an earlier registration in place.
    if (blank) TYPE_REGISTRY::set_blank_factory(id, std::move(blank));
    return id;
}

}  // namespace

TYPE_ID register_typed_view_class(const std::string& class_name, TYPE_ID viewed, bool is_array,
                                  const std::vector<TYPE_ID>& extra_parents, BLANK_FACTORY blank) {
    TYPE_ID id = TYPE_REGISTRY::add_class(class_name);
    return with_blank(with_view_parents(id, viewed, is_array, extra_parents), std::move(blank));
}

// The parameter g names the derivation while `viewed` picks its parents, so the two may differ:
// the id stands for generic_name [g] but inherits MV_POINTER [viewed].
TYPE_ID register_view_derivation(const char* generic_name, TYPE_ID g, TYPE_ID viewed, bool is_array,
                                 const std::vector<TYPE_ID>& extra_parents, BLANK_FACTORY blank) {
    TYPE_ID id = TYPE_REGISTRY::derivation_of(TYPE_REGISTRY::add_class(generic_name), g);
    return with_blank(with_view_parents(id, viewed, is_array, extra_parents), std::move(blank));
}

TYPE_ID MV_VOID_POINTER::type_id() {
    static const TYPE_ID id = register_typed_view_class("MV_VOID_POINTER", ANY_TYPE_ID, false, {},
                                                        boxed_view_factory<MV_VOID_POINTER>());
    return id;
}

// Nothing is cached here: the registry finds the existing derivation when the same held type comes
// again.
TYPE_ID register_static_cell_class(TYPE_ID held_type) {
    return TYPE_REGISTRY::add_derivation(TYPE_REGISTRY::add_class("MV_STATIC"), {held_type});
}

void* allocate_zeroed_block(int32_t count, int32_t size) {
    // A negative count widened with its sign is a request no allocator meets.
    void* block =
        std::calloc(static_cast<size_t>(static_cast<intptr_t>(count)), static_cast<size_t>(size));
    // Only a positive count is retried, and this loop ends with a block or by an exception. A
    // count of -1 with size 4 skips it and is refused below.
    while (block == nullptr && count > 0) {
        meet_memory_shortage();
        block = std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
    }
    if (block == nullptr && count != 0) {
        throw DEVELOPER_EXCEPTION("Out of memory: no block of " + std::to_string(count) +
                                  " elements.");
    }
    // May be null for a count of 0. A block comes from calloc, so it must be released with
    // std::free.
    return block;
}

void refuse_for_arrays() { throw DEVELOPER_EXCEPTION("Not possible for arrays."); }

void refuse_for_pointers() {
    throw DEVELOPER_EXCEPTION("Not possible for pointers: they have no dimensions.");
}

void refuse_for_multi_dimension_arrays() {
    throw DEVELOPER_EXCEPTION("Not possible for multi-dimension arrays.");
}

// The error kind differs from the refusal above, and it is printed before the message in the
// failure report.
void refuse_moving_multi_dimension_arrays() {
    throw CHECK_VIOLATION("A multi-dimension array does not move.");
}

void refuse_for_array_pointers() {
    throw CHECK_VIOLATION("A pointer to arrays has no element size.");
}

// Declared [[noreturn]], so it must throw on every path.
void refuse_untyped_element_access() { throw CHECK_VIOLATION("Untyped memory has no elements."); }

}  // namespace vestra
