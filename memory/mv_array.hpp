// Typed arrays: typed pointers that know their element count and may own a
// zero-filled block, released when the array object goes. Arrays move but
// are never copied implicitly: `copy` and `duplicate` make a fresh block.
// An allocation that fails is an error, never a null block. Tested by
// tests/memory/typed_array_test.cpp.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "memory/mv_pointer.hpp"

namespace vestra {

// A zero-filled block of `count` elements of `size` bytes; an error, never a
// null block, when the allocation fails (a zero-byte request is no failure).
void* allocate_zeroed_block(int32_t count, int32_t size);

[[noreturn]] void refuse_for_arrays();

// A view of a class outside `Array`'s: arrays of one class compare by content.
template <class T, class Array>
concept MV_VIEW_BESIDE = std::is_base_of_v<MV_VIEW, T> && !std::is_base_of_v<Array, T>;

// The array side of every one-dimensional array class: ownership,
// `total_count`, `copy` and content equality over the pointer class
// `Pointer`, whose element access and `plus` it keeps. `Derived` is the
// array class the creation procedures give.
template <class Pointer, class Derived>
class MV_ARRAY_BASE : public Pointer {
public:
    MV_ARRAY_BASE() = default;
    MV_ARRAY_BASE(const MV_ARRAY_BASE&) = delete;
    MV_ARRAY_BASE& operator=(const MV_ARRAY_BASE&) = delete;
    MV_ARRAY_BASE(MV_ARRAY_BASE&& other) noexcept { take(other); }
    MV_ARRAY_BASE& operator=(MV_ARRAY_BASE&& other) noexcept {
        if (this != &other) {
            dispose();
            take(other);
        }
        return *this;
    }
    ~MV_ARRAY_BASE() { dispose(); }

    static Derived make_with_dimensions(const MV_DIMENSIONS& dims) {
        Derived array;
        array.allocate(first_dimension(dims));
        return array;
    }
    VESTRA_ADDRESS_ONLY static Derived make_from_pointer(const void* p) {
        Derived array;
        array.address_ = reinterpret_cast<uintptr_t>(p);
        array.byte_count_ = NO_SIZE;
        array.total_count_ = NO_SIZE;
        return array;
    }
    VESTRA_ADDRESS_ONLY static Derived make_from_pointer_with_dimensions(
        const void* p, const MV_DIMENSIONS& dims) {
        Derived array;
        int32_t count = first_dimension(dims);
        array.address_ = reinterpret_cast<uintptr_t>(p);
        array.byte_count_ = wrapping_mul(count, Pointer::element_size);
        array.total_count_ = count;
        return array;
    }
    template <class Iterator>
    static Derived make_from_values(Iterator first, Iterator last) {
        Derived array;
        array.allocate(static_cast<int32_t>(std::distance(first, last)));
        int32_t i = 0;
        for (; first != last; ++first) array.put_at(*first, i++);
        return array;
    }
    [[noreturn]] static Derived make_from_pointer_and_count(const void*, int32_t) {
        refuse_for_arrays();
    }

    int32_t total_count() const { return total_count_; }
    bool is_allocated_memory() const { return is_allocated_memory_; }

    // Makes this array own a fresh copy of `other`'s elements, releasing the
    // block it owned before: a duplicate starts empty, not as a shallow copy
    // of `other`, so that block is this array's alone and would leak.
    void copy(const MV_ARRAY_BASE& other) {
        check(other.total_count_ != NO_SIZE, "copy of an array whose size is unknown");
        Derived fresh;
        fresh.allocate(other.total_count_);
        if (fresh.byte_count_ > 0) {
            std::memcpy(fresh.c_pointer(), other.c_pointer(),
                        static_cast<size_t>(fresh.byte_count_));
        }
        *this = std::move(fresh);
    }
    Derived duplicate() const {
        Derived twin;
        twin.copy(*this);
        return twin;
    }

    // Same address, or the same element count and the same bytes. Arrays of
    // unknown size compare by address only.
    bool memory_equal(const MV_ARRAY_BASE& other) const {
        if (this->address_ == other.address_) return true;
        if (total_count_ != other.total_count_ || total_count_ == NO_SIZE) return false;
        return this->byte_count_ <= 0 || std::memcmp(this->c_pointer(), other.c_pointer(),
                                                     static_cast<size_t>(this->byte_count_)) == 0;
    }
    bool memory_equal(const MV_VIEW& other) const { return MV_VIEW::memory_equal(other); }
    bool is_equal(const MV_ARRAY_BASE& other) const { return memory_equal(other); }
    bool is_equal(const MV_ARRAY_BASE* other) const {
        return other != nullptr && memory_equal(*other);
    }
    // Any other view: as for the pointer class.
    template <MV_VIEW_BESIDE<MV_ARRAY_BASE> Other>
    bool is_equal(const Other& other) const {
        return Pointer::is_equal(other);
    }

    // The pointer view over the same memory.
    const Pointer& pointer() const { return *this; }

private:
    static int32_t first_dimension(const MV_DIMENSIONS& dims) {
        if (dims.empty()) throw VOID_TARGET();
        return dims.front();
    }

    void allocate(int32_t count) {
        this->address_ =
            reinterpret_cast<uintptr_t>(allocate_zeroed_block(count, Pointer::element_size));
        this->byte_count_ = wrapping_mul(count, Pointer::element_size);
        total_count_ = count;
        is_allocated_memory_ = true;
    }

    void take(MV_ARRAY_BASE& other) {
        static_cast<Pointer&>(*this) = static_cast<const Pointer&>(other);
        total_count_ = other.total_count_;
        is_allocated_memory_ = other.is_allocated_memory_;
        other.is_allocated_memory_ = false;
    }

    void dispose() {
        if (is_allocated_memory_) std::free(this->c_pointer());
        is_allocated_memory_ = false;
    }

    int32_t total_count_ = NO_SIZE;
    bool is_allocated_memory_ = false;
};

template <class E>
class MV_TYPED_ARRAY : public MV_ARRAY_BASE<MV_TYPED_POINTER<E>, MV_TYPED_ARRAY<E>> {
public:
    using value_type = typename E::value_type;

    static MV_TYPED_ARRAY make_from_array(std::initializer_list<value_type> values) {
        return MV_TYPED_ARRAY::make_from_values(values.begin(), values.end());
    }

    static TYPE_ID type_id();
};

#define VESTRA_DECLARE_ARRAY(NAME, CTYPE) \
    using MV_##NAME##_ARRAY = MV_TYPED_ARRAY<MV_##NAME##_ELEMENT>;
VESTRA_NUMBER_ELEMENTS(VESTRA_DECLARE_ARRAY)
#undef VESTRA_DECLARE_ARRAY
using MV_BOOLEAN_ARRAY = MV_TYPED_ARRAY<MV_BOOLEAN_ELEMENT>;

template <class E>
TYPE_ID MV_TYPED_ARRAY<E>::type_id() {
    static const TYPE_ID id = register_typed_view_class(
        MV_ELEMENT_NAMES<E>::array_class, E::type_id(), true, {MV_TYPED_POINTER<E>::type_id()},
        boxed_view_factory<MV_TYPED_ARRAY<E>>());
    return id;
}

}  // namespace vestra
