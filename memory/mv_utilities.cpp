/*
 * Maps an element type id to its type code, its C alignment and the view class for memory holding
 * such elements. A lookup first tries the basic types, whose classes sit in a constant table. It
 * then derives a generic view from the array, pointer or record class that the type conforms to.
 * Derived classes are found in the type registry, so the layer's own classes are registered before
 * the first such lookup. Two static integer blocks remember resolved ids and sizes for the resolve
 * functions. The remaining functions move raw blocks and text between C memory and the views.
 */
#include "memory/mv_utilities.hpp"

#include <array>
#include <cstdlib>
#include <unordered_map>

#include "memory/mv_address_array.hpp"
#include "memory/mv_array_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_va_list.hpp"
#include "memory/s_string_static.hpp"
#include "platform/once.hpp"

namespace vestra {

// Registered on the first call and constant afterwards, since the local static is initialized
// once. Conformance to this id is what marks a class as a record for the mapper.
TYPE_ID mv_class_type_id() {
    static const TYPE_ID id = TYPE_REGISTRY::add_class("MV_CLASS");
    return id;
}

namespace {

// The entry count of each element-type cache.
constexpr int32_t CACHE_ENTRIES = 10000;
// The info cache takes two entries per id, at 2 * g and 2 * g + 1, hence the factor 2: id 30 uses
// entries 60 and 61. Raising TYPE_ID_LIMIT beyond half of CACHE_ENTRIES stops the build here.
static_assert(2 * TYPE_ID_LIMIT <= CACHE_ENTRIES, "type ids index the caches unchecked");

using CACHE_ENTRY_BLOCK = std::array<int32_t, CACHE_ENTRIES>;

// The marker for an unknown entry is -1 because basic type ids start at 0, so a zero-filled block
// would look like resolved entries.
constexpr CACHE_ENTRY_BLOCK unknown_entries() {
    CACHE_ENTRY_BLOCK entries{};
    entries.fill(-1);
    return entries;
}

// The caches' entries, -1 from the start: the program's image holds them,
// so that no run spends time filling them.
constinit CACHE_ENTRY_BLOCK element_type_entries = unknown_entries();
constinit CACHE_ENTRY_BLOCK element_info_entries = unknown_entries();

// The view lies over the static block itself, so what put_at stores through it stays there for the
// rest of the run.
MV_INTEGER_32_ARRAY cache_over(CACHE_ENTRY_BLOCK& entries) {
    return MV_INTEGER_32_ARRAY::make_from_pointer_with_dimensions(entries.data(), {CACHE_ENTRIES});
}

// The pointer view over untyped memory: conformance to it is the test for "t is a pointer view",
// whatever its element type.
TYPE_ID any_pointer_id() {
    static const TYPE_ID id = pointer_derivation_id(ANY_TYPE_ID);
    return id;
}

// The same test for array views. It has to be asked before the pointer test, which array views
// pass too.
TYPE_ID any_array_id() {
    static const TYPE_ID id = array_derivation_id(ANY_TYPE_ID);
    return id;
}

// The typed view classes of a basic element type, by its id: a class is
// registered only when the mapper first names it.
struct TYPED_VIEW_CLASSES {
    // Held as functions, not ids, so that building the table registers nothing. Both are null for
    // an element without typed classes.
    TYPE_ID (*pointer_class)() = nullptr;
    TYPE_ID (*array_class)() = nullptr;
};

// Built at compile time. An element that neither the number list nor the boolean line names keeps
// its null pair, which typed_views_of_element turns into a null result.
constexpr std::array<TYPED_VIEW_CLASSES, BASIC_TYPE_COUNT> typed_view_classes() {
    std::array<TYPED_VIEW_CLASSES, BASIC_TYPE_COUNT> classes{};
#define VESTRA_TYPED_VIEW_CLASSES(NAME, CTYPE) \
    classes[NAME##_TYPE_ID] = {&MV_##NAME##_POINTER::type_id, &MV_##NAME##_ARRAY::type_id};
    VESTRA_NUMBER_ELEMENTS(VESTRA_TYPED_VIEW_CLASSES)
#undef VESTRA_TYPED_VIEW_CLASSES
    classes[BOOLEAN_TYPE_ID] = {&MV_BOOLEAN_POINTER::type_id, &MV_BOOLEAN_ARRAY::type_id};
    return classes;
}

constexpr std::array<TYPED_VIEW_CLASSES, BASIC_TYPE_COUNT> TYPED_VIEWS = typed_view_classes();

// The typed classes of element type t, or null when t has none.
const TYPED_VIEW_CLASSES* typed_views_of_element(TYPE_ID t) {
    // Ids from BASIC_TYPE_COUNT up belong to registered classes, and -1 means no type. Both must
    // be stopped here, before the cast makes -1 a huge index.
    if (t < 0 || t >= BASIC_TYPE_COUNT) return nullptr;
    const TYPED_VIEW_CLASSES& classes = TYPED_VIEWS[static_cast<size_t>(t)];
    // Testing one function is enough, since the table sets the two together.
    return classes.pointer_class != nullptr ? &classes : nullptr;
}

// The element type of a typed array class, or -1 for any other class.
TYPE_ID element_of_typed_array_class(TYPE_ID array_class) {
    // A linear search, as the table is keyed by element and not by class. Asking for array_class()
    // registers that class if nothing has named it yet.
    for (TYPE_ID element = 0; element < BASIC_TYPE_COUNT; ++element) {
        const TYPED_VIEW_CLASSES* typed = typed_views_of_element(element);
        if (typed != nullptr && typed->array_class() == array_class) return element;
    }
    return -1;
}

[[noreturn]] void refuse_type(TYPE_ID t) { throw DEVELOPER_EXCEPTION(TYPE_REGISTRY::name_of(t)); }

// A record aligns as its structure says, else as its first field: not as
// its largest one.
int32_t record_alignment(TYPE_ID record_class) {
    // The alignment facts are read from an object, so a blank record is made for the question and
    // freed on return.
    std::unique_ptr<ANY_OBJECT> blank = TYPE_REGISTRY::blank_instance(record_class);
    const auto* record = dynamic_cast<const MV_RECORD_OBJECT*>(blank.get());
    check(record != nullptr, "c_alignment: the blank instance is not a record");
    MV_RECORD_ALIGNMENT_FACTS facts = record->alignment_facts();
    // The order decides: the structure's own alignment wins, then 1 for a record without fields,
    // then the first field's stated alignment, then that of its value type. With no stated
    // alignments, a record of an 8-bit field followed by a 32-bit one gets 1, from c_alignment of
    // the 8-bit type. A first field that is itself a record leads back here.
    if (facts.structure_alignment != 0) return facts.structure_alignment;
    if (facts.field_count == 0) return 1;
    if (facts.first_field_alignment != 0) return facts.first_field_alignment;
    return MV_UTILITIES::c_alignment(facts.first_field_value_type_id);
}

// An array aligns as its elements do. A derived class names its element as its first parameter,
// while a typed class has none and is searched for in the table. An array derivation over
// INTEGER_16 thus gives 2. A class found neither way is refused by name.
int32_t array_alignment(TYPE_ID array_class) {
    if (TYPE_REGISTRY::generic_parameter_count(array_class) > 0) {
        return MV_UTILITIES::c_alignment(TYPE_REGISTRY::generic_parameter(array_class, 1));
    }
    TYPE_ID element = element_of_typed_array_class(array_class);
    if (element < 0) refuse_type(array_class);
    return MV_UTILITIES::c_alignment(element);
}

// Step one of the mapper: the basic element types with a class of their own.
TYPE_ID basic_view_class(bool is_pointer, TYPE_ID t) {
    // Untyped memory can be pointed at but has no array class, so asking for its array gives -1,
    // which view_class_for turns into an exception.
    if (t == ANY_TYPE_ID) return is_pointer ? MV_VOID_POINTER::type_id() : -1;
    if (t == mv_va_list_type_id()) {
        return is_pointer ? MV_VA_LIST_POINTER::type_id() : MV_VA_LIST_ARRAY::type_id();
    }
    // Booleans have typed classes in the table, yet the mapper gives none for them: this line must
    // come before the table lookup, which would find them.
    if (t == BOOLEAN_TYPE_ID) return -1;
    const TYPED_VIEW_CLASSES* typed = typed_views_of_element(t);
    if (typed == nullptr) return -1;
    return is_pointer ? typed->pointer_class() : typed->array_class();
}

// True even where basic_view_class answers -1, so that such a type is refused at once and never
// tried as a derivation.
bool is_basic_element(TYPE_ID t) {
    return t == ANY_TYPE_ID || t == mv_va_list_type_id() || typed_views_of_element(t) != nullptr;
}

// Step two: the derivation "GENERIC [P]" that views elements of t, as its
// generic class's name and its parameter; no generic when t is no view or
// record class.
struct DERIVED_VIEW {
    const char* generic = nullptr;
    TYPE_ID parameter = -1;
};

// For an array or pointer view the parameter is that view's own element type; for a record it is t
// itself. Arrays are tested first, because an array class would also pass the pointer test and get
// the wrong generic.
DERIVED_VIEW derived_view(bool is_pointer, TYPE_ID t) {
    if (TYPE_REGISTRY::conforms_to(t, any_array_id())) {
        return {is_pointer ? "MV_ARRAY_POINTER" : "MV_ARRAY_ARRAY",
                TYPE_REGISTRY::generic_parameter(t, 1)};
    }
    if (TYPE_REGISTRY::conforms_to(t, any_pointer_id())) {
        return {is_pointer ? "MV_POINTER_POINTER" : "MV_POINTER_ARRAY",
                TYPE_REGISTRY::generic_parameter(t, 1)};
    }
    if (TYPE_REGISTRY::conforms_to(t, mv_class_type_id())) {
        return {is_pointer ? "MV_CLASS_POINTER" : "MV_CLASS_ARRAY", t};
    }
    return {};
}

// The view class for t: a basic one, or a derivation; DEVELOPER_EXCEPTION
// when there is none.
struct VIEW_CLASS {
    // One of the two is filled: a basic id of 0 or more with no generic, or -1 with a generic
    // name. Callers tell them apart by whether the generic is null.
    TYPE_ID basic = -1;
    DERIVED_VIEW derived;
};

VIEW_CLASS view_class_for(bool is_pointer, TYPE_ID t) {
    if (is_basic_element(t)) {
        TYPE_ID basic = basic_view_class(is_pointer, t);
        if (basic >= 0) return {basic, {}};
    } else {
        DERIVED_VIEW derived = derived_view(is_pointer, t);
        if (derived.generic != nullptr) return {-1, derived};
    }
    throw DEVELOPER_EXCEPTION("effective_type_id: " + TYPE_REGISTRY::name_of(t));
}

// Gives the name for the error text of blank_view. For a pointer to records of class R it is
// "MV_CLASS_POINTER [R]". Like the lookup, it throws when t has no view class at all.
std::string view_class_name(bool is_pointer, TYPE_ID t) {
    VIEW_CLASS found = view_class_for(is_pointer, t);
    if (found.derived.generic == nullptr) return TYPE_REGISTRY::name_of(found.basic);
    return std::string(found.derived.generic) + " [" +
           TYPE_REGISTRY::name_of(found.derived.parameter) + "]";
}

}  // namespace

// Finds the array class of a row whose elements are of type g, and the size of one element. Type g
// = 7 keeps the row class in entry 14 and the size in entry 15. Both are stored only after the
// conformance check, so a failed resolution leaves the entries at -1 and is tried again.
MV_ROW_INFO resolve_row_info(TYPE_ID g) {
    const MV_INTEGER_32_ARRAY& cache = MV_UTILITIES::element_info_cache();
    MV_ROW_INFO known{cache.item_at(2 * g), cache.item_at(2 * g + 1)};
    if (known.row_type_id != -1) return known;
    std::unique_ptr<MV_VIEW_OBJECT> row = MV_UTILITIES::blank_view(false, g);
    TYPE_ID row_type_id = row->dynamic_type_id();
    check(TYPE_REGISTRY::conforms_to(row_type_id, array_derivation_id(g)),
          "MV_ARRAY_ARRAY: the row class is not an array of its element type");
    // A blank row may still report 0. It is then made over address 1 with a dimension of 0: a
    // non-null address with no elements, enough to set the size without a real block.
    int32_t element_size = row->element_size();
    if (element_size == 0) {
        // A row class that learns its element size when it is made.
        row->make_from_pointer_with_dimensions(reinterpret_cast<const void*>(1), {0});
        element_size = row->element_size();
    }
    cache.put_at(row_type_id, 2 * g);
    cache.put_at(element_size, 2 * g + 1);
    return {row_type_id, element_size};
}

// When no class is registered the result is -1, which is also the mark of an unknown entry. The
// next call therefore looks again and finds a class registered in the meantime.
TYPE_ID resolve_element_type(TYPE_ID g) {
    const MV_INTEGER_32_ARRAY& cache = MV_UTILITIES::element_type_cache();
    TYPE_ID known = cache.item_at(g);
    if (known != -1) return known;
    TYPE_ID resolved = MV_UTILITIES::effective_type_id(true, g);
    cache.put_at(resolved, g);
    return resolved;
}

namespace MV_UTILITIES {

void register_view_classes() {
    static ONCE<bool> registered;
    registered.get([] {
        for (TYPE_ID element = 0; element < BASIC_TYPE_COUNT; ++element) {
            const TYPED_VIEW_CLASSES* typed = typed_views_of_element(element);
            if (typed == nullptr) continue;
            // Called for the registration that the first call performs; the ids are not needed
            // here.
            typed->pointer_class();
            typed->array_class();
        }
        MV_VOID_POINTER::type_id();
        MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::type_id();
        MV_POINTER_POINTER<MV_INTEGER_8_POINTER>::type_id();
        MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::type_id();
        MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::type_id();
        MV_POINTER_ARRAY<MV_VOID_POINTER>::type_id();
        MV_VA_LIST_ARRAY::type_id();
        MV_ARRAY_ARRAY<MV_INTEGER_32_ARRAY>::type_id();
        MV_ARRAY_ARRAY<MV_REAL_32_ARRAY>::type_id();
        // Derivations over untyped memory, known by name only: untyped
        // memory has no array class to be their rows.
        register_view_derivation("MV_ARRAY_ARRAY", ANY_TYPE_ID, array_derivation_id(ANY_TYPE_ID),
                                 true, {}, nullptr);
        register_view_derivation("MV_ARRAY_POINTER", ANY_TYPE_ID, array_derivation_id(ANY_TYPE_ID),
                                 false, {}, nullptr);
        mv_class_type_id();
        return true;
    });
}

// Tests run from the narrowest to the widest: the basic table, the argument list, then conformance
// to array, pointer and record.
int32_t mv_type_code(TYPE_ID t) {
    // By basic type id; 0 for the text type, which has no code.
    static constexpr int32_t BASIC_CODES[BASIC_TYPE_COUNT] = {MV_TYPE_VOID,
                                                              MV_TYPE_BOOLEAN,
                                                              MV_TYPE_INTEGER_8,
                                                              MV_TYPE_INTEGER_16,
                                                              MV_TYPE_INTEGER_32,
                                                              MV_TYPE_INTEGER_64,
                                                              MV_TYPE_NATURAL_8,
                                                              MV_TYPE_NATURAL_16,
                                                              MV_TYPE_NATURAL_32,
                                                              MV_TYPE_NATURAL_64,
                                                              MV_TYPE_REAL_32,
                                                              MV_TYPE_REAL_64,
                                                              0};
    // A 0 in the table is not returned as a code: the text type goes on to the class tests like a
    // type outside the table.
    if (t >= 0 && t < BASIC_TYPE_COUNT && BASIC_CODES[t] != 0) return BASIC_CODES[t];
    if (t == mv_va_list_type_id()) return MV_TYPE_VA_LIST;
    // Arrays first: every array view class is also a pointer view class.
    if (TYPE_REGISTRY::conforms_to(t, any_array_id())) return MV_TYPE_ARRAY;
    if (TYPE_REGISTRY::conforms_to(t, any_pointer_id())) return MV_TYPE_POINTER;
    if (TYPE_REGISTRY::conforms_to(t, mv_class_type_id())) return MV_TYPE_STRUCTURE;
    refuse_type(t);
}

// Arrays and records recurse through their element or first field until a type with a fixed
// alignment is reached. A type without a code is refused by mv_type_code before the switch.
int32_t c_alignment(TYPE_ID t) {
    switch (mv_type_code(t)) {
        case MV_TYPE_BOOLEAN:
        case MV_TYPE_INTEGER_8:
        case MV_TYPE_NATURAL_8:
        case MV_TYPE_VOID:
            return 1;
        case MV_TYPE_INTEGER_16:
        case MV_TYPE_NATURAL_16:
            return 2;
        case MV_TYPE_ARRAY:
            return array_alignment(t);
        case MV_TYPE_STRUCTURE:
            return record_alignment(t);
        default:  // 32- and 64-bit numbers, argument lists and pointer views
            return 4;
    }
}

// A derivation is looked up by numbers: the registry gives the same type
// for "GENERIC [P]" by name.
TYPE_ID effective_type_id(bool is_pointer, TYPE_ID t) {
    VIEW_CLASS found = view_class_for(is_pointer, t);
    if (found.derived.generic == nullptr) return found.basic;
    // Must precede the lookup by name: until the generics are registered, type_id_for_name cannot
    // find them. A basic class needs no such step, as naming it registers it.
    register_view_classes();
    TYPE_ID generic = TYPE_REGISTRY::type_id_for_name(found.derived.generic);
    return generic < 0 ? -1 : TYPE_REGISTRY::known_derivation(generic, found.derived.parameter);
}

// Turns the -1 of effective_type_id into an error that names the class expected.
std::unique_ptr<MV_VIEW_OBJECT> blank_view(bool is_pointer, TYPE_ID t) {
    TYPE_ID view_class = effective_type_id(is_pointer, t);
    if (view_class == -1) {
        throw CHECK_VIOLATION("No view class is registered as " + view_class_name(is_pointer, t));
    }
    std::unique_ptr<ANY_OBJECT> blank = TYPE_REGISTRY::blank_instance(view_class);
    check(dynamic_cast<MV_VIEW_OBJECT*>(blank.get()) != nullptr, "blank_view: not a view");
    // Ownership passes on only after the check, so that a wrong object is still held by blank and
    // freed when the check throws.
    return std::unique_ptr<MV_VIEW_OBJECT>(static_cast<MV_VIEW_OBJECT*>(blank.release()));
}

// A negative n widens to a size near the top of size_t, which malloc cannot satisfy, so it ends as
// a null address. The block comes from malloc, so free_c_memory is its counterpart.
MV_VOID_POINTER new_void_pointer(int32_t n) {
    void* block = std::malloc(static_cast<size_t>(static_cast<intptr_t>(n)));
    return MV_VOID_POINTER::make_from_pointer_and_count(block, n);
}

// The address must have come from malloc, or be null, which free ignores. The view itself is
// unchanged and still holds the old address, so it must not be read afterwards.
void free_c_memory(const MV_VIEW& p) { std::free(p.c_pointer()); }

// Copies the bytes up to the first 0, so p must be non-null and its text terminated.
std::string string_from_c(const MV_VIEW& p) {
    return std::string(static_cast<const char*>(p.c_pointer()));
}

// The array is one byte longer than the text and starts zeroed, so the byte that the copy leaves
// alone is the terminator. For "abc", 4 bytes are made, 3 are copied and byte 3 stays 0.
MV_INTEGER_8_ARRAY to_c_char_array(const std::string& s) {
    auto length = static_cast<int32_t>(s.size());
    MV_INTEGER_8_ARRAY bytes = MV_INTEGER_8_ARRAY::make_with_dimensions({wrapping_add(length, 1)});
    S_STRING_STATIC::copy_memory(MV_VOID_POINTER::make_from_other(bytes),
                                 MV_VOID_POINTER::make_from_pointer_and_count(s.data(), length),
                                 length);
    return bytes;
}

// Entries are never erased, and an unordered_map keeps its elements in place when it rehashes, so
// a returned reference and its address stay valid as the cache grows. The find comes first so that
// a known text is not converted again.
const MV_INTEGER_8_ARRAY& cached_c_string(const std::string& s) {
    static std::unordered_map<std::string, MV_INTEGER_8_ARRAY> c_string_cache(16);
    auto known = c_string_cache.find(s);
    if (known != c_string_cache.end()) return known->second;
    return c_string_cache.emplace(s, to_c_char_array(s)).first->second;
}

const MV_INTEGER_32_ARRAY& element_type_cache() {
    static ONCE<MV_INTEGER_32_ARRAY> cache;
    return cache.get([] { return cache_over(element_type_entries); });
}

// Two entries per type id: the row class at 2 * g and its element size at 2 * g + 1, written by
// resolve_row_info.
const MV_INTEGER_32_ARRAY& element_info_cache() {
    static ONCE<MV_INTEGER_32_ARRAY> cache;
    return cache.get([] { return cache_over(element_info_entries); });
}

}  // namespace MV_UTILITIES
}  // namespace vestra
