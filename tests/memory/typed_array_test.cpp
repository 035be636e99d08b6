/*
 * Checks how typed arrays come to own a block or merely view one, and how ownership fares under
 * copying, duplicating, moving and pointer arithmetic. Arrays made from dimensions or values own
 * their block; arrays made over an address own nothing and may not know their size. Later tests
 * rest on that split: comparison falls back on the address where no size is known, and duplication
 * is refused there. A leaked block would not fail an expectation, so the ownership tests say most
 * in a sanitizer build.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "memory/mv_array.hpp"
#include "memory_test_support.hpp"

namespace vestra {
namespace {

TEST(TypedArray, DimensionsGiveAnOwnedZeroFilledBlock) {
    // Only the first dimension counts: {3, 4} gives three elements and 3 * 4 = 12 bytes, where 4
    // is the width of an element and not the second dimension.
    struct {
        MV_DIMENSIONS dims;
        int32_t total_count;
        int32_t byte_count;
    } cases[] = {{{5}, 5, 20}, {{0}, 0, 0}, {{3, 4}, 3, 12}};
    for (const auto& c : cases) {
        auto array = MV_INTEGER_32_ARRAY::make_with_dimensions(c.dims);
        EXPECT_EQ(array.total_count(), c.total_count);
        EXPECT_EQ(array.byte_count(), c.byte_count);
        EXPECT_EQ(array.count(), c.total_count);
        EXPECT_TRUE(array.is_allocated_memory());
        for (int32_t i = 0; i < c.total_count; ++i) EXPECT_EQ(array.item_at(i), 0);
    }
    // An empty list has no first dimension to read and raises an error, unlike {0}, which makes an
    // owned array without elements.
    EXPECT_THROW(MV_INTEGER_32_ARRAY::make_with_dimensions({}), VOID_TARGET);
}

TEST(TypedArray, ViewsOverAnAddressOwnNothing) {
    uint8_t memory[4] = {1, 2, 3, 4};
    {
        auto unsized = MV_NATURAL_8_ARRAY::make_from_pointer(memory);
        EXPECT_EQ(unsized.total_count(), NO_SIZE);
        EXPECT_EQ(unsized.byte_count(), NO_SIZE);
        // With no known size, count is the largest number of elements whose bytes an int32_t can
        // still count: 2147483647 for single bytes, and 2147483647 / 4 = 536870911 for four-byte
        // elements. It is an upper bound and must not be used as a loop limit over the memory.
        EXPECT_EQ(unsized.count(), 2147483647);
        EXPECT_FALSE(unsized.is_allocated_memory());
        EXPECT_EQ(MV_INTEGER_32_ARRAY::make_from_pointer(memory).count(), 536870911);

        auto four = MV_NATURAL_8_ARRAY::make_from_pointer_with_dimensions(memory, {4});
        EXPECT_EQ(four.byte_count(), 4);
        EXPECT_EQ(four.total_count(), 4);
        EXPECT_FALSE(four.is_allocated_memory());
        EXPECT_EQ(four.item_at(3), 4);
    }
    // Reclaiming the views left the memory alone (the sanitizer build would
    // also see a free of stack memory).
    EXPECT_EQ(memory[0], 1);
}

TEST(TypedArray, ValuesAreCopiedInOrderWithTheElementWidth) {
    auto bytes = MV_NATURAL_8_ARRAY::make_from_array({7, 8, 9});
    EXPECT_TRUE(bytes.is_allocated_memory());
    EXPECT_EQ(bytes.total_count(), 3);
    EXPECT_EQ(std::memcmp(bytes.c_pointer(), "\x07\x08\x09", 3), 0);
    auto truths = MV_BOOLEAN_ARRAY::make_from_array({true, false});
    EXPECT_EQ(std::memcmp(truths.c_pointer(), "\x01\x00", 2), 0);
    auto shorts = MV_INTEGER_16_ARRAY::make_from_array({-2, 0x102});
    // -2 is 0xFFFE, stored low byte first as FE FF, and 0x102 is stored as 02 01. The expected
    // bytes thus hold on a little-endian machine.
    EXPECT_EQ(std::memcmp(shorts.c_pointer(), "\xFE\xFF\x02\x01", 4), 0);
}

TEST(TypedArray, CountedCreationIsRefused) {
    // The refusal does not depend on the count: 3 and 0 raise the same error.
    expect_error<DEVELOPER_EXCEPTION>(
        [] { MV_NATURAL_8_ARRAY::make_from_pointer_and_count(nullptr, 3); },
        "Not possible for arrays.");
    expect_error<DEVELOPER_EXCEPTION>(
        [] { MV_REAL_64_ARRAY::make_from_pointer_and_count(nullptr, 0); },
        "Not possible for arrays.");
}

TEST(TypedArray, FailedAllocationIsAnErrorNotANullBlock) {
    // -1 elements widened with their sign is a request no allocator meets.
    expect_error<DEVELOPER_EXCEPTION>([] { MV_NATURAL_8_ARRAY::make_with_dimensions({-1}); },
                                      "Out of memory: no block of -1 elements.");
}

TEST(TypedArray, ArraysCompareByContent) {
    auto a = MV_NATURAL_8_ARRAY::make_from_array({1, 2, 3});
    auto same = MV_NATURAL_8_ARRAY::make_from_array({1, 2, 3});
    auto other = MV_NATURAL_8_ARRAY::make_from_array({1, 2, 4});
    auto longer = MV_NATURAL_8_ARRAY::make_from_array({1, 2, 3, 0});
    auto empty = MV_NATURAL_8_ARRAY::make_with_dimensions({0});
    auto also_empty = MV_NATURAL_8_ARRAY::make_with_dimensions({0});
    // Each unsized view shares the block of a sized array and owns nothing, so `a` and `same` have
    // to outlive both views.
    auto unsized = MV_NATURAL_8_ARRAY::make_from_pointer(a.c_pointer());
    auto unsized_elsewhere = MV_NATURAL_8_ARRAY::make_from_pointer(same.c_pointer());
    // The cases hold references, so the comparisons see the arrays made above, with their own
    // addresses and ownership.
    struct {
        const char* name;
        const MV_NATURAL_8_ARRAY& left;
        const MV_NATURAL_8_ARRAY& right;
        bool equal;
    } cases[] = {
        {"same bytes", a, same, true},
        {"other bytes", a, other, false},
        {"prefix of a longer one", a, longer, false},
        {"empty", empty, also_empty, true},
        {"same address without size", unsized, a, true},
        // No size known: only the address can tell, and it differs.
        {"without size elsewhere", unsized, unsized_elsewhere, false},
    };
    for (const auto& c : cases) {
        // Each pair is compared both ways, as equality must not depend on the order. In the prefix
        // case, for instance, 3 bytes meet 4 from either side.
        EXPECT_EQ(c.left.is_equal(c.right), c.equal) << c.name;
        EXPECT_EQ(c.right.is_equal(c.left), c.equal) << c.name;
    }
    // A null argument is unequal to any array here and raises no error.
    EXPECT_FALSE(a.is_equal(static_cast<const MV_NATURAL_8_ARRAY*>(nullptr)));
    // A plain pointer is equal only at the same address.
    EXPECT_TRUE(a.memory_equal(MV_NATURAL_8_POINTER::make_from_pointer(a.c_pointer())));
    // `same` holds the same three bytes, yet the plain pointer to them does not match, because its
    // size is unknown.
    EXPECT_FALSE(a.memory_equal(MV_NATURAL_8_POINTER::make_from_pointer(same.c_pointer())));
}

TEST(TypedArray, DuplicateOwnsAFreshCopy) {
    uint8_t memory[4] = {5, 6, 7, 8};
    auto viewing = MV_NATURAL_8_ARRAY::make_from_pointer_with_dimensions(memory, {4});
    {
        // The inner scope destroys the twin before `memory` is read again, so that check covers
        // the release of the twin as well as the write to it.
        auto twin = viewing.duplicate();
        EXPECT_TRUE(twin.is_allocated_memory());
        EXPECT_NE(twin.c_pointer(), viewing.c_pointer());
        EXPECT_TRUE(twin.is_equal(viewing));
        // put_at takes the value first and the index second. Had the twin shared the viewed
        // memory, memory[0] would now be 99 instead of 5.
        twin.put_at(99, 0);
    }
    EXPECT_EQ(memory[0], 5);
    // Without a size there is no telling how many bytes to copy, so duplicate refuses.
    EXPECT_THROW(MV_NATURAL_8_ARRAY::make_from_pointer(memory).duplicate(), CHECK_VIOLATION);
}

TEST(TypedArray, CopyIntoAnOwningArrayReleasesItsOldBlock) {
    auto source = MV_INTEGER_32_ARRAY::make_from_array({1, 2});
    // The target starts with a block of 400 bytes, so the copy has to replace the block, the
    // element count and the byte count together.
    auto target = MV_INTEGER_32_ARRAY::make_with_dimensions({100});
    target.copy(source);
    // The sanitizer build reports the old block if it leaked.
    EXPECT_EQ(target.total_count(), 2);
    EXPECT_EQ(target.byte_count(), 8);
    EXPECT_EQ(target.item_at(1), 2);
    // Had the target taken over the source's address, both arrays would own one block and release
    // it twice.
    EXPECT_NE(target.c_pointer(), source.c_pointer());
}

TEST(TypedArray, PlusGivesAPointerThatOwnsNothing) {
    auto array = MV_NATURAL_8_ARRAY::make_from_array({1, 2, 3, 4});
    MV_NATURAL_8_POINTER tail = array.plus(1);
    // Checked while compiling: the result is a pointer type and not another array, so no second
    // owner of the block can arise.
    static_assert(std::is_same_v<decltype(array.plus(1)), MV_NATURAL_8_POINTER>);
    // One of the four bytes lies before the new start, so 4 - 1 = 3 are left.
    EXPECT_EQ(tail.byte_count(), 3);
    EXPECT_EQ(tail.item(), 2);
    EXPECT_EQ(array.plus(0).byte_count(), array.byte_count());
    EXPECT_TRUE(array.is_allocated_memory());
}

TEST(TypedArray, MovingAnArrayHandsOverItsBlockOnce) {
    auto first = MV_NATURAL_8_ARRAY::make_from_array({1});
    void* block = first.c_pointer();
    MV_NATURAL_8_ARRAY second = std::move(first);
    EXPECT_EQ(second.c_pointer(), block);
    EXPECT_TRUE(second.is_allocated_memory());
    // After the move only `second` may own the block; if `first` still did, both would release it.
    EXPECT_FALSE(first.is_allocated_memory());
    // Assigning to an array that owns a block must release that block, here the one taken over
    // from `first`, since nothing else owns it by now.
    second = MV_NATURAL_8_ARRAY::make_from_array({2});
    EXPECT_EQ(second.item(), 2);
}

}  // namespace
}  // namespace vestra
