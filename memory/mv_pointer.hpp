// Typed pointers: small value views over raw memory (an address and the
// number of bytes known to be valid there). They own nothing, never move,
// and test nothing on element access: item_at/put_at are one load or store
// of the element's exact width. Tested by tests/memory/typed_pointer_test.cpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "memory/wrapping.hpp"
#include "platform/errors.hpp"
#include "platform/type_registry.hpp"

namespace vestra {

// Marks a creation procedure that takes an address and reads nothing there,
// so that views over memory not yet written raise no warning. Compilers
// that do not know the attribute give no such warning either.
#if __has_cpp_attribute(gnu::access)
#define VESTRA_ADDRESS_ONLY [[gnu::access(none, 1)]]
#else
#define VESTRA_ADDRESS_ONLY
#endif

// A byte_count of this value means that no size is known.
inline constexpr int32_t NO_SIZE = 0x7FFFFFFF;

// The type codes of the type mapper.
enum MV_TYPE_CODE : int32_t {
    MV_TYPE_BOOLEAN = 1,
    MV_TYPE_INTEGER_8 = 2,
    MV_TYPE_INTEGER_16 = 3,
    MV_TYPE_INTEGER_32 = 4,
    MV_TYPE_INTEGER_64 = 5,
    MV_TYPE_NATURAL_8 = 6,
    MV_TYPE_NATURAL_16 = 7,
    MV_TYPE_NATURAL_32 = 8,
    MV_TYPE_NATURAL_64 = 9,
    MV_TYPE_REAL_32 = 10,
    MV_TYPE_REAL_64 = 11,
    MV_TYPE_VOID = 12,
    MV_TYPE_VA_LIST = 13,
    MV_TYPE_POINTER = 14,
    MV_TYPE_ARRAY = 15,
    MV_TYPE_STRUCTURE = 16,
};

// Element tags: what a typed view needs to know of its element type.
template <class T, int32_t Code, BASIC_TYPE_ID Id>
struct MV_NUMBER_ELEMENT {
    using value_type = T;
    static constexpr int32_t size = sizeof(T);
    static constexpr int32_t mv_type = Code;
    static TYPE_ID type_id() { return Id; }
    static T read(const void* at) {
        T value;
        std::memcpy(&value, at, sizeof(T));
        return value;
    }
    static void write(void* at, T value) { std::memcpy(at, &value, sizeof(T)); }
};

// Any non-zero byte reads as true; true is written as 1.
struct MV_BOOLEAN_ELEMENT {
    using value_type = bool;
    static constexpr int32_t size = 1;
    static constexpr int32_t mv_type = MV_TYPE_BOOLEAN;
    static TYPE_ID type_id() { return BOOLEAN_TYPE_ID; }
    static bool read(const void* at) { return *static_cast<const uint8_t*>(at) != 0; }
    static void write(void* at, bool value) { *static_cast<uint8_t*>(at) = value ? 1 : 0; }
};

#define VESTRA_NUMBER_ELEMENTS(X) \
    X(INTEGER_8, int8_t)          \
    X(INTEGER_16, int16_t)        \
    X(INTEGER_32, int32_t)        \
    X(INTEGER_64, int64_t)        \
    X(NATURAL_8, uint8_t)         \
    X(NATURAL_16, uint16_t)       \
    X(NATURAL_32, uint32_t)       \
    X(NATURAL_64, uint64_t)       \
    X(REAL_32, float)             \
    X(REAL_64, double)

#define VESTRA_DECLARE_ELEMENT(NAME, CTYPE) \
    using MV_##NAME##_ELEMENT = MV_NUMBER_ELEMENT<CTYPE, MV_TYPE_##NAME, NAME##_TYPE_ID>;
VESTRA_NUMBER_ELEMENTS(VESTRA_DECLARE_ELEMENT)
#undef VESTRA_DECLARE_ELEMENT

// The part every view shares: the address and the known size. Kept as an
// integer address so that moving a view outside its block is plain integer
// arithmetic, never undefined pointer arithmetic.
class MV_VIEW {
public:
    void* c_pointer() const { return reinterpret_cast<void*>(address_); }
    uintptr_t address() const { return address_; }
    int32_t byte_count() const { return byte_count_; }
    bool is_null() const { return address_ == 0; }
    bool has_size() const { return byte_count_ != NO_SIZE; }

    // Pointer views are equal when they hold the same address.
    bool memory_equal(const MV_VIEW& other) const { return address_ == other.address_; }

protected:
    constexpr MV_VIEW() = default;
    MV_VIEW(uintptr_t address, int32_t byte_count) : address_(address), byte_count_(byte_count) {}

    uintptr_t address_ = 0;
    int32_t byte_count_ = NO_SIZE;
};

// Distance from `from` to `to`, in elements of `element_size` bytes.
inline int32_t elements_between(const MV_VIEW& to, const MV_VIEW& from, int32_t element_size) {
    auto bytes = static_cast<intptr_t>(to.address() - from.address());
    return static_cast<int32_t>(bytes / element_size);
}

// The bytes that a view made from `other` knows of: an array of arrays
// brings its whole block, which is more than its byte count of rows.
template <class Other>
int32_t bytes_brought_by(const Other& other) {
    if constexpr (requires { other.block_byte_count(); }) {
        return other.has_size() ? other.block_byte_count() : NO_SIZE;
    } else {
        return other.byte_count();
    }
}

// Dimensions of an array: only the first entry counts for a one-dimensional
// array.
using MV_DIMENSIONS = std::vector<int32_t>;

// A view made by the registry from a type id (a record field's view), then
// initialised by one of the creation procedures chosen by its class.
class MV_VIEW_OBJECT : public ANY_OBJECT {
public:
    virtual void make_from_pointer(const void* p) = 0;
    virtual void make_from_pointer_with_dimensions(const void* p, const MV_DIMENSIONS& dims) = 0;
    virtual const MV_VIEW& view() const = 0;
    virtual int32_t element_size() const = 0;
};

[[noreturn]] void refuse_for_pointers();

template <class View>
class MV_BOXED_VIEW final : public MV_VIEW_OBJECT {
public:
    View held;

    TYPE_ID dynamic_type_id() const override { return View::type_id(); }
    void make_from_pointer(const void* p) override { held = View::make_from_pointer(p); }
    void make_from_pointer_with_dimensions(const void* p, const MV_DIMENSIONS& dims) override {
        if constexpr (requires { View::make_from_pointer_with_dimensions(p, dims); }) {
            held = View::make_from_pointer_with_dimensions(p, dims);
        } else {
            refuse_for_pointers();
        }
    }
    const MV_VIEW& view() const override { return held; }
    int32_t element_size() const override {
        if constexpr (requires { held.element_size(); }) {
            return held.element_size();
        } else {
            return View::element_size;
        }
    }
};

template <class View>
BLANK_FACTORY boxed_view_factory() {
    return [] { return std::unique_ptr<ANY_OBJECT>(new MV_BOXED_VIEW<View>()); };
}

// Registration of the view classes. A view class over elements of type
// `viewed` inherits MV_POINTER [viewed], and an array class MV_ARRAY
// [viewed] too, besides `extra_parents`.
// A typed class such as MV_NATURAL_8_ARRAY, registered under its own name:
TYPE_ID register_typed_view_class(const std::string& class_name, TYPE_ID viewed, bool is_array,
                                  const std::vector<TYPE_ID>& extra_parents, BLANK_FACTORY blank);
// A derivation "GENERIC [G]" such as MV_POINTER_ARRAY [NATURAL_8]; a null
// `blank` for a derivation that is known by name only.
TYPE_ID register_view_derivation(const char* generic_name, TYPE_ID g, TYPE_ID viewed, bool is_array,
                                 const std::vector<TYPE_ID>& extra_parents, BLANK_FACTORY blank);
// The generic classes MV_POINTER and MV_ARRAY and their derivations.
TYPE_ID mv_pointer_generic_id();
TYPE_ID mv_array_generic_id();
TYPE_ID pointer_derivation_id(TYPE_ID g);
TYPE_ID array_derivation_id(TYPE_ID g);

// `ElementSize` is a constant, or for record views an object that converts
// to the record class's size, resolved on first use.
template <class Derived, auto ElementSize>
class MV_SIZED_VIEW : public MV_VIEW {
public:
    static constexpr auto element_size = ElementSize;

    static Derived make_null() { return made(0, NO_SIZE); }
    VESTRA_ADDRESS_ONLY static Derived make_from_pointer(const void* p) {
        return made(reinterpret_cast<uintptr_t>(p), NO_SIZE);
    }
    VESTRA_ADDRESS_ONLY static Derived make_from_pointer_and_count(const void* p, int32_t n) {
        return made(reinterpret_cast<uintptr_t>(p), wrapping_mul(n, ElementSize));
    }
    // The same memory seen through this class; owns nothing. An array of
    // the same element type has byte_count = total_count * element_size.
    static Derived make_from_other(const MV_VIEW& other) {
        return made(other.address(), other.byte_count());
    }

    int32_t count() const { return byte_count_ / ElementSize; }

    Derived plus(int32_t n) const {
        int32_t moved_count =
            byte_count_ == NO_SIZE ? NO_SIZE : wrapping_mul(wrapping_sub(count(), n), ElementSize);
        return made(address_of(n), moved_count);
    }
    Derived minus(int32_t n) const { return plus(wrapping_neg(n)); }

    int32_t difference(const MV_VIEW& other) const {
        return elements_between(*this, other, ElementSize);
    }

    bool is_equal(const MV_VIEW& other) const { return memory_equal(other); }
    bool is_equal(const MV_VIEW* other) const { return other != nullptr && memory_equal(*other); }

protected:
    // Every creation resolves the element size first (a record class is laid
    // out on first use); for a constant size this is nothing.
    static Derived made(uintptr_t address, int32_t byte_count) {
        static_cast<void>(int32_t{ElementSize});
        Derived view;
        view.address_ = address;
        view.byte_count_ = byte_count;
        return view;
    }
    // The address of element i: a 32-bit byte offset widened with its sign.
    uintptr_t address_of(int32_t i) const {
        return address_ +
               static_cast<uintptr_t>(static_cast<intptr_t>(wrapping_mul(i, ElementSize)));
    }
    void* element_address(int32_t i) const { return reinterpret_cast<void*>(address_of(i)); }
};

// Whether a view of class `Other` presents elements of type `g`: whether it
// conforms to MV_POINTER [g].
template <class Other>
bool presents_elements_of(TYPE_ID g) {
    return TYPE_REGISTRY::conforms_to(Other::type_id(), pointer_derivation_id(g));
}

// A sized view whose elements are objects. The same bytes seen as other
// elements are another view, so only a view of the same element type at
// the same address is equal to it.
template <class Derived, auto ElementSize>
class MV_OBJECT_ELEMENT_VIEW : public MV_SIZED_VIEW<Derived, ElementSize> {
public:
    template <class Other>
    bool is_equal(const Other& other) const {
        return presents_elements_of<Other>(Derived::parameter_type_id()) &&
               this->memory_equal(other);
    }
    template <class Other>
    bool is_equal(const Other* other) const {
        return other != nullptr && is_equal(*other);
    }
};

template <class E>
class MV_TYPED_POINTER : public MV_SIZED_VIEW<MV_TYPED_POINTER<E>, E::size> {
public:
    using element = E;
    using value_type = typename E::value_type;

    // The G of the MV_POINTER [G] this class inherits.
    static TYPE_ID parameter_type_id() { return E::type_id(); }

    value_type item_at(int32_t i) const { return E::read(this->element_address(i)); }
    value_type item() const { return E::read(this->c_pointer()); }
    void put_at(value_type value, int32_t i) const { E::write(this->element_address(i), value); }
    void set_item(value_type value) const { E::write(this->c_pointer(), value); }

    static TYPE_ID type_id();
};

#define VESTRA_DECLARE_POINTER(NAME, CTYPE) \
    using MV_##NAME##_POINTER = MV_TYPED_POINTER<MV_##NAME##_ELEMENT>;
VESTRA_NUMBER_ELEMENTS(VESTRA_DECLARE_POINTER)
#undef VESTRA_DECLARE_POINTER
using MV_BOOLEAN_POINTER = MV_TYPED_POINTER<MV_BOOLEAN_ELEMENT>;

// The registry name of each typed view class.
template <class E>
struct MV_ELEMENT_NAMES;
#define VESTRA_ELEMENT_NAMES(NAME, CTYPE)                                    \
    template <>                                                              \
    struct MV_ELEMENT_NAMES<MV_##NAME##_ELEMENT> {                           \
        static constexpr const char* pointer_class = "MV_" #NAME "_POINTER"; \
        static constexpr const char* array_class = "MV_" #NAME "_ARRAY";     \
    };
VESTRA_NUMBER_ELEMENTS(VESTRA_ELEMENT_NAMES)
VESTRA_ELEMENT_NAMES(BOOLEAN, bool)
#undef VESTRA_ELEMENT_NAMES

template <class E>
TYPE_ID MV_TYPED_POINTER<E>::type_id() {
    static const TYPE_ID id =
        register_typed_view_class(MV_ELEMENT_NAMES<E>::pointer_class, E::type_id(), false, {},
                                  boxed_view_factory<MV_TYPED_POINTER<E>>());
    return id;
}

static_assert(sizeof(MV_NATURAL_8_POINTER) == 16, "a view is an address and a count");
static_assert(std::is_trivially_copyable_v<MV_NATURAL_8_POINTER>);

}  // namespace vestra
