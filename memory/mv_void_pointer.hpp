// The untyped view: an address and a size in bytes, with no elements. The
// memory routines take it, and raw blocks are handed out as one.
#pragma once

#include "memory/mv_pointer.hpp"

namespace vestra {

[[noreturn]] void refuse_untyped_element_access();

class MV_VOID_POINTER : public MV_SIZED_VIEW<MV_VOID_POINTER, 1> {
public:
    // An array brings its whole block: total_count * element_size bytes,
    // which for an array of arrays is more than its byte_count of rows.
    template <class Other>
    static MV_VOID_POINTER make_from_other(const Other& other) {
        if constexpr (requires { other.block_byte_count(); }) {
            return made(other.address(), other.has_size() ? other.block_byte_count() : NO_SIZE);
        } else {
            return made(other.address(), other.byte_count());
        }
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
