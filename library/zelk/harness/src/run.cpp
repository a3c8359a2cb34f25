// A run and a listing put together from the layers below: the scheduler delivers the
// events, the tally books them and the report writers show them: the console writer of
// the chosen format and, with --logfile, the log writer.

#include "harness/run.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "cli/configuration.hpp"
#include "engine/child_runner.hpp"
#include "engine/crash_watch.hpp"
#include "engine/run_test.hpp"
#include "engine/scheduler.hpp"
#include "engine/selection.hpp"
#include "harness/build_system.hpp"
#include "harness/program_defaults.hpp"
#include "harness/registry_place.hpp"
#include "harness/suite_fixture.hpp"
#include "harness/supervisor.hpp"
#include "output/capture.hpp"
#include "output/stdstream.hpp"
#include "platform/child_process.hpp"
#include "platform/env.hpp"
#include "platform/process_exit.hpp"
#include "platform/stdio.hpp"
#include "platform/worker_process.hpp"
#include "report/colour.hpp"
#include "report/fan_out.hpp"
#include "report/formats.hpp"
#include "report/log_writer.hpp"
#include "report/tally.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> run_active{false};
/// The signal a supervised run's worker reported a crash by and then ended by.
std::optional<int> worker_crash;
/// The run is the program's last act (run_main): only then may its tests run in a worker
/// process, as nothing after the run looks at what they changed.
bool run_ends_program = false;
std::thread::id run_thread;

/// Runs when some thread ends the process while tests run. On a test's own thread the
/// test is reported as the culprit and the run's thread finishes every report and ends
/// the process (status 101); this thread waits inside exit meanwhile. Anywhere else the
/// reports cannot be finished safely, but the run must not pass: status 101 at once.
void on_exit_during_run(std::optional<int> status) {
    if (!run_active.load()) {
        return;
    }
    const std::string message = "the test ended the process (exit status " +
                                (status ? std::to_string(*status) : std::string("unknown")) + ")";
    if (std::this_thread::get_id() != run_thread && report_exit_of_running_test(message)) {
        // Should the run's thread not finish within a generous while, end anyway.
        std::this_thread::sleep_for(std::chrono::seconds(30));
    } else {
        flush_standard_streams_at_exit();
        (void)stderr_stream().write_all("error: the process was ended during the run: " + message +
                                        "\n");
    }
    platform::exit_now(kFailureExitStatus);
}

/// The run's event handler: each event booked in the tally and shown by the writers
/// (apply_event, called here rather than through a TallyHandler: an event handed on by
/// value through one more handler is one more move of every result), and the held
/// report written out at each wait.
class HoldingHandler final : public RunEventHandler {
public:
    HoldingHandler(RunTally& tally, ReportWriter& writer) : tally_(tally), writer_(writer) {}
    IoStatus on_event(RunEvent&& event) override {
        return apply_event(std::move(event), tally_, writer_);
    }
    IoStatus on_idle() override { return stdout_stream().flush_now(); }

private:
    RunTally& tally_;
    ReportWriter& writer_;
};

/// From here until end_watched_run, a process exit or a crash during the run is
/// reported.
void begin_watched_run() {
    // Registered as late as possible: exit handlers registered later run earlier, and
    // everything the reports use has been set up by now.
    static const bool hooked = [] {
        platform::on_process_exit(&on_exit_during_run);
        return true;
    }();
    (void)hooked;
    run_thread = std::this_thread::get_id();
    run_active.store(true);
    enable_crash_watch();
}

void end_watched_run() {
    if (!process_is_ending() && reported_crash() == nullptr) {
        run_active.store(false);
    }
}

/// A child of the process-per-test mode: runs its one test with the ordinary machinery
/// and sends the result to the parent, which does all the reporting.
/// It reads none of the run variables: its parent resolved them.
IoResult<RunVerdict> run_as_child(const RunConfiguration& configuration,
                                  std::vector<TestEntry> entries, std::intptr_t pipe) {
    RunPlan plan;
    plan.settings = child_run_settings(configuration.settings);
    plan.threads = 1;
    plan.watch_period = configuration.program.watch_period;
    ChildResultSender handler(pipe);
    begin_watched_run();
    IoResult<RunEnd> scheduled = schedule_tests(plan, std::move(entries), handler);
    end_watched_run();
    if (!scheduled) {
        return std::move(scheduled).error();
    }
    return handler.failed() ? RunVerdict::Failed : RunVerdict::Passed;
}

/// A crash that no test's report names: said where the user looks for errors.
void report_crash_outside_tests(const CrashReport* crash) {
    if (crash == nullptr || crash->culprit) {
        return;
    }
    const std::string what = crash->record.stop_request
                                 ? "error: the run was interrupted: it received " + crash->words
                             : crash->record.sent_elsewhere
                                 ? "error: the run received " + crash->words
                                 : "error: the process crashed outside any test: " + crash->words;
    (void)stderr_stream().write_all(what + "\n");
}

/// The worker process of a supervised run: the scheduler as in a run in one process, its
/// events sent to the supervisor; the process ends here, the way the run ended.
class RunWorker final : public SupervisedWorker {
public:
    explicit RunWorker(bool console_output) : console_output_(console_output) {}

    [[noreturn]] void run(platform::FileHandle events, const RunPlan& plan,
                          std::vector<TestEntry> entries) override {
        WorkerEventSender sender(std::move(events), plan.settings.no_capture);
        try {
            run_tests(sender, plan, std::move(entries));
        } catch (...) {
            // The failure report is written where it was raised (or by run_main, which
            // gets it again): the supervisor ends the run as a run in one process ends.
            WorkerRunEnd end;
            end.panicked = true;
            (void)sender.end(end);
            throw;
        }
    }

private:
    [[noreturn]] void run_tests(WorkerEventSender& sender, const RunPlan& plan,
                                std::vector<TestEntry> entries) {
        // The supervisor's held report is its own: the worker starts unheld.
        (void)hold_standard_output(false);
        send_standard_output_to(&sender);
        if (!console_output_) {
            platform::point_output_at_error();
            install_stdio_capture();
        }
        const bool hold = !plan.settings.no_capture;
        if (hold) {
            (void)hold_standard_output(true);
        }
        begin_watched_run();
        plan_suite_fixtures(plan.settings, entries);
        IoResult<RunEnd> scheduled = schedule_tests(plan, std::move(entries), sender);
        finish_suite_fixtures();
        const CrashReport* crash = reported_crash();
        end_watched_run();
        if (hold) {
            (void)hold_standard_output(false);
        }
        if (!scheduled) {
            // The pipe to the supervisor is gone: nobody is left to report to.
            platform::exit_now(kWorkerLostPipeStatus);
        }
        report_crash_outside_tests(crash);
        WorkerRunEnd end;
        end.stopped_early = scheduled.value() == RunEnd::StoppedEarly;
        end.crashed = crash != nullptr;
        end.ending = process_is_ending();
        if (!sender.end(end)) {
            platform::exit_now(kWorkerLostPipeStatus);
        }
        flush_standard_streams_at_exit();
        if (crash != nullptr) {
            end_process_after_crash();
        }
        // What the program's static objects and exit handlers print is the
        // supervisor's to print, once: the worker ends without them.
        platform::exit_now(0);
    }

    bool console_output_;
};

} // namespace

void let_tests_run_in_a_worker(bool allowed) {
    run_ends_program = allowed;
}

std::optional<int> worker_crash_signal() {
    return worker_crash;
}

std::size_t compute_name_width(const std::vector<TestEntry>& entries) {
    std::size_t best_key = 0;
    std::size_t width = 0;
    bool any = false;
    for (const TestEntry& e : entries) {
        std::size_t key =
            e.body.kind == TestBody::Kind::StaticBenchFn ? e.descriptor.name.text().size() : 0;
        if (!any || key >= best_key) {
            best_key = key;
            width = e.descriptor.name.text().size();
            any = true;
        }
    }
    return width;
}

IoResult<RunVerdict> run_suite(const RunConfiguration& configuration,
                               std::vector<TestEntry> entries) {
    if (std::optional<std::intptr_t> pipe =
            platform::result_pipe_from_environment(kResultPipeVariable)) {
        // Read when the registry was made, if at all; the test does not see it either.
        platform::env_remove(kTestPlaceVariable);
        return run_as_child(configuration, std::move(entries), *pipe);
    }
    if (!configuration.run_variables) {
        return RunVerdict::VariableRejected;
    }
    // The thread count was resolved once, for the writer and the scheduler alike.
    const RunPlan plan = plan_run(configuration, configuration.run_variables.value());
    const RunSettings& settings = plan.settings;
    const std::size_t width = compute_name_width(entries);
    if (settings.isolate_processes) {
        // Each child is told where its test is in the registry, when the tests come from
        // the registry, and finds it there without building the whole registry again.
        set_child_test_place_finder(&registry_place_of);
    }
    const bool multithreaded = plan.threads > 1;
    FormatOptions format = run_format(settings, width, multithreaded);
    format.gtest = configuration.program.gtest_console;
    format.junit = junit_document_options(configuration.program);
    const GtestTestOrder* gtest_order =
        configuration.program.googletest_reports ? &googletest_report_order() : nullptr;
    format.gtest_order = gtest_order;
    std::unique_ptr<ReportWriter> console = make_report_writer(
        format, terminal_output(term::open_stdout_terminal(), term::colour_enabled(settings)));
    IoResult<std::unique_ptr<ReportWriter>> log = open_log_writer(settings);
    if (!log) {
        return std::move(log).error();
    }
    // The log line of a result is written before the console shows the result, so the
    // log keeps it even when standard output fails on it.
    FanOutWriter writer;
    writer.add(std::move(log).value());
    writer.add(std::move(console));
    // A build system's JUnit file (XML_OUTPUT_FILE) gets the same events; a GoogleTest
    // front end's program writes GoogleTest's documents into both files.
    IoResult<std::unique_ptr<ReportWriter>> xml = open_xml_output_writer(
        configuration.files, gtest_order, configuration.program.gtest_properties, format.junit);
    if (!xml) {
        return std::move(xml).error();
    }
    writer.add(std::move(xml).value());
    // And a JSON event file (ZELK_JSON_OUTPUT_FILE), when one is asked for.
    IoResult<std::unique_ptr<ReportWriter>> json = open_json_output_writer(
        configuration.files, gtest_order, configuration.program.gtest_properties);
    if (!json) {
        return std::move(json).error();
    }
    writer.add(std::move(json).value());
    RunTally tally = make_run_tally(settings);
    const auto start = Clock::now();
    // With output captured, nothing but the report and the harness itself writes to
    // standard output while tests run: the report is held and leaves whenever the
    // scheduler waits. Without capture a test may print at any moment, so every line
    // leaves as it is written.
    const bool hold = !settings.no_capture;
    HoldingHandler handler(tally, writer);
    // The tests run in a worker process under this one, which no test can touch: what
    // the worker's tests print outside any capture goes to the console in the pretty and
    // terse reports, to standard error beside the JSON and JUnit documents.
    const bool console_output =
        settings.format != ReportFormat::Json && settings.format != ReportFormat::Junit;
    RunWorker worker(console_output);
    std::optional<IoResult<SupervisedEnd>> supervised;
    if (run_ends_program && !settings.isolate_processes) {
        if (hold) {
            ZELK_TRY(hold_standard_output(true));
        }
        supervised = supervise_run(plan, entries, handler, worker, console_output);
        if (!supervised && hold) {
            ZELK_TRY(hold_standard_output(false));
        }
    }
    if (supervised) {
        IoResult<SupervisedEnd> ended = std::move(*supervised);
        if (hold) {
            IoStatus released = hold_standard_output(false);
            if (ended && !released) {
                return std::move(released).error();
            }
        }
        if (!ended) {
            return std::move(ended).error();
        }
        if (ended.value().panicked) {
            // As run_main ends a run after a panic, whose report the worker wrote.
            flush_standard_streams_at_exit();
            platform::exit_now(kFailureExitStatus);
        }
        tally.exec_time = Duration::from_chrono(Clock::now() - start);
        if (!settings.fail_fast && !ended.value().stopped_early && !ended.value().worker_died &&
            tally.current_test_count() != tally.total) {
            panic_static("assertion failed: opts.fail_fast || st.current_test_count() == st.total");
        }
        IoResult<bool> passed = writer.on_run_end(tally);
        if (!console_output) {
            // The document is complete: what the program prints after it (its exit
            // handlers, its static objects' destructors) goes beside the errors.
            (void)stdout_stream().flush_now();
            platform::point_output_at_error();
        }
        // The run ends the way its worker did (harness_main).
        worker_crash = ended.value().crash_signal;
        if (!passed) {
            return std::move(passed).error();
        }
        return passed.value() && !ended.value().worker_died ? RunVerdict::Passed
                                                            : RunVerdict::Failed;
    }
    if (hold) {
        ZELK_TRY(hold_standard_output(true));
    }
    begin_watched_run();
    plan_suite_fixtures(settings, entries);
    IoResult<RunEnd> scheduled = schedule_tests(plan, std::move(entries), handler);
    finish_suite_fixtures();
    const CrashReport* crash = reported_crash();
    end_watched_run();
    if (hold) {
        IoStatus released = hold_standard_output(false);
        if (scheduled && !released) {
            return std::move(released).error();
        }
    }
    if (!scheduled) {
        return std::move(scheduled).error();
    }
    report_crash_outside_tests(crash);
    tally.exec_time = Duration::from_chrono(Clock::now() - start);
    if (!settings.fail_fast && !process_is_ending() && crash == nullptr &&
        tally.current_test_count() != tally.total) {
        panic_static("assertion failed: opts.fail_fast || st.current_test_count() == st.total");
    }
    IoResult<bool> passed = writer.on_run_end(tally);
    if (!passed) {
        return std::move(passed).error();
    }
    return passed.value() ? RunVerdict::Passed : RunVerdict::Failed;
}

namespace {

/// Standard output for a listing. A listing never uses colour, so it needs no colour
/// terminal; not looking up and parsing the terminal's description saves most of the
/// start-up work of `--list`.
class ListingOutput final : public OutputStream {
public:
    IoStatus write_all(std::string_view bytes) override { return stdout_stream().write_all(bytes); }
    IoStatus flush() override { return stdout_stream().flush(); }
};

} // namespace

IoStatus list_suite(const RunSettings& settings, std::vector<TestEntry> entries) {
    // A listing waits for nothing between its lines: standard output is held, so the
    // lines leave a buffer at a time instead of one write each (a write to standard
    // error still comes after the lines before it).
    ZELK_TRY(hold_standard_output(true));
    IoStatus listed = list_suite_to(
        settings, std::move(entries),
        ConsoleOutput{std::make_unique<ListingOutput>(), std::make_unique<NoColour>()});
    IoStatus released = hold_standard_output(false);
    return listed ? released : listed;
}

IoStatus list_suite_to(const RunSettings& settings, std::vector<TestEntry> entries,
                       ConsoleOutput output) {
    std::unique_ptr<ReportWriter> console =
        make_report_writer(listing_format(settings), std::move(output));
    IoResult<std::unique_ptr<ReportWriter>> log = open_log_writer(settings);
    if (!log) {
        return std::move(log).error();
    }
    // Each entry is listed on the console first and then logged.
    FanOutWriter writer;
    writer.add(std::move(console));
    writer.add(std::move(log).value());

    DiscoveryTally tally;
    ZELK_TRY(writer.on_discovery_start());
    for (const TestEntry& entry : select_tests(settings, std::move(entries))) {
        const bool is_benchmark = entry.body.kind == TestBody::Kind::StaticBenchFn;
        const std::string_view kind_word = is_benchmark ? "benchmark" : "test";
        ++(is_benchmark ? tally.benchmarks : tally.tests);
        if (entry.descriptor.ignore) {
            ++tally.ignored;
        }
        ZELK_TRY(writer.on_test_discovered(entry.descriptor, kind_word));
    }
    return writer.on_discovery_end(tally);
}

} // namespace zelk::detail
