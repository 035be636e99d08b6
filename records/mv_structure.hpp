// Descriptors of a record's raw memory layout: the structure (its fields in
// declaration order, a name table, its size) and each field (its type code,
// value class, mirror and offset). A record class builds its descriptor once
// and the layout pass fills in the numbers; nothing changes it afterwards.
// Header-only data: the memory layer reads descriptors through blank record
// instances without linking the record layer. Tested by
// tests/records/record_layout_test.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Field positions by declared name: a hash table with open addressing,
// keys compared by content, that keeps positions only and reads the names
// from the fields it indexes. Made once per descriptor.
class MV_FIELD_TABLE {
public:
    // Indexes `fields`, first to last: the later of two equal names is the
    // entry.
    void index(const std::vector<MV_STRUCTURE_FIELD>& fields) {
        size_t capacity = 4;
        while (capacity < 2 * fields.size()) capacity *= 2;
        slots_.assign(capacity, EMPTY);
        for (size_t i = 0; i < fields.size(); ++i) {
            slots_[slot_for(fields, fields[i].name)] = static_cast<int32_t>(i);
        }
    }

    // The position of the field named `name`, or -1.
    int32_t find(const std::vector<MV_STRUCTURE_FIELD>& fields, std::string_view name) const {
        return slots_.empty() ? EMPTY : slots_[slot_for(fields, name)];
    }

private:
    static constexpr int32_t EMPTY = -1;

    static uint32_t hash_of(std::string_view name) {
        uint32_t hash = 2166136261u;
        for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
        return hash;
    }

    // The slot holding `name`, or the empty one where it would go.
    size_t slot_for(const std::vector<MV_STRUCTURE_FIELD>& fields, std::string_view name) const {
        size_t mask = slots_.size() - 1;
        size_t slot = hash_of(name) & mask;
        while (slots_[slot] != EMPTY && fields[static_cast<size_t>(slots_[slot])].name != name) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    std::vector<int32_t> slots_;
};

class MV_STRUCTURE {
public:
    std::vector<MV_STRUCTURE_FIELD> fields;
    // Field positions in `fields` by declared name; the later of two equal
    // names is the entry.
    MV_FIELD_TABLE field_table;
    bool is_union = false;
    bool is_struct = true;
    bool has_bitfields = false;
    int32_t size = 0;
    // Explicit alignment of the whole structure; 0 means none.
    int32_t alignment = 0;

    static MV_STRUCTURE make(bool is_struct, std::vector<MV_STRUCTURE_FIELD> fields) {
        MV_STRUCTURE structure;
        structure.is_struct = is_struct;
        structure.is_union = !is_struct;
        structure.fields = std::move(fields);
        structure.field_table.index(structure.fields);
        for (const MV_STRUCTURE_FIELD& field : structure.fields) {
            structure.has_bitfields = structure.has_bitfields || field.is_bitfield;
        }
        return structure;
    }
    static MV_STRUCTURE make_struct(std::vector<MV_STRUCTURE_FIELD> fields) {
        return make(true, std::move(fields));
    }

    // The field under `name` in `field_table`, or null.
    const MV_STRUCTURE_FIELD* field_named(std::string_view name) const {
        int32_t position = field_table.find(fields, name);
        return position < 0 ? nullptr : &fields[static_cast<size_t>(position)];
    }

    void set_size(int32_t value) { size = value; }
};

}  // namespace vestra
