/*
 * Checks the view of untyped memory, whose unit is one byte. Wrapping another view takes over its
 * address and its size in bytes, stepping and measuring work byte by byte, and equality looks at
 * the address alone. Reading or writing an element is refused, since there is no element type to
 * give it a width.
 */
#include <gtest/gtest.h>

#include "memory/mv_array_array.hpp"
#include "memory/mv_void_pointer.hpp"

namespace vestra {
namespace {

uint8_t block[128];

TEST(VoidPointer, TakesTheWholeSizeOfWhatItWraps) {
    auto words = MV_NATURAL_32_ARRAY::make_with_dimensions({5});
    // 3 rows of 4 elements, 4 bytes each: 3 * 4 * 4 = 48 bytes in one run of memory.
    auto rows = MV_ARRAY_ARRAY<MV_INTEGER_32_ARRAY>::make_with_dimensions({3, 4});
    struct {
        const char* name;
        MV_VOID_POINTER wrapped;
        const void* address;
        int32_t byte_count;
    } cases[] = {
        {"4-byte array", MV_VOID_POINTER::make_from_other(words), words.c_pointer(), 20},
        {"byte view without size",
         MV_VOID_POINTER::make_from_other(MV_NATURAL_8_POINTER::make_from_pointer(block)), block,
         NO_SIZE},
        {"counted byte view",
         MV_VOID_POINTER::make_from_other(
             MV_INTEGER_32_POINTER::make_from_pointer_and_count(block, 3)),
         block, 12},
        // All twelve elements, not the 3 rows' byte_count.
        {"array of arrays", MV_VOID_POINTER::make_from_other(rows), rows.c_pointer(), 48},
        {"unsized array",
         MV_VOID_POINTER::make_from_other(MV_NATURAL_8_ARRAY::make_from_pointer(block)), block,
         NO_SIZE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.wrapped.c_pointer(), c.address) << c.name;
        EXPECT_EQ(c.wrapped.byte_count(), c.byte_count) << c.name;
        // With a unit of one byte, count and byte_count agree, also for NO_SIZE.
        EXPECT_EQ(c.wrapped.count(), c.byte_count) << c.name;
    }
}

TEST(VoidPointer, StepsByOneByte) {
    auto ten = MV_VOID_POINTER::make_from_pointer_and_count(block, 10);
    EXPECT_EQ(ten.plus(3).c_pointer(), block + 3);
    EXPECT_EQ(ten.plus(3).byte_count(), 7);
    // 10 - 12 = -2: stepping past the end leaves a negative size instead of stopping at 0.
    EXPECT_EQ(ten.plus(12).byte_count(), -2);
    auto unsized = MV_VOID_POINTER::make_from_pointer(block + 10);
    EXPECT_EQ(unsized.minus(2).c_pointer(), block + 8);
    EXPECT_EQ(unsized.minus(2).byte_count(), NO_SIZE);
    auto far = MV_VOID_POINTER::make_from_pointer(block + 100);
    auto near = MV_VOID_POINTER::make_from_pointer(block);
    EXPECT_EQ(far.difference(near), 100);
    EXPECT_EQ(near.difference(far), -100);
    EXPECT_TRUE(MV_VOID_POINTER::make_null().is_null());
    EXPECT_EQ(MV_VOID_POINTER::make_null().byte_count(), NO_SIZE);
}

TEST(VoidPointer, EqualByAddressWhateverTheSize) {
    auto a = MV_VOID_POINTER::make_from_pointer_and_count(block, 4);
    auto b = MV_VOID_POINTER::make_from_pointer(block);
    EXPECT_TRUE(a.is_equal(b));
    // A typed view at the same address is equal too, so neither the class nor the size takes part.
    EXPECT_TRUE(a.is_equal(MV_NATURAL_8_POINTER::make_from_pointer(block)));
    EXPECT_FALSE(a.is_equal(a.plus(1)));
    EXPECT_FALSE(a.is_equal(static_cast<const MV_VIEW*>(nullptr)));
}

TEST(VoidPointer, UntypedMemoryHasNoElements) {
    // The view is neither null nor empty, and the indexes used lie within its 8 bytes, so the lack
    // of an element type is the only ground left for the refusals.
    auto valid = MV_VOID_POINTER::make_from_pointer_and_count(block, 8);
    EXPECT_THROW(valid.item_at(0), CHECK_VIOLATION);
    EXPECT_THROW(valid.item(), CHECK_VIOLATION);
    EXPECT_THROW(valid.put_at(1, 0), CHECK_VIOLATION);
    EXPECT_THROW(valid.set_item(1), CHECK_VIOLATION);
}

}  // namespace
}  // namespace vestra
