/*
 * Checks views whose elements are themselves addresses. An array of them owns a block of
 * eight-byte slots; a slot holds a bare address, and reading it builds a new view of the element
 * class that has no size. Arrays are written and read directly and through the pointer form laid
 * over the same slots, and equality depends on the element type as well as the address. Creation
 * looks up the element class in a shared cache, so the test that plants an entry there has to
 * restore it.
 */
#include <gtest/gtest.h>

#include "memory/mv_address_array.hpp"
#include "memory/mv_utilities.hpp"
#include "memory/mv_va_list.hpp"
#include "memory/mv_void_pointer.hpp"
#include "memory_test_support.hpp"

namespace vestra {
namespace {

using POSITION_CELL = MV_POINTER_ARRAY<MV_NATURAL_8_POINTER>;

TEST(AddressArray, AFreshCellHoldsTheNullAddress) {
    auto cell = POSITION_CELL::make_with_dimensions({1});
    EXPECT_EQ(cell.byte_count(), 8);
    EXPECT_EQ(cell.total_count(), 1);
    EXPECT_EQ(MV_NATURAL_8_POINTER::make_from_other(cell).item_at(7), 0);
    MV_NATURAL_8_POINTER stored = cell.item_at(0);
    EXPECT_TRUE(stored.is_null());
    EXPECT_EQ(stored.byte_count(), NO_SIZE);
}

TEST(AddressArray, StoresTheAddressOnlyAndReadsFreshViews) {
    uint8_t text[] = "abc";
    auto cell = POSITION_CELL::make_with_dimensions({2});
    auto position = MV_NATURAL_8_POINTER::make_from_pointer_and_count(text, 3);
    cell.put_at(position.plus(1), 1);
    MV_NATURAL_8_POINTER first = cell.item_at(1);
    MV_NATURAL_8_POINTER second = cell.item_at(1);
    EXPECT_EQ(first.c_pointer(), text + 1);
    EXPECT_EQ(first.byte_count(), NO_SIZE);  // the size was not stored
    EXPECT_EQ(first.item(), 'b');
    EXPECT_NE(&first, &second);
    EXPECT_TRUE(first.is_equal(second));
    // set_item and item work on slot 0, so the address put into slot 1 stays and is still there
    // for the last check.
    cell.set_item(position);
    EXPECT_EQ(cell.item().c_pointer(), text);
    // Seen through its pointer form, as routines receive a cell.
    MV_POINTER_POINTER<MV_NATURAL_8_POINTER> as_pointer = cell;
    EXPECT_EQ(as_pointer.item_at(1).item(), 'b');
}

TEST(AddressArray, ElementsAreViewsOfTheirOwnClass) {
    int8_t message[] = "no error";
    auto cell = MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::make_with_dimensions({1});
    cell.set_item(MV_INTEGER_8_POINTER::make_from_pointer(message));
    static_assert(std::is_same_v<decltype(cell.item()), MV_INTEGER_8_POINTER>);
    EXPECT_EQ(cell.item().item_at(3), 'e');
    EXPECT_EQ(cell.element_type_id(), MV_INTEGER_8_POINTER::type_id());
    EXPECT_EQ(POSITION_CELL::make_with_dimensions({1}).element_type_id(),
              MV_NATURAL_8_POINTER::type_id());
}

TEST(AddressArray, PlusStepsBySlotsAndGivesThePointerForm) {
    auto slots = POSITION_CELL::make_with_dimensions({3});
    static_assert(
        std::is_same_v<decltype(slots.plus(1)), MV_POINTER_POINTER<MV_NATURAL_8_POINTER>>);
    // One step is one slot of 8 bytes, and the stepped view loses what it passed over: 3 slots
    // become 2.
    EXPECT_EQ(slots.plus(1).c_pointer(), static_cast<char*>(slots.c_pointer()) + 8);
    EXPECT_EQ(slots.plus(1).count(), 2);
    EXPECT_TRUE(slots.is_allocated_memory());
    auto unsized = MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::make_from_pointer(slots.c_pointer());
    // With no size to reduce, the stepped view stays unsized instead of getting NO_SIZE less 8
    // bytes.
    EXPECT_EQ(unsized.plus(1).byte_count(), NO_SIZE);
    EXPECT_EQ(unsized.plus(1).difference(unsized), 1);
    // The size comes from the count alone, so a null address with 3 slots still reports 3 * 8 = 24
    // bytes.
    EXPECT_EQ(MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::make_from_pointer_and_count(nullptr, 3)
                  .byte_count(),
              24);
}

// Address views and argument-slot views, arrays included, equal only a view
// of the same element type: the same bytes seen as other elements are not
// the same view. Arrays of one class still compare by content.
TEST(ObjectElementViews, EqualOnlyViewsOfTheSameElementType) {
    // All zeros, so views at different offsets see the same bytes and only the address or the
    // element type can tell them apart. The alignment lets the bytes be read as eight-byte slots.
    alignas(8) uint8_t block[32] = {};
    using BYTE_SLOTS = MV_POINTER_POINTER<MV_NATURAL_8_POINTER>;
    const BYTE_SLOTS slots = BYTE_SLOTS::make_from_pointer(block);
    const auto cell = POSITION_CELL::make_from_pointer_with_dimensions(block, {2});
    const auto argument_slots = MV_VA_LIST_POINTER::make_from_pointer(block);
    const auto argument_array = MV_VA_LIST_ARRAY::make_from_pointer_with_dimensions(block, {4});
    // found is computed while the table is built, so the temporary views need not outlive it and
    // the loop just compares two booleans.
    struct CASE {
        const char* name;
        bool found;
        bool equal;
    };
    // The count plays no part in the first case: an unsized view equals one of 2 slots at the same
    // address. Two separately created arrays are equal because both start zeroed, while the view
    // at block + 8 differs although its bytes are zero too.
    const CASE cases[] = {
        {"address views of one type",
         slots.is_equal(BYTE_SLOTS::make_from_pointer_and_count(block, 2)), true},
        {"an address view and an address array", slots.is_equal(cell), true},
        {"an address array and an address view", cell.is_equal(slots), true},
        {"address arrays with the same bytes elsewhere",
         POSITION_CELL::make_with_dimensions({2}).is_equal(
             POSITION_CELL::make_with_dimensions({2})),
         true},
        {"address views elsewhere", slots.is_equal(BYTE_SLOTS::make_from_pointer(block + 8)),
         false},
        {"addresses of other elements",
         slots.is_equal(MV_POINTER_POINTER<MV_INTEGER_8_POINTER>::make_from_pointer(block)), false},
        {"address arrays of other elements",
         cell.is_equal(
             MV_POINTER_ARRAY<MV_INTEGER_8_POINTER>::make_from_pointer_with_dimensions(block, {2})),
         false},
        {"an address view and the bytes it stands on",
         slots.is_equal(MV_NATURAL_8_POINTER::make_from_pointer(block)), false},
        {"an address array and untyped memory",
         cell.is_equal(MV_VOID_POINTER::make_from_pointer(block)), false},
        {"argument slots of one type", argument_slots.is_equal(argument_array), true},
        {"argument slots and address views", argument_slots.is_equal(slots), false},
        {"an argument slot array and an address array", argument_array.is_equal(cell), false},
        {"argument slots and the words they hold",
         argument_slots.is_equal(MV_NATURAL_64_POINTER::make_from_pointer(block)), false},
        {"no view", slots.is_equal(static_cast<const BYTE_SLOTS*>(nullptr)), false},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.found, c.equal) << c.name;
}

TEST(AddressArray, CountedCreationIsRefusedForTheArray) {
    expect_error<DEVELOPER_EXCEPTION>(
        [] { POSITION_CELL::make_from_pointer_and_count(nullptr, 1); }, "Not possible for arrays.");
}

TEST(AddressArray, TheElementClassIsComputedOncePerElementType) {
    // This creation makes sure the entry is filled before the cache is read, whichever test runs
    // first.
    POSITION_CELL::make_with_dimensions({1});
    const MV_INTEGER_32_ARRAY& cache = MV_UTILITIES::element_type_cache();
    EXPECT_EQ(cache.item_at(NATURAL_8_TYPE_ID), MV_NATURAL_8_POINTER::type_id());
    // A planted entry is what later creations take: the mapper is not asked again.
    cache.put_at(MV_INTEGER_8_POINTER::type_id(), NATURAL_8_TYPE_ID);
    EXPECT_EQ(POSITION_CELL::make_with_dimensions({1}).element_type_id(),
              MV_INTEGER_8_POINTER::type_id());
    // The cache outlives this test: left in place, the planted entry would give later arrays of
    // byte addresses the wrong element class. A failed EXPECT does not return, so this line is
    // still reached.
    cache.put_at(MV_NATURAL_8_POINTER::type_id(), NATURAL_8_TYPE_ID);
}

}  // namespace
}  // namespace vestra
