/*
 * Checks the registry that gives types their ids: lookup by name, registering classes and their
 * generic derivations, and reading a derivation's parts back. The registry is reached through
 * static calls and keeps its entries from test to test, so each test that registers a class uses a
 * name of its own. Lookups answer -1 for what is unknown, while requests that cannot be met raise
 * ROUTINE_FAILURE.
 */
#include <gtest/gtest.h>

#include "platform/errors.hpp"
#include "platform/type_registry.hpp"

namespace vestra {
namespace {

TEST(TypeRegistry, UnknownNamesAndMissingParameters) {
    EXPECT_EQ(TYPE_REGISTRY::type_id_for_name("NO_SUCH_CLASS"), -1);
    EXPECT_EQ(TYPE_REGISTRY::type_id_for_name("NATURAL_8"), NATURAL_8_TYPE_ID);
    EXPECT_EQ(TYPE_REGISTRY::generic_parameter_count(NATURAL_8_TYPE_ID), 0);
    // Parameters are numbered from 1, so even the first is out of range for a type that has none.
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

// Derivations are kept by numbers and named on request: every way of
// reaching one gives the same id, and its name still finds it.
TEST(TypeRegistry, ADerivationFoundByNumbersIsTheOneItsNameFinds) {
    TYPE_ID generic = TYPE_REGISTRY::add_class("NUMBERED_BOX");
    TYPE_ID bytes = TYPE_REGISTRY::derivation_of(generic, NATURAL_8_TYPE_ID);
    // A derivation can itself be a parameter, and its brackets then nest in the built name.
    TYPE_ID nested = TYPE_REGISTRY::derivation_of(generic, bytes);
    EXPECT_EQ(TYPE_REGISTRY::derivation_of(generic, NATURAL_8_TYPE_ID), bytes);
    EXPECT_EQ(TYPE_REGISTRY::add_derivation(generic, {NATURAL_8_TYPE_ID}), bytes);
    EXPECT_EQ(TYPE_REGISTRY::known_derivation(generic, NATURAL_8_TYPE_ID), bytes);
    EXPECT_EQ(TYPE_REGISTRY::type_id_for_name("NUMBERED_BOX [NATURAL_8]"), bytes);
    EXPECT_EQ(TYPE_REGISTRY::type_id_for_name("NUMBERED_BOX [NUMBERED_BOX [NATURAL_8]]"), nested);
    EXPECT_EQ(TYPE_REGISTRY::name_of(nested), "NUMBERED_BOX [NUMBERED_BOX [NATURAL_8]]");
    EXPECT_EQ(TYPE_REGISTRY::generic_parameter(nested, 1), bytes);

    // known_derivation only looks: it answers -1 and registers nothing, so the name is still
    // unknown on the next line.
    EXPECT_EQ(TYPE_REGISTRY::known_derivation(generic, NATURAL_16_TYPE_ID), -1);
    EXPECT_EQ(TYPE_REGISTRY::type_id_for_name("NUMBERED_BOX [NATURAL_16]"), -1);
    // The number of parameters is part of what identifies a derivation, so a repeated parameter
    // does not fold into the single one.
    EXPECT_NE(TYPE_REGISTRY::add_derivation(generic, {NATURAL_8_TYPE_ID, NATURAL_8_TYPE_ID}),
              bytes);
    // A derivation made after a lookup by name is found by its name too.
    TYPE_ID words = TYPE_REGISTRY::derivation_of(generic, NATURAL_16_TYPE_ID);
    EXPECT_EQ(TYPE_REGISTRY::type_id_for_name("NUMBERED_BOX [NATURAL_16]"), words);
}

TEST(TypeRegistry, RefusesBracketedClassNamesAndUnknownParameters) {
    EXPECT_THROW(TYPE_REGISTRY::add_class("NUMBERED_BOX [NATURAL_8]"), ROUTINE_FAILURE);
    TYPE_ID generic = TYPE_REGISTRY::add_class("REFUSING_BOX");
    // The id used here has no type registered under it. Making a derivation with it fails on
    // either side, whereas just asking for one gives -1.
    EXPECT_THROW(TYPE_REGISTRY::derivation_of(generic, TYPE_ID_LIMIT - 1), ROUTINE_FAILURE);
    EXPECT_THROW(TYPE_REGISTRY::derivation_of(TYPE_ID_LIMIT - 1, NATURAL_8_TYPE_ID),
                 ROUTINE_FAILURE);
    EXPECT_EQ(TYPE_REGISTRY::known_derivation(generic, TYPE_ID_LIMIT - 1), -1);
}

}  // namespace
}  // namespace vestra
