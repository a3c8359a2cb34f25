// The harness's entry points: test_main_static, harness_main and the process-level
// handling of raised failures.

#include <string>
#include <vector>

#include "capture.hpp"
#include "cli.hpp"
#include "console.hpp"
#include "platform/env.hpp"
#include "platform/stdio.hpp"
#include "run.hpp"
#include "stdstream.hpp"
#include "test/harness.hpp"
#include "test/panic.hpp"

namespace test {

namespace {

// Flushes first so that output written so far is out before the process ends.
[[noreturn]] void exit_with(int status) {
    flush_standard_streams_at_exit();
    platform::exit_now(status);
}

// The callers go on to use the result after this call, so they depend on it ending the process.
// The status of the write is dropped because the exit status already signals failure.
void report_io_error_and_exit(const IoError& error) {
    flush_standard_streams_at_exit();
    (void)stderr_stream().write_all("error: io error when listing tests: " + render(error) + "\n");
    platform::exit_now(101);
}

} // namespace

TestResult check_test_status(int status) {
    if (status == 0) {
        return TestResult::success();
    }
    return TestResult::failure("the test returned a termination value with a non-zero status "
                               "code (" +
                               std::to_string(status) + ") which indicates a failure");
}

void test_main_static(std::span<const TestEntry* const> registry) {
    std::vector<std::string> arguments;
    for (platform::RawArgument& arg : platform::process_arguments()) {
        if (!arg.valid) {
            panic("called `Result::unwrap()` on an `Err` value: " + arg.diagnostic);
        }
        arguments.push_back(std::move(arg.bytes));
    }
    std::vector<TestEntry> entries;
    entries.reserve(registry.size());
    for (const TestEntry* entry : registry) {
        // The check runs before the copy and before any test starts, so one entry of another kind
        // stops the whole run. The registry pointers are dereferenced unchecked and must not be
        // null.
        if (entry->body.kind != TestBody::Kind::StaticTestFn &&
            entry->body.kind != TestBody::Kind::StaticBenchFn) {
            panic_static("non-static tests passed to test::test_main_static");
        }
        entries.push_back(*entry);
    }
    harness_main(std::move(arguments), std::move(entries));
}

void harness_main(std::vector<std::string> arguments, std::vector<TestEntry> entries) {
    // Both calls come before parsing, which may already write the help screen or a warning. With
    // the signal ignored, writing to a closed pipe yields an error that can be reported instead of
    // killing the process.
    platform::ignore_broken_pipe_signal();
    install_standard_stream_dispatch();

    ParseOutcome parsed = parse_command_line(arguments);
    switch (parsed.kind) {
    case ParseOutcome::Kind::HelpShown:
        return;
    case ParseOutcome::Kind::Rejected:
        flush_standard_streams_at_exit();
        (void)stderr_stream().write_all("error: " + parsed.message + "\n");
        platform::exit_now(101);
    case ParseOutcome::Kind::Accepted:
        break;
    }
    const RunSettings& settings = parsed.settings;

    if (settings.list_only) {
        if (IoStatus st = list_suite(settings, std::move(entries)); !st) {
            report_io_error_and_exit(st.error());
        }
        // An explicit flush brings out write errors that buffering had held back, while they can
        // still change the exit status.
        if (IoStatus st = stdout_stream().flush(); !st) {
            report_io_error_and_exit(st.error());
        }
        return;
    }

    // The hooks must be in place before run_suite starts any test; without capture they are not
    // installed.
    if (!settings.no_capture) {
        install_failure_hook();
        set_thread_start_hook(true);
    }
    IoResult<bool> result = run_suite(settings, std::move(entries));
    // Comes before the result is examined, so both outcomes pass through it, as do runs that
    // installed no hook.
    remove_failure_hook();

    if (!result) {
        report_io_error_and_exit(result.error());
    }
    // I/O errors take precedence over the verdict: a failed flush is reported even when a test has
    // failed as well.
    if (IoStatus st = stdout_stream().flush(); !st) {
        report_io_error_and_exit(st.error());
    }
    if (!result.value()) {
        exit_with(101);
    }
}

int run_main(std::span<const TestEntry* const> registry) {
    try {
        // Panic has to be caught ahead of the general handlers, which would write a second report
        // for it.
        test_main_static(registry);
    } catch (const Panic&) {
        // The failure report has been written where the failure was raised.
        exit_with(101);
    } catch (const std::exception& e) {
        // Other exceptions arrive without a report, so one is written here before the exit.
        write_failure_report(e.what(), "<unknown>", 0, 0);
        exit_with(101);
    } catch (...) {
        write_failure_report("uncaught exception", "<unknown>", 0, 0);
        exit_with(101);
    }
    // Reached after a successful run, a listing or the help screen.
    flush_standard_streams_at_exit();
    return 0;
}

} // namespace test
