/*
 * Packs the variable arguments of a call into one block, or reads the area address out of an
 * existing argument slot. A list is in one of these two modes, told apart by whether args_ holds a
 * value. In the first mode the offsets are computed from the argument widths, then the block is
 * filled at those offsets, both on first use and once. The current argument's address is the
 * block's start plus the offset for the current index. The view classes at the end register the
 * list as an element type.
 */
#include "memory/mv_va_list.hpp"

#include <cstring>
#include <type_traits>

namespace vestra {

TYPE_ID mv_va_list_type_id() {
    static const TYPE_ID id = TYPE_REGISTRY::add_class("MV_VA_LIST");
    return id;
}

namespace {

// The address a pointer-view argument contributes; `context` names the
// query that met an object that is none.
void* view_address(const ANY_OBJECT* object, const char* context) {
    // dynamic_cast gives null for a null object as well as for one that is no view, so this one
    // test refuses both.
    const auto* view = dynamic_cast<const MV_VIEW_OBJECT*>(object);
    if (view == nullptr) throw DEVELOPER_EXCEPTION(context);
    return view->view().c_pointer();
}

// Calls `take(bytes, width)` with the packed form of the argument.
template <class Take>
void visit_packed(const MV_VA_ARGUMENT& argument, const char* context, Take&& take) {
    // The width is that of the value's own type: 1 for an int8_t, 2 for an int16_t, 8 for a
    // double. The bytes handed to take may lie in a local variable, so they must be used before it
    // returns.
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char> ||
                          std::is_same_v<T, void*>) {
                // These kinds have no packed form and throw both when offsets are computed and
                // when the block is filled.
                throw BAD_INSPECT_VALUE();
            } else if constexpr (std::is_same_v<T, MV_VIEW>) {
                // The address itself is packed, not the memory it points at, so that memory must
                // outlive the use of the list.
                void* address = value.c_pointer();
                take(&address, int32_t{sizeof address});
            } else if constexpr (std::is_same_v<T, const ANY_OBJECT*>) {
                void* address = view_address(value, context);
                take(&address, int32_t{sizeof address});
            } else {
                take(&value, int32_t{sizeof value});
            }
        },
        argument);
}

}  // namespace

// Reads a pointer's worth of bytes at p, which must be readable. memcpy makes no demand on the
// slot's alignment. args_ stays empty, which marks the list as made from memory.
MV_VA_LIST MV_VA_LIST::make_from_c_va_list(const void* p) {
    MV_VA_LIST list;
    std::memcpy(&list.direct_c_pointer_, p, sizeof list.direct_c_pointer_);
    list.indirect_c_pointer_ = const_cast<void*>(p);
    return list;
}

MV_VA_LIST MV_VA_LIST::make_from_arguments(std::vector<MV_VA_ARGUMENT> args, int32_t va_start_index,
                                           int32_t index) {
    MV_VA_LIST list;
    list.args_ = std::move(args);
    list.va_start_index_ = va_start_index;
    list.index_ = index;
    return list;
}

void MV_VA_LIST::replace_argument(int32_t position, MV_VA_ARGUMENT argument) {
    check(args_.has_value(), "MV_VA_LIST: no arguments to replace");
    // Positions count from 1. Position 0 becomes a huge index after the cast, so at() throws for
    // it as it does for one past the end. Offsets and block already computed are not rebuilt.
    args_->at(static_cast<size_t>(position - 1)) = std::move(argument);
}

// Running sums of the widths. With four arguments and va_start_index 2, an int32_t, an int8_t and
// a double in positions 2 to 4 give a variable count of 4 - 2 + 1 = 3 and the offsets 0, 4, 5, 13.
// For k = 1 the argument read is (*args_)[1], which is position 2.
MV_INTEGER_32_ARRAY MV_VA_LIST::computed_byte_offset() const {
    check(args_.has_value(), "MV_VA_LIST.byte_offset: made from memory, it has no arguments");
    auto variable_count = static_cast<int32_t>(args_->size()) - va_start_index_ + 1;
    // A start index well past the arguments gives a negative count: one argument and start 3 give
    // -1. Clamped to 0, it leaves a single offset of 0, so the total is 0.
    if (variable_count < 0) variable_count = 0;
    MV_INTEGER_32_ARRAY offsets = MV_INTEGER_32_ARRAY::make_with_dimensions({variable_count + 1});
    for (int32_t k = 1; k <= variable_count; ++k) {
        const MV_VA_ARGUMENT& argument = (*args_)[static_cast<size_t>(va_start_index_ + k - 2)];
        visit_packed(argument, "MV_VA_LIST.byte_offset", [&](const void*, int32_t width) {
            offsets.put_at(offsets.item_at(k - 1) + width, k);
        });
    }
    return offsets;
}

const MV_INTEGER_32_ARRAY& MV_VA_LIST::byte_offset() {
    return byte_offset_.get([this] { return computed_byte_offset(); });
}

MV_NATURAL_8_ARRAY MV_VA_LIST::packed_block() {
    check(args_.has_value(), "MV_VA_LIST.va_list: made from memory, it has no arguments");
    const MV_INTEGER_32_ARRAY& offsets = byte_offset();
    int32_t total = offsets.item_at(offsets.total_count() - 1);
    // No bytes to pack: the array gets a null address, which va_list() then returns.
    if (total <= 0) return MV_NATURAL_8_ARRAY::make_from_pointer(nullptr);
    MV_NATURAL_8_ARRAY block = MV_NATURAL_8_ARRAY::make_with_dimensions({total});
    for (int32_t k = 1; k < offsets.total_count(); ++k) {
        const MV_VA_ARGUMENT& argument = (*args_)[static_cast<size_t>(va_start_index_ + k - 2)];
        // Widths are asked for again here and may differ from those behind the offsets. If the
        // last of two int32_t arguments became a double, 4 + 8 = 12 exceeds the total of 8 and the
        // check stops the copy.
        visit_packed(argument, "MV_VA_LIST.va_list", [&](const void* bytes, int32_t width) {
            // An argument replaced since the offsets were fixed may not fit.
            check(offsets.item_at(k - 1) + width <= total, "MV_VA_LIST.va_list: block overrun");
            std::memcpy(block.plus(offsets.item_at(k - 1)).c_pointer(), bytes,
                        static_cast<size_t>(width));
        });
    }
    return block;
}

void* MV_VA_LIST::va_list() {
    return va_list_.get([this] { return packed_block(); }).c_pointer();
}

// A list made from memory gives the stored address and ignores the index. Otherwise the index must
// lie from va_start_index_ to one past the last argument: with start 2 and index 3, entry 1 is the
// second variable argument's offset, and one past the last gives the end of the block.
void* MV_VA_LIST::current_argument_pointer() {
    if (!args_) return direct_c_pointer_;
    return static_cast<char*>(va_list()) + byte_offset().item_at(index_ - va_start_index_);
}

TYPE_ID MV_VA_LIST_POINTER::type_id() {
    static const TYPE_ID id =
        register_typed_view_class("MV_VA_LIST_POINTER", mv_va_list_type_id(), false, {},
                                  boxed_view_factory<MV_VA_LIST_POINTER>());
    return id;
}

// Naming the pointer class in the call registers it first, so that the array class can be declared
// as conforming to it.
TYPE_ID MV_VA_LIST_ARRAY::type_id() {
    static const TYPE_ID id = register_typed_view_class("MV_VA_LIST_ARRAY", mv_va_list_type_id(),
                                                        true, {MV_VA_LIST_POINTER::type_id()},
                                                        boxed_view_factory<MV_VA_LIST_ARRAY>());
    return id;
}

}  // namespace vestra
