// The process-per-test mode: the parent's side (a child per test, its record read from
// a pipe) and the child's (its one result written into that pipe).

#include "engine/child_runner.hpp"

#include <atomic>
#include <vector>

#include "zelk/runtime.hpp"

namespace zelk::detail {

namespace {

constinit std::atomic<ChildTestPlaceFinder> place_finder{nullptr};

/// Variables of the run as a whole that a child must not act on: the build system's
/// files (the parent writes them), the shard and shuffle (the parent chose the test),
/// the time limit (the parent enforces it) and the thread settings. ZELK_TEST_ISOLATION
/// stays for the test to see; a child does not read it.
const std::vector<std::string_view>& run_wide_variables() {
    static const auto* names = new std::vector<std::string_view>{
        "TEST_PREMATURE_EXIT_FILE", "TEST_SHARD_INDEX",       "TEST_SHARD_STATUS_FILE",
        "TEST_TOTAL_SHARDS",        "XML_OUTPUT_FILE",        "ZELK_JSON_OUTPUT_FILE",
        "ZELK_TEST_SHUFFLE",        "ZELK_TEST_SHUFFLE_SEED", "ZELK_TEST_TIMEOUT",
        "ZELK_TEST_REUSE_THREADS",  "ZELK_TEST_THREADS",      kTestPlaceVariable};
    return *names;
}

std::string ended_words(const platform::ChildEnd& end) {
    if (std::optional<std::string> crash = platform::describe_child_crash(end)) {
        return "the test crashed: " + *crash;
    }
    return "the test ended the process (exit status " + std::to_string(end.status) + ")";
}

/// Reads the child's pipe to its end.
void read_all(const platform::ChildProcess& child, ChildResultReader& reader,
              std::optional<std::string>& read_error) {
    std::vector<char> buffer(std::size_t{64} * 1024);
    while (true) {
        IoResult<std::size_t> got = platform::read_child_pipe(child, buffer.data(), buffer.size());
        if (!got) {
            read_error = got.error().message;
            return;
        }
        if (got.value() == 0) {
            return;
        }
        reader.feed(std::string_view(buffer.data(), got.value()));
    }
}

} // namespace

bool ChildControl::started(const platform::ChildProcess& child) {
    std::lock_guard lock(mutex_);
    child_ = child;
    if (given_up_) {
        platform::kill_child(child);
        return false;
    }
    return true;
}

void ChildControl::ended(std::string output) {
    {
        std::lock_guard lock(mutex_);
        child_.reset();
        ended_ = true;
        output_ = std::move(output);
    }
    changed_.notify_all();
}

std::string ChildControl::give_up() {
    std::unique_lock lock(mutex_);
    given_up_ = true;
    if (child_) {
        platform::stop_child(*child_);
        if (!changed_.wait_for(lock, stop_grace_, [this] { return ended_; }) && child_) {
            platform::kill_child(*child_);
        }
    }
    return ended_ ? output_ : std::string();
}

void ChildControl::abandon() {
    std::lock_guard lock(mutex_);
    given_up_ = true;
    if (child_) {
        platform::kill_child(*child_);
    }
}

std::vector<std::string> child_arguments(const std::string& program, const std::string& name,
                                         bool no_capture,
                                         const std::optional<TestTimeLimits>& time_limits) {
    std::vector<std::string> arguments{program, "--exact", "--include-ignored", "--test-threads",
                                       "1"};
    if (no_capture) {
        arguments.emplace_back("--no-capture");
    }
    if (time_limits) {
        arguments.emplace_back("-Zunstable-options");
        arguments.emplace_back(time_limits->ensure_time ? "--ensure-time" : "--report-time");
    }
    // After "--" the name is a name, whatever it starts with.
    arguments.emplace_back("--");
    arguments.push_back(name);
    return arguments;
}

std::optional<std::string> child_test_name(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        return std::nullopt;
    }
    // Only the forms a parent gives: with those, the ordinary run of the whole registry
    // selects exactly the test of that name, as the run of a registry of that one test
    // does.
    const std::string& name = arguments.back();
    for (const bool no_capture : {false, true}) {
        for (const int limits : {0, 1, 2}) {
            std::optional<TestTimeLimits> time_limits;
            if (limits != 0) {
                time_limits.emplace();
                time_limits->ensure_time = limits == 2;
            }
            if (child_arguments(arguments.front(), name, no_capture, time_limits) == arguments) {
                return name;
            }
        }
    }
    return std::nullopt;
}

void set_child_test_place_finder(ChildTestPlaceFinder finder) {
    place_finder.store(finder);
}

FinishedTest child_outcome(TestId id, TestDescriptor descriptor,
                           const Expected<std::optional<ChildResult>, std::string>& record,
                           const platform::ChildEnd& end) {
    const std::optional<std::string> crash = platform::describe_child_crash(end);
    if (!record) {
        return FinishedTest{id,
                            std::move(descriptor),
                            TestOutcome::failed_with_message("the test's process sent " +
                                                             record.error() + ", and then " +
                                                             ended_words(end)),
                            std::nullopt,
                            {}};
    }
    if (!record.value()) {
        // Nothing came: killed before it could say anything, or ended by a path that
        // does not report (an exit status of its own, no such test).
        return FinishedTest{id,
                            std::move(descriptor),
                            TestOutcome::failed_with_message(ended_words(end)),
                            std::nullopt,
                            {}};
    }
    const ChildResult& result = *record.value();
    TestOutcome outcome = result.outcome;
    if (crash && !outcome.is_failure()) {
        // It crashed after reporting its result (a static destructor, a stray thread).
        outcome = TestOutcome::failed_with_message("the test crashed: " + *crash);
    }
    if (result.skip_reason && !result.skip_reason->empty()) {
        descriptor.ignore_message = keep_for_the_run(*result.skip_reason);
    }
    return FinishedTest{id, std::move(descriptor), std::move(outcome), result.exec_time,
                        result.output};
}

void run_in_child_process(TestJob job) {
    static const auto* program = new std::string(platform::current_executable_path());
    std::shared_ptr<ChildControl> control = job.child;
    std::vector<std::string> added;
    if (const ChildTestPlaceFinder finder = place_finder.load()) {
        if (std::optional<std::string> place = finder(job.descriptor.name.text())) {
            added.push_back(std::string(kTestPlaceVariable) + "=" + *place);
        }
    }
    Expected<platform::ChildProcess, std::string> spawned =
        platform::spawn_child(child_arguments(*program, std::string(job.descriptor.name.text()),
                                              job.no_capture, job.time_limits),
                              run_wide_variables(), kResultPipeVariable, added);
    if (!spawned) {
        control->ended({});
        FinishedTest finished{job.id,
                              job.descriptor,
                              TestOutcome::failed_with_message(
                                  "could not start the test's process: " + spawned.error()),
                              std::nullopt,
                              {}};
        send_job_result(job, std::move(finished));
        return;
    }
    platform::ChildProcess child = spawned.value();
    (void)control->started(child);
    ChildResultReader reader;
    std::optional<std::string> read_error;
    read_all(child, reader, read_error);
    Expected<std::optional<ChildResult>, std::string> record = reader.finish();
    if (read_error) {
        record = unexpected("nothing readable (" + *read_error + ")");
    }
    platform::await_child_end(child);
    control->ended(record && record.value() ? record.value()->output : std::string());
    const platform::ChildEnd end = platform::reap_child(child);
    send_job_result(job, child_outcome(job.id, job.descriptor, record, end));
}

RunSettings child_run_settings(RunSettings settings) {
    settings.shard.reset();
    settings.shuffle = false;
    settings.shuffle_seed.reset();
    settings.fail_fast = false;
    settings.log_file.reset();
    settings.list_only = false;
    settings.run_tests = true;
    settings.run_benchmarks = false;
    settings.skip.clear();
    settings.exclude_should_panic = false;
    settings.isolate_processes = false;
    return settings;
}

IoStatus ChildResultSender::on_event(RunEvent&& event) {
    auto* result = std::get_if<ResultEvent>(&event);
    if (result == nullptr) {
        return {};
    }
    FinishedTest& finished = result->finished;
    failed_ = failed_ || finished.outcome.is_failure();
    ChildResult record{std::move(finished.outcome), finished.exec_time, std::move(finished.output),
                       std::nullopt};
    if (record.outcome.kind == TestOutcome::Kind::Ignored && finished.descriptor.ignore_message) {
        record.skip_reason = std::string(*finished.descriptor.ignore_message);
    }
    return platform::write_result_pipe(pipe_, encode_child_result(record));
}

} // namespace zelk::detail
