#include "engine/crash_watch.hpp"

#include <atomic>
#include <chrono>
#include <system_error>
#include <vector>

namespace zelk::detail {

namespace {

std::atomic<bool> watch_enabled{false};
/// Set once, before the crash's results are sent; never cleared (the process ends).
std::atomic<const CrashReport*> crash{nullptr};

/// The message of a test that was running when the process crashed, not by its doing.
std::string not_finished_message(const CrashReport& report) {
    if (report.record.stop_request) {
        return "interrupted: the run received " + report.words;
    }
    if (report.record.sent_elsewhere && !report.culprit) {
        return "not finished: the run received " + report.words;
    }
    if (report.culprit) {
        return "not finished: the process crashed in " + *report.culprit;
    }
    return "not finished: the process crashed outside any test: " + report.words;
}

void watch(const ResultSender& sender) {
    std::optional<platform::FaultRecord> record = platform::wait_for_fault();
    if (!record) {
        return; // the run ended without a crash
    }
    std::vector<RunningTestAtCrash> running = take_running_tests_at_crash(record->tags);
    if (record->sent_elsewhere && running.size() == 1) {
        // A signal sent to the process (a forgotten alarm, say) while one test runs is
        // that test's, whichever thread the kernel gave it to.
        running.front().culprit = true;
    }
    auto* report = new CrashReport{*record, platform::describe_fault(*record), std::nullopt};
    if (!record->stop_request && !running.empty() && running.front().culprit) {
        report->culprit = std::string(running.front().descriptor.name.text());
    }
    crash.store(report);
    for (RunningTestAtCrash& test : running) {
        std::string message = test.culprit && !record->stop_request
                                  ? "the test crashed: " + report->words
                                  : not_finished_message(*report);
        (void)sender.send(FinishedTest{test.id, std::move(test.descriptor),
                                       TestOutcome::failed_with_message(std::move(message)),
                                       std::nullopt, std::move(test.output)});
    }
    (void)sender.send(FinishedTest{kCrashWakeId, TestDescriptor{}, TestOutcome::failed(),
                                   std::nullopt, std::string()});
    // The run's thread ends the process once the reports are written; should it not
    // get there (the fault may have left a lock held), this thread does.
    std::this_thread::sleep_for(std::chrono::seconds(platform::kFaultWatchdogSeconds));
    platform::end_by_fault(*record);
}

} // namespace

void enable_crash_watch() {
    watch_enabled.store(true);
}

CrashWatch::CrashWatch(ResultSender sender) {
    if (!watch_enabled.load() || !platform::arm_fault_handlers(&read_running_test_tags)) {
        return;
    }
    try {
        watcher_.emplace(&watch, std::move(sender));
    } catch (const std::system_error&) {
        // No thread to spare (the tests then run on the run's own thread too): crashes
        // end the process as they would without the harness.
        platform::disarm_fault_handlers();
        (void)platform::wait_for_fault(); // takes the disarm's wake-up back
    }
}

CrashWatch::~CrashWatch() {
    if (!watcher_) {
        return;
    }
    if (crash.load() != nullptr) {
        watcher_->detach(); // it ends the process should the run's thread not
        return;
    }
    platform::disarm_fault_handlers();
    watcher_->join();
}

const CrashReport* reported_crash() {
    return crash.load();
}

void end_process_after_crash() {
    const CrashReport* report = crash.load();
    platform::end_by_fault(report->record);
}

} // namespace zelk::detail
