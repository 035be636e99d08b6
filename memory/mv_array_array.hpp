// Multi-dimensional arrays, stored row after row in one block, whose
// element i is row i as an array view of class `Row`; and pointers to
// arrays, which can be made and compared but have no elements. Row indexes
// are checked, and rows of unequal length are refused. Tested by
// tests/memory/array_array_test.cpp.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "memory/mv_array.hpp"

namespace vestra {

[[noreturn]] void refuse_for_multi_dimension_arrays();
[[noreturn]] void refuse_for_array_pointers();
[[noreturn]] void refuse_moving_multi_dimension_arrays();

// The row class and its element size for element type g, through
// `element_info_cache`; CHECK_VIOLATION when the row class is not an
// MV_ARRAY [g].
struct MV_ROW_INFO {
    TYPE_ID row_type_id;
    int32_t element_size;
};
MV_ROW_INFO resolve_row_info(TYPE_ID g);

template <class Row>
class MV_ARRAY_ARRAY : public MV_VIEW {
public:
    MV_ARRAY_ARRAY() = default;
    MV_ARRAY_ARRAY(const MV_ARRAY_ARRAY&) = delete;
    MV_ARRAY_ARRAY& operator=(const MV_ARRAY_ARRAY&) = delete;
    MV_ARRAY_ARRAY(MV_ARRAY_ARRAY&& other) noexcept { take(other); }
    MV_ARRAY_ARRAY& operator=(MV_ARRAY_ARRAY&& other) noexcept {
        if (this != &other) {
            dispose();
            take(other);
        }
        return *this;
    }
    ~MV_ARRAY_ARRAY() { dispose(); }

    // dims: the number of rows, then the dimensions of a row.
    VESTRA_ADDRESS_ONLY static MV_ARRAY_ARRAY make_from_pointer_with_dimensions(
        const void* p, const MV_DIMENSIONS& dims) {
        if (dims.empty()) throw VOID_TARGET();
        MV_ARRAY_ARRAY array = made(reinterpret_cast<uintptr_t>(p), 0);
        array.subarray_dimensions_.assign(dims.begin() + 1, dims.end());
        array.total_count_ = 1;
        for (int32_t d : dims) array.total_count_ = wrapping_mul(array.total_count_, d);
        array.byte_count_ = wrapping_mul(dims.front(), array.element_size_);
        array.subarray_cache_.resize(static_cast<size_t>(std::max(dims.front(), 0)));
        return array;
    }
    // Views without dimensions: they own nothing and have no rows.
    static MV_ARRAY_ARRAY make_null() { return made(0, NO_SIZE); }
    // Only an array of arrays of this class brings its whole block.
    template <class Other>
    static MV_ARRAY_ARRAY make_from_other(const Other& other) {
        return made(other.address(), std::is_same_v<Other, MV_ARRAY_ARRAY> ? bytes_brought_by(other)
                                                                           : other.byte_count());
    }
    static MV_ARRAY_ARRAY make_with_dimensions(const MV_DIMENSIONS& dims) {
        MV_ARRAY_ARRAY array = make_from_pointer_with_dimensions(nullptr, dims);
        array.address_ = reinterpret_cast<uintptr_t>(
            allocate_zeroed_block(array.total_count_, array.element_size_));
        array.is_allocated_memory_ = true;
        return array;
    }
    // An owned array filled from rows that all have as many elements as
    // the first: a longer row would run into the next one or off the block.
    static MV_ARRAY_ARRAY make_from_array(
        const std::vector<std::reference_wrapper<const Row>>& rows) {
        check(!rows.empty(), "MV_ARRAY_ARRAY.make_from_array: no rows");
        const Row& first = rows.front();
        MV_DIMENSIONS dims{static_cast<int32_t>(rows.size()), first.count()};
        if constexpr (requires { first.subarray_dimensions(); }) {
            const MV_DIMENSIONS& inner = first.subarray_dimensions();
            dims.insert(dims.end(), inner.begin(), inner.end());
        }
        MV_ARRAY_ARRAY array = make_with_dimensions(dims);
        for (int32_t k = 0; k < static_cast<int32_t>(rows.size()); ++k) {
            const Row& row = rows[static_cast<size_t>(k)];
            check(row.total_count() == first.total_count(),
                  "MV_ARRAY_ARRAY.make_from_array: rows of unequal length");
            copy_bytes(array.item_at(k).c_pointer(), row.c_pointer(),
                       wrapping_mul(row.total_count(), array.element_size_));
        }
        return array;
    }
    [[noreturn]] static MV_ARRAY_ARRAY make_from_pointer(const void*) {
        refuse_for_multi_dimension_arrays();
    }
    [[noreturn]] static MV_ARRAY_ARRAY make_from_pointer_and_count(const void*, int32_t) {
        refuse_for_arrays();
    }

    // Row i, 0 <= i < count, made on first use and the same object after.
    // Unlike element access, the index is checked: the row view is kept in
    // this object's own cache, which an index past it would overwrite.
    const Row& item_at(int32_t i) const {
        check(i >= 0 && static_cast<size_t>(i) < subarray_cache_.size(),
              "MV_ARRAY_ARRAY.item_at: no such row");
        std::optional<Row>& cached = subarray_cache_[static_cast<size_t>(i)];
        if (!cached) {
            auto rows = static_cast<int32_t>(subarray_cache_.size());
            auto row_start = static_cast<intptr_t>(i) * (total_count_ / rows) * element_size_;
            cached.emplace(Row::make_from_pointer_with_dimensions(
                reinterpret_cast<void*>(address_ + static_cast<uintptr_t>(row_start)),
                subarray_dimensions_));
        }
        return *cached;
    }
    const Row& item() const { return item_at(0); }
    template <class Value>
    [[noreturn]] void put_at(const Value&, int32_t) const {
        refuse_for_multi_dimension_arrays();
    }
    template <class Value>
    [[noreturn]] void set_item(const Value&) const {
        refuse_for_multi_dimension_arrays();
    }
    [[noreturn]] void plus(int32_t) const { refuse_moving_multi_dimension_arrays(); }
    [[noreturn]] void minus(int32_t) const { refuse_moving_multi_dimension_arrays(); }

    int32_t count() const { return byte_count_ / element_size_; }
    int32_t difference(const MV_VIEW& other) const {
        return elements_between(*this, other, element_size_);
    }
    int32_t total_count() const { return total_count_; }
    int32_t element_size() const { return element_size_; }
    TYPE_ID element_type_id() const { return element_type_id_; }
    bool is_allocated_memory() const { return is_allocated_memory_; }
    const MV_DIMENSIONS& subarray_dimensions() const { return subarray_dimensions_; }
    // The whole block: every base element; without dimensions, what is known.
    int32_t block_byte_count() const {
        return total_count_ == NO_SIZE ? byte_count_ : wrapping_mul(total_count_, element_size_);
    }

    // Makes this array own a fresh copy of `other`, with its dimensions,
    // releasing the block it owned before, which is this array's alone.
    void copy(const MV_ARRAY_ARRAY& other) {
        check(other.total_count_ != NO_SIZE, "copy of an array whose dimensions are unknown");
        MV_DIMENSIONS dims{other.count()};
        dims.insert(dims.end(), other.subarray_dimensions_.begin(),
                    other.subarray_dimensions_.end());
        MV_ARRAY_ARRAY fresh = make_with_dimensions(dims);
        copy_bytes(fresh.c_pointer(), other.c_pointer(), other.block_byte_count());
        *this = std::move(fresh);
    }

    // Same address, or the same number of base elements and the same bytes.
    // Arrays without dimensions compare by address only.
    bool memory_equal(const MV_ARRAY_ARRAY& other) const {
        if (address_ == other.address_) return true;
        if (total_count_ != other.total_count_ || total_count_ == NO_SIZE) return false;
        int32_t bytes = block_byte_count();
        return bytes <= 0 ||
               std::memcmp(c_pointer(), other.c_pointer(), static_cast<size_t>(bytes)) == 0;
    }
    bool is_equal(const MV_ARRAY_ARRAY& other) const { return memory_equal(other); }
    bool is_equal(const MV_ARRAY_ARRAY* other) const {
        return other != nullptr && memory_equal(*other);
    }

    // Its elements are arrays of Row's element type: MV_ARRAY [G].
    static TYPE_ID parameter_type_id() { return array_derivation_id(Row::parameter_type_id()); }
    static TYPE_ID type_id() {
        static const TYPE_ID id = register_view_derivation(
            "MV_ARRAY_ARRAY", Row::parameter_type_id(), parameter_type_id(), true, {},
            boxed_view_factory<MV_ARRAY_ARRAY>());
        return id;
    }

private:
    // Every creation resolves the row class and its element size first.
    static MV_ARRAY_ARRAY made(uintptr_t address, int32_t byte_count) {
        MV_ROW_INFO row = resolve_row_info(Row::parameter_type_id());
        MV_ARRAY_ARRAY array;
        array.element_type_id_ = row.row_type_id;
        array.element_size_ = row.element_size;
        array.address_ = address;
        array.byte_count_ = byte_count;
        return array;
    }

    static void copy_bytes(void* to, const void* from, int32_t bytes) {
        if (bytes > 0) std::memcpy(to, from, static_cast<size_t>(bytes));
    }

    void take(MV_ARRAY_ARRAY& other) {
        static_cast<MV_VIEW&>(*this) = other;
        subarray_dimensions_ = std::move(other.subarray_dimensions_);
        subarray_cache_ = std::move(other.subarray_cache_);
        total_count_ = other.total_count_;
        element_type_id_ = other.element_type_id_;
        element_size_ = other.element_size_;
        is_allocated_memory_ = other.is_allocated_memory_;
        other.is_allocated_memory_ = false;
    }

    void dispose() {
        if (is_allocated_memory_) std::free(c_pointer());
        is_allocated_memory_ = false;
    }

    MV_DIMENSIONS subarray_dimensions_;
    // One entry per row; no rows without dimensions.
    mutable std::vector<std::optional<Row>> subarray_cache_;
    int32_t total_count_ = NO_SIZE;
    TYPE_ID element_type_id_ = -1;
    int32_t element_size_ = 0;
    bool is_allocated_memory_ = false;
};

// A pointer to arrays of `Row`: it can be made, tested for null and
// compared; it has no element size, so no element operation.
template <class Row>
class MV_ARRAY_POINTER : public MV_VIEW {
public:
    static MV_ARRAY_POINTER make_null() { return MV_ARRAY_POINTER(); }
    VESTRA_ADDRESS_ONLY static MV_ARRAY_POINTER make_from_pointer(const void* p) {
        MV_ARRAY_POINTER view;
        view.address_ = reinterpret_cast<uintptr_t>(p);
        return view;
    }
    [[noreturn]] static MV_ARRAY_POINTER make_from_pointer_and_count(const void*, int32_t) {
        refuse_for_array_pointers();
    }

    [[noreturn]] int32_t element_size() const { refuse_for_array_pointers(); }
    [[noreturn]] int32_t count() const { refuse_for_array_pointers(); }
    [[noreturn]] void item_at(int32_t) const { refuse_for_array_pointers(); }
    [[noreturn]] void item() const { refuse_for_array_pointers(); }
    [[noreturn]] void plus(int32_t) const { refuse_for_array_pointers(); }
    [[noreturn]] void minus(int32_t) const { refuse_for_array_pointers(); }
    [[noreturn]] int32_t difference(const MV_VIEW&) const { refuse_for_array_pointers(); }
    template <class Value>
    [[noreturn]] void put_at(const Value&, int32_t) const {
        refuse_for_array_pointers();
    }
    template <class Value>
    [[noreturn]] void set_item(const Value&) const {
        refuse_for_array_pointers();
    }

    bool is_equal(const MV_ARRAY_POINTER& other) const { return memory_equal(other); }
    bool is_equal(const MV_ARRAY_POINTER* other) const {
        return other != nullptr && memory_equal(*other);
    }

    static TYPE_ID parameter_type_id() { return array_derivation_id(Row::parameter_type_id()); }
    static TYPE_ID type_id() {
        static const TYPE_ID id = register_view_derivation(
            "MV_ARRAY_POINTER", Row::parameter_type_id(), parameter_type_id(), false, {},
            boxed_view_factory<MV_ARRAY_POINTER>());
        return id;
    }
};

}  // namespace vestra
