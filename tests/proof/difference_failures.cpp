// In a test program of the proof build, a difference the shortcut check
// finds fails the test that made the search, and the program says at its
// end how many searches it compared.
#include <gtest/gtest.h>

#include <iostream>

#include "tests/proof/shortcut_check.hpp"

namespace vestra::SHORTCUT_PROOF {
namespace {

void fail_the_test(const std::string& difference) { ADD_FAILURE() << difference; }

class CHECK_FIGURES_SHOWN : public ::testing::Environment {
public:
    void TearDown() override {
        CHECK_FIGURES figures = check_figures();
        std::cout << "shortcut check: " << figures.searches << " searches compared, "
                  << figures.attempts_without << " attempts without the studied shortcuts, "
                  << figures.attempts_with << " with them\n";
    }
};

[[maybe_unused]] const bool handler_set = (set_difference_handler(fail_the_test), true);
[[maybe_unused]] const ::testing::Environment* const figures_shown =
    ::testing::AddGlobalTestEnvironment(new CHECK_FIGURES_SHOWN);

}  // namespace
}  // namespace vestra::SHORTCUT_PROOF
