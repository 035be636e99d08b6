// Run-time type services: one descriptor per type id, names, generic
// derivations, conformance and blank instances. The memory and record layers
// register their classes here on first use; the type mapper and the record
// layout ask it about the types of record fields. A type keeps its id for
// the run; an unknown id or parameter raises ROUTINE_FAILURE. Tested by
// tests/platform/type_registry_test.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

using TYPE_ID = int32_t;

// An object made by the registry from a type id. Only the views and records
// that the record layer creates from a field's type id are made this way, so
// this is the one place where operations are chosen at run time.
class ANY_OBJECT {
public:
    virtual ~ANY_OBJECT() = default;
    virtual TYPE_ID dynamic_type_id() const = 0;
};

using BLANK_FACTORY = std::function<std::unique_ptr<ANY_OBJECT>()>;

// The basic types, registered first and so at these ids.
enum BASIC_TYPE_ID : TYPE_ID {
    ANY_TYPE_ID = 0,
    BOOLEAN_TYPE_ID,
    INTEGER_8_TYPE_ID,
    INTEGER_16_TYPE_ID,
    INTEGER_32_TYPE_ID,
    INTEGER_64_TYPE_ID,
    NATURAL_8_TYPE_ID,
    NATURAL_16_TYPE_ID,
    NATURAL_32_TYPE_ID,
    NATURAL_64_TYPE_ID,
    REAL_32_TYPE_ID,
    REAL_64_TYPE_ID,
    STRING_TYPE_ID,
    BASIC_TYPE_COUNT
};

// Every type id stays below this: the element-type caches are indexed by them.
inline constexpr TYPE_ID TYPE_ID_LIMIT = 5000;

namespace TYPE_REGISTRY {

// Registers a non-generic or generic class by name, or returns the id it
// already has. `parents` are the types it inherits. A class name has no
// "[": bracketed names are those of derivations.
TYPE_ID add_class(std::string_view name, std::initializer_list<TYPE_ID> parents = {});

// Registers the derivation of `generic_class` with `parameters`, named
// "CLASS [P1, P2]", or returns the id it already has. Derivations are
// known by their numbers; a name is built only when one is asked for.
TYPE_ID add_derivation(TYPE_ID generic_class, std::initializer_list<TYPE_ID> parameters,
                       std::initializer_list<TYPE_ID> parents = {});
// The derivation of `generic_class` with the one parameter given, registered
// on its first request; later requests allocate nothing.
TYPE_ID derivation_of(TYPE_ID generic_class, TYPE_ID parameter);
// That derivation if it is registered, else -1: the lookup by name of
// "CLASS [P]", made by numbers.
TYPE_ID known_derivation(TYPE_ID generic_class, TYPE_ID parameter);

void add_parent(TYPE_ID type, TYPE_ID parent);
void set_blank_factory(TYPE_ID type, BLANK_FACTORY factory);

// -1 when no type has that name.
TYPE_ID type_id_for_name(const std::string& name);
const std::string& name_of(TYPE_ID type);
bool conforms_to(TYPE_ID type, TYPE_ID other);

// The generic class of a derivation, or -1 for a type that is none.
TYPE_ID generic_class_of(TYPE_ID type);
int32_t generic_parameter_count(TYPE_ID type);
// The i-th generic parameter, counted from 1; ROUTINE_FAILURE when absent.
TYPE_ID generic_parameter(TYPE_ID type, int32_t i);

// A zeroed instance with no creation procedure run; ROUTINE_FAILURE for a
// type that has no blank form.
std::unique_ptr<ANY_OBJECT> blank_instance(TYPE_ID type);

}  // namespace TYPE_REGISTRY

// The type id of a C++ type: the basic types here, and every class of the
// system through its static `type_id()`.
template <class T>
TYPE_ID type_id_of() {
    return T::type_id();
}
template <>
inline TYPE_ID type_id_of<bool>() {
    return BOOLEAN_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<int8_t>() {
    return INTEGER_8_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<int16_t>() {
    return INTEGER_16_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<int32_t>() {
    return INTEGER_32_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<int64_t>() {
    return INTEGER_64_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<uint8_t>() {
    return NATURAL_8_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<uint16_t>() {
    return NATURAL_16_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<uint32_t>() {
    return NATURAL_32_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<uint64_t>() {
    return NATURAL_64_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<float>() {
    return REAL_32_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<double>() {
    return REAL_64_TYPE_ID;
}
template <>
inline TYPE_ID type_id_of<std::string>() {
    return STRING_TYPE_ID;
}

}  // namespace vestra
