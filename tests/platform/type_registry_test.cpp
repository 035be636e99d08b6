#include <gtest/gtest.h>

#include "platform/errors.hpp"
#include "platform/type_registry.hpp"

namespace vestra {
namespace {

TEST(TypeRegistry, UnknownNamesAndMissingParameters) {
    EXPECT_EQ(TYPE_REGISTRY::type_id_for_name("NO_SUCH_CLASS"), -1);
    EXPECT_EQ(TYPE_REGISTRY::type_id_for_name("NATURAL_8"), NATURAL_8_TYPE_ID);
    EXPECT_EQ(TYPE_REGISTRY::generic_parameter_count(NATURAL_8_TYPE_ID), 0);
    EXPECT_THROW(TYPE_REGISTRY::generic_parameter(NATURAL_8_TYPE_ID, 1), ROUTINE_FAILURE);
    EXPECT_THROW(TYPE_REGISTRY::blank_instance(NATURAL_8_TYPE_ID), ROUTINE_FAILURE);
}

TEST(TypeRegistry, ADerivationIsRegisteredOnceUnderItsBuiltName) {
    TYPE_ID generic = TYPE_REGISTRY::add_class("ONCE_TEST_BOX");
    TYPE_ID first = TYPE_REGISTRY::add_derivation(generic, {INTEGER_32_TYPE_ID, ANY_TYPE_ID});
    EXPECT_EQ(TYPE_REGISTRY::add_derivation(generic, {INTEGER_32_TYPE_ID, ANY_TYPE_ID}), first);
    EXPECT_EQ(TYPE_REGISTRY::name_of(first), "ONCE_TEST_BOX [INTEGER_32, ANY]");
    EXPECT_EQ(TYPE_REGISTRY::generic_class_of(first), generic);
    EXPECT_EQ(TYPE_REGISTRY::generic_parameter(first, 2), ANY_TYPE_ID);
}

}  // namespace
}  // namespace vestra
