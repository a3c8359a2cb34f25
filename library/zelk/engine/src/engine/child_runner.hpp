#pragma once
/// The process-per-test mode (ZELK_TEST_ISOLATION=process): each test runs in a child
/// process of the test program, started again with the test's exact name. In the
/// parent a thread of the test's own (as in the thread mode, so the scheduler does not
/// change) starts the child, reads its result record from a pipe, waits for it and
/// sends the test's result; a child that crashes, ends the process or sends no intact
/// record fails its test alone. In the child, the run delivers its one result to the
/// handler below, which writes the record into the pipe.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/events.hpp"
#include "base/records.hpp"
#include "engine/child_protocol.hpp"
#include "engine/run_test.hpp"
#include "platform/child_process.hpp"

namespace zelk::detail {

/// How long a test given up as hung may take to send what it printed once asked to
/// stop, before it is killed.
inline constexpr std::chrono::seconds kChildStopGrace{3};

/// The parent's hold on the child of one test, shared by the thread that runs it and
/// the test's handle in the scheduler.
class ChildControl {
public:
    explicit ChildControl(std::chrono::milliseconds stop_grace = kChildStopGrace)
        : stop_grace_(stop_grace) {}

    /// The child has started; false when the test was given up meanwhile (the child is
    /// then killed at once).
    bool started(const platform::ChildProcess& child);

    /// The child has ended and is about to be reaped (no signal may reach its id after
    /// this); `output` is what its record said it printed.
    void ended(std::string output);

    /// The test ran out of time: asks the child to stop, waits up to the stop grace for
    /// it to end, kills it if not, and returns what it printed as far as it reported.
    std::string give_up();

    /// The scheduler let go of the test without waiting for it (fail-fast, the end of
    /// an interrupted run): the child is killed.
    void abandon();

private:
    std::chrono::milliseconds stop_grace_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<platform::ChildProcess> child_;
    bool given_up_ = false;
    bool ended_ = false;
    std::string output_;
};

/// Runs the job's test in a child process and sends its result, on the calling thread.
void run_in_child_process(TestJob job);

/// The parent's result for a test from what its child sent (`record`, or what was
/// wrong with the bytes) and how the child ended.
FinishedTest child_outcome(TestId id, TestDescriptor descriptor,
                           const Expected<std::optional<ChildResult>, std::string>& record,
                           const platform::ChildEnd& end);

/// The arguments that start the child of test `name`: the program, then options that
/// run exactly that test, ignored or not, alone, with the parent's capture and time
/// settings.
std::vector<std::string> child_arguments(const std::string& program, const std::string& name,
                                         bool no_capture,
                                         const std::optional<TestTimeLimits>& time_limits);

/// The name of the test a child's command line asks for, when `arguments` are what
/// child_arguments makes for some name and options; nothing for any other command line.
std::optional<std::string> child_test_name(const std::vector<std::string>& arguments);

/// Where the program's registry has the test named `name` (harness/registry_place.hpp),
/// or nothing.
using ChildTestPlaceFinder = std::optional<std::string> (*)(std::string_view name);

/// The run's way of telling each child where its test is (null: it tells nothing, and
/// the child builds its registry the ordinary way).
void set_child_test_place_finder(ChildTestPlaceFinder finder);

/// The settings a child runs its test with: its own command line with the run-wide
/// choices (shard, shuffle, fail-fast, log file) taken out.
RunSettings child_run_settings(RunSettings settings);

/// In a child: sends the result of its test through the pipe as one record.
class ChildResultSender final : public RunEventHandler {
public:
    explicit ChildResultSender(std::intptr_t pipe) : pipe_(pipe) {}
    IoStatus on_event(RunEvent&& event) override;
    /// Whether the result sent was a failure.
    bool failed() const { return failed_; }

private:
    std::intptr_t pipe_;
    bool failed_ = false;
};

} // namespace zelk::detail
