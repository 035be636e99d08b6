// Record pointers and record arrays: views over a run of records of one
// record class R, element i starting i * R's structure size bytes on.
// Reading an element gives a fresh record view bound to it; writing one
// copies a record's whole block into it. The element size is resolved once
// per record class through a process-wide cache and then kept per class, so
// making a record pointer costs one load and a test. Tested by
// tests/records/record_pointer_test.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "memory/mv_address_array.hpp"
#include "memory/mv_array.hpp"
#include "memory/mv_pointer.hpp"
#include "memory/wrapping.hpp"

namespace vestra {

// What the type mapper needs of a record class to align it.
struct MV_RECORD_ALIGNMENT_FACTS {
    int32_t structure_alignment;  // explicit alignment, or 0
    int32_t field_count;
    int32_t first_field_alignment;  // explicit alignment of the first field, or 0
    TYPE_ID first_field_value_type_id;
};

// What the memory layer asks of a record class through a blank instance
// made from its type id; the record layer answers from the class's
// structure.
class MV_RECORD_OBJECT : public ANY_OBJECT {
public:
    virtual int32_t structure_size() const = 0;
    virtual MV_RECORD_ALIGNMENT_FACTS alignment_facts() const = 0;
};

// Entry t: the structure size of the record class with type id t, -1 until
// a record pointer or array of that class is first made.
inline constexpr int32_t ELEMENT_SIZE_CACHE_ENTRIES = 10000;
extern std::array<int32_t, ELEMENT_SIZE_CACHE_ENTRIES> element_size_cache;

// Fills the cache entry of `record_type` from a blank instance of it.
int32_t resolve_record_element_size(TYPE_ID record_type);

inline int32_t record_element_size(TYPE_ID record_type) {
    int32_t size = element_size_cache[static_cast<size_t>(record_type)];
    return size >= 0 ? size : resolve_record_element_size(record_type);
}

template <class R>
class MV_CLASS_POINTER;
template <class R>
class MV_CLASS_ARRAY;

// Registers "MV_CLASS_POINTER [R]" for the record class R whose id is
// `record_type`, and returns its id.
template <class R>
TYPE_ID register_record_pointer_class(TYPE_ID record_type) {
    return register_view_derivation("MV_CLASS_POINTER", record_type, record_type, false, {},
                                    boxed_view_factory<MV_CLASS_POINTER<R>>());
}
// Registers "MV_CLASS_ARRAY [R]" (and the pointer class it inherits).
template <class R>
TYPE_ID register_record_array_class(TYPE_ID record_type) {
    return register_view_derivation("MV_CLASS_ARRAY", record_type, record_type, true,
                                    {register_record_pointer_class<R>(record_type)},
                                    boxed_view_factory<MV_CLASS_ARRAY<R>>());
}

// The structure size of R wherever a 32-bit count is wanted. The first use
// of R takes it from `element_size_cache` through R's type id (which lays R
// out on first use); every later one reads the size kept here for R.
template <class R>
struct MV_RECORD_ELEMENT_SIZE {
    static inline constinit int32_t resolved = -1;

    operator int32_t() const {
        int32_t size = resolved;
        if (size < 0) [[unlikely]]
            size = resolved = record_element_size(R::type_id());
        return size;
    }
};

template <class R>
class MV_CLASS_POINTER : public MV_SIZED_VIEW<MV_CLASS_POINTER<R>, MV_RECORD_ELEMENT_SIZE<R>{}> {
    using SIZED = MV_SIZED_VIEW<MV_CLASS_POINTER<R>, MV_RECORD_ELEMENT_SIZE<R>{}>;

public:
    using record_type = R;
    using SIZED::element_size;

    constexpr MV_CLASS_POINTER() = default;

    static TYPE_ID element_type_id() { return R::type_id(); }
    // The G of the MV_POINTER [G] this class inherits.
    static TYPE_ID parameter_type_id() { return R::type_id(); }

    // A fresh record bound to element i, its fields read from there now.
    R item_at(int32_t i) const { return R::make_from_pointer(this->element_address(i)); }
    R item() const { return item_at(0); }

    // Copies the record's block (made first if it has none) into element i.
    void put_at(R& record, int32_t i) const {
        std::memmove(this->element_address(i), record.c_pointer(),
                     static_cast<size_t>(static_cast<uint32_t>(int32_t{element_size})));
    }
    void put_at(R&& record, int32_t i) const { put_at(record, i); }
    void set_item(R& record) const { put_at(record, 0); }
    void set_item(R&& record) const { put_at(record, 0); }

    // Only a view of the same record class can be equal to it.
    bool is_equal(const MV_CLASS_POINTER& other) const { return this->memory_equal(other); }

    static TYPE_ID type_id() {
        static const TYPE_ID id = register_record_pointer_class<R>(R::type_id());
        return id;
    }
};

// A record array: a record pointer that knows its element count and may own
// a zero-filled block, released when the array goes.
template <class R>
class MV_CLASS_ARRAY : public MV_ARRAY_BASE<MV_CLASS_POINTER<R>, MV_CLASS_ARRAY<R>> {
public:
    // An owned array holding a copy of each record's block, in order.
    static MV_CLASS_ARRAY make_from_array(std::span<R> records) {
        return MV_CLASS_ARRAY::make_from_values(records.begin(), records.end());
    }

    static TYPE_ID type_id() {
        static const TYPE_ID id = register_record_array_class<R>(R::type_id());
        return id;
    }
};

}  // namespace vestra
