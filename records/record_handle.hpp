// In-place access to a record's fields. A handle is one address, that of a
// record's block; each of its accessors reads or writes one field with one
// load or store at an offset fixed at compile time. It keeps no mirrors, so
// it never goes stale: every read sees the block as it is now.
//
// `VESTRA_RECORD_HANDLE(PD_X, PD_X_FIELDS)` generates the class PD_X_HANDLE
// from the record's one field list:
// - `name()` for every field: a number; the view of a pointer field, made
//   from its 8-byte address with no size known, as the mirrors make it;
//   the pointer view of an array field, with its declared count;
// - `set_name(value)` for every field that has a setter in the record;
// - `layout`, every field's name and offset and the size, computed by the
//   rule the compile-time size check applies, and held against that check.
// The run-time layout pass must agree; `verify_handle_layout` compares them,
// and handles do so on first use in builds with assertions. Tested by
// tests/records/record_handle_test.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "platform/errors.hpp"
#include "records/mv_class.hpp"

namespace vestra {

// A field's name and its offset in the record's block.
struct MV_FIXED_FIELD {
    const char* name;
    int32_t offset;
};

template <size_t N>
struct MV_FIXED_LAYOUT {
    std::array<MV_FIXED_FIELD, N> fields;
    int32_t size;
};

// The layout rule over named field shapes: each field at the next multiple
// of its alignment, the size rounded up to the largest alignment.
template <size_t N>
constexpr MV_FIXED_LAYOUT<N> mv_fixed_layout(const std::array<const char*, N>& names,
                                             const std::array<MV_FIELD_SHAPE, N>& shapes) {
    MV_FIXED_LAYOUT<N> layout{};
    int32_t running = 0;
    int32_t largest_alignment = 0;
    for (size_t k = 0; k < N; ++k) {
        int32_t offset = mv_round_up(running, shapes[k].alignment);
        layout.fields[k] = {names[k], offset};
        running = offset + shapes[k].size;
        largest_alignment = std::max(largest_alignment, shapes[k].alignment);
    }
    layout.size = mv_round_up(running, largest_alignment);
    return layout;
}

// How a handle reads and writes a field of declared type T at `at`.
template <class T>
struct MV_HANDLE_ACCESS;

// A number field is read and written as the element of its type.
template <class T>
struct MV_ELEMENT_OF;
#define VESTRA_ELEMENT_OF(NAME, CTYPE)    \
    template <>                           \
    struct MV_ELEMENT_OF<CTYPE> {         \
        using type = MV_##NAME##_ELEMENT; \
    };
VESTRA_NUMBER_ELEMENTS(VESTRA_ELEMENT_OF)
VESTRA_ELEMENT_OF(BOOLEAN, bool)
#undef VESTRA_ELEMENT_OF

template <MV_NUMBER_MIRROR T>
struct MV_HANDLE_ACCESS<T> {
    using element = typename MV_ELEMENT_OF<T>::type;
    using argument = T;
    static T read(const uint8_t* at) { return element::read(at); }
    static void write(uint8_t* at, T value) { element::write(at, value); }
};

template <MV_POINTER_MIRROR T>
struct MV_HANDLE_ACCESS<T> {
    using argument = const T&;
    static T read(const uint8_t* at) {
        uint64_t address;
        std::memcpy(&address, at, sizeof address);
        return T::make_from_pointer(reinterpret_cast<const void*>(address));
    }
    static void write(uint8_t* at, const T& value) {
        uint64_t address = value.address();
        std::memcpy(at, &address, sizeof address);
    }
};

template <MV_ARRAY_MIRROR T>
struct MV_HANDLE_ACCESS<T> {
    using view = std::remove_cvref_t<decltype(std::declval<const T&>().pointer())>;
    static view read(const uint8_t* at, int32_t count) {
        return view::make_from_pointer_and_count(at, count);
    }
};

// Raises CHECK_VIOLATION unless the run-time layout pass gives H's record
// class the fields, offsets and size that H was compiled with.
template <class H>
void verify_handle_layout() {
    using R = typename H::record_type;
    const MV_STRUCTURE& laid_out = R::structure();
    check(laid_out.fields.size() == H::layout.fields.size(),
          "record handle: the field count differs from the layout pass");
    for (size_t k = 0; k < H::layout.fields.size(); ++k) {
        const MV_FIXED_FIELD& fixed = H::layout.fields[k];
        if (laid_out.fields[k].name != fixed.name || R::field_offset(fixed.name) != fixed.offset) {
            throw CHECK_VIOLATION(std::string("record handle: field ") + fixed.name + " of " +
                                  R::class_name + " is not where the layout pass put it");
        }
    }
    check(R::structure_size() == H::layout.size,
          "record handle: the size differs from the layout pass");
}

// What every handle class H over record class R shares.
template <class H, class R>
class MV_RECORD_HANDLE {
public:
    using record_type = R;

    static H make_null() { return H(); }
    VESTRA_ADDRESS_ONLY static H make_from_pointer(const void* p) {
        return made(reinterpret_cast<uintptr_t>(p));
    }
    // The record at element 0 of `records`.
    static H make_from_record_pointer(const MV_CLASS_POINTER<R>& records) {
        return made(records.address());
    }

    // The offset of the field called `name`; at compile time, an unknown
    // name does not compile.
    static constexpr int32_t offset_of(std::string_view name) {
        for (const MV_FIXED_FIELD& field : H::layout.fields) {
            if (name == field.name) return field.offset;
        }
        refuse_unknown_field(std::string(name));
    }

    uintptr_t address() const { return address_; }
    void* c_pointer() const { return reinterpret_cast<void*>(address_); }
    bool is_null() const { return address_ == 0; }
    bool is_equal(const H& other) const { return address_ == other.address_; }

    // The same record as a record pointer with no size known.
    MV_CLASS_POINTER<R> pointer() const {
        return MV_CLASS_POINTER<R>::make_from_pointer(c_pointer());
    }
    // A whole-record view, its mirrors read now: for tests and cold paths.
    R item() const { return R::make_from_pointer(c_pointer()); }

protected:
    uint8_t* block() const { return reinterpret_cast<uint8_t*>(address_); }

private:
    static H made(uintptr_t address) {
#ifndef NDEBUG
        static const bool verified = (verify_handle_layout<H>(), true);
        static_cast<void>(verified);
#endif
        H handle;
        static_cast<MV_RECORD_HANDLE&>(handle).address_ = address;
        return handle;
    }

    uintptr_t address_ = 0;
};

// The handle class of record class R.
template <class R>
struct MV_HANDLE_OF;

template <class R>
using MV_HANDLE = typename MV_HANDLE_OF<R>::type;

// The handle of element 0 of `records`.
template <class R>
MV_HANDLE<R> handle_of(const MV_CLASS_POINTER<R>& records) {
    return MV_HANDLE<R>::make_from_record_pointer(records);
}

// ---------------------------------------------------------------------------
// Generators over a field list FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD).

#define VESTRA_HANDLE_INDEX(name, ...) HANDLE_FIELD_##name,
#define VESTRA_HANDLE_NAME(name, ...) #name,
#define VESTRA_HANDLE_GETTER(name, T)                                                          \
    T name() const {                                                                           \
        return MV_HANDLE_ACCESS<T>::read(block() + layout.fields[HANDLE_FIELD_##name].offset); \
    }
#define VESTRA_HANDLE_ARRAY_GETTER(name, T, count)                                            \
    typename MV_HANDLE_ACCESS<T>::view name() const {                                         \
        return MV_HANDLE_ACCESS<T>::read(block() + layout.fields[HANDLE_FIELD_##name].offset, \
                                         count);                                              \
    }
#define VESTRA_HANDLE_SETTER(name, T)                                                           \
    void set_##name(typename MV_HANDLE_ACCESS<T>::argument value) const {                       \
        MV_HANDLE_ACCESS<T>::write(block() + layout.fields[HANDLE_FIELD_##name].offset, value); \
    }
#define VESTRA_HANDLE_NO_SETTER(...)

// The handle class R_HANDLE of record class R, whose field list is FIELDS.
#define VESTRA_RECORD_HANDLE(R, FIELDS)                                                        \
    class R##_HANDLE final : public MV_RECORD_HANDLE<R##_HANDLE, R> {                          \
        enum HANDLE_FIELD_INDEX : int32_t {                                                    \
            FIELDS(VESTRA_HANDLE_INDEX, VESTRA_HANDLE_INDEX, VESTRA_HANDLE_INDEX)              \
                HANDLE_FIELD_COUNT                                                             \
        };                                                                                     \
                                                                                               \
    public:                                                                                    \
        static constexpr MV_FIXED_LAYOUT<HANDLE_FIELD_COUNT> layout =                          \
            mv_fixed_layout<HANDLE_FIELD_COUNT>(                                               \
                {{FIELDS(VESTRA_HANDLE_NAME, VESTRA_HANDLE_NAME, VESTRA_HANDLE_NAME)}},        \
                {{FIELDS(VESTRA_FIELD_SHAPE, VESTRA_FIELD_SHAPE, VESTRA_ARRAY_FIELD_SHAPE)}}); \
        FIELDS(VESTRA_HANDLE_GETTER, VESTRA_HANDLE_GETTER, VESTRA_HANDLE_ARRAY_GETTER)         \
        FIELDS(VESTRA_HANDLE_SETTER, VESTRA_HANDLE_NO_SETTER, VESTRA_HANDLE_NO_SETTER)         \
    };                                                                                         \
    static_assert(R##_HANDLE::layout.size == VESTRA_COMPILE_TIME_SIZE(FIELDS));                \
    static_assert(sizeof(R##_HANDLE) == sizeof(uintptr_t));                                    \
    template <>                                                                                \
    struct MV_HANDLE_OF<R> {                                                                   \
        using type = R##_HANDLE;                                                               \
    };

}  // namespace vestra
