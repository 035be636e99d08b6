// Helpers shared by the memory tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vestra {

// Runs `action`, which must raise an error of class E with `message`.
template <class E, class Action>
void expect_error(Action&& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error raised; expected: " << message;
    } catch (const E& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

}  // namespace vestra
