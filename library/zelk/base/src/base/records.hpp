#pragma once
/// The records only the harness passes between its layers: a test's outcome and the
/// finished-test record, the run settings with their enums, and the time limits with
/// the two checks made against them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zelk/types.hpp"

namespace zelk::detail {

/// Identifies a selected test between the scheduler and the test threads.
using TestId = std::uint64_t;

/// The result of one test.
struct TestOutcome {
    enum class Kind : std::uint8_t {
        Ok = 0,
        Failed = 1,
        FailedWithMessage = 2,
        Ignored = 3,
        Bench = 4,
        TimedOut = 5,
    };
    Kind kind = Kind::Ok;
    /// The reason of `FailedWithMessage`.
    std::string message{};
    /// The measurement of `Bench`.
    BenchMeasurement bench{};

    static TestOutcome ok() { return TestOutcome{}; }
    static TestOutcome failed() { return TestOutcome{Kind::Failed, {}, {}}; }
    static TestOutcome failed_with_message(std::string text) {
        return TestOutcome{Kind::FailedWithMessage, std::move(text), {}};
    }
    static TestOutcome ignored() { return TestOutcome{Kind::Ignored, {}, {}}; }
    static TestOutcome bench_result(BenchMeasurement m) { return TestOutcome{Kind::Bench, {}, m}; }
    static TestOutcome timed_out() { return TestOutcome{Kind::TimedOut, {}, {}}; }

    /// Failed, FailedWithMessage or TimedOut.
    bool is_failure() const {
        return kind == Kind::Failed || kind == Kind::FailedWithMessage || kind == Kind::TimedOut;
    }
};

/// What a finished test sends to the scheduler: exactly one per started test.
struct FinishedTest {
    TestId id = 0;
    TestDescriptor descriptor{};
    TestOutcome outcome{};
    std::optional<Duration> exec_time{};
    /// Captured output bytes (not necessarily valid UTF-8).
    std::string output{};
};

/// GtestConsole is never named on a command line: a program's defaults choose it
/// (ProgramDefaults::gtest_console) for a run without --format.
enum class ReportFormat : std::uint8_t { Pretty, Terse, Json, Junit, GtestConsole };
enum class ColourMode : std::uint8_t { Auto, Always, Never };
enum class IgnoredSelection : std::uint8_t { Exclude, Include, Only };

/// Warn and critical execution times of one test kind.
struct DurationThresholds {
    Duration warn{};
    Duration critical{};
};

/// Per-kind thresholds; present in the settings under --report-time or --ensure-time.
struct TestTimeLimits {
    DurationThresholds unit{Duration::from_millis(50), Duration::from_millis(100)};
    DurationThresholds integration{Duration::from_millis(500), Duration::from_millis(1000)};
    DurationThresholds documentation{Duration::from_millis(500), Duration::from_millis(1000)};
    bool ensure_time = false;
};

/// The part of the selected tests one process runs when a suite is split across
/// several (TEST_TOTAL_SHARDS and TEST_SHARD_INDEX): `index` < `total`, `total` >= 1.
struct ShardSpec {
    std::uint64_t index = 0;
    std::uint64_t total = 1;
};

/// The run configuration, built once from the command line and environment.
struct RunSettings {
    bool list_only = false;
    std::vector<std::string> filters{};
    bool exact_match = false;
    bool exclude_should_panic = false;
    IgnoredSelection ignored_selection = IgnoredSelection::Exclude;
    bool run_tests = true;
    bool run_benchmarks = false;
    std::optional<std::string> log_file{};
    bool no_capture = false;
    ColourMode colour = ColourMode::Auto;
    ReportFormat format = ReportFormat::Pretty;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed{};
    std::optional<std::uint64_t> thread_count{};
    std::vector<std::string> skip{};
    std::optional<TestTimeLimits> time_limits{};
    bool fail_fast = false;
    bool show_output = false;
    std::optional<ShardSpec> shard{};
    /// Each test runs in a child process of its own (ZELK_TEST_ISOLATION=process).
    bool isolate_processes = false;
};

/// GoogleTest's console report, as the GoogleTest front end chooses it for its programs:
/// GoogleTest's flags for it, and the suites the front end selected to run.
struct GtestConsoleChoice {
    /// The report of a run without --format is GoogleTest's.
    bool chosen = false;
    /// --gtest_brief: only failed tests and the summary.
    bool brief = false;
    /// --gtest_print_time: the times of tests and suites.
    bool print_time = true;
    /// The tests and suites GoogleTest would announce (0 tests: the run's own count).
    std::uint64_t tests = 0;
    std::uint64_t suites = 0;
    /// How many tests of the suite run; null when unknown (no suite lines are written).
    std::uint64_t (*suite_size)(std::string_view suite) = nullptr;
    /// How many disabled tests of the suite the run reports; null: none.
    std::uint64_t (*suite_disabled)(std::string_view suite) = nullptr;
};

/// Whose properties a GoogleTest program recorded (RecordProperty): a test's (by its
/// full name), a suite's (by its name) or the whole run's (no name).
enum GtestPropertyScope : int { kGtestTestProperties, kGtestSuiteProperties, kGtestRunProperties };

/// The properties recorded for `scope` and `name`, as key and value pairs in the order
/// first recorded (zelk::detail::use_googletest_properties).
using GtestPropertyLookup =
    std::vector<std::pair<std::string, std::string>> (*)(int scope, std::string_view name);

/// What the test program itself chose before its command line is read: the defaults
/// its executable was built with (zelk_add_test_executable's REUSE_THREADS and ISOLATION)
/// and what a front end or a test program of the harness asks for. One record per
/// program (harness/program_defaults.hpp), read when the command line is.
struct ProgramDefaults {
    /// Tests run on reused worker threads unless ZELK_TEST_REUSE_THREADS says otherwise.
    bool reuse_threads = false;
    /// Each test runs in a child process unless ZELK_TEST_ISOLATION says otherwise.
    bool isolate_processes = false;
    /// -Z unstable-options is accepted without ZELKC_BOOTSTRAP.
    bool unstable_options_permitted = false;
    /// How long a test runs before it is reported as long-running.
    std::chrono::nanoseconds watch_period = std::chrono::seconds(60);
    /// Set by the GoogleTest front end only.
    GtestConsoleChoice gtest_console{};
    /// The report files (XML_OUTPUT_FILE, ZELK_JSON_OUTPUT_FILE) get GoogleTest's XML and
    /// JSON documents instead of the harness's JUnit document and JSON events: the
    /// GoogleTest front end's choice.
    bool googletest_reports = false;
    /// Where GoogleTest's documents read the recorded properties; null: none.
    GtestPropertyLookup gtest_properties = nullptr;
    /// Told the name of each test given up as hung (its thread still runs): a front end
    /// that serialises tests lets the next one go. Null: nobody is told.
    void (*test_given_up)(std::string_view name) = nullptr;
    /// Asked, when a test's time limit runs out, how long the test has waited for its
    /// turn (a front end's suite) since it was last asked: that time is not its own, and
    /// its limit is set again that much later. Null: never asked.
    std::chrono::nanoseconds (*test_waited)(std::string_view name) = nullptr;
    /// The program shows the user programs' surface (zelk/runtime.hpp,
    /// set_user_program_surface); the application's executable keeps its own.
    bool user_surface = false;
};

/// What the scheduler runs by: the settings and everything resolved for a run beside
/// them (cli/configuration.hpp makes it from the configuration record).
struct RunPlan {
    RunSettings settings{};
    /// How many tests run at once (at least 1).
    std::size_t threads = 1;
    /// The time after which a test gets its Timeout event.
    std::chrono::nanoseconds watch_period = std::chrono::seconds(60);
    /// A test still running this many seconds after it started is given up as hung.
    std::optional<std::uint64_t> timeout_seconds{};
    /// The tests run one after another on `threads` reused worker threads.
    bool reuse_threads = false;
    /// The program's ProgramDefaults::test_given_up and test_waited.
    void (*test_given_up)(std::string_view name) = nullptr;
    std::chrono::nanoseconds (*test_waited)(std::string_view name) = nullptr;
};

Duration warn_time(const TestTimeLimits& limits, TestKind kind);
Duration critical_time(const TestTimeLimits& limits, TestKind kind);
bool is_warn(const TestTimeLimits& limits, TestKind kind, Duration time);
bool is_critical(const TestTimeLimits& limits, TestKind kind, Duration time);

} // namespace zelk::detail
