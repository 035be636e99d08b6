/*
 * Checks the typed views over raw memory: the address and byte count a view starts with, how a
 * step changes both, and how elements are read, written, compared and measured. A count is derived
 * from the byte count, which explains the less expected values below. The tests share one static
 * block, so bytes written by one test are still there in the next; the tests that read memory
 * first set the bytes they look at.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "memory/mv_array.hpp"

namespace vestra {
namespace {

// Aligned to 8, so that offsets such as 9 and 33 are certain to be misaligned for wider elements.
alignas(8) uint8_t block[64];

const void* at(int offset) { return block + offset; }

TEST(TypedPointer, NullViewHasNoSize) {
    EXPECT_TRUE(MV_NATURAL_8_POINTER::make_null().is_null());
    EXPECT_EQ(MV_NATURAL_8_POINTER::make_null().byte_count(), NO_SIZE);
    // count makes no exception for a view without size.
    EXPECT_EQ(MV_NATURAL_8_POINTER::make_null().count(), 2147483647);
    // 2147483647 bytes divided by 2, 4 and 8, cut to whole elements. A missing size therefore
    // shows only in byte_count, not in count.
    EXPECT_EQ(MV_NATURAL_16_POINTER::make_null().count(), 1073741823);
    EXPECT_EQ(MV_INTEGER_32_POINTER::make_null().count(), 536870911);
    EXPECT_EQ(MV_REAL_64_POINTER::make_null().count(), 268435455);
    EXPECT_FALSE(MV_NATURAL_8_POINTER::make_from_pointer(block).is_null());
    EXPECT_EQ(MV_NATURAL_8_POINTER::make_from_pointer(block).byte_count(), NO_SIZE);
}

TEST(TypedPointer, CountedCreationMultipliesByTheElementSize) {
    struct {
        int32_t n;
        int32_t byte_count;
        int32_t count;
    } cases[] = {{10, 40, 10}, {0, 0, 0}, {-3, -12, -3}};
    // A negative count is multiplied like any other: -3 elements of 4 bytes give -12 bytes, which
    // divide back to -3.
    for (const auto& c : cases) {
        auto view = MV_INTEGER_32_POINTER::make_from_pointer_and_count(block, c.n);
        EXPECT_EQ(view.byte_count(), c.byte_count) << c.n;
        EXPECT_EQ(view.count(), c.count) << c.n;
    }
    // A trailing part of an element is dropped from the count.
    EXPECT_EQ(MV_INTEGER_32_POINTER::make_from_other(
                  MV_NATURAL_8_POINTER::make_from_pointer_and_count(block, 10))
                  .count(),
              2);
}

TEST(TypedPointer, MovingKeepsTheSizeThatIsLeft) {
    auto five = MV_NATURAL_8_POINTER::make_from_pointer_and_count(block, 5);
    // A step works from the whole count, so the 2 bytes after the second element are lost: plus(1)
    // leaves 1 element, 4 bytes and not 6, and minus(1) gives 3 elements, 12 bytes and not 14.
    auto ten_bytes = MV_INTEGER_32_POINTER::make_from_other(
        MV_NATURAL_8_POINTER::make_from_pointer_and_count(block, 10));
    struct {
        const char* name;
        MV_VIEW moved;
        int offset;
        int32_t byte_count;
    } cases[] = {
        {"plus 3", five.plus(3), 3, 2},
        {"past the end", five.plus(7), 7, -2},
        {"minus 2", five.minus(2), -2, 7},
        {"plus 0", five.plus(0), 0, 5},
        {"4-byte plus 1 of 10 bytes", ten_bytes.plus(1), 4, 4},
        {"4-byte minus 1", ten_bytes.minus(1), -4, 12},
    };
    for (const auto& c : cases) {
        // The offset is in bytes, and addresses are compared as integers because some of these
        // views lie outside what they were made on; none is read through.
        EXPECT_EQ(c.moved.address(), reinterpret_cast<uintptr_t>(block) + c.offset) << c.name;
        EXPECT_EQ(c.moved.byte_count(), c.byte_count) << c.name;
    }
    EXPECT_EQ(five.plus(7).count(), -2);
    // The receiver does not move.
    EXPECT_EQ(five.address(), reinterpret_cast<uintptr_t>(block));
    EXPECT_EQ(five.byte_count(), 5);
}

TEST(TypedPointer, MovingAViewWithoutSizeKeepsItWithoutSize) {
    auto unsized = MV_INTEGER_32_POINTER::make_from_pointer(at(16));
    // NO_SIZE has to bypass the usual sum: even a step of 0 would turn it into 536870911 * 4 =
    // 2147483644, which looks like a real size.
    for (int32_t n : {0, 1, -1, 5, 1000000, -1000000}) {
        EXPECT_EQ(unsized.plus(n).byte_count(), NO_SIZE) << n;
        EXPECT_EQ(unsized.minus(n).byte_count(), NO_SIZE) << n;
        EXPECT_EQ(unsized.plus(n).difference(unsized), n) << n;
    }
}

TEST(TypedPointer, ElementsAreReadAndWrittenWithTheirExactWidth) {
    // The filler shows any write that goes too far, as at block[13] and block[28] below.
    std::memset(block, 0xAA, sizeof block);
    // These fill block[8] to block[12]. Offset 9 reads 02 01 as 0x0102 = 258; offset 11 reads FE
    // FF as 0xFFFE, which is -2 when signed.
    const uint8_t bytes[] = {0xFF, 0x02, 0x01, 0xFE, 0xFF};
    std::memcpy(block + 8, bytes, sizeof bytes);
    EXPECT_EQ(MV_NATURAL_8_POINTER::make_from_pointer(at(8)).item_at(0), 255);
    EXPECT_EQ(MV_INTEGER_8_POINTER::make_from_pointer(at(8)).item_at(0), -1);
    // Native (little-endian) order, at any alignment.
    EXPECT_EQ(MV_INTEGER_16_POINTER::make_from_pointer(at(9)).item(), 258);
    EXPECT_EQ(MV_INTEGER_16_POINTER::make_from_pointer(at(11)).item(), -2);
    EXPECT_EQ(MV_NATURAL_16_POINTER::make_from_pointer(at(11)).item(), 0xFFFE);
    // Element -1 is the one just before the address.
    EXPECT_EQ(MV_NATURAL_8_POINTER::make_from_pointer(at(9)).item_at(-1), 255);

    auto words = MV_INTEGER_32_POINTER::make_from_pointer(at(1));
    // The value comes first, then the index: 1 + 2 * 4 = 9. As -7 is 0xFFFFFFF9, its low byte F9
    // lands there.
    words.put_at(-7, 2);  // bytes 9 to 12, and no other
    EXPECT_EQ(block[8], 0xFF);
    EXPECT_EQ(block[9], 0xF9);
    EXPECT_EQ(block[12], 0xFF);
    EXPECT_EQ(block[13], 0xAA);
    EXPECT_EQ(words.item_at(2), -7);

    auto wide = MV_NATURAL_64_POINTER::make_from_pointer(at(20));
    wide.set_item(0x0102030405060708u);
    EXPECT_EQ(block[20], 0x08);
    EXPECT_EQ(block[27], 0x01);
    EXPECT_EQ(block[28], 0xAA);

    MV_REAL_64_POINTER::make_from_pointer(at(33)).set_item(2.5);
    EXPECT_EQ(MV_REAL_64_POINTER::make_from_pointer(at(33)).item(), 2.5);
}

TEST(TypedPointer, BooleansReadAnyNonZeroByteAsTrue) {
    auto flags = MV_BOOLEAN_POINTER::make_from_pointer(at(40));
    block[40] = 2;
    block[41] = 0;
    EXPECT_TRUE(flags.item());
    EXPECT_FALSE(flags.item_at(1));
    // Any non-zero byte reads as true, but writing true stores exactly 1, so the 2 set above is
    // replaced.
    flags.set_item(true);
    flags.put_at(false, 1);
    EXPECT_EQ(block[40], 1);
    EXPECT_EQ(block[41], 0);
}

TEST(TypedPointer, DifferenceCountsWholeElementsTowardZero) {
    auto p = MV_NATURAL_8_POINTER::make_from_pointer(block);
    EXPECT_EQ(p.plus(5).difference(p), 5);
    EXPECT_EQ(p.difference(p.plus(5)), -5);
    auto a = MV_INTEGER_32_POINTER::make_from_pointer(at(0));
    auto b = MV_INTEGER_32_POINTER::make_from_pointer(at(6));
    // The 6 bytes make one and a half elements; rounding down instead of toward zero would give -2
    // for the reverse difference.
    EXPECT_EQ(b.difference(a), 1);
    EXPECT_EQ(a.difference(b), -1);
}

TEST(TypedPointer, ViewsAreEqualWhenTheyHoldTheSameAddress) {
    auto sized = MV_NATURAL_8_POINTER::make_from_pointer_and_count(block, 3);
    auto unsized = MV_NATURAL_8_POINTER::make_from_pointer(block);
    EXPECT_TRUE(sized.is_equal(unsized));
    EXPECT_TRUE(sized.memory_equal(unsized));
    EXPECT_FALSE(sized.is_equal(sized.plus(1)));
    EXPECT_TRUE(sized.plus(2).is_equal(sized.plus(2)));
    EXPECT_FALSE(sized.is_equal(static_cast<const MV_VIEW*>(nullptr)));
}

TEST(TypedPointer, AnotherClassSeesTheSameMemory) {
    auto bytes = MV_NATURAL_8_POINTER::make_from_pointer_and_count(block, 12);
    auto signed_bytes = MV_INTEGER_8_POINTER::make_from_other(bytes);
    EXPECT_EQ(signed_bytes.c_pointer(), bytes.c_pointer());
    EXPECT_EQ(signed_bytes.byte_count(), 12);
    auto array = MV_NATURAL_32_ARRAY::make_with_dimensions({3});
    // The byte count is what passes between classes: 3 elements of 4 bytes arrive as 12 bytes.
    EXPECT_EQ(MV_NATURAL_32_POINTER::make_from_other(array).byte_count(), 12);
    EXPECT_EQ(MV_NATURAL_8_POINTER::make_from_other(MV_NATURAL_8_POINTER::make_null()).byte_count(),
              NO_SIZE);
}

}  // namespace
}  // namespace vestra
