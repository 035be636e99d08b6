// In a test program of the proof build, a difference the shortcut check
// finds fails the test that made the search.
#include <gtest/gtest.h>

#include "tests/proof/shortcut_check.hpp"

namespace vestra::SHORTCUT_PROOF {
namespace {

void fail_the_test(const std::string& difference) { ADD_FAILURE() << difference; }

[[maybe_unused]] const bool handler_set = (set_difference_handler(fail_the_test), true);

}  // namespace
}  // namespace vestra::SHORTCUT_PROOF
