/*
 * Makes one owned array of five 4-byte integers and follows its last element through a derived
 * pointer, checking that sizes, distance and registered class name agree.
 */
#include <gtest/gtest.h>

#include "memory/mv_array.hpp"

namespace vestra {
namespace {

TEST(TypedViews, ArrayAndPointerBasics) {
    auto array = MV_INTEGER_32_ARRAY::make_with_dimensions({5});
    EXPECT_EQ(array.total_count(), 5);
    EXPECT_EQ(array.byte_count(), 20);
    array.put_at(-7, 4);
    MV_INTEGER_32_POINTER tail = array.plus(4);
    EXPECT_EQ(tail.item(), -7);
    EXPECT_EQ(tail.byte_count(), 4);
    // The distance is counted in elements, not bytes.
    EXPECT_EQ(tail.difference(array), 4);
    EXPECT_EQ(TYPE_REGISTRY::name_of(MV_INTEGER_32_ARRAY::type_id()), "MV_INTEGER_32_ARRAY");
}

}  // namespace
}  // namespace vestra
