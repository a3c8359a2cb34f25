// A test that finishes after its run has stopped (a reporting error closed the result
// channel) must fail on its own thread without writing anything to the console: the
// run's error message is the last thing the process prints.

#include <gtest/gtest.h>

#include <string>

#include "engine/run_test.hpp"
#include "output/capture.hpp"
#include "zelk/panic.hpp"
#include "zelk/print.hpp"

namespace {

using namespace zelk;
using namespace zelk::detail;

TestResult prints_and_passes() {
    zelk::println("printed by a test whose run has stopped");
    return {};
}

TestJob job_for_stopped_run(bool no_capture) {
    ResultChannel channel;
    ResultSender sender = channel.sender();
    channel.close();
    TestDescriptor descriptor;
    descriptor.name = TestLabel::from_static("late::finisher");
    return TestJob{descriptor,   sender, TestBody::test(&prints_and_passes),
                   std::nullopt, 7,      no_capture};
}

class StoppedRun : public ::testing::TestWithParam<bool> {};

TEST_P(StoppedRun, SendFailureIsRaisedWithoutConsoleOutput) {
    const bool no_capture = GetParam();
    TestJob job = job_for_stopped_run(no_capture);
    ::testing::internal::CaptureStderr();
    bool raised = false;
    try {
        run_in_process(std::move(job));
    } catch (const Panic& failure) {
        raised = true;
        ASSERT_TRUE(failure.payload().text().has_value());
        EXPECT_NE(failure.payload().text()->find("failed to send the test result"),
                  std::string::npos);
    }
    const std::string console = ::testing::internal::GetCapturedStderr();
    set_current_capture(nullptr);
    EXPECT_TRUE(raised);
    EXPECT_EQ(console, "");
}

INSTANTIATE_TEST_SUITE_P(CaptureOnAndOff, StoppedRun, ::testing::Bool());

} // namespace
