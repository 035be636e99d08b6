// The settings a long run of a generated test takes from the environment.
#pragma once

#include <cstdlib>

namespace vestra::test_support {

// The number in environment variable `name`, or `fallback` when it is
// unset or empty.
inline long setting(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : fallback;
}

}  // namespace vestra::test_support
