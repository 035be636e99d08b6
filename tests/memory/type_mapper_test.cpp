#include <gtest/gtest.h>

#include <string>

#include "memory/mv_address_array.hpp"
#include "memory/mv_array_array.hpp"
#include "memory/mv_class_pointer.hpp"
#include "memory/mv_utilities.hpp"
#include "memory/mv_va_list.hpp"
#include "memory_test_support.hpp"

namespace vestra {
namespace {

// Registers the view classes before the lookup, so a test may ask for a name without any setup;
// the registration has to bear being repeated. An unknown name gives a negative id. The
// expectation then fails but does not stop the test, which goes on with that id.
TYPE_ID id_of(const std::string& name) {
    MV_UTILITIES::register_view_classes();
    TYPE_ID id = TYPE_REGISTRY::type_id_for_name(name);
    EXPECT_GE(id, 0) << name << " is not registered";
    return id;
}

// Stand-in record classes, described by the facts their structure gives.
class FAKE_RECORD final : public MV_RECORD_OBJECT {
public:
    // The type id is passed in rather than tied to the C++ class, so this one class can stand for
    // many registered records.
    FAKE_RECORD(TYPE_ID type, MV_RECORD_ALIGNMENT_FACTS facts) : type_(type), facts_(facts) {}
    TYPE_ID dynamic_type_id() const override { return type_; }
    int32_t structure_size() const override { return 4; }
    MV_RECORD_ALIGNMENT_FACTS alignment_facts() const override { return facts_; }

private:
    TYPE_ID type_;
    MV_RECORD_ALIGNMENT_FACTS facts_;
};

TYPE_ID fake_record_class(const std::string& name, MV_RECORD_ALIGNMENT_FACTS facts) {
    // The parent given here is what makes the new class count as a record.
    TYPE_ID id = TYPE_REGISTRY::add_class(name, {mv_class_type_id()});
    // The mapper learns a record's facts from a blank instance, so the class needs a factory. The
    // lambda captures by value because the registry keeps it and runs it after this function has
    // returned.
    TYPE_REGISTRY::set_blank_factory(
        id, [id, facts] { return std::unique_ptr<ANY_OBJECT>(new FAKE_RECORD(id, facts)); });
    return id;
}

TEST(TypeMapper, TypeCodes) {
    TYPE_ID record = fake_record_class("FAKE_CODE_RECORD", {0, 0, 0, 0});
    // The pointer views share code 14 and the array views 15, whatever their elements. An argument
    // list has its own code 13, yet a pointer to one is again 14. The record's name is made up
    // here, so its 16 cannot come from a list of known names.
    struct {
        TYPE_ID type;
        int32_t code;
    } cases[] = {
        {BOOLEAN_TYPE_ID, 1},
        {INTEGER_8_TYPE_ID, 2},
        {INTEGER_64_TYPE_ID, 5},
        {NATURAL_8_TYPE_ID, 6},
        {NATURAL_64_TYPE_ID, 9},
        {REAL_32_TYPE_ID, 10},
        {REAL_64_TYPE_ID, 11},
        {ANY_TYPE_ID, 12},
        {MV_VA_LIST::type_id(), 13},
        {MV_NATURAL_8_POINTER::type_id(), 14},
        {MV_VOID_POINTER::type_id(), 14},
        {MV_VA_LIST_POINTER::type_id(), 14},
        {id_of("MV_POINTER_POINTER [NATURAL_8]"), 14},
        {id_of("MV_ARRAY_POINTER [ANY]"), 14},
        {MV_NATURAL_8_ARRAY::type_id(), 15},
        {MV_VA_LIST_ARRAY::type_id(), 15},
        {id_of("MV_POINTER_ARRAY [INTEGER_8]"), 15},
        {id_of("MV_ARRAY_ARRAY [REAL_32]"), 15},
        {record, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MV_UTILITIES::mv_type_code(c.type), c.code) << TYPE_REGISTRY::name_of(c.type);
    }
    // A type that has no code raises an error whose message is just the type's name.
    expect_error<DEVELOPER_EXCEPTION>([] { MV_UTILITIES::mv_type_code(STRING_TYPE_ID); }, "STRING");
}

TEST(TypeMapper, Alignments) {
    // For arrays of views the type in brackets decides, not the pointers stored: MV_POINTER_ARRAY
    // [NATURAL_8] gives 1 although a pointer view alone gives 4, and MV_ARRAY_ARRAY [INTEGER_32]
    // gives 4.
    struct {
        TYPE_ID type;
        int32_t alignment;
    } cases[] = {
        {BOOLEAN_TYPE_ID, 1},
        {ANY_TYPE_ID, 1},
        {INTEGER_8_TYPE_ID, 1},
        {NATURAL_16_TYPE_ID, 2},
        {INTEGER_32_TYPE_ID, 4},
        // 64-bit numbers, argument lists and pointer views align at 4.
        {INTEGER_64_TYPE_ID, 4},
        {REAL_64_TYPE_ID, 4},
        {MV_VA_LIST::type_id(), 4},
        {MV_NATURAL_8_POINTER::type_id(), 4},
        {MV_VOID_POINTER::type_id(), 4},
        {id_of("MV_POINTER_POINTER [NATURAL_8]"), 4},
        // An array aligns as its element type.
        {MV_INTEGER_32_ARRAY::type_id(), 4},
        {MV_NATURAL_16_ARRAY::type_id(), 2},
        {MV_BOOLEAN_ARRAY::type_id(), 1},
        {id_of("MV_POINTER_ARRAY [NATURAL_8]"), 1},
        {id_of("MV_ARRAY_ARRAY [INTEGER_32]"), 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MV_UTILITIES::c_alignment(c.type), c.alignment) << TYPE_REGISTRY::name_of(c.type);
    }
    // An array of argument lists has a type code but no alignment, even though a single argument
    // list aligns at 4.
    expect_error<DEVELOPER_EXCEPTION>(
        [] { MV_UTILITIES::c_alignment(MV_VA_LIST_ARRAY::type_id()); }, "MV_VA_LIST_ARRAY");
    expect_error<DEVELOPER_EXCEPTION>([] { MV_UTILITIES::c_alignment(STRING_TYPE_ID); }, "STRING");
}

TEST(TypeMapper, RecordsAlignAsTheirStructureElseTheirFirstField) {
    // The facts are tried in order. A nonzero first number is the structure's own alignment and
    // wins, as 8 does in {8, 2, 1, ...}. Otherwise a nonzero third number wins: {0, 3, 2,
    // INTEGER_32} gives 2, not the 4 of its type. Failing both, the type of the first field
    // decides. A record with no facts at all gives 1.
    struct {
        const char* name;
        MV_RECORD_ALIGNMENT_FACTS facts;
        int32_t alignment;
    } cases[] = {
        {"FAKE_EXPLICIT", {8, 2, 1, NATURAL_8_TYPE_ID}, 8},
        {"FAKE_EMPTY", {0, 0, 0, 0}, 1},
        {"FAKE_FIRST_EXPLICIT", {0, 3, 2, INTEGER_32_TYPE_ID}, 2},
        // A first NATURAL_8 field decides, whatever follows it.
        {"FAKE_BYTE_FIRST", {0, 2, 0, NATURAL_8_TYPE_ID}, 1},
        {"FAKE_POINTER_FIRST", {0, 1, 0, MV_NATURAL_8_POINTER::type_id()}, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MV_UTILITIES::c_alignment(fake_record_class(c.name, c.facts)), c.alignment)
            << c.name;
    }
    // A record class whose blank instance is no record.
    TYPE_ID impostor = TYPE_REGISTRY::add_class("FAKE_IMPOSTOR", {mv_class_type_id()});
    // By its parent the class passes for a record, so only a check of the instance itself can
    // notice that the factory makes a pointer view. Reading record facts from that object would be
    // invalid.
    TYPE_REGISTRY::set_blank_factory(impostor, boxed_view_factory<MV_NATURAL_8_POINTER>());
    EXPECT_THROW(MV_UTILITIES::c_alignment(impostor), CHECK_VIOLATION);
}

TEST(TypeMapper, ViewClassForAnElementType) {
    TYPE_ID record = fake_record_class("FAKE_VIEWED", {0, 0, 0, 0});
    // Registers a pointer view for the record and ties it to the generic pointer derivation. No
    // array view is registered, which is why the same record asked for as an array gives -1 below.
    TYPE_ID record_pointer = TYPE_REGISTRY::add_derivation(
        TYPE_REGISTRY::add_class("MV_CLASS_POINTER"), {record}, {pointer_derivation_id(record)});
    // These are generic derivations, not the typed classes such as MV_NATURAL_8_POINTER. Used as
    // an element type, a derivation asks for a view whose elements are themselves pointers or
    // arrays.
    TYPE_ID pointer_to_bytes = pointer_derivation_id(NATURAL_8_TYPE_ID);
    TYPE_ID array_of_words = array_derivation_id(INTEGER_32_TYPE_ID);
    // ANY behaves differently by depth: a pointer to ANY is the void pointer, while an array of
    // pointers to ANY is MV_POINTER_ARRAY [ANY]. A result of -1 is an answer and not an error, so
    // a caller has to test for it before using the id.
    struct {
        bool is_pointer;
        TYPE_ID element;
        TYPE_ID view_class;
    } cases[] = {
        {true, NATURAL_8_TYPE_ID, MV_NATURAL_8_POINTER::type_id()},
        {false, NATURAL_8_TYPE_ID, MV_NATURAL_8_ARRAY::type_id()},
        {true, REAL_64_TYPE_ID, MV_REAL_64_POINTER::type_id()},
        {true, ANY_TYPE_ID, MV_VOID_POINTER::type_id()},
        {true, MV_VA_LIST::type_id(), MV_VA_LIST_POINTER::type_id()},
        {false, MV_VA_LIST::type_id(), MV_VA_LIST_ARRAY::type_id()},
        {true, pointer_to_bytes, MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::type_id()},
        {false, pointer_to_bytes, MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::type_id()},
        {false, pointer_derivation_id(ANY_TYPE_ID), id_of("MV_POINTER_ARRAY [ANY]")},
        {false, array_of_words, MV_ARRAY_ARRAY<MV_INTEGER_32_ARRAY>::type_id()},
        {false, array_derivation_id(ANY_TYPE_ID), id_of("MV_ARRAY_ARRAY [ANY]")},
        {true, array_derivation_id(ANY_TYPE_ID), id_of("MV_ARRAY_POINTER [ANY]")},
        {true, record, record_pointer},
        // Built names that nothing registered.
        {false, record, -1},
        {true, array_of_words, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MV_UTILITIES::effective_type_id(c.is_pointer, c.element), c.view_class)
            << TYPE_REGISTRY::name_of(c.element) << (c.is_pointer ? " pointer" : " array");
    }
}

TEST(TypeMapper, ElementTypesWithoutAViewClass) {
    // ANY is refused for arrays only; as the element of a pointer it gives the void pointer.
    // BOOLEAN is refused both ways, although the class MV_BOOLEAN_ARRAY exists.
    struct {
        bool is_pointer;
        TYPE_ID element;
        const char* message;
    } cases[] = {
        {false, ANY_TYPE_ID, "effective_type_id: ANY"},
        {true, BOOLEAN_TYPE_ID, "effective_type_id: BOOLEAN"},
        {false, BOOLEAN_TYPE_ID, "effective_type_id: BOOLEAN"},
        {true, STRING_TYPE_ID, "effective_type_id: STRING"},
    };
    for (const auto& c : cases) {
        expect_error<DEVELOPER_EXCEPTION>(
            [&] { MV_UTILITIES::effective_type_id(c.is_pointer, c.element); }, c.message);
    }
    // A typed view class has no element parameter to build a name from.
    EXPECT_THROW(MV_UTILITIES::effective_type_id(true, MV_NATURAL_8_POINTER::type_id()),
                 ROUTINE_FAILURE);
}

TEST(TypeMapper, ABlankViewOfAnUnregisteredClassNamesIt) {
    TYPE_ID record = fake_record_class("FAKE_UNVIEWED", {0, 0, 0, 0});
    // Where effective_type_id answers -1 for a class that is not registered, blank_view raises an
    // error with the full name it looked for.
    expect_error<CHECK_VIOLATION>([&] { MV_UTILITIES::blank_view(false, record); },
                                  "No view class is registered as MV_CLASS_ARRAY [FAKE_UNVIEWED]");
    std::unique_ptr<MV_VIEW_OBJECT> view = MV_UTILITIES::blank_view(true, NATURAL_8_TYPE_ID);
    uint8_t byte = 7;
    // A blank view has its class but gets its address only here. A bare address tells nothing
    // about its extent, so the byte count is NO_SIZE.
    view->make_from_pointer(&byte);
    EXPECT_EQ(view->dynamic_type_id(), MV_NATURAL_8_POINTER::type_id());
    EXPECT_EQ(view->view().c_pointer(), &byte);
    EXPECT_EQ(view->view().byte_count(), NO_SIZE);
}

// In a fresh process: the mapper's first lookup by name must already find
// every view class of the memory layer.
TEST(TypeMapper, FirstLookupByNameFindsEveryViewClass) {
    // In the threadsafe style the child runs the test program afresh, so its registry lacks what
    // earlier tests added. The fast style would fork this process and inherit all of it, and the
    // check would prove nothing. The child reports its finding through the exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool found = MV_UTILITIES::effective_type_id(
                             true, pointer_derivation_id(NATURAL_8_TYPE_ID)) >= 0;
            for (const char* name :
                 {"MV_NATURAL_8_POINTER", "MV_REAL_64_ARRAY", "MV_BOOLEAN_ARRAY", "MV_VOID_POINTER",
                  "MV_POINTER_POINTER [NATURAL_8]", "MV_POINTER_POINTER [INTEGER_8]",
                  "MV_POINTER_ARRAY [NATURAL_8]", "MV_POINTER_ARRAY [INTEGER_8]",
                  "MV_POINTER_ARRAY [ANY]", "MV_ARRAY_ARRAY [ANY]", "MV_ARRAY_ARRAY [INTEGER_32]",
                  "MV_ARRAY_ARRAY [REAL_32]", "MV_ARRAY_POINTER [ANY]", "MV_VA_LIST_POINTER",
                  "MV_VA_LIST_ARRAY", "MV_POINTER [NATURAL_8]", "MV_ARRAY [INTEGER_32]"}) {
                // Asks the registry directly and registers nothing, so the names can be found only
                // if the effective_type_id call above brought them in. Using id_of here would hide
                // a failure, as it registers the view classes itself.
                found = found && TYPE_REGISTRY::type_id_for_name(name) >= 0;
            }
            std::exit(found ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TypeRegistry, Conformance) {
    MV_UTILITIES::register_view_classes();
    // This id and MV_NATURAL_8_POINTER are two separate types; the table expects the typed class
    // to conform to the derivation.
    TYPE_ID bytes_pointer = pointer_derivation_id(NATURAL_8_TYPE_ID);
    // Parameters have to conform along with the class: an array of NATURAL_8 conforms to an array
    // of ANY, but a pointer to NATURAL_8 does not conform to a pointer to INTEGER_8, though both
    // elements are one byte wide. The steps combine and reach inward, so an array of byte pointers
    // conforms to a pointer to pointers to ANY.
    struct {
        TYPE_ID type;
        TYPE_ID other;
        bool conforms;
    } cases[] = {
        // Typed classes to their generic derivation.
        {MV_NATURAL_8_POINTER::type_id(), bytes_pointer, true},
        {MV_NATURAL_8_POINTER::type_id(), pointer_derivation_id(ANY_TYPE_ID), true},
        {MV_NATURAL_8_POINTER::type_id(), pointer_derivation_id(INTEGER_8_TYPE_ID), false},
        {MV_NATURAL_8_POINTER::type_id(), array_derivation_id(ANY_TYPE_ID), false},
        {MV_NATURAL_8_ARRAY::type_id(), array_derivation_id(NATURAL_8_TYPE_ID), true},
        // Arrays to their pointers, not the other way.
        {MV_NATURAL_8_ARRAY::type_id(), MV_NATURAL_8_POINTER::type_id(), true},
        {MV_NATURAL_8_POINTER::type_id(), MV_NATURAL_8_ARRAY::type_id(), false},
        {MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>::type_id(),
         MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::type_id(), true},
        {MV_VA_LIST_ARRAY::type_id(), MV_VA_LIST_POINTER::type_id(), true},
        // An address view points at pointers, not at bytes.
        {MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::type_id(), pointer_derivation_id(bytes_pointer),
         true},
        {MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::type_id(), bytes_pointer, false},
        // Derivations by class and parameters.
        {array_derivation_id(NATURAL_8_TYPE_ID), array_derivation_id(ANY_TYPE_ID), true},
        {array_derivation_id(NATURAL_8_TYPE_ID), bytes_pointer, true},
        {bytes_pointer, array_derivation_id(NATURAL_8_TYPE_ID), false},
        {array_derivation_id(bytes_pointer),
         pointer_derivation_id(pointer_derivation_id(ANY_TYPE_ID)), true},
        {MV_ARRAY_ARRAY<MV_INTEGER_32_ARRAY>::type_id(),
         array_derivation_id(array_derivation_id(ANY_TYPE_ID)), true},
        {MV_ARRAY_ARRAY<MV_INTEGER_32_ARRAY>::type_id(), array_derivation_id(INTEGER_32_TYPE_ID),
         false},
        // Everything to ANY.
        {MV_VOID_POINTER::type_id(), ANY_TYPE_ID, true},
        {MV_ARRAY_ARRAY<MV_REAL_32_ARRAY>::type_id(), ANY_TYPE_ID, true},
        {INTEGER_8_TYPE_ID, ANY_TYPE_ID, true},
        {ANY_TYPE_ID, INTEGER_8_TYPE_ID, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TYPE_REGISTRY::conforms_to(c.type, c.other), c.conforms)
            << TYPE_REGISTRY::name_of(c.type) << " to " << TYPE_REGISTRY::name_of(c.other);
    }
}

TEST(MemoryServices, TextsToAndFromNulTerminatedBytes) {
    // The array is one byte longer than the text, for the closing NUL, so an empty text still
    // gives one element. 0xE9 is 233, which reads as 233 - 256 = -23 in a signed byte.
    struct {
        std::string text;
        std::vector<int8_t> bytes;
    } cases[] = {
        {"", {0}},
        {"abc", {0x61, 0x62, 0x63, 0}},
        {std::string("\xE9z", 2), {-23, 'z', 0}},
    };
    for (const auto& c : cases) {
        MV_INTEGER_8_ARRAY array = MV_UTILITIES::to_c_char_array(c.text);
        EXPECT_TRUE(array.is_allocated_memory());
        // ASSERT rather than EXPECT, because the loop below runs to the array's own count and
        // would read past the end of c.bytes if that count were too large.
        ASSERT_EQ(array.total_count(), static_cast<int32_t>(c.bytes.size()));
        for (int32_t i = 0; i < array.total_count(); ++i) EXPECT_EQ(array.item_at(i), c.bytes[i]);
        EXPECT_EQ(MV_UTILITIES::string_from_c(array), c.text);
    }
    const char stops_at_nul[] = "ab\0cd";
    // The pointer has no size, so the NUL alone can end the text.
    EXPECT_EQ(MV_UTILITIES::string_from_c(MV_NATURAL_8_POINTER::make_from_pointer(stops_at_nul)),
              "ab");
}

TEST(MemoryServices, CachedTextsAreSharedByEqualTexts) {
    std::string first = "DEFINE";
    // Building from the characters gives a second string object, so sharing has to come from equal
    // content and not from the same object.
    std::string second(first.c_str());
    const MV_INTEGER_8_ARRAY& a = MV_UTILITIES::cached_c_string(first);
    const MV_INTEGER_8_ARRAY& b = MV_UTILITIES::cached_c_string(second);
    // Both calls return a reference to one array. Code that wrote to it would change the text for
    // every other user of the same content.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.c_pointer(), b.c_pointer());
    EXPECT_EQ(MV_UTILITIES::string_from_c(a), "DEFINE");
    EXPECT_NE(&MV_UTILITIES::cached_c_string("DEFINE "), &a);
}

TEST(MemoryServices, RawBlocksAreHandedOutAndReleased) {
    // A request for 0 bytes is valid and its result is released like any other block.
    MV_VOID_POINTER empty = MV_UTILITIES::new_void_pointer(0);
    EXPECT_EQ(empty.byte_count(), 0);
    MV_UTILITIES::free_c_memory(empty);
    MV_VOID_POINTER block = MV_UTILITIES::new_void_pointer(32);
    EXPECT_EQ(block.byte_count(), 32);
    void* address = block.c_pointer();
    MV_UTILITIES::free_c_memory(block);
    // Releasing the block does not clear the view: it still shows the old address, which must no
    // longer be read or written.
    EXPECT_EQ(block.c_pointer(), address);
}

}  // namespace
}  // namespace vestra
