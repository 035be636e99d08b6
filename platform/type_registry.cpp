#include "platform/type_registry.hpp"

#include <unordered_map>

#include "platform/errors.hpp"

namespace vestra {
namespace {

struct TYPE_DESCRIPTOR {
    std::string name;
    TYPE_ID generic_class = -1;
    std::vector<TYPE_ID> parameters;
    std::vector<TYPE_ID> parents;
    BLANK_FACTORY blank;
};

struct REGISTRY_TABLE {
    std::vector<TYPE_DESCRIPTOR> descriptors;
    std::unordered_map<std::string, TYPE_ID> ids_by_name;

    REGISTRY_TABLE() {
        for (const char* name : {"ANY", "BOOLEAN", "INTEGER_8", "INTEGER_16", "INTEGER_32",
                                 "INTEGER_64", "NATURAL_8", "NATURAL_16", "NATURAL_32",
                                 "NATURAL_64", "REAL_32", "REAL_64", "STRING"}) {
            add(name, -1, {}, {});
        }
    }

    TYPE_ID add(const std::string& name, TYPE_ID generic_class, std::vector<TYPE_ID> parameters,
                const std::vector<TYPE_ID>& parents) {
        auto known = ids_by_name.find(name);
        if (known != ids_by_name.end()) {
            for (TYPE_ID parent : parents) add_parent(known->second, parent);
            return known->second;
        }
        auto id = static_cast<TYPE_ID>(descriptors.size());
        if (id >= TYPE_ID_LIMIT) throw ROUTINE_FAILURE("TYPE_REGISTRY: too many types");
        descriptors.push_back({name, generic_class, std::move(parameters), parents, nullptr});
        ids_by_name.emplace(name, id);
        return id;
    }

    void add_parent(TYPE_ID type, TYPE_ID parent) {
        auto& parents = at(type).parents;
        for (TYPE_ID known : parents) {
            if (known == parent) return;
        }
        parents.push_back(parent);
    }

    TYPE_DESCRIPTOR& at(TYPE_ID type) {
        if (type < 0 || type >= static_cast<TYPE_ID>(descriptors.size())) {
            throw ROUTINE_FAILURE("TYPE_REGISTRY: unknown type id " + std::to_string(type));
        }
        return descriptors[static_cast<size_t>(type)];
    }

    bool conforms(TYPE_ID type, TYPE_ID other) {
        if (type == other || other == ANY_TYPE_ID) return true;
        const TYPE_DESCRIPTOR& described = at(type);
        const TYPE_DESCRIPTOR& wanted = at(other);
        if (described.generic_class >= 0 && wanted.generic_class >= 0 &&
            described.parameters.size() == wanted.parameters.size() &&
            conforms(described.generic_class, wanted.generic_class)) {
            bool parameters_conform = true;
            for (size_t i = 0; i < described.parameters.size() && parameters_conform; ++i) {
                parameters_conform = conforms(described.parameters[i], wanted.parameters[i]);
            }
            if (parameters_conform) return true;
        }
        for (TYPE_ID parent : described.parents) {
            if (conforms(parent, other)) return true;
        }
        return false;
    }
};

REGISTRY_TABLE& table() {
    static REGISTRY_TABLE registry;
    return registry;
}

}  // namespace

namespace TYPE_REGISTRY {

TYPE_ID add_class(const std::string& name, const std::vector<TYPE_ID>& parents) {
    return table().add(name, -1, {}, parents);
}

TYPE_ID add_derivation(TYPE_ID generic_class, const std::vector<TYPE_ID>& parameters,
                       const std::vector<TYPE_ID>& parents) {
    std::string name = name_of(generic_class) + " [";
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0) name += ", ";
        name += name_of(parameters[i]);
    }
    name += "]";
    return table().add(name, generic_class, parameters, parents);
}

void add_parent(TYPE_ID type, TYPE_ID parent) { table().add_parent(type, parent); }

void set_blank_factory(TYPE_ID type, BLANK_FACTORY factory) {
    table().at(type).blank = std::move(factory);
}

TYPE_ID type_id_for_name(const std::string& name) {
    auto known = table().ids_by_name.find(name);
    return known == table().ids_by_name.end() ? -1 : known->second;
}

const std::string& name_of(TYPE_ID type) { return table().at(type).name; }

bool conforms_to(TYPE_ID type, TYPE_ID other) { return table().conforms(type, other); }

TYPE_ID generic_class_of(TYPE_ID type) { return table().at(type).generic_class; }

int32_t generic_parameter_count(TYPE_ID type) {
    return static_cast<int32_t>(table().at(type).parameters.size());
}

TYPE_ID generic_parameter(TYPE_ID type, int32_t i) {
    const auto& parameters = table().at(type).parameters;
    if (i < 1 || i > static_cast<int32_t>(parameters.size())) {
        throw ROUTINE_FAILURE("TYPE_REGISTRY: " + name_of(type) + " has no generic parameter " +
                              std::to_string(i));
    }
    return parameters[static_cast<size_t>(i - 1)];
}

std::unique_ptr<ANY_OBJECT> blank_instance(TYPE_ID type) {
    const BLANK_FACTORY& blank = table().at(type).blank;
    if (!blank) throw ROUTINE_FAILURE("TYPE_REGISTRY: no blank instance of " + name_of(type));
    return blank();
}

}  // namespace TYPE_REGISTRY
}  // namespace vestra
