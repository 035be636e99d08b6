/*
 * Checks the two cells that compute a value at most once and keep the outcome, whether a value or
 * an error. The published kind splits the work into a start and a finish, so that a call made from
 * within the finish can already see the started value.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/errors.hpp"
#include "platform/once.hpp"

namespace vestra {
namespace {

TEST(Once, KeepsTheFirstResult) {
    ONCE<int> cell;
    int computations = 0;
    // A second computation would give 20, so the repeated 10 shows that the kept value was
    // returned.
    auto compute = [&] { return ++computations * 10; };
    EXPECT_EQ(cell.get(compute), 10);
    EXPECT_EQ(cell.get(compute), 10);
    EXPECT_EQ(computations, 1);
}

TEST(Once, RaisesTheFirstErrorAgainWithoutComputingAgain) {
    ONCE<int> cell;
    int computations = 0;
    auto compute = [&]() -> int {
        ++computations;
        throw CHECK_VIOLATION("first");
    };
    EXPECT_THROW(cell.get(compute), CHECK_VIOLATION);
    try {
        // This computation would succeed, so an error here can only be the kept one.
        cell.get([] { return 1; });
        FAIL() << "the kept error was not raised";
    } catch (const CHECK_VIOLATION& error) {
        EXPECT_STREQ(error.what(), "first");
    }
    EXPECT_EQ(computations, 1);
}

// A value published before it is finished is seen, unfinished, by a call
// made while it is being finished.
TEST(OncePublished, IsVisibleWhileItIsFinished) {
    ONCE_PUBLISHED<int> cell;
    // Neither 0 nor 48, so it would show that the finish had not run.
    int seen_during_finish = -1;
    auto start = [] { return 0; };
    auto finish = [&](int& value) {
        seen_during_finish = cell.get(start, [](int&) {});
        value = 48;
    };
    EXPECT_EQ(cell.get(start, finish), 48);
    EXPECT_EQ(seen_during_finish, 0);
}

TEST(OncePublished, AFailedFinishIsRaisedAgain) {
    ONCE_PUBLISHED<int> cell;
    auto start = [] { return 0; };
    EXPECT_THROW(cell.get(start, [](int&) { throw DEVELOPER_EXCEPTION("layout"); }),
                 DEVELOPER_EXCEPTION);
    EXPECT_THROW(cell.get(start, [](int&) {}), DEVELOPER_EXCEPTION);
}

}  // namespace
}  // namespace vestra
