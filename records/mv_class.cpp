/*
 * Works out where the fields of a record lie in memory. A structure is built from declarations,
 * then `compute_layout` pairs each field with a mirror of the same name, fills in its type facts
 * and places it, and finally sets the structure's size. The index of the mirror is stored in the
 * field, and `mirror_slots_for` relies on it, so the layout must run first and with the same
 * mirrors. Nested records are measured through blank instances from the type registry. Names,
 * types or shapes that do not fit end in an exception.
 */
#include "records/mv_class.hpp"

#include "memory/mv_utilities.hpp"

namespace vestra {
namespace {

// Names are ASCII: lower case as the C locale has it.
char lower_case_of(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Used for the error text only; matching compares in place and builds no string.
std::string lower_case(const std::string& text) {
    std::string lowered = text;
    for (char& c : lowered) c = lower_case_of(c);
    return lowered;
}

// Only `name` is lowered, so `mirror` must already be in lower case: "Size" matches "size", but
// nothing matches "Size" as a mirror.
bool is_lower_case_of(const std::string& name, const char* mirror) {
    size_t i = 0;
    for (; i < name.size(); ++i) {
        // The test for the terminator keeps the loop inside `mirror` even if `name` contains a
        // zero character.
        if (mirror[i] == '\0' || lower_case_of(name[i]) != mirror[i]) return false;
    }
    // Both must end together: "nl" agrees with the start of "nllen" but is refused here.
    return mirror[i] == '\0';
}

// The mirror named as the field in lower case; most often the one at the
// field's own position, which is tried first.
int32_t mirror_named(const std::string& name, size_t position,
                     std::span<const MV_MIRROR_DESCRIPTION> mirrors) {
    // A structure may list more fields than there are mirrors, so the position is checked before
    // it is used.
    if (position < mirrors.size() && is_lower_case_of(name, mirrors[position].name)) {
        return static_cast<int32_t>(position);
    }
    // Reached when the fields are in another order than the mirrors. Nothing marks a mirror as
    // taken, so two fields can get the same one.
    for (size_t k = 0; k < mirrors.size(); ++k) {
        if (is_lower_case_of(name, mirrors[k].name)) return static_cast<int32_t>(k);
    }
    throw CHECK_VIOLATION("compute_layout: no field named " + lower_case(name));
}

// Derived once and kept, since the id serves as the target of a conformance test for every mapped
// field.
TYPE_ID any_pointer_type_id() {
    static const TYPE_ID id = pointer_derivation_id(ANY_TYPE_ID);
    return id;
}

TYPE_ID any_array_type_id() {
    static const TYPE_ID id = array_derivation_id(ANY_TYPE_ID);
    return id;
}

// The class whose object holds the field's value: for a pointer or array
// view the view class presenting the declared element type, else the
// declared type itself.
TYPE_ID value_class_of(TYPE_ID declared) {
    if (!TYPE_REGISTRY::conforms_to(declared, any_pointer_type_id())) return declared;
    // Pointer and array views both get past the test above; conforming to the array derivation
    // tells them apart.
    bool is_pointer = !TYPE_REGISTRY::conforms_to(declared, any_array_type_id());
    return MV_UTILITIES::effective_type_id(is_pointer,
                                           TYPE_REGISTRY::generic_parameter(declared, 1));
}

// The result refers into the object owned by `blank`, so the caller must keep `blank` alive while
// using it. An empty `blank` casts to null and is refused as well.
const MV_DESCRIBED_RECORD& as_record(const std::unique_ptr<ANY_OBJECT>& blank,
                                     const char* message) {
    const auto* record = dynamic_cast<const MV_DESCRIBED_RECORD*>(blank.get());
    check(record != nullptr, message);
    return *record;
}

// The element size of an array view class: the byte count of a one-element
// view of that class.
int32_t array_element_size(TYPE_ID array_class) {
    check(TYPE_REGISTRY::conforms_to(array_class, any_array_type_id()),
          "compute_layout: array field whose value class is no array view");
    std::unique_ptr<ANY_OBJECT> blank = TYPE_REGISTRY::blank_instance(array_class);
    auto* view = dynamic_cast<MV_VIEW_OBJECT*>(blank.get());
    check(view != nullptr, "compute_layout: array field whose value class is no array view");
    // The view gets a null address because only its byte count is wanted, not any element.
    view->make_from_pointer_with_dimensions(nullptr, {1});
    return view->view().byte_count();
}

// The element count of an array field: the product of its dimensions.
int32_t array_element_count(const MV_STRUCTURE_FIELD& field) {
    check(field.dimensions.has_value(), "compute_layout: array field without dimensions");
    // Starting at 1 lets dimensions {2, 3} give 6; an extent of 0 makes the whole count 0.
    int32_t count = 1;
    for (int32_t extent : *field.dimensions) count = wrapping_mul(count, extent);
    return count;
}

int32_t array_field_size(const MV_STRUCTURE_FIELD& field) {
    int32_t count = array_element_count(field);
    return wrapping_mul(array_element_size(field.value_type_id), count);
}

int32_t nested_record_size(TYPE_ID record_class) {
    std::unique_ptr<ANY_OBJECT> blank = TYPE_REGISTRY::blank_instance(record_class);
    return as_record(blank, "compute_layout: record field whose value class is no record")
        .structure_size();
}

// Reads `mv_type` and, for arrays and records, `value_type_id`, so both must be set before the
// call.
int32_t field_size(const MV_STRUCTURE_FIELD& field) {
    switch (field.mv_type) {
        case MV_TYPE_BOOLEAN:
        case MV_TYPE_INTEGER_8:
        case MV_TYPE_NATURAL_8:
            return 1;
        case MV_TYPE_INTEGER_16:
        case MV_TYPE_NATURAL_16:
            return 2;
        case MV_TYPE_INTEGER_32:
        case MV_TYPE_NATURAL_32:
        case MV_TYPE_REAL_32:
            return 4;
        case MV_TYPE_INTEGER_64:
        case MV_TYPE_NATURAL_64:
        case MV_TYPE_REAL_64:
        // Inside a record an argument list counts as one address, like a pointer.
        case MV_TYPE_VA_LIST:
        case MV_TYPE_POINTER:
            return 8;
        case MV_TYPE_ARRAY:
            return array_field_size(field);
        case MV_TYPE_STRUCTURE:
            return nested_record_size(field.value_type_id);
        default:
            throw BAD_INSPECT_VALUE();
    }
}

// A nested record answers with the largest alignment among its own fields, found by recursion
// through `max_field_alignment`, before the field's own `alignment` is looked at. For other fields
// 0 means that none was given.
int32_t field_alignment(const MV_STRUCTURE_FIELD& field) {
    if (field.mv_type == MV_TYPE_STRUCTURE) {
        std::unique_ptr<ANY_OBJECT> blank = TYPE_REGISTRY::blank_instance(field.value_type_id);
        return max_field_alignment(
            as_record(blank, "max_field_alignment: record field whose value class is no record")
                .structure());
    }
    return field.alignment != 0 ? field.alignment : MV_UTILITIES::c_alignment(field.value_type_id);
}

}  // namespace

TYPE_ID MV_CLASS::type_id() {
    static const TYPE_ID id = [] {
        TYPE_ID record_base = mv_class_type_id();
        // Runs once, with the first request for the id, so the array view of records is registered
        // before `register_record_class` adds a class under it.
        register_view_derivation("MV_CLASS_ARRAY", record_base, record_base, true, {}, nullptr);
        return record_base;
    }();
    return id;
}

MV_RECORD_ALIGNMENT_FACTS MV_DESCRIBED_RECORD::alignment_facts() const {
    const MV_STRUCTURE& described = structure();
    // The 0 and ANY_TYPE_ID stand for a record without fields; `front()` may not be called on an
    // empty list.
    MV_RECORD_ALIGNMENT_FACTS facts{described.alignment,
                                    static_cast<int32_t>(described.fields.size()), 0, ANY_TYPE_ID};
    if (!described.fields.empty()) {
        facts.first_field_alignment = described.fields.front().alignment;
        facts.first_field_value_type_id = described.fields.front().value_type_id;
    }
    return facts;
}

namespace {

// What placing one field needs: its size and, when the type mapper gave
// its facts, its declared type (-1 for a known kind).
struct FIELD_PLACEMENT {
    int32_t size;
    // `derived_alignment` takes any negative value as the sign of a known kind.
    TYPE_ID declared;
};

// A field of a known kind: the facts come from the mirror's description.
FIELD_PLACEMENT place_known_field(MV_STRUCTURE_FIELD& field, const MV_MIRROR_DESCRIPTION& mirror) {
    field.set_mv_type(mirror.known_type_code);
    field.set_value_type_id(mirror.known_value_class());
    int32_t size = mirror.known_element_shape.size;
    // The mirror gives the size of one element, so an array of 32 one-byte elements becomes 1 * 32
    // = 32.
    if (field.mv_type == MV_TYPE_ARRAY) size = wrapping_mul(size, array_element_count(field));
    return {size, -1};
}

// Any other field: the type mapper derives the facts from the declared type.
FIELD_PLACEMENT place_mapped_field(MV_STRUCTURE_FIELD& field, const MV_MIRROR_DESCRIPTION& mirror) {
    TYPE_ID declared = mirror.declared_type();
    // The type code and value class must be stored before `field_size` reads them from the field.
    field.set_mv_type(MV_UTILITIES::mv_type_code(declared));
    field.set_value_type_id(value_class_of(declared));
    return {field_size(field), declared};
}

// The alignment of a field's offset when the field has none of its own.
int32_t derived_alignment(const FIELD_PLACEMENT& placement, const MV_MIRROR_DESCRIPTION& mirror) {
    return placement.declared < 0 ? mirror.known_element_shape.alignment
                                  : MV_UTILITIES::c_alignment(placement.declared);
}

// The alignment by which a field rounds its structure's size, as
// `max_field_alignment` takes it.
int32_t rounding_alignment(const MV_STRUCTURE_FIELD& field,
                           std::span<const MV_MIRROR_DESCRIPTION> mirrors) {
    const MV_MIRROR_DESCRIPTION& mirror = mirrors[static_cast<size_t>(field.internal_index)];
    // The mirror's alignment is used only if the field has none of its own; otherwise
    // `field_alignment` decides.
    if (mirror.known_type_code != 0 && field.alignment == 0) {
        return mirror.known_element_shape.alignment;
    }
    return field_alignment(field);
}

}  // namespace

MV_STRUCTURE mv_structure_declared(std::span<const MV_FIELD_DECLARATION> declared) {
    std::vector<MV_STRUCTURE_FIELD> fields;
    fields.reserve(declared.size());
    for (const MV_FIELD_DECLARATION& field : declared) {
        // An extent of 0 marks a plain field; any other value makes an array of one dimension.
        fields.push_back(field.extent == 0
                             ? MV_STRUCTURE_FIELD::make(field.name)
                             : MV_STRUCTURE_FIELD::make_array(field.name, {field.extent}));
    }
    return MV_STRUCTURE::make_struct(std::move(fields));
}

void compute_layout(MV_STRUCTURE& structure, std::span<const MV_MIRROR_DESCRIPTION> mirrors) {
    int32_t running_offset = 0;
    for (size_t k = 0; k < structure.fields.size(); ++k) {
        MV_STRUCTURE_FIELD& field = structure.fields[k];
        int32_t mirror = mirror_named(field.name, k, mirrors);
        const MV_MIRROR_DESCRIPTION& described = mirrors[static_cast<size_t>(mirror)];
        // Needed later in this function by `rounding_alignment`, and afterwards by
        // `mirror_slots_for`.
        field.set_internal_index(mirror);
        FIELD_PLACEMENT placement = described.known_type_code != 0
                                        ? place_known_field(field, described)
                                        : place_mapped_field(field, described);
        if (structure.is_struct) {
            int32_t alignment =
                field.alignment != 0 ? field.alignment : derived_alignment(placement, described);
            // Padding goes in front of the field: after a 2-byte field at 0, a field of size and
            // alignment 4 moves from 2 to 4, and the next one starts from 8.
            field.set_c_offset(mv_round_up(running_offset, alignment));
            running_offset = wrapping_add(field.c_offset, placement.size);
        } else {
            // Fields of a union do not follow one another, so only the largest size counts. The
            // comparison starts from the size already stored, which can therefore grow but not
            // shrink.
            structure.set_size(std::max(structure.size, placement.size));
        }
    }
    if (structure.is_struct) {
        int32_t largest = 0;
        for (const MV_STRUCTURE_FIELD& field : structure.fields) {
            largest = std::max(largest, rounding_alignment(field, mirrors));
        }
        // The end is padded to the largest alignment, so that records in a row stay aligned: an
        // end at 9 with alignment 4 gives a size of 12.
        structure.set_size(mv_round_up(running_offset, largest));
    }
}

// Gives 0 for a structure without fields. The value classes must have been set by
// `compute_layout`.
int32_t max_field_alignment(const MV_STRUCTURE& structure) {
    int32_t largest = 0;
    for (const MV_STRUCTURE_FIELD& field : structure.fields) {
        largest = std::max(largest, field_alignment(field));
    }
    return largest;
}

std::vector<MV_MIRROR_SLOT> mirror_slots_for(const MV_STRUCTURE& structure,
                                             std::span<const MV_MIRROR_DESCRIPTION> mirrors) {
    std::vector<MV_MIRROR_SLOT> slots(mirrors.size());
    // Views read fields last to first, so the first field of a mirror wins.
    for (auto field = structure.fields.rbegin(); field != structure.fields.rend(); ++field) {
        MV_MIRROR_SLOT& slot = slots[static_cast<size_t>(field->internal_index)];
        // The slot points into `structure.fields`, so the structure must outlive the slots and its
        // field list must not be changed.
        slot.read = &*field;
        slot.read_offset = field->c_offset;
    }
    for (size_t k = 0; k < mirrors.size(); ++k) {
        // Writing goes by the mirror's name and not by the stored index, and the pointer is null
        // if the lookup finds no field.
        slots[k].write = structure.field_named(mirrors[k].name);
    }
    return slots;
}

const MV_STRUCTURE_FIELD& field_named_or_fail(const MV_STRUCTURE& structure,
                                              const std::string& name) {
    const MV_STRUCTURE_FIELD* field = structure.field_named(name);
    // This call always throws, so the pointer is not null when it is dereferenced below.
    if (field == nullptr) refuse_unknown_field(name);
    return *field;
}

void refuse_for_va_lists() { throw CHECK_VIOLATION("Not possible for variable-argument lists."); }

void refuse_unknown_field(const std::string& name) {
    throw CHECK_VIOLATION("no field named " + name);
}

// The parent's id is requested first, which also sets off its one-time registration; the factory
// can be attached only once the new class has an id.
TYPE_ID register_record_class(const char* name, BLANK_FACTORY blank) {
    TYPE_ID id = TYPE_REGISTRY::add_class(name, {MV_CLASS::type_id()});
    TYPE_REGISTRY::set_blank_factory(id, std::move(blank));
    return id;
}

}  // namespace vestra
