// Descriptors of a record's raw memory layout: the structure (its fields in
// declaration order, a name table, its size) and each field (its type code,
// value class, mirror and offset). A record class builds its descriptor once
// and the layout pass fills in the numbers; nothing changes it afterwards.
// Header-only data: the memory layer reads descriptors through blank record
// instances without linking the record layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "memory/mv_pointer.hpp"

namespace vestra {

class MV_STRUCTURE_FIELD {
public:
    std::string name;
    // Present for array fields only: the extent of each dimension.
    std::optional<MV_DIMENSIONS> dimensions;
    bool is_bitfield = false;
    int32_t mv_type = 0;
    int32_t value_type_id = 0;
    int32_t internal_index = 0;
    int32_t c_offset = 0;
    // Explicit alignment; 0 means derived from the field's type.
    int32_t alignment = 0;

    static MV_STRUCTURE_FIELD make(std::string name) {
        MV_STRUCTURE_FIELD field;
        field.name = std::move(name);
        return field;
    }
    static MV_STRUCTURE_FIELD make_array(std::string name, MV_DIMENSIONS dimensions) {
        MV_STRUCTURE_FIELD field = make(std::move(name));
        field.dimensions = std::move(dimensions);
        return field;
    }

    void set_mv_type(int32_t value) { mv_type = value; }
    void set_value_type_id(int32_t value) { value_type_id = value; }
    void set_internal_index(int32_t value) { internal_index = value; }
    void set_c_offset(int32_t value) { c_offset = value; }
};

class MV_STRUCTURE {
public:
    std::vector<MV_STRUCTURE_FIELD> fields;
    // Field positions in `fields` by declared name; the later of two equal
    // names is the entry. The keys are the fields' own names, which stay in
    // place while the descriptor lives, moved or not; a descriptor is
    // therefore never copied.
    std::unordered_map<std::string_view, size_t> field_table;
    bool is_union = false;
    bool is_struct = true;
    bool has_bitfields = false;
    int32_t size = 0;
    // Explicit alignment of the whole structure; 0 means none.
    int32_t alignment = 0;

    MV_STRUCTURE() = default;
    MV_STRUCTURE(MV_STRUCTURE&&) = default;
    MV_STRUCTURE& operator=(MV_STRUCTURE&&) = default;
    MV_STRUCTURE(const MV_STRUCTURE&) = delete;
    MV_STRUCTURE& operator=(const MV_STRUCTURE&) = delete;

    static MV_STRUCTURE make(bool is_struct, std::vector<MV_STRUCTURE_FIELD> fields) {
        MV_STRUCTURE structure;
        structure.is_struct = is_struct;
        structure.is_union = !is_struct;
        structure.fields = std::move(fields);
        structure.field_table.reserve(structure.fields.size());
        for (size_t i = 0; i < structure.fields.size(); ++i) {
            structure.field_table.insert_or_assign(structure.fields[i].name, i);
            structure.has_bitfields = structure.has_bitfields || structure.fields[i].is_bitfield;
        }
        return structure;
    }
    static MV_STRUCTURE make_struct(std::vector<MV_STRUCTURE_FIELD> fields) {
        return make(true, std::move(fields));
    }

    // The field under `name` in `field_table`, or null.
    const MV_STRUCTURE_FIELD* field_named(std::string_view name) const {
        auto entry = field_table.find(name);
        return entry == field_table.end() ? nullptr : &fields[entry->second];
    }

    void set_size(int32_t value) { size = value; }
};

}  // namespace vestra
