// The random choices a test generator makes, from one seeded engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace vestra::test_support {

class RANDOM_CHOICES {
public:
    explicit RANDOM_CHOICES(uint32_t seed) : engine_(seed) {}

    // A number from 0 to `count` - 1.
    size_t below(size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(engine_);
    }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
    template <class T>
    const T& any_of(const std::vector<T>& choices) {
        return choices[below(choices.size())];
    }

private:
    std::mt19937 engine_;
};

}  // namespace vestra::test_support
