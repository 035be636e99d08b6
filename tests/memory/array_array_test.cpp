/*
 * Checks arrays whose elements are rows, where a row is a view into one shared block. The outer
 * array owns that block when made from dimensions, from a list of rows or by copy, and owns
 * nothing when laid over existing memory. A write through a row therefore shows in the whole
 * block. Access to rows needs dimensions, so views made without them keep an address and perhaps a
 * size, but refuse rows and copying. The plain pointer to rows offers still less: creation, the
 * null test and equality.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "memory/mv_array_array.hpp"
#include "memory/mv_utilities.hpp"
#include "memory_test_support.hpp"

namespace vestra {
namespace {

using WORD_ROWS = MV_ARRAY_ARRAY<MV_INTEGER_32_ARRAY>;
using REAL_ROWS = MV_ARRAY_ARRAY<MV_REAL_32_ARRAY>;

TEST(ArrayArray, DimensionsGiveRowsOverOneOwnedBlock) {
    WORD_ROWS rows = WORD_ROWS::make_with_dimensions({3, 4});
    EXPECT_EQ(rows.total_count(), 12);
    EXPECT_EQ(rows.count(), 3);
    EXPECT_EQ(rows.element_size(), 4);
    EXPECT_EQ(rows.element_type_id(), MV_INTEGER_32_ARRAY::type_id());
    EXPECT_TRUE(rows.is_allocated_memory());
    EXPECT_EQ(rows.subarray_dimensions(), (MV_DIMENSIONS{4}));
    auto whole = MV_INTEGER_32_POINTER::make_from_pointer(rows.c_pointer());
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(whole.item_at(i), 0);

    const MV_INTEGER_32_ARRAY& row = rows.item_at(2);
    EXPECT_EQ(row.total_count(), 4);
    EXPECT_FALSE(row.is_allocated_memory());
    EXPECT_EQ(row.c_pointer(), static_cast<char*>(rows.c_pointer()) + 32);
    EXPECT_EQ(&rows.item_at(2), &row);  // made once

    // Value 7 goes to column 3 of row 1, which is element 1 * 4 + 3 = 7 of the block, so index and
    // value are the same number here.
    rows.item_at(1).put_at(7, 3);
    EXPECT_EQ(whole.item_at(7), 7);  // byte offset 28
}

TEST(ArrayArray, DeeperDimensionsStartRowsAtTheirSliceButPresentOneDimension) {
    WORD_ROWS cube = WORD_ROWS::make_with_dimensions({2, 3, 4});
    EXPECT_EQ(cube.total_count(), 24);
    EXPECT_EQ(cube.count(), 2);
    // The distance between rows covers all the remaining dimensions, 3 * 4 = 12 elements, while
    // the row itself shows just the 3 of the next one.
    EXPECT_EQ(cube.item_at(1).c_pointer(), static_cast<char*>(cube.c_pointer()) + 12 * 4);
    EXPECT_EQ(cube.item_at(1).total_count(), 3);
}

TEST(ArrayArray, RowsFillAnOwnedArrayInOrder) {
    auto first = MV_REAL_32_ARRAY::make_from_array({1.0f, 2.0f, 3.0f});
    auto second = MV_REAL_32_ARRAY::make_from_array({4.0f, 5.0f, 6.0f});
    REAL_ROWS rows = REAL_ROWS::make_from_array({first, second});
    EXPECT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.total_count(), 6);
    auto whole = MV_REAL_32_POINTER::make_from_pointer(rows.c_pointer());
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(whole.item_at(i), static_cast<float>(i + 1));
    EXPECT_EQ(rows.item_at(1).item_at(2), 6.0f);
}

TEST(ArrayArray, RowsOfUnequalLengthAreRefused) {
    auto three = MV_REAL_32_ARRAY::make_from_array({1.0f, 2.0f, 3.0f});
    auto four = MV_REAL_32_ARRAY::make_from_array({1.0f, 2.0f, 3.0f, 4.0f});
    auto two = MV_REAL_32_ARRAY::make_from_array({1.0f, 2.0f});
    // The second row is longer here and shorter in the next check; the last check has no row that
    // could give a length.
    EXPECT_THROW(REAL_ROWS::make_from_array({three, four}), CHECK_VIOLATION);
    EXPECT_THROW(REAL_ROWS::make_from_array({three, two}), CHECK_VIOLATION);
    EXPECT_THROW(REAL_ROWS::make_from_array({}), CHECK_VIOLATION);
}

TEST(ArrayArray, RowIndexesOutsideTheArrayAreRefused) {
    WORD_ROWS rows = WORD_ROWS::make_with_dimensions({3, 4});
    for (int32_t i : {-1, 3, 1000}) EXPECT_THROW(rows.item_at(i), CHECK_VIOLATION) << i;
}

TEST(ArrayArray, CopyOwnsEqualBytesElsewhereAndReleasesTheOldBlock) {
    auto first = MV_REAL_32_ARRAY::make_from_array({1.0f, 2.0f, 3.0f});
    auto second = MV_REAL_32_ARRAY::make_from_array({4.0f, 5.0f, 6.0f});
    REAL_ROWS source = REAL_ROWS::make_from_array({first, second});
    // Larger than the source, 25 elements against 6, so the checks after the copy can tell the
    // source's shape of 2 by 3 from the old one.
    REAL_ROWS target = REAL_ROWS::make_with_dimensions({5, 5});
    target.copy(source);
    EXPECT_TRUE(target.is_allocated_memory());
    EXPECT_NE(target.c_pointer(), source.c_pointer());
    EXPECT_EQ(target.count(), 2);
    EXPECT_EQ(target.subarray_dimensions(), (MV_DIMENSIONS{3}));
    EXPECT_TRUE(target.is_equal(source));
    EXPECT_EQ(target.item_at(1).item_at(0), 4.0f);
    // Writing 9 over 1 in the target alone ends the equality, which shows that the comparison
    // reads content and that the two blocks are separate.
    target.item_at(0).put_at(9.0f, 0);
    EXPECT_FALSE(target.is_equal(source));
    EXPECT_FALSE(target.is_equal(static_cast<const REAL_ROWS*>(nullptr)));
}

TEST(ArrayArray, RefusedOperations) {
    WORD_ROWS rows = WORD_ROWS::make_with_dimensions({2, 2});
    const std::string multi = "Not possible for multi-dimension arrays.";
    expect_error<DEVELOPER_EXCEPTION>([&] { rows.put_at(1, 0); }, multi);
    expect_error<DEVELOPER_EXCEPTION>([&] { rows.put_at(rows.item_at(0), 1); }, multi);
    expect_error<DEVELOPER_EXCEPTION>([&] { rows.set_item(1); }, multi);
    expect_error<DEVELOPER_EXCEPTION>([] { WORD_ROWS::make_from_pointer(nullptr); }, multi);
    expect_error<DEVELOPER_EXCEPTION>([] { WORD_ROWS::make_from_pointer_and_count(nullptr, 2); },
                                      "Not possible for arrays.");
    EXPECT_THROW(rows.plus(1), CHECK_VIOLATION);
    EXPECT_THROW(rows.minus(1), CHECK_VIOLATION);
}

// Made null or over another view's memory, an array of arrays has no
// dimensions: it owns nothing, has no rows and compares by address. Only an
// array of arrays of its own class brings its whole block.
TEST(ArrayArray, ViewsWithoutDimensions) {
    int32_t memory[12] = {};
    WORD_ROWS rows = WORD_ROWS::make_from_pointer_with_dimensions(memory, {3, 4});
    REAL_ROWS reals = REAL_ROWS::make_with_dimensions({2, 3});
    struct CASE {
        const char* name;
        WORD_ROWS view;
        const void* address;
        int32_t byte_count;
    };
    // The size depends on the source: its own class brings 12 * 4 = 48 bytes, the typed pointer 5
    // * 4 = 20. The 2 by 3 array of reals gives 8, its 2 rows times 4 bytes, and not its full 24.
    const CASE cases[] = {
        {"null", WORD_ROWS::make_null(), nullptr, NO_SIZE},
        {"over its own class", WORD_ROWS::make_from_other(rows), memory, 48},
        {"over its own class without dimensions",
         WORD_ROWS::make_from_other(WORD_ROWS::make_null()), nullptr, NO_SIZE},
        {"over rows of another type", WORD_ROWS::make_from_other(reals), reals.c_pointer(), 8},
        {"over a typed pointer",
         WORD_ROWS::make_from_other(
             MV_INTEGER_32_POINTER::make_from_pointer_and_count(memory + 2, 5)),
         memory + 2, 20},
    };
    // Starts one element past rows, an address that no case uses, so it must equal none of them
    // even though all of memory is zero.
    const WORD_ROWS elsewhere = WORD_ROWS::make_from_other(
        MV_INTEGER_32_POINTER::make_from_pointer_and_count(memory + 1, 1));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.view.c_pointer(), c.address);
        EXPECT_EQ(c.view.byte_count(), c.byte_count);
        EXPECT_EQ(c.view.count(), c.byte_count / 4);
        EXPECT_EQ(c.view.element_size(), 4);
        EXPECT_EQ(c.view.total_count(), NO_SIZE);
        EXPECT_FALSE(c.view.is_allocated_memory());
        EXPECT_THROW(c.view.item_at(0), CHECK_VIOLATION);
        // True for one case only, the view over its own class: it has no dimensions and rows has,
        // yet the same address is enough.
        EXPECT_EQ(c.view.is_equal(rows), c.address == memory);
        EXPECT_FALSE(c.view.is_equal(elsewhere));
        WORD_ROWS target = WORD_ROWS::make_with_dimensions({1, 1});
        EXPECT_THROW(target.copy(c.view), CHECK_VIOLATION);
    }
    // Distances in base elements, from any view.
    EXPECT_EQ(elsewhere.difference(rows), 1);
    // Row 2 starts 2 * 4 = 8 elements after rows, and the result is negative because the argument
    // lies ahead.
    EXPECT_EQ(rows.difference(rows.item_at(2)), -8);
    EXPECT_EQ(reals.difference(MV_REAL_32_POINTER::make_from_other(reals).plus(5)), -5);
}

TEST(ArrayArray, RowClassAndSizeAreComputedOncePerElementType) {
    WORD_ROWS::make_with_dimensions({1, 1});
    const MV_INTEGER_32_ARRAY& cache = MV_UTILITIES::element_info_cache();
    // An element type has two neighbouring entries, the row class at twice its id and the element
    // size right after it. The creation above fills them if no earlier test has.
    EXPECT_EQ(cache.item_at(2 * INTEGER_32_TYPE_ID), MV_INTEGER_32_ARRAY::type_id());
    EXPECT_EQ(cache.item_at(2 * INTEGER_32_TYPE_ID + 1), 4);
}

TEST(ArrayArray, ViewOverExistingMemoryOwnsNothing) {
    int32_t memory[6] = {1, 2, 3, 4, 5, 6};
    {
        // The inner scope ends the view before memory is read again, so its destruction must leave
        // this stack array alone.
        WORD_ROWS rows = WORD_ROWS::make_from_pointer_with_dimensions(memory, {2, 3});
        EXPECT_FALSE(rows.is_allocated_memory());
        EXPECT_EQ(rows.item_at(1).item_at(0), 4);
    }
    EXPECT_EQ(memory[0], 1);
}

TEST(ArrayPointer, MadeAndComparedButWithoutElements) {
    int32_t memory[2] = {0, 0};
    using ROW_POINTER = MV_ARRAY_POINTER<MV_INTEGER_32_ARRAY>;
    // This pointer has an address but no row length, so counting, element access, stepping and
    // distance are refused, even the distance to itself.
    auto p = ROW_POINTER::make_from_pointer(memory);
    EXPECT_FALSE(p.is_null());
    EXPECT_TRUE(ROW_POINTER::make_null().is_null());
    EXPECT_TRUE(p.is_equal(ROW_POINTER::make_from_pointer(memory)));
    EXPECT_FALSE(p.is_equal(ROW_POINTER::make_null()));
    EXPECT_THROW(p.count(), CHECK_VIOLATION);
    EXPECT_THROW(p.element_size(), CHECK_VIOLATION);
    EXPECT_THROW(p.item_at(0), CHECK_VIOLATION);
    EXPECT_THROW(p.item(), CHECK_VIOLATION);
    EXPECT_THROW(p.put_at(1, 0), CHECK_VIOLATION);
    EXPECT_THROW(p.set_item(1), CHECK_VIOLATION);
    EXPECT_THROW(p.plus(1), CHECK_VIOLATION);
    EXPECT_THROW(p.minus(1), CHECK_VIOLATION);
    EXPECT_THROW(p.difference(p), CHECK_VIOLATION);
    EXPECT_THROW(ROW_POINTER::make_from_pointer_and_count(memory, 1), CHECK_VIOLATION);
}

}  // namespace
}  // namespace vestra
