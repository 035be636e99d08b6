// Address arrays: raw memory holding 8-byte addresses, each pointing at
// memory of one element type. Element i is read as a fresh view of class
// `View` over the stored address; writing stores a view's address. One-slot
// arrays are the cells through which routines pass positions by reference.
// Tested by tests/memory/address_array_test.cpp.
#pragma once

#include "memory/mv_array.hpp"

namespace vestra {

// The type id of the pointer view class for G, through `element_type_cache`:
// computed by the type mapper once per G for the whole process.
TYPE_ID resolve_element_type(TYPE_ID g);

template <class View>
class MV_POINTER_POINTER : public MV_OBJECT_ELEMENT_VIEW<MV_POINTER_POINTER<View>, 8> {
public:
    MV_POINTER_POINTER() : element_type_id_(resolve_element_type(View::parameter_type_id())) {}

    // The view class that element reads give.
    TYPE_ID element_type_id() const { return element_type_id_; }

    View item_at(int32_t i) const { return View::make_from_pointer(read_pointer_at(i)); }
    View item() const { return item_at(0); }
    // Only the address is stored; the view's size and class are not.
    void put_at(const MV_VIEW& view, int32_t i) const {
        void* address = view.c_pointer();
        std::memcpy(this->element_address(i), &address, sizeof address);
    }
    void set_item(const MV_VIEW& view) const { put_at(view, 0); }

    // Its elements are pointers to View's element type: MV_POINTER [G].
    static TYPE_ID parameter_type_id() { return pointer_derivation_id(View::parameter_type_id()); }
    static TYPE_ID type_id() {
        static const TYPE_ID id = register_view_derivation(
            "MV_POINTER_POINTER", View::parameter_type_id(), parameter_type_id(), false, {},
            boxed_view_factory<MV_POINTER_POINTER>());
        return id;
    }

private:
    void* read_pointer_at(int32_t i) const {
        void* address;
        std::memcpy(&address, this->element_address(i), sizeof address);
        return address;
    }

    TYPE_ID element_type_id_;
};

template <class View>
class MV_POINTER_ARRAY : public MV_ARRAY_BASE<MV_POINTER_POINTER<View>, MV_POINTER_ARRAY<View>> {
public:
    static TYPE_ID type_id() {
        using POINTER = MV_POINTER_POINTER<View>;
        static const TYPE_ID id = register_view_derivation(
            "MV_POINTER_ARRAY", View::parameter_type_id(), POINTER::parameter_type_id(), true,
            {POINTER::type_id()}, boxed_view_factory<MV_POINTER_ARRAY>());
        return id;
    }
};

static_assert(std::is_trivially_copyable_v<MV_POINTER_POINTER<MV_NATURAL_8_POINTER>>);

}  // namespace vestra
