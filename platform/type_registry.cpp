#include "platform/type_registry.hpp"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "platform/errors.hpp"

namespace vestra {
namespace {

struct TYPE_DESCRIPTOR {
    // Empty for a derivation until its name is first asked for.
    std::string name;
    TYPE_ID generic_class = -1;
    std::vector<TYPE_ID> parameters;
    std::vector<TYPE_ID> parents;
    BLANK_FACTORY blank;
};

// The registry names of the basic types, in the order of their ids.
constexpr const char* BASIC_TYPE_NAMES[BASIC_TYPE_COUNT] = {
    "ANY",        "BOOLEAN",    "INTEGER_8",  "INTEGER_16", "INTEGER_32", "INTEGER_64", "NATURAL_8",
    "NATURAL_16", "NATURAL_32", "NATURAL_64", "REAL_32",    "REAL_64",    "STRING"};

// A derivation's key: its generic class and parameters folded into one
// number. Keys may collide; a lookup compares the descriptors themselves.
uint64_t derivation_key(TYPE_ID generic_class, std::span<const TYPE_ID> parameters) {
    uint64_t key = static_cast<uint32_t>(generic_class);
    for (TYPE_ID parameter : parameters) {
        key = ((key << 17) | (key >> 47)) ^ static_cast<uint32_t>(parameter);
    }
    return key;
}

class REGISTRY_TABLE {
public:
    REGISTRY_TABLE() {
        for (const char* name : BASIC_TYPE_NAMES) add_class(name, {});
    }

    TYPE_ID add_class(const std::string& name, std::span<const TYPE_ID> parents) {
        if (name.find('[') != std::string::npos) {
            throw ROUTINE_FAILURE("TYPE_REGISTRY: a class name has no brackets: " + name);
        }
        auto known = ids_by_name_.find(name);
        if (known != ids_by_name_.end()) {
            add_parents(known->second, parents);
            return known->second;
        }
        TYPE_ID id = add_descriptor(-1, {}, parents);
        descriptors_.back().name = name;
        ids_by_name_.emplace(name, id);
        return id;
    }

    TYPE_ID add_derivation(TYPE_ID generic_class, std::span<const TYPE_ID> parameters,
                           std::span<const TYPE_ID> parents) {
        TYPE_ID known = find_derivation(generic_class, parameters);
        if (known >= 0) {
            add_parents(known, parents);
            return known;
        }
        at(generic_class);
        for (TYPE_ID parameter : parameters) at(parameter);
        TYPE_ID id = add_descriptor(generic_class, parameters, parents);
        derivations_.emplace(derivation_key(generic_class, parameters), id);
        unnamed_derivations_.push_back(id);
        return id;
    }

    TYPE_ID find_derivation(TYPE_ID generic_class, std::span<const TYPE_ID> parameters) const {
        auto [first, last] = derivations_.equal_range(derivation_key(generic_class, parameters));
        for (auto entry = first; entry != last; ++entry) {
            const TYPE_DESCRIPTOR& described = descriptors_[static_cast<size_t>(entry->second)];
            if (described.generic_class == generic_class &&
                std::ranges::equal(described.parameters, parameters)) {
                return entry->second;
            }
        }
        return -1;
    }

    void add_parents(TYPE_ID type, std::span<const TYPE_ID> parents) {
        for (TYPE_ID parent : parents) add_parent(type, parent);
    }

    void add_parent(TYPE_ID type, TYPE_ID parent) {
        auto& parents = at(type).parents;
        if (std::ranges::find(parents, parent) == parents.end()) parents.push_back(parent);
    }

    TYPE_DESCRIPTOR& at(TYPE_ID type) {
        if (type < 0 || type >= static_cast<TYPE_ID>(descriptors_.size())) {
            throw ROUTINE_FAILURE("TYPE_REGISTRY: unknown type id " + std::to_string(type));
        }
        return descriptors_[static_cast<size_t>(type)];
    }

    // A derivation's name is built from its generic class's and its
    // parameters' names on first request.
    const std::string& name_of(TYPE_ID type) {
        TYPE_DESCRIPTOR& described = at(type);
        if (!described.name.empty() || described.generic_class < 0) return described.name;
        std::string name = name_of(described.generic_class) + " [";
        for (size_t i = 0; i < described.parameters.size(); ++i) {
            if (i > 0) name += ", ";
            name += name_of(described.parameters[i]);
        }
        described.name = name + "]";
        return described.name;
    }

    // Only a derivation has a bracketed name, so only the lookup of one
    // needs the derivations named first.
    TYPE_ID id_for_name(const std::string& name) {
        if (name.find('[') != std::string::npos) index_derivation_names();
        auto known = ids_by_name_.find(name);
        return known == ids_by_name_.end() ? -1 : known->second;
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

private:
    TYPE_ID add_descriptor(TYPE_ID generic_class, std::span<const TYPE_ID> parameters,
                           std::span<const TYPE_ID> parents) {
        auto id = static_cast<TYPE_ID>(descriptors_.size());
        if (id >= TYPE_ID_LIMIT) throw ROUTINE_FAILURE("TYPE_REGISTRY: too many types");
        descriptors_.push_back(
            {"", generic_class, {parameters.begin(), parameters.end()}, {}, nullptr});
        add_parents(id, parents);
        return id;
    }

    void index_derivation_names() {
        for (TYPE_ID id : unnamed_derivations_) ids_by_name_.emplace(name_of(id), id);
        unnamed_derivations_.clear();
    }

    std::vector<TYPE_DESCRIPTOR> descriptors_;
    // Every class, and every derivation whose name has been indexed.
    std::unordered_map<std::string, TYPE_ID> ids_by_name_;
    std::unordered_multimap<uint64_t, TYPE_ID> derivations_;
    // Derivations not yet in `ids_by_name_`, oldest first.
    std::vector<TYPE_ID> unnamed_derivations_;
};

// Never destroyed: the registry serves until the process ends, and taking
// it apart at exit would only cost time.
REGISTRY_TABLE& table() {
    static REGISTRY_TABLE& registry = *new REGISTRY_TABLE;
    return registry;
}

}  // namespace

namespace TYPE_REGISTRY {

TYPE_ID add_class(const std::string& name, const std::vector<TYPE_ID>& parents) {
    return table().add_class(name, parents);
}

TYPE_ID add_derivation(TYPE_ID generic_class, const std::vector<TYPE_ID>& parameters,
                       const std::vector<TYPE_ID>& parents) {
    return table().add_derivation(generic_class, parameters, parents);
}

TYPE_ID derivation_of(TYPE_ID generic_class, TYPE_ID parameter) {
    return table().add_derivation(generic_class, {&parameter, 1}, {});
}

TYPE_ID known_derivation(TYPE_ID generic_class, TYPE_ID parameter) {
    return table().find_derivation(generic_class, {&parameter, 1});
}

void add_parent(TYPE_ID type, TYPE_ID parent) { table().add_parent(type, parent); }

void set_blank_factory(TYPE_ID type, BLANK_FACTORY factory) {
    table().at(type).blank = std::move(factory);
}

TYPE_ID type_id_for_name(const std::string& name) { return table().id_for_name(name); }

const std::string& name_of(TYPE_ID type) { return table().name_of(type); }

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
