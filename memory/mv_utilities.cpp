#include "memory/mv_utilities.hpp"

#include <cstdlib>
#include <unordered_map>

#include "memory/mv_address_array.hpp"
#include "memory/mv_array_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_va_list.hpp"
#include "platform/once.hpp"

namespace vestra {

TYPE_ID mv_class_type_id() {
    static const TYPE_ID id = TYPE_REGISTRY::add_class("MV_CLASS");
    return id;
}

namespace {

// The entry count of each element-type cache.
constexpr int32_t CACHE_ENTRIES = 10000;
static_assert(2 * TYPE_ID_LIMIT <= CACHE_ENTRIES, "type ids index the caches unchecked");

MV_INTEGER_32_ARRAY unknown_entries() {
    MV_INTEGER_32_ARRAY cache = MV_INTEGER_32_ARRAY::make_with_dimensions({CACHE_ENTRIES});
    for (int32_t i = 0; i < CACHE_ENTRIES; ++i) cache.put_at(-1, i);
    return cache;
}

TYPE_ID any_pointer_id() { return pointer_derivation_id(ANY_TYPE_ID); }

TYPE_ID any_array_id() { return array_derivation_id(ANY_TYPE_ID); }

// The typed view classes by element type, for the mapper's tables.
struct TYPED_VIEW_IDS {
    TYPE_ID element;
    TYPE_ID pointer_class;
    TYPE_ID array_class;
};

const std::vector<TYPED_VIEW_IDS>& typed_view_ids() {
    static ONCE<std::vector<TYPED_VIEW_IDS>> table;
    return table.get([] {
        std::vector<TYPED_VIEW_IDS> ids;
#define VESTRA_TYPED_VIEW_IDS(NAME, CTYPE)                                \
    ids.push_back({NAME##_TYPE_ID, MV_##NAME##_POINTER::type_id(), MV_##NAME##_ARRAY::type_id()});
        VESTRA_NUMBER_ELEMENTS(VESTRA_TYPED_VIEW_IDS)
#undef VESTRA_TYPED_VIEW_IDS
        ids.push_back({BOOLEAN_TYPE_ID, MV_BOOLEAN_POINTER::type_id(), MV_BOOLEAN_ARRAY::type_id()});
        return ids;
    });
}

const TYPED_VIEW_IDS* typed_views_of_element(TYPE_ID element) {
    for (const TYPED_VIEW_IDS& ids : typed_view_ids()) {
        if (ids.element == element) return &ids;
    }
    return nullptr;
}

const TYPED_VIEW_IDS* typed_views_of_array_class(TYPE_ID array_class) {
    for (const TYPED_VIEW_IDS& ids : typed_view_ids()) {
        if (ids.array_class == array_class) return &ids;
    }
    return nullptr;
}

[[noreturn]] void refuse_type(TYPE_ID t) { throw DEVELOPER_EXCEPTION(TYPE_REGISTRY::name_of(t)); }

// A record aligns as its structure says, else as its first field: not as
// its largest one.
int32_t record_alignment(TYPE_ID record_class) {
    std::unique_ptr<ANY_OBJECT> blank = TYPE_REGISTRY::blank_instance(record_class);
    const auto* record = dynamic_cast<const MV_RECORD_OBJECT*>(blank.get());
    check(record != nullptr, "c_alignment: the blank instance is not a record");
    MV_RECORD_ALIGNMENT_FACTS facts = record->alignment_facts();
    if (facts.structure_alignment != 0) return facts.structure_alignment;
    if (facts.field_count == 0) return 1;
    if (facts.first_field_alignment != 0) return facts.first_field_alignment;
    return MV_UTILITIES::c_alignment(facts.first_field_value_type_id);
}

int32_t array_alignment(TYPE_ID array_class) {
    if (TYPE_REGISTRY::generic_parameter_count(array_class) > 0) {
        return MV_UTILITIES::c_alignment(TYPE_REGISTRY::generic_parameter(array_class, 1));
    }
    const TYPED_VIEW_IDS* typed = typed_views_of_array_class(array_class);
    if (typed == nullptr) refuse_type(array_class);
    return MV_UTILITIES::c_alignment(typed->element);
}

// Step one of the mapper: the basic element types with a class of their own.
TYPE_ID basic_view_class(bool is_pointer, TYPE_ID t) {
    if (t == ANY_TYPE_ID) return is_pointer ? MV_VOID_POINTER::type_id() : -1;
    if (t == mv_va_list_type_id()) {
        return is_pointer ? MV_VA_LIST_POINTER::type_id() : MV_VA_LIST_ARRAY::type_id();
    }
    if (t == BOOLEAN_TYPE_ID) return -1;
    const TYPED_VIEW_IDS* typed = typed_views_of_element(t);
    if (typed == nullptr) return -1;
    return is_pointer ? typed->pointer_class : typed->array_class;
}

bool is_basic_element(TYPE_ID t) {
    return t == ANY_TYPE_ID || t == mv_va_list_type_id() || typed_views_of_element(t) != nullptr;
}

// Step two: the registry name of the derivation that views elements of t,
// or "" when t is no view or record class.
std::string derived_view_class_name(bool is_pointer, TYPE_ID t) {
    auto named = [](const char* generic, TYPE_ID parameter) {
        return std::string(generic) + " [" + TYPE_REGISTRY::name_of(parameter) + "]";
    };
    if (TYPE_REGISTRY::conforms_to(t, any_array_id())) {
        return named(is_pointer ? "MV_ARRAY_POINTER" : "MV_ARRAY_ARRAY",
                     TYPE_REGISTRY::generic_parameter(t, 1));
    }
    if (TYPE_REGISTRY::conforms_to(t, any_pointer_id())) {
        return named(is_pointer ? "MV_POINTER_POINTER" : "MV_POINTER_ARRAY",
                     TYPE_REGISTRY::generic_parameter(t, 1));
    }
    if (TYPE_REGISTRY::conforms_to(t, mv_class_type_id())) {
        return named(is_pointer ? "MV_CLASS_POINTER" : "MV_CLASS_ARRAY", t);
    }
    return "";
}

// The name of the view class for t; DEVELOPER_EXCEPTION when there is none.
std::string view_class_name(bool is_pointer, TYPE_ID t) {
    if (is_basic_element(t)) {
        TYPE_ID basic = basic_view_class(is_pointer, t);
        if (basic >= 0) return TYPE_REGISTRY::name_of(basic);
    } else {
        std::string derived = derived_view_class_name(is_pointer, t);
        if (!derived.empty()) return derived;
    }
    throw DEVELOPER_EXCEPTION("effective_type_id: " + TYPE_REGISTRY::name_of(t));
}

}  // namespace

MV_ROW_INFO resolve_row_info(TYPE_ID g) {
    const MV_INTEGER_32_ARRAY& cache = MV_UTILITIES::element_info_cache();
    MV_ROW_INFO known{cache.item_at(2 * g), cache.item_at(2 * g + 1)};
    if (known.row_type_id != -1) return known;
    std::unique_ptr<MV_VIEW_OBJECT> row = MV_UTILITIES::blank_view(false, g);
    TYPE_ID row_type_id = row->dynamic_type_id();
    check(TYPE_REGISTRY::conforms_to(row_type_id, array_derivation_id(g)),
          "MV_ARRAY_ARRAY: the row class is not an array of its element type");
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
        typed_view_ids();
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
        register_view_derivation("MV_ARRAY_ARRAY", ANY_TYPE_ID,
                                 array_derivation_id(ANY_TYPE_ID), true, {}, nullptr);
        register_view_derivation("MV_ARRAY_POINTER", ANY_TYPE_ID,
                                 array_derivation_id(ANY_TYPE_ID), false, {}, nullptr);
        mv_class_type_id();
        return true;
    });
}

int32_t mv_type_code(TYPE_ID t) {
    register_view_classes();
    static constexpr TYPE_ID BASIC_ORDER[] = {
        BOOLEAN_TYPE_ID,   INTEGER_8_TYPE_ID,  INTEGER_16_TYPE_ID, INTEGER_32_TYPE_ID,
        INTEGER_64_TYPE_ID, NATURAL_8_TYPE_ID, NATURAL_16_TYPE_ID, NATURAL_32_TYPE_ID,
        NATURAL_64_TYPE_ID, REAL_32_TYPE_ID,   REAL_64_TYPE_ID,    ANY_TYPE_ID};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(BASIC_ORDER)); ++i) {
        if (t == BASIC_ORDER[i]) return MV_TYPE_BOOLEAN + i;
    }
    if (t == mv_va_list_type_id()) return MV_TYPE_VA_LIST;
    // Arrays first: every array view class is also a pointer view class.
    if (TYPE_REGISTRY::conforms_to(t, any_array_id())) return MV_TYPE_ARRAY;
    if (TYPE_REGISTRY::conforms_to(t, any_pointer_id())) return MV_TYPE_POINTER;
    if (TYPE_REGISTRY::conforms_to(t, mv_class_type_id())) return MV_TYPE_STRUCTURE;
    refuse_type(t);
}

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

TYPE_ID effective_type_id(bool is_pointer, TYPE_ID t) {
    register_view_classes();
    if (is_basic_element(t)) {
        TYPE_ID basic = basic_view_class(is_pointer, t);
        if (basic >= 0) return basic;
    }
    return TYPE_REGISTRY::type_id_for_name(view_class_name(is_pointer, t));
}

std::unique_ptr<MV_VIEW_OBJECT> blank_view(bool is_pointer, TYPE_ID t) {
    TYPE_ID view_class = effective_type_id(is_pointer, t);
    if (view_class == -1) {
        throw CHECK_VIOLATION("No view class is registered as " + view_class_name(is_pointer, t));
    }
    std::unique_ptr<ANY_OBJECT> blank = TYPE_REGISTRY::blank_instance(view_class);
    check(dynamic_cast<MV_VIEW_OBJECT*>(blank.get()) != nullptr, "blank_view: not a view");
    return std::unique_ptr<MV_VIEW_OBJECT>(static_cast<MV_VIEW_OBJECT*>(blank.release()));
}

MV_VOID_POINTER new_void_pointer(int32_t n) {
    void* block = std::malloc(static_cast<size_t>(static_cast<intptr_t>(n)));
    return MV_VOID_POINTER::make_from_pointer_and_count(block, n);
}

void free_c_memory(const MV_VIEW& p) { std::free(p.c_pointer()); }

std::string string_from_c(const MV_VIEW& p) {
    return std::string(static_cast<const char*>(p.c_pointer()));
}

MV_INTEGER_8_ARRAY to_c_char_array(const std::string& s) {
    auto length = static_cast<int32_t>(s.size());
    MV_INTEGER_8_ARRAY bytes = MV_INTEGER_8_ARRAY::make_with_dimensions({wrapping_add(length, 1)});
    for (int32_t i = 0; i < length; ++i) {
        bytes.put_at(static_cast<int8_t>(s[static_cast<size_t>(i)]), i);
    }
    return bytes;
}

const MV_INTEGER_8_ARRAY& cached_c_string(const std::string& s) {
    static std::unordered_map<std::string, MV_INTEGER_8_ARRAY> c_string_cache(16);
    auto known = c_string_cache.find(s);
    if (known != c_string_cache.end()) return known->second;
    return c_string_cache.emplace(s, to_c_char_array(s)).first->second;
}

const MV_INTEGER_32_ARRAY& element_type_cache() {
    static ONCE<MV_INTEGER_32_ARRAY> cache;
    return cache.get(unknown_entries);
}

const MV_INTEGER_32_ARRAY& element_info_cache() {
    static ONCE<MV_INTEGER_32_ARRAY> cache;
    return cache.get(unknown_entries);
}

}  // namespace MV_UTILITIES
}  // namespace vestra
