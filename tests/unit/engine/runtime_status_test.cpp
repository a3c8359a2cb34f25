// Turning a test function's termination status into a test result.

#include <gtest/gtest.h>

#include <string>

#include "support/raised.hpp"
#include "zelk/harness.hpp"

namespace {

// Takes the status as text, so callers pass a literal such as "3" or a std::to_string result; for
// -1 the parentheses hold the sign as well: "(-1)".
std::string non_zero_text(const std::string& status) {
    return "the test returned a termination value with a non-zero status code (" + status +
           ") which indicates a failure";
}

TEST(CheckTestStatus, ZeroIsSuccessAnythingElseTheTerminationText) {
    EXPECT_TRUE(zelk::check_test_status(0).ok());

    const int statuses[] = {3, 1, -1, 101};
    for (int status : statuses) {
        zelk::TestResult result = zelk::check_test_status(status);
        ASSERT_FALSE(result.ok()) << status;
        EXPECT_EQ(result.error(), non_zero_text(std::to_string(status)));
    }
}

TEST(RunTestFunction, VoidFunctionsSucceedAndIntegersAreStatuses) {
    // Counts how often the bodies run: 1 after the void one and 2 after the one returning int, so
    // neither is skipped or repeated.
    int calls = 0;
    EXPECT_TRUE(zelk::run_test_function([&] { ++calls; }).ok());
    EXPECT_EQ(calls, 1);

    EXPECT_TRUE(zelk::run_test_function([&] {
                    ++calls;
                    return 0;
                }).ok());
    EXPECT_EQ(calls, 2);

    zelk::TestResult failing = zelk::run_test_function([] { return 3; });
    ASSERT_FALSE(failing.ok());
    EXPECT_EQ(failing.error(), non_zero_text("3"));
}

TEST(RunTestFunction, RaisedFailuresPassThrough) {
    // raised_by runs the outer lambda and the inner one is the test function. The panic has to
    // leave run_test_function as it was raised, not come back as a failing TestResult, so the
    // result is discarded.
    auto raised = test_support::raised_by(
        [] { (void)zelk::run_test_function([] { zelk::panic_static("inside the test"); }); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->text(), "inside the test");
}

} // namespace
