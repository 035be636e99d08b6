/*
 * Pins down the layout pass, which turns a record class's descriptor and mirrors into field
 * offsets, type codes, value classes and a size. Tables fix the result for the engine records, and
 * small records declared here cover alignment, unions, nesting, name lookup and failures. A layout
 * runs when a class is first asked for it, and its result or its error is kept, so some tests
 * depend on being the first to ask. The last part lays the records out again with the type mapper
 * supplying the facts and compares both results. It also exercises the table that finds fields by
 * name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory/mv_array_array.hpp"
#include "memory/mv_utilities.hpp"
#include "records/engine_records.hpp"
#include "tests/records/inert_mirror.hpp"

namespace vestra {
namespace {

// ---------------------------------------------------------------------------
// The engine records: every field's offset, type code and value class.

struct FIELD_PIN {
    const char* name;
    int32_t offset;
    int32_t mv_type;
    const char* value_class;
};

struct RECORD_PIN {
    const char* record;
    // A function rather than a descriptor, so the layout isn't requested until the test calls it.
    const MV_STRUCTURE& (*structure)();
    int32_t size;
    std::vector<FIELD_PIN> fields;
};

constexpr const char* BYTES = "MV_NATURAL_8_POINTER";

// The fields are listed in descriptor order, because the test pairs them by index. Pointers take 8
// bytes but align at 4: in PD_MATCH_DATA three 32-bit numbers end at 12, and offset_vector starts
// right there. Its size, 244 + 8 = 252, is a multiple of 4 and not of 8.
const std::vector<RECORD_PIN>& engine_record_pins() {
    static const std::vector<RECORD_PIN> pins = {
        {"PD_COMPILED_PATTERN",
         &PD_COMPILED_PATTERN::structure,
         48,
         {{"magic_number", 0, 8, "NATURAL_32"},
          {"size", 4, 8, "NATURAL_32"},
          {"options", 8, 8, "NATURAL_32"},
          {"flags", 12, 7, "NATURAL_16"},
          {"max_lookbehind", 14, 7, "NATURAL_16"},
          {"top_bracket", 16, 7, "NATURAL_16"},
          {"top_backref", 18, 7, "NATURAL_16"},
          {"first_char", 20, 7, "NATURAL_16"},
          {"req_char", 22, 7, "NATURAL_16"},
          {"name_table_offset", 24, 7, "NATURAL_16"},
          {"name_entry_size", 26, 7, "NATURAL_16"},
          {"name_count", 28, 7, "NATURAL_16"},
          {"ref_count", 30, 7, "NATURAL_16"},
          {"tables", 32, 14, BYTES},
          {"nullpad", 40, 14, BYTES}}},
        {"PD_COMPILE_DATA",
         &PD_COMPILE_DATA::structure,
         160,
         {{"lcc", 0, 14, BYTES},
          {"fcc", 8, 14, BYTES},
          {"cbits", 16, 14, BYTES},
          {"ctypes", 24, 14, BYTES},
          {"start_workspace", 32, 14, BYTES},
          {"start_code", 40, 14, BYTES},
          {"start_pattern", 48, 14, BYTES},
          {"end_pattern", 56, 14, BYTES},
          {"open_caps", 64, 14, "MV_CLASS_POINTER [PD_OPEN_CAPITEM]"},
          {"hwm", 72, 14, BYTES},
          {"name_table", 80, 14, BYTES},
          {"names_found", 88, 4, "INTEGER_32"},
          {"name_entry_size", 92, 4, "INTEGER_32"},
          {"workspace_size", 96, 4, "INTEGER_32"},
          {"bracount", 100, 8, "NATURAL_32"},
          {"final_bracount", 104, 4, "INTEGER_32"},
          {"max_lookbehind", 108, 4, "INTEGER_32"},
          {"top_backref", 112, 4, "INTEGER_32"},
          {"backref_map", 116, 8, "NATURAL_32"},
          {"assert_depth", 120, 4, "INTEGER_32"},
          {"external_options", 124, 4, "INTEGER_32"},
          {"external_flags", 128, 4, "INTEGER_32"},
          {"req_varyopt", 132, 4, "INTEGER_32"},
          {"had_accept", 136, 4, "INTEGER_32"},
          {"had_pruneorskip", 140, 4, "INTEGER_32"},
          {"check_lookbehind", 144, 4, "INTEGER_32"},
          {"nltype", 148, 4, "INTEGER_32"},
          {"nllen", 152, 4, "INTEGER_32"},
          {"nl", 156, 15, "MV_NATURAL_8_ARRAY"}}},
        {"PD_MATCH_DATA",
         &PD_MATCH_DATA::structure,
         252,
         {{"match_call_count", 0, 8, "NATURAL_32"},
          {"match_limit", 4, 8, "NATURAL_32"},
          {"match_limit_recursion", 8, 8, "NATURAL_32"},
          {"offset_vector", 12, 14, "MV_INTEGER_32_POINTER"},
          {"offset_end", 20, 4, "INTEGER_32"},
          {"offset_max", 24, 4, "INTEGER_32"},
          {"nltype", 28, 4, "INTEGER_32"},
          {"nllen", 32, 4, "INTEGER_32"},
          {"name_count", 36, 4, "INTEGER_32"},
          {"name_entry_size", 40, 4, "INTEGER_32"},
          {"name_table", 44, 14, BYTES},
          {"nl", 52, 15, "MV_NATURAL_8_ARRAY"},
          {"lcc", 56, 14, BYTES},
          {"fcc", 64, 14, BYTES},
          {"ctypes", 72, 14, BYTES},
          {"offset_overflow", 80, 4, "INTEGER_32"},
          {"notbol", 84, 4, "INTEGER_32"},
          {"noteol", 88, 4, "INTEGER_32"},
          {"utf", 92, 4, "INTEGER_32"},
          {"jscript_compat", 96, 4, "INTEGER_32"},
          {"use_ucp", 100, 4, "INTEGER_32"},
          {"endonly", 104, 4, "INTEGER_32"},
          {"notempty", 108, 4, "INTEGER_32"},
          {"notempty_atstart", 112, 4, "INTEGER_32"},
          {"hitend", 116, 4, "INTEGER_32"},
          {"bsr_anycrlf", 120, 4, "INTEGER_32"},
          {"hasthen", 124, 4, "INTEGER_32"},
          {"ignore_skip_arg", 128, 4, "INTEGER_32"},
          {"start_code", 132, 14, BYTES},
          {"start_subject", 140, 14, BYTES},
          {"end_subject", 148, 14, BYTES},
          {"start_match_ptr", 156, 14, BYTES},
          {"end_match_ptr", 164, 14, BYTES},
          {"start_used_ptr", 172, 14, BYTES},
          {"partial", 180, 4, "INTEGER_32"},
          {"end_offset_top", 184, 4, "INTEGER_32"},
          {"capture_last", 188, 4, "INTEGER_32"},
          {"start_offset", 192, 4, "INTEGER_32"},
          {"match_function_type", 196, 4, "INTEGER_32"},
          {"eptrchain", 200, 14, "MV_CLASS_POINTER [PD_EPTRBLOCK]"},
          {"eptrn", 208, 4, "INTEGER_32"},
          {"recursive", 212, 14, "MV_CLASS_POINTER [PD_RECURSION_INFO]"},
          {"callout_data", 220, 14, "MV_VOID_POINTER"},
          {"mark", 228, 14, BYTES},
          {"nomatch_mark", 236, 14, BYTES},
          {"once_target", 244, 14, BYTES}}},
        {"PD_VESTRA_EXTRA",
         &PD_VESTRA_EXTRA::structure,
         52,
         {{"flags", 0, 8, "NATURAL_32"},
          {"study_data", 4, 14, "MV_VOID_POINTER"},
          {"match_limit", 12, 8, "NATURAL_32"},
          {"callout_data", 16, 14, "MV_VOID_POINTER"},
          {"tables", 24, 14, BYTES},
          {"match_limit_recursion", 32, 8, "NATURAL_32"},
          {"mark", 36, 14, "MV_POINTER_POINTER [NATURAL_8]"},
          {"executable_jit", 44, 14, "MV_VOID_POINTER"}}},
        {"PD_VESTRA_STUDY_DATA",
         &PD_VESTRA_STUDY_DATA::structure,
         44,
         {{"size", 0, 8, "NATURAL_32"},
          {"flags", 4, 8, "NATURAL_32"},
          {"start_bits", 8, 15, "MV_NATURAL_8_ARRAY"},
          {"minlength", 40, 8, "NATURAL_32"}}},
        {"PD_VESTRA_CALLOUT_BLOCK",
         &PD_VESTRA_CALLOUT_BLOCK::structure,
         68,
         {{"version", 0, 4, "INTEGER_32"},
          {"callout_number", 4, 4, "INTEGER_32"},
          {"offset_vector", 8, 14, "MV_INTEGER_32_POINTER"},
          {"subject", 16, 14, "MV_INTEGER_8_POINTER"},
          {"subject_length", 24, 4, "INTEGER_32"},
          {"start_match", 28, 4, "INTEGER_32"},
          {"current_position", 32, 4, "INTEGER_32"},
          {"capture_top", 36, 4, "INTEGER_32"},
          {"capture_last", 40, 4, "INTEGER_32"},
          {"callout_data", 44, 14, "MV_VOID_POINTER"},
          {"pattern_position", 52, 4, "INTEGER_32"},
          {"next_item_length", 56, 4, "INTEGER_32"},
          {"mark", 60, 14, BYTES}}},
        {"PD_EPTRBLOCK",
         &PD_EPTRBLOCK::structure,
         16,
         {{"epb_prev", 0, 14, "MV_CLASS_POINTER [PD_EPTRBLOCK]"},
          {"epb_saved_eptr", 8, 14, BYTES}}},
        {"PD_RECURSION_INFO",
         &PD_RECURSION_INFO::structure,
         32,
         {{"prevrec", 0, 14, "MV_CLASS_POINTER [PD_RECURSION_INFO]"},
          {"group_num", 8, 8, "NATURAL_32"},
          {"offset_save", 12, 14, "MV_INTEGER_32_POINTER"},
          {"saved_max", 20, 4, "INTEGER_32"},
          {"subject_position", 24, 14, BYTES}}},
        {"PD_OPEN_CAPITEM",
         &PD_OPEN_CAPITEM::structure,
         12,
         {{"next", 0, 14, "MV_CLASS_POINTER [PD_OPEN_CAPITEM]"},
          {"number", 8, 7, "NATURAL_16"},
          {"flag", 10, 7, "NATURAL_16"}}},
        {"PD_BRANCH_CHAIN",
         &PD_BRANCH_CHAIN::structure,
         16,
         {{"outer", 0, 14, "MV_CLASS_POINTER [PD_BRANCH_CHAIN]"},
          {"current_branch", 8, 14, BYTES}}},
        {"PD_VERBITEM",
         &PD_VERBITEM::structure,
         12,
         {{"len", 0, 4, "INTEGER_32"}, {"op", 4, 4, "INTEGER_32"}, {"op_arg", 8, 4, "INTEGER_32"}}},
    };
    return pins;
}

TEST(EngineRecordLayout, EveryFieldSitsWhereTheLayoutRulePutsIt) {
    for (const RECORD_PIN& pin : engine_record_pins()) {
        SCOPED_TRACE(pin.record);
        const MV_STRUCTURE& laid_out = pin.structure();
        EXPECT_EQ(laid_out.size, pin.size);
        EXPECT_TRUE(laid_out.is_struct);
        EXPECT_FALSE(laid_out.is_union);
        EXPECT_FALSE(laid_out.has_bitfields);
        // The loop below indexes both lists, so a missing field must end the test here. The size
        // check above has reported by then.
        ASSERT_EQ(laid_out.fields.size(), pin.fields.size());
        for (size_t k = 0; k < pin.fields.size(); ++k) {
            const MV_STRUCTURE_FIELD& field = laid_out.fields[k];
            SCOPED_TRACE(pin.fields[k].name);
            EXPECT_EQ(field.name, pin.fields[k].name);
            EXPECT_EQ(field.c_offset, pin.fields[k].offset);
            EXPECT_EQ(field.mv_type, pin.fields[k].mv_type);
            // Names are compared because type ids are handed out by the registry, and a table of
            // numbers would depend on that.
            EXPECT_EQ(TYPE_REGISTRY::name_of(field.value_type_id), pin.fields[k].value_class);
            // These records build descriptor and mirrors from one field list, so the mirror index
            // equals the position. CASED_RECORD below is a case where it doesn't.
            EXPECT_EQ(field.internal_index, static_cast<int32_t>(k));
            EXPECT_EQ(field.dimensions.has_value(), field.mv_type == MV_TYPE_ARRAY);
            // The lookup must give the very element of `fields`, not an equal copy.
            EXPECT_EQ(laid_out.field_named(field.name), &field);
        }
    }
}

TEST(EngineRecordLayout, ArrayFieldsCarryTheirDimension) {
    // field_named gives a null pointer for an unknown name, so these dereferences rely on the
    // fields being present.
    EXPECT_EQ(*PD_COMPILE_DATA::structure().field_named("nl")->dimensions, MV_DIMENSIONS{4});
    EXPECT_EQ(*PD_MATCH_DATA::structure().field_named("nl")->dimensions, MV_DIMENSIONS{4});
    EXPECT_EQ(*PD_VESTRA_STUDY_DATA::structure().field_named("start_bits")->dimensions,
              MV_DIMENSIONS{32});
}

TEST(EngineRecordLayout, FieldOffsetAnswersByNameOnAFreshRecord) {
    // The offset depends on the class as well as the name: nllen is at 152 in one record and at 32
    // in the other. No block has been allocated for any of these calls.
    EXPECT_EQ(PD_COMPILE_DATA::make().field_offset("nllen"), 152);
    EXPECT_EQ(PD_MATCH_DATA::make().field_offset("nllen"), 32);
    EXPECT_EQ(PD_MATCH_DATA::make().field_offset("offset_vector"), 12);
    EXPECT_EQ(PD_COMPILED_PATTERN::make().field_offset("tables"), 32);
    EXPECT_EQ(PD_COMPILED_PATTERN::make().field_offset("nullpad"), 40);
    EXPECT_EQ(PD_VESTRA_STUDY_DATA::make().field_offset("minlength"), 40);
    EXPECT_EQ(PD_COMPILED_PATTERN::make().structure_size(), 48);
    // Lookup is exact about case. An unknown name throws instead of returning an offset that a
    // caller might use.
    EXPECT_THROW(PD_MATCH_DATA::make().field_offset("NLLEN"), CHECK_VIOLATION);
    EXPECT_THROW(PD_MATCH_DATA::make().field_offset("no_such_field"), CHECK_VIOLATION);
}

TEST(EngineRecordRegistry, RecordViewDerivationsResolveByName) {
    TYPE_ID eptrblock = PD_EPTRBLOCK::type_id();
    EXPECT_EQ(TYPE_REGISTRY::name_of(eptrblock), "PD_EPTRBLOCK");
    // The registry spells a derived type with a blank before the bracket, and the lookup by name
    // needs that spelling.
    EXPECT_EQ(TYPE_REGISTRY::type_id_for_name("MV_CLASS_POINTER [PD_EPTRBLOCK]"),
              MV_CLASS_POINTER<PD_EPTRBLOCK>::type_id());
    EXPECT_EQ(TYPE_REGISTRY::type_id_for_name("MV_CLASS_ARRAY [PD_EPTRBLOCK]"),
              MV_CLASS_ARRAY<PD_EPTRBLOCK>::type_id());
    // An id of 0 or more means that the name was resolved; the id itself doesn't matter.
    EXPECT_GE(TYPE_REGISTRY::type_id_for_name("MV_CLASS_ARRAY [MV_CLASS]"), 0);
    // The flag chooses the view class for the element type: true gives the pointer class, false
    // the array class.
    EXPECT_EQ(MV_UTILITIES::effective_type_id(true, eptrblock),
              MV_CLASS_POINTER<PD_EPTRBLOCK>::type_id());
    EXPECT_EQ(MV_UTILITIES::effective_type_id(false, eptrblock),
              MV_CLASS_ARRAY<PD_EPTRBLOCK>::type_id());
}

TEST(EngineRecordRegistry, RecordClassesAndTheirViewsConform) {
    // Deriving the generic classes from ANY gives the widest pointer type and the widest array
    // type, against which the record views are compared.
    TYPE_ID pointer_of_any = TYPE_REGISTRY::add_derivation(mv_pointer_generic_id(), {ANY_TYPE_ID});
    TYPE_ID array_of_any = TYPE_REGISTRY::add_derivation(mv_array_generic_id(), {ANY_TYPE_ID});
    struct CONFORMANCE {
        TYPE_ID type;
        TYPE_ID other;
        bool conforms;
    };
    // The relation runs one way: an array view conforms to the pointer view of the same record,
    // but a pointer view doesn't conform to an array. The element class counts as well, so an
    // array of PD_VERBITEM is not a pointer to PD_EPTRBLOCK.
    const CONFORMANCE cases[] = {
        {PD_COMPILE_DATA::type_id(), MV_CLASS::type_id(), true},
        {PD_COMPILE_DATA::type_id(), pointer_of_any, false},
        {MV_CLASS_POINTER<PD_VERBITEM>::type_id(), pointer_of_any, true},
        {MV_CLASS_POINTER<PD_VERBITEM>::type_id(), array_of_any, false},
        {MV_CLASS_ARRAY<PD_VERBITEM>::type_id(), array_of_any, true},
        {MV_CLASS_ARRAY<PD_VERBITEM>::type_id(), MV_CLASS_POINTER<PD_VERBITEM>::type_id(), true},
        {MV_CLASS_ARRAY<PD_VERBITEM>::type_id(), MV_CLASS_POINTER<PD_EPTRBLOCK>::type_id(), false},
    };
    for (const CONFORMANCE& c : cases) {
        EXPECT_EQ(TYPE_REGISTRY::conforms_to(c.type, c.other), c.conforms)
            << TYPE_REGISTRY::name_of(c.type) << " to " << TYPE_REGISTRY::name_of(c.other);
    }
}

TEST(EngineRecordRegistry, TypeMapperCodesForRecordsAndTheirViews) {
    // A record is a structure in itself, while its two view classes map to the pointer and array
    // codes like the views of plain numbers.
    EXPECT_EQ(MV_UTILITIES::mv_type_code(PD_COMPILE_DATA::type_id()), MV_TYPE_STRUCTURE);
    EXPECT_EQ(MV_UTILITIES::mv_type_code(MV_CLASS_POINTER<PD_COMPILE_DATA>::type_id()),
              MV_TYPE_POINTER);
    EXPECT_EQ(MV_UTILITIES::mv_type_code(MV_CLASS_ARRAY<PD_VERBITEM>::type_id()), MV_TYPE_ARRAY);
}

TEST(EngineRecordRegistry, BlankInstancesAreRecordsAndViews) {
    std::unique_ptr<ANY_OBJECT> record = TYPE_REGISTRY::blank_instance(PD_OPEN_CAPITEM::type_id());
    // blank_instance returns the general object type. The cast finds out whether it really is a
    // described record, and the ASSERT keeps a null result from being used below.
    const auto* described = dynamic_cast<const MV_DESCRIBED_RECORD*>(record.get());
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(record->dynamic_type_id(), PD_OPEN_CAPITEM::type_id());
    EXPECT_EQ(described->structure_size(), 12);
    MV_RECORD_ALIGNMENT_FACTS facts = described->alignment_facts();
    EXPECT_EQ(facts.structure_alignment, 0);
    EXPECT_EQ(facts.field_count, 3);
    // The type of the first field matters because a nested record aligns as its first field, which
    // NestedRecords checks further down.
    EXPECT_EQ(facts.first_field_value_type_id, MV_CLASS_POINTER<PD_OPEN_CAPITEM>::type_id());

    std::unique_ptr<ANY_OBJECT> view =
        TYPE_REGISTRY::blank_instance(MV_CLASS_ARRAY<PD_VERBITEM>::type_id());
    auto* as_view = dynamic_cast<MV_VIEW_OBJECT*>(view.get());
    ASSERT_NE(as_view, nullptr);
    // No memory is behind this view. The byte count follows from the dimension and the class
    // alone: 3 items of 12 bytes are 36.
    as_view->make_from_pointer_with_dimensions(nullptr, {3});
    EXPECT_EQ(as_view->view().byte_count(), 36);
}

// ---------------------------------------------------------------------------
// Small layouts declared here.

#define N16_N8_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(wide, uint16_t) FIELD_WITHOUT_SETTER(narrow, uint8_t)
// wide takes bytes 0 and 1, narrow byte 2. The 3 bytes are rounded up to the alignment of 2, which
// gives 4.
class N16_N8_RECORD final : public MV_RECORD<N16_N8_RECORD> {
    VESTRA_RECORD(N16_N8_RECORD, N16_N8_FIELDS)
};

#define N8_I64_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(small, uint8_t) FIELD_WITHOUT_SETTER(large, int64_t)
// An eight-byte integer aligns at 4, so large starts at 4 and the size is 12. Alignment at 8 would
// give 8 and 16.
class N8_I64_RECORD final : public MV_RECORD<N8_I64_RECORD> {
    VESTRA_RECORD(N8_I64_RECORD, N8_I64_FIELDS)
};

#define BYTES_3_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    ARRAY_FIELD(bytes, MV_NATURAL_8_ARRAY, 3)
// Bytes align at 1, so nothing is rounded and the size stays odd.
class BYTES_3_RECORD final : public MV_RECORD<BYTES_3_RECORD> {
    VESTRA_RECORD(BYTES_3_RECORD, BYTES_3_FIELDS)
};

#define BYTES_3_N16_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    ARRAY_FIELD(bytes, MV_NATURAL_8_ARRAY, 3) FIELD_WITHOUT_SETTER(wide, uint16_t)
// Both members start at 0. The array needs 3 bytes and the number 2, so the size is 3, and it is
// not rounded up to the number's alignment.
class BYTES_3_N16_UNION final : public MV_RECORD<BYTES_3_N16_UNION> {
    VESTRA_RECORD_MIRRORS(BYTES_3_N16_UNION, BYTES_3_N16_FIELDS)
    static MV_STRUCTURE new_structure() {
        // The first argument tells a struct from a union; false makes the union.
        return MV_STRUCTURE::make(false, {MV_STRUCTURE_FIELD::make_array("bytes", {3}),
                                          MV_STRUCTURE_FIELD::make("wide")});
    }
};

#define NO_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD)
// An empty field list is allowed and gives a size of 0.
class EMPTY_RECORD final : public MV_RECORD<EMPTY_RECORD> {
    VESTRA_RECORD(EMPTY_RECORD, NO_FIELDS)
};

// Every alignment counts, not only the first field's.
#define MIXED_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(tag, uint8_t)                         \
    FIELD_WITHOUT_SETTER(count, int32_t)                       \
    FIELD_WITHOUT_SETTER(truth, bool)                          \
    FIELD_WITHOUT_SETTER(ratio, double)                        \
    FIELD_WITHOUT_SETTER(half, int16_t)                        \
    FIELD_WITHOUT_SETTER(at, MV_NATURAL_16_POINTER)            \
    ARRAY_FIELD(words, MV_NATURAL_16_ARRAY, 3)
// tag is at 0, count at 4 and truth at 8. ratio moves from 9 to 12 and ends at 20, half ends at
// 22, at moves to 24 and ends at 32. words then takes 6 bytes to 38, and rounding to 4 gives 40.
class MIXED_RECORD final : public MV_RECORD<MIXED_RECORD> {
    VESTRA_RECORD(MIXED_RECORD, MIXED_FIELDS)
};

// Descriptor names in upper case reach the lower-case mirrors; two
// descriptor fields share one mirror.
#define CASED_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(first, uint8_t) FIELD_WITHOUT_SETTER(second, uint32_t)
class CASED_RECORD final : public MV_RECORD<CASED_RECORD> {
    VESTRA_RECORD_MIRRORS(CASED_RECORD, CASED_FIELDS)
    static MV_STRUCTURE new_structure() {
        // Three descriptor fields over two mirrors: FIRST takes byte 0, and the two named second
        // each get a place of their own, at 4 and at 8, for a size of 12.
        return MV_STRUCTURE::make_struct({MV_STRUCTURE_FIELD::make("FIRST"),
                                          MV_STRUCTURE_FIELD::make("second"),
                                          MV_STRUCTURE_FIELD::make("second")});
    }
};

struct LAYOUT_CASE {
    const char* name;
    const MV_STRUCTURE& (*structure)();
    // Expected offsets in descriptor order, one for each descriptor field, so repeated names count
    // separately.
    std::vector<int32_t> offsets;
    int32_t size;
};

TEST(SmallLayouts, PlaceFieldsAtTheirAlignmentAndRoundTheSize) {
    const LAYOUT_CASE cases[] = {
        {"NATURAL_16 then NATURAL_8", &N16_N8_RECORD::structure, {0, 2}, 4},
        {"INTEGER_64 after NATURAL_8 aligns at 4", &N8_I64_RECORD::structure, {0, 4}, 12},
        {"a NATURAL_8 array of 3 alone", &BYTES_3_RECORD::structure, {0}, 3},
        {"a union is as large as its largest member, unrounded",
         &BYTES_3_N16_UNION::structure,
         {0, 0},
         3},
        {"no fields", &EMPTY_RECORD::structure, {}, 0},
        {"mixed kinds", &MIXED_RECORD::structure, {0, 4, 8, 12, 20, 24, 32}, 40},
        {"upper-case and repeated names", &CASED_RECORD::structure, {0, 4, 8}, 12},
    };
    for (const LAYOUT_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const MV_STRUCTURE& laid_out = c.structure();
        EXPECT_EQ(laid_out.size, c.size);
        // Collected first and compared as a whole, so a failure prints all offsets and a wrong
        // field count fails too.
        std::vector<int32_t> offsets;
        for (const MV_STRUCTURE_FIELD& field : laid_out.fields) offsets.push_back(field.c_offset);
        EXPECT_EQ(offsets, c.offsets);
    }
}

TEST(SmallLayouts, UnionIsMarkedAsSuch) {
    const MV_STRUCTURE& laid_out = BYTES_3_N16_UNION::structure();
    EXPECT_TRUE(laid_out.is_union);
    EXPECT_FALSE(laid_out.is_struct);
}

TEST(SmallLayouts, NamesMapToLowerCaseMirrorsAndTheLaterEqualNameIsTheEntry) {
    const MV_STRUCTURE& laid_out = CASED_RECORD::structure();
    EXPECT_EQ(laid_out.fields[0].internal_index, 0);
    EXPECT_EQ(laid_out.fields[1].internal_index, 1);
    // Both fields named second use mirror 1, though each has its own offset.
    EXPECT_EQ(laid_out.fields[2].internal_index, 1);
    EXPECT_EQ(laid_out.field_named("second"), &laid_out.fields[2]);
    EXPECT_EQ(laid_out.field_named("FIRST"), &laid_out.fields[0]);
    // Only the way from a descriptor field to its mirror ignores case. The field table keeps the
    // name as it was declared, so the lower-case spelling isn't found.
    EXPECT_EQ(laid_out.field_named("first"), nullptr);
    // The later field of that name is at 8, and it is the one that answers.
    EXPECT_EQ(CASED_RECORD::field_offset("second"), 8);
}

TEST(SmallLayouts, TypeCodesAndValueClassesOfEveryKind) {
    const MV_STRUCTURE& laid_out = MIXED_RECORD::structure();
    // One pair for each field of MIXED_RECORD in order: the type code and the registered name of
    // the value class. All pointers share one code, and the name tells what they point at.
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {MV_TYPE_NATURAL_8, "NATURAL_8"},       {MV_TYPE_INTEGER_32, "INTEGER_32"},
        {MV_TYPE_BOOLEAN, "BOOLEAN"},           {MV_TYPE_REAL_64, "REAL_64"},
        {MV_TYPE_INTEGER_16, "INTEGER_16"},     {MV_TYPE_POINTER, "MV_NATURAL_16_POINTER"},
        {MV_TYPE_ARRAY, "MV_NATURAL_16_ARRAY"},
    };
    ASSERT_EQ(laid_out.fields.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(laid_out.fields[k].mv_type, expected[k].first) << k;
        EXPECT_EQ(TYPE_REGISTRY::name_of(laid_out.fields[k].value_type_id), expected[k].second);
    }
}

// A record whose fields are records: the nested class is laid out first
// and aligns as its first field, but its largest alignment rounds the
// enclosing size.
#define INNER_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(tag, uint8_t) FIELD(count, uint32_t)
// tag is at 0 and count at 4, so the record has 8 bytes. Its first field is a byte, so its own
// alignment is 1.
class INNER_RECORD final : public MV_RECORD<INNER_RECORD> {
    VESTRA_RECORD(INNER_RECORD, INNER_FIELDS)
};

#define OUTER_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD(lead, uint8_t) FIELD(inner, INNER_RECORD)
// lead takes byte 0 and inner follows directly at 1, ending at 9. The largest alignment inside it
// is 4, so the size becomes 12 rather than 9.
class OUTER_RECORD final : public MV_RECORD<OUTER_RECORD> {
    VESTRA_RECORD(OUTER_RECORD, OUTER_FIELDS)
};

TEST(NestedRecords, AlignAsTheirFirstFieldAndRoundByTheirLargest) {
    EXPECT_EQ(MV_UTILITIES::c_alignment(INNER_RECORD::type_id()), 1);
    const MV_STRUCTURE& laid_out = OUTER_RECORD::structure();
    EXPECT_EQ(laid_out.fields[1].mv_type, MV_TYPE_STRUCTURE);
    EXPECT_EQ(laid_out.fields[1].value_type_id, INNER_RECORD::type_id());
    EXPECT_EQ(laid_out.fields[1].c_offset, 1);
    EXPECT_EQ(INNER_RECORD::structure_size(), 8);
    EXPECT_EQ(laid_out.size, 12);
}

TEST(NestedRecords, ViewsAndWritesGoThroughTheNestedBlock) {
    auto block = MV_NATURAL_8_ARRAY::make_with_dimensions({12});
    // Byte 1 of the outer block is byte 0 of the nested record, its tag.
    block.put_at(7, 1);
    OUTER_RECORD outer = OUTER_RECORD::make_from_pointer(block.c_pointer());
    EXPECT_EQ(outer.inner.tag, 7);
    // The nested mirror is itself a record bound to the inside of the outer block, not a copy of
    // those bytes.
    EXPECT_EQ(outer.inner.internal_c_pointer(), block.plus(1).c_pointer());

    outer.inner.set_count(0x01020304);
    // count is at 4 within inner, and 1 + 4 = 5 in the outer block. The lowest byte is stored
    // first, so 0x04 is found there.
    EXPECT_EQ(block.item_at(5), 0x04);

    INNER_RECORD replacement = INNER_RECORD::make();
    replacement.set_tag(9);
    // Setting a record field carries the replacement's values into the block. The mirror stays a
    // view at offset 1 and doesn't take over a block of the replacement.
    outer.set_inner(std::move(replacement));
    EXPECT_EQ(block.item_at(1), 9);
    EXPECT_EQ(outer.inner.internal_c_pointer(), block.plus(1).c_pointer());
    EXPECT_FALSE(outer.inner.is_allocated_memory());
}

// ---------------------------------------------------------------------------
// Layout errors, kept for every later request.

int32_t missing_mirror_asks = 0;
// Used as a mirror's declared type. The function runs when the layout asks, so it can count the
// request.
TYPE_ID counted_integer() {
    ++missing_mirror_asks;
    return INTEGER_32_TYPE_ID;
}

#define MISSING_MIRROR_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(present, DECLARED_BY<&counted_integer>)
class MISSING_MIRROR_RECORD final : public MV_RECORD<MISSING_MIRROR_RECORD> {
    VESTRA_RECORD_MIRRORS(MISSING_MIRROR_RECORD, MISSING_MIRROR_FIELDS)
    static MV_STRUCTURE new_structure() {
        // present comes first, so the pass asks for its type before it fails on absent, which has
        // no mirror.
        return MV_STRUCTURE::make_struct(
            {MV_STRUCTURE_FIELD::make("present"), MV_STRUCTURE_FIELD::make("absent")});
    }
};

TEST(LayoutErrors, AFieldWithoutMirrorFailsAndTheFailureIsKept) {
    EXPECT_THROW(MISSING_MIRROR_RECORD::structure_size(), CHECK_VIOLATION);
    // This holds only if no other code has asked for this class's layout before; the counter is
    // global to the test program.
    EXPECT_EQ(missing_mirror_asks, 1);
    EXPECT_THROW(MISSING_MIRROR_RECORD::structure_size(), CHECK_VIOLATION);
    // Binding needs the layout too, so even a null address meets the kept error.
    EXPECT_THROW(MISSING_MIRROR_RECORD::make_from_pointer(nullptr), CHECK_VIOLATION);
    EXPECT_THROW(MISSING_MIRROR_RECORD::make().c_pointer(), CHECK_VIOLATION);
    // Still one: the later requests got the kept failure without another pass over the fields.
    EXPECT_EQ(missing_mirror_asks, 1);
}

// ANY names no concrete kind, so there is no layout for it.
TYPE_ID untyped() { return ANY_TYPE_ID; }
// A string is a known type but has no place in a native block, and the resulting error names it.
TYPE_ID text() { return STRING_TYPE_ID; }
// An array type with no length. ARRAY_FIELD would supply the dimensions; a field declared by type
// alone has none.
TYPE_ID array_of_bytes() {
    return TYPE_REGISTRY::add_derivation(mv_array_generic_id(), {NATURAL_8_TYPE_ID});
}

#define UNTYPED_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(anything, DECLARED_BY<&untyped>)
class UNTYPED_RECORD final : public MV_RECORD<UNTYPED_RECORD> {
    VESTRA_RECORD(UNTYPED_RECORD, UNTYPED_FIELDS)
};

#define TEXT_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(words, DECLARED_BY<&text>)
class TEXT_RECORD final : public MV_RECORD<TEXT_RECORD> {
    VESTRA_RECORD(TEXT_RECORD, TEXT_FIELDS)
};

// An array mirror whose descriptor field was made without dimensions.
#define UNDIMENSIONED_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(bytes, DECLARED_BY<&array_of_bytes>)
class UNDIMENSIONED_RECORD final : public MV_RECORD<UNDIMENSIONED_RECORD> {
    VESTRA_RECORD(UNDIMENSIONED_RECORD, UNDIMENSIONED_FIELDS)
};

// Returns the text of the expected error, or "no error" if the call succeeds. An exception of
// another type isn't caught here and fails the test that called.
template <class Error>
std::string message_of(int32_t (*size)()) {
    try {
        size();
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

TEST(LayoutErrors, FieldTypesWithoutALayoutFailAgainOnEveryRequest) {
    // The second round checks that a kept failure comes back with the same type and text as the
    // first.
    for (int request = 0; request < 2; ++request) {
        EXPECT_EQ(message_of<BAD_INSPECT_VALUE>(&UNTYPED_RECORD::structure_size),
                  "Unmatched inspect value.");
        EXPECT_EQ(message_of<DEVELOPER_EXCEPTION>(&TEXT_RECORD::structure_size), "STRING");
        EXPECT_THROW(UNDIMENSIONED_RECORD::structure_size(), CHECK_VIOLATION);
    }
}

// A request made during the class's own layout pass sees the published
// descriptor, not yet sized.
int32_t size_seen_during_layout = -1;
// Declared ahead because the record class names this function in its field list, and the
// function's body in turn uses the record class.
TYPE_ID integer_asking_own_size();

#define SELF_ASKING_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(first, int32_t)                             \
    FIELD_WITHOUT_SETTER(asker, DECLARED_BY<&integer_asking_own_size>)
class SELF_ASKING_RECORD final : public MV_RECORD<SELF_ASKING_RECORD> {
    VESTRA_RECORD(SELF_ASKING_RECORD, SELF_ASKING_FIELDS)
};

TYPE_ID integer_asking_own_size() {
    // Runs in the middle of this class's own layout pass. The request has to return the unfinished
    // descriptor; starting another pass would call this function again without end.
    size_seen_during_layout = SELF_ASKING_RECORD::structure_size();
    EXPECT_EQ(SELF_ASKING_RECORD::structure().fields[0].mv_type, MV_TYPE_INTEGER_32);
    // The pass works through the fields in order: first already has its code, while asker is
    // waiting for this very answer and still has 0.
    EXPECT_EQ(SELF_ASKING_RECORD::structure().fields[1].mv_type, 0);
    return INTEGER_32_TYPE_ID;
}

TEST(LayoutPass, ADescriptorIsPublishedBeforeItsLayoutRuns) {
    // This call must come first, since it runs the layout and so sets size_seen_during_layout. Two
    // 32-bit integers make 8.
    EXPECT_EQ(SELF_ASKING_RECORD::structure_size(), 8);
    EXPECT_EQ(size_seen_during_layout, 0);
    // One descriptor serves the class and all its records, so the addresses must be equal.
    EXPECT_EQ(&SELF_ASKING_RECORD::structure(), &SELF_ASKING_RECORD::make().structure());
}

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

// ---------------------------------------------------------------------------
// The facts the layout takes from the mirrors' kinds, held against a layout
// that asks the type mapper about every field.

// The fields of `laid_out` laid out again, every fact from the type mapper.
MV_STRUCTURE laid_out_through_the_mapper(const MV_STRUCTURE& laid_out,
                                         std::span<const MV_MIRROR_DESCRIPTION> mirrors) {
    // A copy, because the span refers to the class's own descriptions, which must keep their known
    // codes.
    std::vector<MV_MIRROR_DESCRIPTION> mapped(mirrors.begin(), mirrors.end());
    // With no known code, the layout has to ask the type mapper for each fact about the field.
    for (MV_MIRROR_DESCRIPTION& mirror : mapped) mirror.known_type_code = 0;
    std::vector<MV_STRUCTURE_FIELD> fields;
    for (const MV_STRUCTURE_FIELD& field : laid_out.fields) {
        // Only the name and the dimensions are carried over. Offsets, codes and mirror indexes
        // start out blank, so a match can't come from old results.
        fields.push_back(field.dimensions
                             ? MV_STRUCTURE_FIELD::make_array(field.name, *field.dimensions)
                             : MV_STRUCTURE_FIELD::make(field.name));
    }
    // Passing is_struct on keeps a union a union in the second layout.
    MV_STRUCTURE again = MV_STRUCTURE::make(laid_out.is_struct, std::move(fields));
    compute_layout(again, mapped);
    return again;
}

int32_t blank_structure_size(TYPE_ID record_class) {
    std::unique_ptr<ANY_OBJECT> blank = TYPE_REGISTRY::blank_instance(record_class);
    // The cast to a reference throws if the blank object is no record, so a wrong class can't pass
    // unnoticed.
    return dynamic_cast<const MV_RECORD_OBJECT&>(*blank).structure_size();
}

// Pointer kinds no engine record has.
#define OTHER_VIEWS_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD)      \
    FIELD_WITHOUT_SETTER(small, uint8_t)                                  \
    FIELD_WITHOUT_SETTER(arguments, MV_VA_LIST)                           \
    FIELD_WITHOUT_SETTER(argument_slots, MV_VA_LIST_POINTER)              \
    FIELD_WITHOUT_SETTER(rows, MV_ARRAY_POINTER<MV_INTEGER_32_ARRAY>)     \
    FIELD_WITHOUT_SETTER(texts, MV_POINTER_POINTER<MV_INTEGER_8_POINTER>) \
    ARRAY_FIELD(halves, MV_INTEGER_16_ARRAY, 3)                           \
    FIELD_WITHOUT_SETTER(wide, uint64_t)
class OTHER_VIEWS_RECORD final : public MV_RECORD<OTHER_VIEWS_RECORD> {
    VESTRA_RECORD(OTHER_VIEWS_RECORD, OTHER_VIEWS_FIELDS)
};

// The static members of one record class as plain values and function pointers, so that different
// classes fit in one table.
struct KNOWN_FACTS_CASE {
    const char* record;
    const MV_STRUCTURE& (*structure)();
    std::span<const MV_MIRROR_DESCRIPTION> (*mirrors)();
    TYPE_ID (*type_id)();
    int32_t known_size;
    // False when some field's kind is not known at compile time; known_size is then expected to be
    // -1.
    bool all_kinds_known;
};

// Takes addresses and constants only, so building the table doesn't run a layout.
template <class R>
KNOWN_FACTS_CASE known_facts_case(bool all_kinds_known = true) {
    return {R::class_name, &R::structure,           &R::mirror_descriptions,
            &R::type_id,   R::known_structure_size, all_kinds_known};
}

TEST(KnownFieldKinds, GiveTheLayoutTheTypeMapperGives) {
    // OUTER_RECORD is the one false entry: its field inner is a record, whose kind is left to the
    // type mapper. The other records hold numbers, booleans, pointers and arrays, or nothing at
    // all.
    const KNOWN_FACTS_CASE cases[] = {
        known_facts_case<PD_COMPILED_PATTERN>(),  known_facts_case<PD_COMPILE_DATA>(),
        known_facts_case<PD_MATCH_DATA>(),        known_facts_case<PD_VESTRA_EXTRA>(),
        known_facts_case<PD_VESTRA_STUDY_DATA>(), known_facts_case<PD_VESTRA_CALLOUT_BLOCK>(),
        known_facts_case<PD_EPTRBLOCK>(),         known_facts_case<PD_RECURSION_INFO>(),
        known_facts_case<PD_OPEN_CAPITEM>(),      known_facts_case<PD_BRANCH_CHAIN>(),
        known_facts_case<PD_VERBITEM>(),          known_facts_case<MIXED_RECORD>(),
        known_facts_case<N8_I64_RECORD>(),        known_facts_case<BYTES_3_RECORD>(),
        known_facts_case<OUTER_RECORD>(false),    known_facts_case<EMPTY_RECORD>(),
    };
    for (const KNOWN_FACTS_CASE& c : cases) {
        SCOPED_TRACE(c.record);
        const MV_STRUCTURE& laid_out = c.structure();
        MV_STRUCTURE mapped = laid_out_through_the_mapper(laid_out, c.mirrors());
        EXPECT_EQ(mapped.size, laid_out.size);
        // The loop uses one index for both layouts, so the counts must match before it starts.
        ASSERT_EQ(mapped.fields.size(), laid_out.fields.size());
        for (size_t k = 0; k < laid_out.fields.size(); ++k) {
            SCOPED_TRACE(laid_out.fields[k].name);
            EXPECT_EQ(mapped.fields[k].mv_type, laid_out.fields[k].mv_type);
            // Offsets could agree by chance between types of equal width, so the value class and
            // the mirror index are compared as well.
            EXPECT_EQ(mapped.fields[k].value_type_id, laid_out.fields[k].value_type_id);
            EXPECT_EQ(mapped.fields[k].internal_index, laid_out.fields[k].internal_index);
            EXPECT_EQ(mapped.fields[k].c_offset, laid_out.fields[k].c_offset);
        }
        // A size known at compile time is the laid-out one; a record pointer
        // takes it from the blank instance without a layout.
        EXPECT_EQ(c.known_size, c.all_kinds_known ? laid_out.size : -1);
        // For a blank instance the size must be the laid-out one in either case, even where the
        // compile-time size is -1.
        EXPECT_EQ(blank_structure_size(c.type_id()), laid_out.size);
    }
}

// "f" and the number `i`: names that share slots of the field table.
std::string numbered_name(int i) {
    std::string name = "f";
    return name.append(std::to_string(i));
}

// The field table finds every name, the later of equal names, and nothing
// for a name it does not hold, however many names share its slots.
TEST(FieldTable, FindsEveryNameAndTheLaterOfEqualNames) {
    std::vector<MV_STRUCTURE_FIELD> fields;
    for (int i = 0; i < 70; ++i) fields.push_back(MV_STRUCTURE_FIELD::make(numbered_name(i)));
    // Repeats f0, f7 and so on up to f63, ten names in all, at positions 70 to 79.
    for (int i = 0; i < 70; i += 7) fields.push_back(MV_STRUCTURE_FIELD::make(numbered_name(i)));
    MV_STRUCTURE structure = MV_STRUCTURE::make_struct(std::move(fields));
    for (int i = 0; i < 70; ++i) {
        const MV_STRUCTURE_FIELD* found = structure.field_named(numbered_name(i));
        ASSERT_NE(found, nullptr) << i;
        // For a repeated name the later entry counts: f14 is found at 70 + 14 / 7 = 72, while f15
        // stays at 15.
        size_t expected = i % 7 == 0 ? 70 + static_cast<size_t>(i / 7) : static_cast<size_t>(i);
        // Comparing addresses tells equal names apart, which a comparison of the names could not.
        EXPECT_EQ(found, &structure.fields[expected]) << i;
    }
    // Near misses: the next number, a bare prefix, the empty name, another case and a trailing
    // blank. Each must end the search with null.
    for (const char* absent : {"f70", "f", "", "F1", "f1 "}) {
        EXPECT_EQ(structure.field_named(absent), nullptr) << absent;
    }
    // A structure without fields must also answer with null.
    EXPECT_EQ(MV_STRUCTURE::make_struct({}).field_named("f0"), nullptr);
}

// The type mapper has no view class for booleans: a field viewing them
// still stops the layout, as the mapper says.
#define BOOLEAN_POINTER_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    FIELD_WITHOUT_SETTER(flags, MV_BOOLEAN_POINTER)
// The field is a plain pointer, yet its size isn't taken as known, because the element type has no
// view class in the mapper.
class BOOLEAN_POINTER_RECORD final : public MV_RECORD<BOOLEAN_POINTER_RECORD> {
    VESTRA_RECORD(BOOLEAN_POINTER_RECORD, BOOLEAN_POINTER_FIELDS)
};

#define BOOLEAN_ARRAY_FIELDS(FIELD, FIELD_WITHOUT_SETTER, ARRAY_FIELD) \
    ARRAY_FIELD(flags, MV_BOOLEAN_ARRAY, 2)
// The same for an array. Its two dimensioned booleans would have a computable size, but the view
// class is still missing.
class BOOLEAN_ARRAY_RECORD final : public MV_RECORD<BOOLEAN_ARRAY_RECORD> {
    VESTRA_RECORD(BOOLEAN_ARRAY_RECORD, BOOLEAN_ARRAY_FIELDS)
};

TEST(KnownFieldKinds, ViewsOfBooleansAreLeftToTheTypeMapper) {
    // -1 sends these records to the layout pass. A size known at compile time would report a
    // number for a class whose layout fails.
    EXPECT_EQ(BOOLEAN_POINTER_RECORD::known_structure_size, -1);
    EXPECT_EQ(BOOLEAN_ARRAY_RECORD::known_structure_size, -1);
    // The pointer and the array give the same text, since both fail in the mapper's
    // effective_type_id on the element type.
    EXPECT_EQ(message_of<DEVELOPER_EXCEPTION>(&BOOLEAN_POINTER_RECORD::structure_size),
              "effective_type_id: BOOLEAN");
    EXPECT_EQ(message_of<DEVELOPER_EXCEPTION>(&BOOLEAN_ARRAY_RECORD::structure_size),
              "effective_type_id: BOOLEAN");
}

}  // namespace
}  // namespace vestra
