/*
 * Resolves a record class's structure size from a blank instance and caches it by type id.
 */
#include "memory/mv_class_pointer.hpp"

#include "platform/errors.hpp"

namespace vestra {
namespace {

constexpr std::array<int32_t, ELEMENT_SIZE_CACHE_ENTRIES> unresolved_entries() {
    std::array<int32_t, ELEMENT_SIZE_CACHE_ENTRIES> entries{};
    entries.fill(-1);
    return entries;
}

}  // namespace

// Filled at compile time, since a zero entry would pass for a resolved size.
constinit std::array<int32_t, ELEMENT_SIZE_CACHE_ENTRIES> element_size_cache = unresolved_entries();

int32_t resolve_record_element_size(TYPE_ID record_type) {
    std::unique_ptr<ANY_OBJECT> blank = TYPE_REGISTRY::blank_instance(record_type);
    // The cast also gives null when there is no blank instance.
    const auto* record = dynamic_cast<const MV_RECORD_OBJECT*>(blank.get());
    check(record != nullptr, "MV_CLASS_POINTER: the element class is not a record class");
    int32_t size = record->structure_size();
    element_size_cache[static_cast<size_t>(record_type)] = size;
    return size;
}

}  // namespace vestra
