#include <gtest/gtest.h>

#include "memory/mv_address_array.hpp"
#include "memory/mv_utilities.hpp"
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
    static_assert(std::is_same_v<decltype(slots.plus(1)), MV_POINTER_POINTER<MV_NATURAL_8_POINTER>>);
    EXPECT_EQ(slots.plus(1).c_pointer(), static_cast<char*>(slots.c_pointer()) + 8);
    EXPECT_EQ(slots.plus(1).count(), 2);
    EXPECT_TRUE(slots.is_allocated_memory());
    auto unsized = MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::make_from_pointer(slots.c_pointer());
    EXPECT_EQ(unsized.plus(1).byte_count(), NO_SIZE);
    EXPECT_EQ(unsized.plus(1).difference(unsized), 1);
    EXPECT_EQ(MV_POINTER_POINTER<MV_NATURAL_8_POINTER>::make_from_pointer_and_count(nullptr, 3)
                  .byte_count(),
              24);
}

TEST(AddressArray, CountedCreationIsRefusedForTheArray) {
    expect_error<DEVELOPER_EXCEPTION>([] { POSITION_CELL::make_from_pointer_and_count(nullptr, 1); },
                                      "Not possible for arrays.");
}

TEST(AddressArray, TheElementClassIsComputedOncePerElementType) {
    POSITION_CELL::make_with_dimensions({1});
    const MV_INTEGER_32_ARRAY& cache = MV_UTILITIES::element_type_cache();
    EXPECT_EQ(cache.item_at(NATURAL_8_TYPE_ID), MV_NATURAL_8_POINTER::type_id());
    // A planted entry is what later creations take: the mapper is not asked again.
    cache.put_at(MV_INTEGER_8_POINTER::type_id(), NATURAL_8_TYPE_ID);
    EXPECT_EQ(POSITION_CELL::make_with_dimensions({1}).element_type_id(),
              MV_INTEGER_8_POINTER::type_id());
    cache.put_at(MV_NATURAL_8_POINTER::type_id(), NATURAL_8_TYPE_ID);
}

}  // namespace
}  // namespace vestra
