// The record base: a record keeps one mirror member per structure field and
// may be bound to a raw memory block laid out by its class's structure.
// - `make` gives an unbound record: values live in the mirrors only, until
//   `c_pointer` gives it a zeroed block of its own holding all of them;
// - `make_from_pointer` gives a view of someone else's block: every mirror
//   is read from it once, now;
// - setters of a bound record write through to the block at once.
// A view does not see later writes made through another view, a typed
// pointer or a block copy; array mirrors of a bound record are views of the
// block itself, so they always are current.
//
// A record class lists its fields once, as an X-macro PD_X_FIELDS(FIELD,
// FIELD_WITHOUT_SETTER, ARRAY_FIELD) made of entries such as
// FIELD(next, MV_CLASS_POINTER<PD_X>) and ARRAY_FIELD(nl, MV_NATURAL_8_ARRAY, 4),
// and `VESTRA_RECORD(PD_X, PD_X_FIELDS)` generates from it the mirrors, the
// setters, the descriptor field list and the straight-line read, default,
// copy and compare code. The offsets come from the run-time layout pass;
// the per-class offsets are looked up once, through a function-local static.
// Tested by tests/records/record_binding_test.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "memory/mv_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_pointer.hpp"
#include "memory/mv_va_list.hpp"
#include "platform/errors.hpp"
#include "platform/once.hpp"
#include "platform/type_registry.hpp"
#include "records/mv_structure.hpp"

namespace vestra {

class MV_CLASS {
public:
    MV_CLASS(const MV_CLASS&) = delete;
    MV_CLASS& operator=(const MV_CLASS&) = delete;

    bool is_allocated_memory() const { return is_allocated_memory_; }
    void* internal_c_pointer() const { return reinterpret_cast<void*>(internal_c_pointer_); }
    bool is_bound() const { return internal_c_pointer_ != 0; }

    // Releases the block if this record allocated it. Once only: the
    // record no longer owns it afterwards, and must not be used.
    void dispose() {
        if (is_allocated_memory_) std::free(internal_c_pointer());
        is_allocated_memory_ = false;
    }

    static TYPE_ID type_id();

protected:
    MV_CLASS() = default;
    // Bound to the block at `address`, which it does not own.
    explicit MV_CLASS(const void* address)
        : internal_c_pointer_(reinterpret_cast<uintptr_t>(address)) {}
    MV_CLASS(MV_CLASS&& other) noexcept { take(other); }
    MV_CLASS& operator=(MV_CLASS&& other) noexcept {
        if (this != &other) {
            dispose();
            take(other);
        }
        return *this;
    }
    ~MV_CLASS() { dispose(); }

    uint8_t* block() const { return reinterpret_cast<uint8_t*>(internal_c_pointer_); }

    uintptr_t internal_c_pointer_ = 0;
    bool is_allocated_memory_ = false;

private:
    void take(MV_CLASS& other) {
        internal_c_pointer_ = other.internal_c_pointer_;
        is_allocated_memory_ = other.is_allocated_memory_;
        other.is_allocated_memory_ = false;
    }
};

// ---------------------------------------------------------------------------
// Mirror kinds: how a mirror member of C++ type T is declared to the layout,
// read from and written to its field's bytes, given its defaults, copied and
// compared. `at` is the field's address in the block.

template <class T>
struct MV_MIRROR;

[[noreturn]] void refuse_for_va_lists();

template <class T>
concept MV_NUMBER_MIRROR = std::is_arithmetic_v<T>;
template <class T>
concept MV_RECORD_MIRROR = std::is_base_of_v<MV_CLASS, T>;
template <class T>
concept MV_ARRAY_MIRROR = std::is_base_of_v<MV_VIEW, T> && requires(const T& a) {
    a.total_count();
};
template <class T>
concept MV_POINTER_MIRROR = std::is_base_of_v<MV_VIEW, T> && !MV_ARRAY_MIRROR<T>;

// Size and alignment of a field, for the compile-time check of the layout.
struct MV_FIELD_SHAPE {
    int32_t size;
    int32_t alignment;
};

// The smallest multiple of `alignment` that is not below `offset`.
constexpr int32_t mv_round_up(int32_t offset, int32_t alignment) {
    return alignment == 0 ? offset : (offset + alignment - 1) / alignment * alignment;
}

// The layout rule over field shapes: each field at the next multiple of its
// alignment, the size rounded up to the largest alignment.
constexpr int32_t mv_structure_size_of(std::initializer_list<MV_FIELD_SHAPE> shapes) {
    int32_t running = 0;
    int32_t largest_alignment = 0;
    for (const MV_FIELD_SHAPE& shape : shapes) {
        running = mv_round_up(running, shape.alignment) + shape.size;
        largest_alignment = std::max(largest_alignment, shape.alignment);
    }
    return mv_round_up(running, largest_alignment);
}

// Numbers and 8-byte addresses align at their size, capped at 4.
constexpr int32_t mv_alignment_for_size(int32_t size) { return std::min(size, 4); }

template <MV_NUMBER_MIRROR T>
struct MV_MIRROR<T> {
    static T blank() { return T(); }
    static TYPE_ID declared_type() { return type_id_of<T>(); }
    static constexpr MV_FIELD_SHAPE shape(int32_t) {
        return {static_cast<int32_t>(sizeof(T)), mv_alignment_for_size(sizeof(T))};
    }
    static T default_value(int32_t) { return T{}; }
    static T read(const uint8_t* at, const MV_STRUCTURE_FIELD&) {
        if constexpr (std::is_same_v<T, bool>) {
            return *at != 0;
        } else {
            T value;
            std::memcpy(&value, at, sizeof(T));
            return value;
        }
    }
    static void write(T& mirror, uint8_t* at, const MV_STRUCTURE_FIELD&) {
        if constexpr (std::is_same_v<T, bool>) {
            *at = mirror ? 1 : 0;
        } else {
            std::memcpy(at, &mirror, sizeof(T));
        }
    }
    static void store_in_new_block(T& mirror, uint8_t* at, const MV_STRUCTURE_FIELD& field) {
        write(mirror, at, field);
    }
    static void copy(T& mirror, const T& other) { mirror = other; }
    static bool equal(const T& mirror, const T& other) { return mirror == other; }
};

// A pointer field is an 8-byte address; its mirror is a view over it with
// no size known.
template <MV_POINTER_MIRROR T>
struct MV_MIRROR<T> {
    static T blank() { return T(); }
    // MV_POINTER [G] for the view's element type G.
    static TYPE_ID declared_type() {
        T::type_id();
        return pointer_derivation_id(T::parameter_type_id());
    }
    static constexpr MV_FIELD_SHAPE shape(int32_t) { return {8, mv_alignment_for_size(8)}; }
    static T default_value(int32_t) { return T::make_null(); }
    static T read(const uint8_t* at, const MV_STRUCTURE_FIELD&) {
        uint64_t address;
        std::memcpy(&address, at, sizeof address);
        return T::make_from_pointer(reinterpret_cast<const void*>(address));
    }
    static void write(T& mirror, uint8_t* at, const MV_STRUCTURE_FIELD&) {
        uint64_t address = mirror.address();
        std::memcpy(at, &address, sizeof address);
    }
    static void store_in_new_block(T& mirror, uint8_t* at, const MV_STRUCTURE_FIELD& field) {
        write(mirror, at, field);
    }
    static void copy(T& mirror, const T& other) { mirror = other; }
    static bool equal(const T& mirror, const T& other) {
        return mirror.address() == other.address();
    }
};

// An array field is stored in the record itself. Unbound, its mirror owns a
// zeroed array of the declared count; bound, it is a view of the field.
template <MV_ARRAY_MIRROR T>
struct MV_MIRROR<T> {
    static T blank() { return T(); }
    // MV_ARRAY [G] for the array's element type G.
    static TYPE_ID declared_type() {
        T::type_id();
        return array_derivation_id(T::parameter_type_id());
    }
    static constexpr MV_FIELD_SHAPE shape(int32_t count) {
        return {T::element_size * count, mv_alignment_for_size(T::element_size)};
    }
    static T default_value(int32_t count) { return T::make_with_dimensions({count}); }
    static T read(const uint8_t* at, const MV_STRUCTURE_FIELD& field) {
        check(field.dimensions.has_value(), "array field without dimensions");
        return T::make_from_pointer_with_dimensions(at, *field.dimensions);
    }
    // Array contents are written through the array view itself.
    static void write(T&, uint8_t*, const MV_STRUCTURE_FIELD&) {}
    // Moves the mirror's bytes into the new block, never more than the
    // field holds nor more than the mirror has, and views them there.
    static void store_in_new_block(T& mirror, uint8_t* at, const MV_STRUCTURE_FIELD& field) {
        T bound = read(at, field);
        if (!mirror.is_null()) {
            int32_t bytes = mirror.has_size() ? std::min(mirror.byte_count(), bound.byte_count())
                                              : bound.byte_count();
            if (bytes > 0) std::memcpy(at, mirror.c_pointer(), static_cast<size_t>(bytes));
        }
        mirror = std::move(bound);
    }
    static void copy(T& mirror, const T& other) { mirror.copy(other); }
    static bool equal(const T& mirror, const T& other) { return mirror.is_equal(other); }
};

// A variable-argument-list field is the 8-byte address of its current
// argument. A list owns its packed arguments, so records holding one can be
// neither copied nor compared.
template <>
struct MV_MIRROR<MV_VA_LIST> {
    static MV_VA_LIST blank() { return MV_VA_LIST(); }
    static TYPE_ID declared_type() { return MV_VA_LIST::type_id(); }
    static constexpr MV_FIELD_SHAPE shape(int32_t) { return {8, mv_alignment_for_size(8)}; }
    static MV_VA_LIST default_value(int32_t) { return MV_VA_LIST(); }
    static MV_VA_LIST read(const uint8_t* at, const MV_STRUCTURE_FIELD&) {
        return MV_VA_LIST::make_from_c_va_list(at);
    }
    static void write(MV_VA_LIST& mirror, uint8_t* at, const MV_STRUCTURE_FIELD&) {
        void* argument = mirror.current_argument_pointer();
        std::memcpy(at, &argument, sizeof argument);
    }
    static void store_in_new_block(MV_VA_LIST& mirror, uint8_t* at,
                                   const MV_STRUCTURE_FIELD& field) {
        write(mirror, at, field);
    }
    [[noreturn]] static void copy(MV_VA_LIST&, const MV_VA_LIST&) { refuse_for_va_lists(); }
    [[noreturn]] static bool equal(const MV_VA_LIST&, const MV_VA_LIST&) { refuse_for_va_lists(); }
};

// A nested record: bound, its mirror is a view of the field's bytes.
template <MV_RECORD_MIRROR T>
struct MV_MIRROR<T> {
    static T blank() { return T(); }
    static TYPE_ID declared_type() { return T::type_id(); }
    static T default_value(int32_t) { return T::make(); }
    static T read(const uint8_t* at, const MV_STRUCTURE_FIELD&) { return T::make_from_pointer(at); }
    static void write(T& mirror, uint8_t* at, const MV_STRUCTURE_FIELD&) {
        mirror.ensure_c_memory();
        if (mirror.internal_c_pointer() == at) return;
        std::memmove(at, mirror.internal_c_pointer(),
                     static_cast<size_t>(static_cast<uint32_t>(T::structure_size())));
        mirror = T::make_from_pointer(at);
    }
    static void store_in_new_block(T& mirror, uint8_t* at, const MV_STRUCTURE_FIELD& field) {
        write(mirror, at, field);
    }
    static void copy(T& mirror, const T& other) { mirror.copy(other); }
    static bool equal(const T& mirror, const T& other) { return mirror.is_equal(other); }
};

// ---------------------------------------------------------------------------
// What a record class tells the layout and the generic paths of its mirrors.

// Mirror kinds whose declared type fixes everything the layout asks of the
// type mapper: numbers, variable-argument lists, pointer views and arrays of
// numbers. For them the type code, the size and the alignment are constants
// and the value class is the mirror's own type; the layout asks the mapper
// only about the other kinds: records, arrays of addresses or records, and
// views of booleans, for which the mapper has no view class.
template <class T>
concept MV_BOOLEAN_VIEW = std::is_base_of_v<MV_VIEW, T> && requires {
    requires T::element::mv_type == MV_TYPE_BOOLEAN;
};
template <class T>
concept MV_NUMBER_ARRAY_MIRROR = MV_ARRAY_MIRROR<T> && !MV_BOOLEAN_VIEW<T> && requires {
    T::element::mv_type;
};

// The type code of a known kind; 0 for the others.
template <class T>
constexpr int32_t mv_known_type_code() {
    if constexpr (std::is_same_v<T, bool>) {
        return MV_TYPE_BOOLEAN;
    } else if constexpr (std::is_floating_point_v<T>) {
        return sizeof(T) == 4 ? MV_TYPE_REAL_32 : MV_TYPE_REAL_64;
    } else if constexpr (std::is_integral_v<T>) {
        constexpr int32_t width_step = std::bit_width(sizeof(T)) - 1;  // 1, 2, 4, 8 bytes: 0 to 3
        return (std::is_signed_v<T> ? MV_TYPE_INTEGER_8 : MV_TYPE_NATURAL_8) + width_step;
    } else if constexpr (std::is_same_v<T, MV_VA_LIST>) {
        return MV_TYPE_VA_LIST;
    } else if constexpr (MV_NUMBER_ARRAY_MIRROR<T>) {
        return MV_TYPE_ARRAY;
    } else if constexpr (MV_POINTER_MIRROR<T> && !MV_BOOLEAN_VIEW<T>) {
        return MV_TYPE_POINTER;
    } else {
        return 0;
    }
}

// The value class of a known kind: the mirror's own type. Null for the
// other kinds.
template <class T>
constexpr TYPE_ID (*mv_known_value_class())() {
    if constexpr (mv_known_type_code<T>() != 0) {
        return &type_id_of<T>;
    } else {
        return nullptr;
    }
}

// The size and alignment of a known kind with `count` elements; size -1
// for the other kinds.
template <class T>
constexpr MV_FIELD_SHAPE mv_known_shape(int32_t count) {
    if constexpr (mv_known_type_code<T>() != 0) {
        return MV_MIRROR<T>::shape(count);
    } else {
        return {-1, 0};
    }
}

// The layout rule over the fields' known shapes; -1 when some field is not
// of a known kind.
constexpr int32_t mv_known_structure_size(std::initializer_list<MV_FIELD_SHAPE> shapes) {
    for (const MV_FIELD_SHAPE& shape : shapes) {
        if (shape.size < 0) return -1;
    }
    return mv_structure_size_of(shapes);
}

// A mirror's name, the type id of its declared type, and what its kind
// tells the layout: a type code (0 when the type mapper is to derive the
// facts from the declared type), the value class, and the size of one
// element and its alignment.
struct MV_MIRROR_DESCRIPTION {
    const char* name;
    TYPE_ID (*declared_type)();
    int32_t known_type_code;
    TYPE_ID (*known_value_class)();
    MV_FIELD_SHAPE known_element_shape;
};

// The descriptor fields a mirror is read from and written to, or null: a
// view reads the first field laid out for it; a setter writes the field
// that `field_table` gives for its name.
struct MV_MIRROR_SLOT {
    const MV_STRUCTURE_FIELD* read = nullptr;
    const MV_STRUCTURE_FIELD* write = nullptr;
    int32_t read_offset = 0;  // the c_offset of `read`, kept at hand for views
};

// The slow, by-descriptor access to one mirror (write_field, c_pointer).
template <class R>
struct MV_MIRROR_ACCESS {
    void (*read)(R&, const uint8_t*, const MV_STRUCTURE_FIELD&);
    void (*write)(R&, uint8_t*, const MV_STRUCTURE_FIELD&);
    void (*store_in_new_block)(R&, uint8_t*, const MV_STRUCTURE_FIELD&);
};

// Reads a bound record's mirror from its field again. An array mirror is
// read through itself, so its field gives it nothing.
template <class T>
void mv_read_mirror_again(T& mirror, const uint8_t* at, const MV_STRUCTURE_FIELD& field) {
    if constexpr (!MV_ARRAY_MIRROR<T>) mirror = MV_MIRROR<T>::read(at, field);
}

template <class R, class T, T R::*Member>
constexpr MV_MIRROR_ACCESS<R> mv_mirror_access() {
    return {
        [](R& r, const uint8_t* at, const MV_STRUCTURE_FIELD& f) {
            mv_read_mirror_again(r.*Member, at, f);
        },
        [](R& r, uint8_t* at, const MV_STRUCTURE_FIELD& f) {
            MV_MIRROR<T>::write(r.*Member, at, f);
        },
        [](R& r, uint8_t* at, const MV_STRUCTURE_FIELD& f) {
            MV_MIRROR<T>::store_in_new_block(r.*Member, at, f);
        },
    };
}

// One field of a record's constant field list: its name and, for a
// one-dimensional array, its extent (0 for any other field).
struct MV_FIELD_DECLARATION {
    const char* name;
    int32_t extent;
};

// The structure of the declared fields, not yet laid out.
MV_STRUCTURE mv_structure_declared(std::span<const MV_FIELD_DECLARATION> declared);

// The layout pass: type code, value class, mirror and offset of every field
// of `structure`, then its size.
void compute_layout(MV_STRUCTURE& structure, std::span<const MV_MIRROR_DESCRIPTION> mirrors);
// The largest field alignment of a laid-out structure; 0 without fields.
int32_t max_field_alignment(const MV_STRUCTURE& structure);
std::vector<MV_MIRROR_SLOT> mirror_slots_for(const MV_STRUCTURE& structure,
                                             std::span<const MV_MIRROR_DESCRIPTION> mirrors);
const MV_STRUCTURE_FIELD& field_named_or_fail(const MV_STRUCTURE& structure,
                                              const std::string& name);
[[noreturn]] void refuse_unknown_field(const std::string& name);
// Registers a record class (an heir of MV_CLASS) with its blank factory.
TYPE_ID register_record_class(const char* name, BLANK_FACTORY blank);

// A record class as its blank instance shows it: through its structure.
class MV_DESCRIBED_RECORD : public MV_RECORD_OBJECT {
public:
    virtual const MV_STRUCTURE& structure() const = 0;
    int32_t structure_size() const override { return structure().size; }
    MV_RECORD_ALIGNMENT_FACTS alignment_facts() const override;
};

template <class R>
class MV_BOXED_RECORD;

// The operations every record class R shares; R supplies its mirrors
// through VESTRA_RECORD.
template <class R>
class MV_RECORD : public MV_CLASS {
public:
    // An unbound record with every mirror at its default.
    static R make() { return R(nullptr, unbound_slots().data()); }

    // A view of the block at p, which must hold at least structure_size
    // bytes: every mirror is read from it now, straight into place.
    static R make_from_pointer(const void* p) {
        return R(static_cast<const uint8_t*>(p), mirror_slots().data());
    }

    void* c_pointer() {
        ensure_c_memory();
        return internal_c_pointer();
    }

    // Gives an unbound record a zeroed block of its own, holding its values.
    void ensure_c_memory() {
        if (is_bound()) return;
        const MV_STRUCTURE& laid_out = structure();
        internal_c_pointer_ = reinterpret_cast<uintptr_t>(allocate_zeroed_block(laid_out.size, 1));
        is_allocated_memory_ = true;
        for (auto field = laid_out.fields.rbegin(); field != laid_out.fields.rend(); ++field) {
            access(*field).store_in_new_block(self(), field_address(*field), *field);
        }
    }

    // Writes the named field's mirror into the block; nothing when unbound.
    void write_field(const std::string& name) {
        if (!is_bound()) return;
        write_field_to_c(field_named_or_fail(structure(), name));
    }
    void write_field_to_c(const MV_STRUCTURE_FIELD& field) {
        access(field).write(self(), field_address(field), field);
    }
    void read_field_from_c(const MV_STRUCTURE_FIELD& field) {
        access(field).read(self(), field_address(field), field);
    }
    void read_all_fields_from_c() {
        const MV_STRUCTURE& laid_out = structure();
        for (auto field = laid_out.fields.rbegin(); field != laid_out.fields.rend(); ++field) {
            read_field_from_c(*field);
        }
    }

    static int32_t field_offset(const std::string& name) {
        return field_named_or_fail(structure(), name).c_offset;
    }
    static int32_t structure_size() { return structure().size; }

    // Computed once per class and published before its layout pass runs.
    // Never destroyed: nothing needs taking apart at exit.
    static const MV_STRUCTURE& structure() {
        static ONCE_PUBLISHED<MV_STRUCTURE>& cell = *new ONCE_PUBLISHED<MV_STRUCTURE>;
        return cell.get(
            [] { return R::new_structure(); },
            [](MV_STRUCTURE& laid_out) { compute_layout(laid_out, R::mirror_descriptions()); });
    }

    // Copies other's mirrors: numbers and pointer views by value, arrays as
    // fresh owned copies. The binding and the block stay as they are.
    void copy(const R& other) { self().copy_mirrors(other); }
    bool is_equal(const R& other) const { return self().mirrors_equal(other); }
    // An unbound twin holding copies of the mirrors; it shares no block.
    R duplicate() const {
        R twin = MV_MIRROR<R>::blank();
        twin.copy(self());
        return twin;
    }

    static TYPE_ID type_id() {
        static const TYPE_ID id = register_record();
        return id;
    }

protected:
    MV_RECORD() = default;
    explicit MV_RECORD(const void* block) : MV_CLASS(block) {}

    template <class T>
    void write_through(T& mirror, int32_t index) {
        if (!is_bound()) return;
        const MV_STRUCTURE_FIELD* field = mirror_slots()[static_cast<size_t>(index)].write;
        if (field == nullptr) {
            refuse_unknown_field(R::mirror_descriptions()[static_cast<size_t>(index)].name);
        }
        MV_MIRROR<T>::write(mirror, block() + field->c_offset, *field);
    }

private:
    static const std::vector<MV_MIRROR_SLOT>& mirror_slots() {
        static const std::vector<MV_MIRROR_SLOT> slots =
            mirror_slots_for(structure(), R::mirror_descriptions());
        return slots;
    }
    // No field for any mirror: every mirror takes its default.
    static const std::vector<MV_MIRROR_SLOT>& unbound_slots() {
        static const std::vector<MV_MIRROR_SLOT> slots(R::mirror_descriptions().size());
        return slots;
    }
    static const MV_MIRROR_ACCESS<R>& access(const MV_STRUCTURE_FIELD& field) {
        return R::mirror_accesses()[static_cast<size_t>(field.internal_index)];
    }
    uint8_t* field_address(const MV_STRUCTURE_FIELD& field) {
        check(is_bound(), "field access on a record that has no block");
        return block() + field.c_offset;
    }

    static TYPE_ID register_record() {
        TYPE_ID id = register_record_class(
            R::class_name, [] { return std::unique_ptr<ANY_OBJECT>(new MV_BOXED_RECORD<R>()); });
        register_record_array_class<R>(id);
        return id;
    }

    R& self() { return static_cast<R&>(*this); }
    const R& self() const { return static_cast<const R&>(*this); }
};

// A blank instance of R as the registry makes it: no creation procedure run.
template <class R>
class MV_BOXED_RECORD final : public MV_DESCRIBED_RECORD {
public:
    R held = MV_MIRROR<R>::blank();

    TYPE_ID dynamic_type_id() const override { return R::type_id(); }
    const MV_STRUCTURE& structure() const override { return R::structure(); }
    // The element size of R's record pointers: a size known at compile time
    // spares laying out a class whose records the run never reads.
    int32_t structure_size() const override {
        if constexpr (requires { R::known_structure_size; }) {
            if (R::known_structure_size >= 0) return R::known_structure_size;
        }
        return R::structure().size;
    }
};

// ---------------------------------------------------------------------------
// Generators over a field list FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD).

#define VESTRA_MIRROR_MEMBER(name, T, ...) T name = MV_MIRROR<T>::blank();
#define VESTRA_MIRROR_SETTER(name, T)       \
    void set_##name(T value) {              \
        name = std::move(value);            \
        write_through(name, MIRROR_##name); \
    }
#define VESTRA_NO_SETTER(...)
#define VESTRA_MIRROR_INDEX(name, ...) MIRROR_##name,
#define VESTRA_MIRROR_DESCRIPTION(name, T, ...)                                         \
    MV_MIRROR_DESCRIPTION{#name, &MV_MIRROR<T>::declared_type, mv_known_type_code<T>(), \
                          mv_known_value_class<T>(), mv_known_shape<T>(1)},
#define VESTRA_MIRROR_ACCESS_ENTRY(name, T, ...) mv_mirror_access<self_type, T, &self_type::name>(),
#define VESTRA_MIRROR_INIT(name, T) , name(mv_read_mirror<T>(block, slots[MIRROR_##name], 0))
#define VESTRA_MIRROR_ARRAY_INIT(name, T, count) \
    , name(mv_read_mirror<T>(block, slots[MIRROR_##name], count))
#define VESTRA_MIRROR_COPY(name, T, ...) MV_MIRROR<T>::copy(name, other.name);
#define VESTRA_MIRROR_EQUAL(name, T, ...) &&MV_MIRROR<T>::equal(name, other.name)
#define VESTRA_STRUCTURE_FIELD(name, T) MV_FIELD_DECLARATION{#name, 0},
#define VESTRA_STRUCTURE_ARRAY_FIELD(name, T, count) MV_FIELD_DECLARATION{#name, count},
#define VESTRA_FIELD_SHAPE(name, T) MV_MIRROR<T>::shape(1),
#define VESTRA_ARRAY_FIELD_SHAPE(name, T, count) MV_MIRROR<T>::shape(count),
#define VESTRA_KNOWN_SHAPE(name, T) mv_known_shape<T>(1),
#define VESTRA_KNOWN_ARRAY_SHAPE(name, T, count) mv_known_shape<T>(count),

// A mirror's value read from its slot's field, or its default when no
// field is laid out for it.
template <class T>
inline T mv_read_mirror(const uint8_t* block, const MV_MIRROR_SLOT& slot, int32_t count) {
    return slot.read != nullptr ? MV_MIRROR<T>::read(block + slot.read_offset, *slot.read)
                                : MV_MIRROR<T>::default_value(count);
}

// The mirrors of record class R and everything generated from them, except
// the descriptor (`new_structure`), which a class may also declare itself.
#define VESTRA_RECORD_MIRRORS(R, FIELDS)                                                           \
public:                                                                                            \
    FIELDS(VESTRA_MIRROR_MEMBER, VESTRA_MIRROR_MEMBER, VESTRA_MIRROR_MEMBER)                       \
    FIELDS(VESTRA_MIRROR_SETTER, VESTRA_NO_SETTER, VESTRA_NO_SETTER)                               \
    [[maybe_unused]] static constexpr const char* class_name = #R;                                 \
                                                                                                   \
private:                                                                                           \
    using self_type = R;                                                                           \
    template <class>                                                                               \
    friend struct ::vestra::MV_MIRROR;                                                             \
    friend class ::vestra::MV_RECORD<R>;                                                           \
    enum MIRROR_INDEX : int32_t {                                                                  \
        FIELDS(VESTRA_MIRROR_INDEX, VESTRA_MIRROR_INDEX, VESTRA_MIRROR_INDEX) MIRROR_COUNT         \
    };                                                                                             \
    R() = default;                                                                                 \
    /* Reads every mirror from its slot's field in `block`, or defaults it. */                     \
    R([[maybe_unused]] const uint8_t* block, [[maybe_unused]] const MV_MIRROR_SLOT* slots)         \
        : MV_RECORD<R>(block)                                                                      \
              FIELDS(VESTRA_MIRROR_INIT, VESTRA_MIRROR_INIT, VESTRA_MIRROR_ARRAY_INIT) {}          \
                                                                                                   \
public:                                                                                            \
    /* What the layout pass is told of each mirror, in declaration order. */                       \
    static std::span<const MV_MIRROR_DESCRIPTION> mirror_descriptions() {                          \
        static constexpr std::array<MV_MIRROR_DESCRIPTION, MIRROR_COUNT> descriptions{{FIELDS(     \
            VESTRA_MIRROR_DESCRIPTION, VESTRA_MIRROR_DESCRIPTION, VESTRA_MIRROR_DESCRIPTION)}};    \
        return descriptions;                                                                       \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    static std::span<const MV_MIRROR_ACCESS<R>> mirror_accesses() {                                \
        static constexpr std::array<MV_MIRROR_ACCESS<R>, MIRROR_COUNT> accesses{{FIELDS(           \
            VESTRA_MIRROR_ACCESS_ENTRY, VESTRA_MIRROR_ACCESS_ENTRY, VESTRA_MIRROR_ACCESS_ENTRY)}}; \
        return accesses;                                                                           \
    }                                                                                              \
    void copy_mirrors([[maybe_unused]] const R& other) {                                           \
        FIELDS(VESTRA_MIRROR_COPY, VESTRA_MIRROR_COPY, VESTRA_MIRROR_COPY)                         \
    }                                                                                              \
    bool mirrors_equal([[maybe_unused]] const R& other) const {                                    \
        return true FIELDS(VESTRA_MIRROR_EQUAL, VESTRA_MIRROR_EQUAL, VESTRA_MIRROR_EQUAL);         \
    }                                                                                              \
                                                                                                   \
public:

// The descriptor, not yet laid out: a structure of one field per mirror, in
// the same order. When every field is of a known kind, the size its layout
// will have is known at compile time too (else -1).
#define VESTRA_RECORD_STRUCTURE(FIELDS)                                                       \
public:                                                                                       \
    [[maybe_unused]] static constexpr int32_t known_structure_size = mv_known_structure_size( \
        {FIELDS(VESTRA_KNOWN_SHAPE, VESTRA_KNOWN_SHAPE, VESTRA_KNOWN_ARRAY_SHAPE)});          \
                                                                                              \
private:                                                                                      \
    static MV_STRUCTURE new_structure() {                                                     \
        static constexpr std::array<MV_FIELD_DECLARATION, MIRROR_COUNT> declared{{FIELDS(     \
            VESTRA_STRUCTURE_FIELD, VESTRA_STRUCTURE_FIELD, VESTRA_STRUCTURE_ARRAY_FIELD)}};  \
        return mv_structure_declared(declared);                                               \
    }                                                                                         \
                                                                                              \
public:

#define VESTRA_RECORD(R, FIELDS) VESTRA_RECORD_MIRRORS(R, FIELDS) VESTRA_RECORD_STRUCTURE(FIELDS)

// The size that the layout rule gives for FIELDS, at compile time.
#define VESTRA_COMPILE_TIME_SIZE(FIELDS) \
    mv_structure_size_of({FIELDS(VESTRA_FIELD_SHAPE, VESTRA_FIELD_SHAPE, VESTRA_ARRAY_FIELD_SHAPE)})

}  // namespace vestra
