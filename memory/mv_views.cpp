#include <cstdlib>

#include "memory/mv_array.hpp"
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

TYPE_ID register_typed_view_class(const std::string& class_name, TYPE_ID element_type,
                                  bool is_array, BLANK_FACTORY blank) {
    TYPE_ID pointer_derivation = TYPE_REGISTRY::add_derivation(mv_pointer_generic_id(), {element_type});
    std::vector<TYPE_ID> parents{pointer_derivation};
    if (is_array) {
        parents.push_back(
            TYPE_REGISTRY::add_derivation(mv_array_generic_id(), {element_type}, {pointer_derivation}));
    }
    TYPE_ID id = TYPE_REGISTRY::add_class(class_name, parents);
    TYPE_REGISTRY::set_blank_factory(id, std::move(blank));
    return id;
}

void* allocate_zeroed_block(int32_t count, int32_t size) {
    // A negative count widened with its sign is a request no allocator meets.
    void* block = std::calloc(static_cast<size_t>(static_cast<intptr_t>(count)),
                              static_cast<size_t>(size));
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

}  // namespace vestra
