#include "platform/type_registry.hpp"

#include <algorithm>
#include <deque>
#include <span>
#include <string_view>
#include <unordered_map>

#include "platform/errors.hpp"

namespace vestra {
namespace {

// A link of a list kept in one of the registry's pools: an entry and the
// pool index of the next link, -1 at the end.
struct TYPE_LINK {
    TYPE_ID type;
    int32_t next;
};

struct TYPE_DESCRIPTOR {
    // In the name store; null for a derivation until its name is first
    // asked for.
    const std::string* name = nullptr;
    TYPE_ID generic_class = -1;
    // The parameters: `parameter_count` entries of the parameter pool.
    int32_t first_parameter = 0;
    int32_t parameter_count = 0;
    // The parents, a list in the parent pool.
    int32_t first_parent = -1;
    // The derivations whose first parameter is this type (or, for one
    // without parameters, whose generic class it is), a list in the
    // derivation pool.
    int32_t first_derivation = -1;
    BLANK_FACTORY blank;
};

// The registry names of the basic types, in the order of their ids.
constexpr const char* BASIC_TYPE_NAMES[BASIC_TYPE_COUNT] = {
    "ANY",        "BOOLEAN",    "INTEGER_8",  "INTEGER_16", "INTEGER_32", "INTEGER_64", "NATURAL_8",
    "NATURAL_16", "NATURAL_32", "NATURAL_64", "REAL_32",    "REAL_64",    "STRING"};

// Room made at once for the types a run registers, so that no pool grows
// step by step while a run starts.
constexpr size_t EXPECTED_TYPES = 256;

class REGISTRY_TABLE {
public:
    REGISTRY_TABLE() {
        descriptors_.reserve(EXPECTED_TYPES);
        parameter_pool_.reserve(EXPECTED_TYPES);
        parent_pool_.reserve(2 * EXPECTED_TYPES);
        derivation_pool_.reserve(EXPECTED_TYPES);
        ids_by_name_.reserve(EXPECTED_TYPES);
        for (const char* name : BASIC_TYPE_NAMES) add_class(name, {});
    }

    TYPE_ID add_class(std::string_view name, std::span<const TYPE_ID> parents) {
        if (name.find('[') != std::string_view::npos) {
            throw ROUTINE_FAILURE("TYPE_REGISTRY: a class name has no brackets: " +
                                  std::string(name));
        }
        auto known = ids_by_name_.find(name);
        if (known != ids_by_name_.end()) {
            add_parents(known->second, parents);
            return known->second;
        }
        TYPE_ID id = add_descriptor(-1, {}, parents);
        descriptors_.back().name = &name_store_.emplace_back(name);
        ids_by_name_.emplace(*descriptors_.back().name, id);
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
        prepend(derivation_pool_, at(derivation_anchor(generic_class, parameters)).first_derivation,
                id);
        unnamed_derivations_.push_back(id);
        return id;
    }

    // The derivations sharing an anchor are few: a lookup walks them.
    TYPE_ID find_derivation(TYPE_ID generic_class, std::span<const TYPE_ID> parameters) {
        TYPE_ID anchor = derivation_anchor(generic_class, parameters);
        if (!is_known(anchor)) return -1;
        for (int32_t link = at(anchor).first_derivation; link >= 0;
             link = derivation_pool_[static_cast<size_t>(link)].next) {
            TYPE_ID candidate = derivation_pool_[static_cast<size_t>(link)].type;
            if (at(candidate).generic_class == generic_class &&
                std::ranges::equal(parameters_of(candidate), parameters)) {
                return candidate;
            }
        }
        return -1;
    }

    void add_parents(TYPE_ID type, std::span<const TYPE_ID> parents) {
        for (TYPE_ID parent : parents) add_parent(type, parent);
    }

    void add_parent(TYPE_ID type, TYPE_ID parent) {
        TYPE_DESCRIPTOR& described = at(type);
        for (int32_t link = described.first_parent; link >= 0;
             link = parent_pool_[static_cast<size_t>(link)].next) {
            if (parent_pool_[static_cast<size_t>(link)].type == parent) return;
        }
        prepend(parent_pool_, described.first_parent, parent);
    }

    TYPE_DESCRIPTOR& at(TYPE_ID type) {
        if (!is_known(type)) {
            throw ROUTINE_FAILURE("TYPE_REGISTRY: unknown type id " + std::to_string(type));
        }
        return descriptors_[static_cast<size_t>(type)];
    }

    std::span<const TYPE_ID> parameters_of(TYPE_ID type) {
        const TYPE_DESCRIPTOR& described = at(type);
        return std::span<const TYPE_ID>(parameter_pool_)
            .subspan(static_cast<size_t>(described.first_parameter),
                     static_cast<size_t>(described.parameter_count));
    }

    // A derivation's name is built from its generic class's and its
    // parameters' names on first request.
    const std::string& name_of(TYPE_ID type) {
        if (at(type).name != nullptr) return *at(type).name;
        std::string name = name_of(at(type).generic_class) + " [";
        std::span<const TYPE_ID> parameters = parameters_of(type);
        for (size_t i = 0; i < parameters.size(); ++i) {
            if (i > 0) name += ", ";
            name += name_of(parameters[i]);
        }
        at(type).name = &name_store_.emplace_back(name + "]");
        return *at(type).name;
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
            described.parameter_count == wanted.parameter_count &&
            conforms(described.generic_class, wanted.generic_class) &&
            parameters_conform(type, other)) {
            return true;
        }
        for (int32_t link = described.first_parent; link >= 0;
             link = parent_pool_[static_cast<size_t>(link)].next) {
            if (conforms(parent_pool_[static_cast<size_t>(link)].type, other)) return true;
        }
        return false;
    }

private:
    bool is_known(TYPE_ID type) const {
        return type >= 0 && type < static_cast<TYPE_ID>(descriptors_.size());
    }

    static TYPE_ID derivation_anchor(TYPE_ID generic_class, std::span<const TYPE_ID> parameters) {
        return parameters.empty() ? generic_class : parameters.front();
    }

    static void prepend(std::vector<TYPE_LINK>& pool, int32_t& first, TYPE_ID type) {
        pool.push_back({type, first});
        first = static_cast<int32_t>(pool.size() - 1);
    }

    bool parameters_conform(TYPE_ID type, TYPE_ID other) {
        std::span<const TYPE_ID> described = parameters_of(type);
        std::span<const TYPE_ID> wanted = parameters_of(other);
        for (size_t i = 0; i < described.size(); ++i) {
            if (!conforms(described[i], wanted[i])) return false;
        }
        return true;
    }

    TYPE_ID add_descriptor(TYPE_ID generic_class, std::span<const TYPE_ID> parameters,
                           std::span<const TYPE_ID> parents) {
        auto id = static_cast<TYPE_ID>(descriptors_.size());
        if (id >= TYPE_ID_LIMIT) throw ROUTINE_FAILURE("TYPE_REGISTRY: too many types");
        TYPE_DESCRIPTOR& described = descriptors_.emplace_back();
        described.generic_class = generic_class;
        described.first_parameter = static_cast<int32_t>(parameter_pool_.size());
        described.parameter_count = static_cast<int32_t>(parameters.size());
        parameter_pool_.insert(parameter_pool_.end(), parameters.begin(), parameters.end());
        add_parents(id, parents);
        return id;
    }

    void index_derivation_names() {
        for (TYPE_ID id : unnamed_derivations_) ids_by_name_.emplace(name_of(id), id);
        unnamed_derivations_.clear();
    }

    std::vector<TYPE_DESCRIPTOR> descriptors_;
    // Every name built; a deque never moves its texts, so the name index
    // views them.
    std::deque<std::string> name_store_;
    std::vector<TYPE_ID> parameter_pool_;
    std::vector<TYPE_LINK> parent_pool_;
    std::vector<TYPE_LINK> derivation_pool_;
    // Every class, and every derivation whose name has been indexed.
    std::unordered_map<std::string_view, TYPE_ID> ids_by_name_;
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

TYPE_ID add_class(std::string_view name, std::initializer_list<TYPE_ID> parents) {
    return table().add_class(name, parents);
}

TYPE_ID add_derivation(TYPE_ID generic_class, std::initializer_list<TYPE_ID> parameters,
                       std::initializer_list<TYPE_ID> parents) {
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

int32_t generic_parameter_count(TYPE_ID type) { return table().at(type).parameter_count; }

TYPE_ID generic_parameter(TYPE_ID type, int32_t i) {
    std::span<const TYPE_ID> parameters = table().parameters_of(type);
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
