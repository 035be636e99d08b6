// The untyped view: an address and a size in bytes, with no elements. The
// memory routines take it, and raw blocks are handed out as one. Element
// access raises CHECK_VIOLATION. Tested by tests/memory/void_pointer_test.cpp.
#pragma once

#include "memory/mv_pointer.hpp"

namespace vestra {

[[noreturn]] void refuse_untyped_element_access();

class MV_VOID_POINTER : public MV_SIZED_VIEW<MV_VOID_POINTER, 1> {
public:
    template <class Other>
    static MV_VOID_POINTER make_from_other(const Other& other) {
        return made(other.address(), bytes_brought_by(other));
    }

    // Untyped memory has no elements.
    [[noreturn]] void item_at(int32_t) const { refuse_untyped_element_access(); }
    [[noreturn]] void item() const { refuse_untyped_element_access(); }
    template <class Value>
    [[noreturn]] void put_at(const Value&, int32_t) const {
        refuse_untyped_element_access();
    }
    template <class Value>
    [[noreturn]] void set_item(const Value&) const {
        refuse_untyped_element_access();
    }

    static TYPE_ID parameter_type_id() { return ANY_TYPE_ID; }
    static TYPE_ID type_id();
};

static_assert(sizeof(MV_VOID_POINTER) == 16);
static_assert(std::is_trivially_copyable_v<MV_VOID_POINTER>);

}  // namespace vestra
