// Variable-argument lists as raw memory. Built from argument values, a list
// packs its variable arguments into one block it owns (no padding, no
// promotion); made over an argument slot, it presents the area the slot
// points at. Tested by tests/memory/static_and_va_list_test.cpp.
#pragma once

#include <variant>
#include <vector>

#include "memory/mv_array.hpp"
#include "platform/once.hpp"

namespace vestra {

TYPE_ID mv_va_list_type_id();

// One actual argument: a number, a pointer view, an object reference (null
// or not a view is refused), or a kind that has no packed form.
using MV_VA_ARGUMENT =
    std::variant<int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t, uint32_t, uint64_t, float,
                 double, MV_VIEW, const ANY_OBJECT*, bool, char, void*>;

class MV_VA_LIST {
public:
    // Over the argument slot at p: the area is the address stored there.
    static MV_VA_LIST make_from_c_va_list(const void* p);
    // All actual arguments of a call; positions count from 1, the variable
    // ones from `va_start_index` on, the current one at `index`.
    static MV_VA_LIST make_from_arguments(std::vector<MV_VA_ARGUMENT> args, int32_t va_start_index,
                                          int32_t index);

    void set_index(int32_t index) { index_ = index; }
    void replace_argument(int32_t position, MV_VA_ARGUMENT argument);

    // Entry k (at index k - 1) is the offset of the k-th variable argument,
    // the last entry the total size. Computed once; a first error repeats.
    const MV_INTEGER_32_ARRAY& byte_offset();
    // The packed block, null when the arguments take no bytes. Computed once.
    // The list owns it, so that it goes with the list, and it starts zeroed,
    // so that bytes no argument writes (after a narrower one replaced a
    // wider) read as 0 rather than as whatever the memory held.
    void* va_list();
    void* current_argument_pointer();

    void* direct_c_pointer() const { return direct_c_pointer_; }
    void* indirect_c_pointer() const { return indirect_c_pointer_; }

    static TYPE_ID type_id() { return mv_va_list_type_id(); }

private:
    MV_INTEGER_32_ARRAY computed_byte_offset() const;
    MV_NATURAL_8_ARRAY packed_block();

    std::optional<std::vector<MV_VA_ARGUMENT>> args_;
    int32_t va_start_index_ = 0;
    int32_t index_ = 0;
    void* direct_c_pointer_ = nullptr;
    void* indirect_c_pointer_ = nullptr;
    ONCE<MV_INTEGER_32_ARRAY> byte_offset_;
    ONCE<MV_NATURAL_8_ARRAY> va_list_;
};

// Slots of 8 bytes, each holding the address of an argument area.
class MV_VA_LIST_POINTER : public MV_OBJECT_ELEMENT_VIEW<MV_VA_LIST_POINTER, 8> {
public:
    // A list over slot i itself, not over the address stored in it.
    MV_VA_LIST item_at(int32_t i) const {
        return MV_VA_LIST::make_from_c_va_list(element_address(i));
    }
    MV_VA_LIST item() const { return item_at(0); }
    void put_at(MV_VA_LIST& list, int32_t i) const {
        void* address = list.current_argument_pointer();
        std::memcpy(element_address(i), &address, sizeof address);
    }
    void set_item(MV_VA_LIST& list) const { put_at(list, 0); }

    static TYPE_ID parameter_type_id() { return mv_va_list_type_id(); }
    static TYPE_ID type_id();
};

class MV_VA_LIST_ARRAY : public MV_ARRAY_BASE<MV_VA_LIST_POINTER, MV_VA_LIST_ARRAY> {
public:
    static TYPE_ID type_id();
};

}  // namespace vestra
