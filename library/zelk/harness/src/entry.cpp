// The harness's entry points: test_main_static, harness_main and the process-level
// handling of panics.

#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "engine/crash_watch.hpp"
#include "failures/failure_texts.hpp"
#include "harness/build_system.hpp"
#include "harness/program_defaults.hpp"
#include "harness/run.hpp"
#include "output/capture.hpp"
#include "output/stdstream.hpp"
#include "platform/env.hpp"
#include "platform/stdio.hpp"
#include "platform/worker_process.hpp"
#include "report/tally.hpp"
#include "zelk/harness.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {

namespace {

/// Writes the message of an output that could not be written; the status is kFailureExitStatus.
int report_io_error(const IoError& error) {
    flush_standard_streams_at_exit();
    (void)stderr_stream().write_all("error: io error when listing tests: " + render(error) + "\n");
    return kFailureExitStatus;
}

/// An argument's diagnostic form: its valid text pieces quoted, without quoted()'s own
/// quotes, the others as they are.
std::string diagnostic_form(const platform::RawArgument& argument) {
    std::string out;
    for (const platform::DiagnosticPiece& piece : argument.diagnostic) {
        if (piece.verbatim) {
            out += piece.text;
        } else {
            const std::string q = quoted(piece.text);
            out.append(q, 1, q.size() - 2);
        }
    }
    return out;
}

/// The report of a malformed variable: the form of a panic's report, at the place of
/// the check that refused it; the status is kFailureExitStatus. The files of the build
/// system stay as they are, the premature-exit marker among them.
int report_variable_rejection(std::string_view message, const SourceLocation& site) {
    write_failure_report(message, site.file_name(), site.line(), site.column());
    // Whatever was written before it leaves too, as harness_main promises; an error
    // there changes nothing of the status.
    (void)stdout_stream().flush();
    return kFailureExitStatus;
}

/// The end of a run: its I/O error, or standard output flushed and the build system's
/// files finished; the status.
int finish_run(const IoResult<RunVerdict>& result, RunMarkers& markers) {
    if (!result) {
        return report_io_error(result.error());
    }
    if (IoStatus st = stdout_stream().flush(); !st) {
        return report_io_error(st.error());
    }
    if (IoStatus st = markers.finish(); !st) {
        return report_io_error(st.error());
    }
    return result.value() == RunVerdict::Passed ? 0 : kFailureExitStatus;
}

} // namespace

} // namespace zelk::detail

namespace zelk {

using namespace detail;

int test_main_static(std::span<const TestEntry* const> registry) {
    std::vector<std::string> arguments;
    for (platform::RawArgument& arg : platform::process_arguments()) {
        if (!arg.valid) {
            if (program_defaults().user_surface) {
                // A user program's command-line fault: one line, as the others are.
                flush_standard_streams_at_exit();
                (void)stderr_stream().write_all("error: the argument " + diagnostic_form(arg) +
                                                " is not valid UTF-8\n");
                return kFailureExitStatus;
            }
            panic("called `Result::unwrap()` on an `Err` value: " + diagnostic_form(arg));
        }
        arguments.push_back(std::move(arg.bytes));
    }
    std::vector<TestEntry> entries;
    entries.reserve(registry.size());
    for (const TestEntry* entry : registry) {
        if (!entry->body.is_test() && entry->body.kind != TestBody::Kind::StaticBenchFn) {
            panic_static("non-static tests passed to test::test_main_static");
        }
        entries.push_back(*entry);
    }
    return harness_main(arguments, std::move(entries));
}

int harness_main(const std::vector<std::string>& arguments, std::vector<TestEntry> entries) {
    platform::ignore_broken_pipe_signal();
    install_standard_stream_dispatch();
    // The failure texts follow the program's surface: every check fails after this.
    set_user_failure_texts(program_defaults().user_surface);

    // Every option and every variable that configures the run, resolved here once.
    const CommandLineContext context{
        [](const char* name) { return platform::env_text(name); },
        stdout_stream(),
        stderr_stream(),
        program_defaults(),
        platform::logical_processor_count(),
        [](const char* name) { return platform::env_path(name); },
    };
    const ParseOutcome parsed = parse_command_line(arguments, context);
    switch (parsed.kind) {
    case ParseOutcome::Kind::HelpShown:
        return 0;
    case ParseOutcome::Kind::Rejected:
        flush_standard_streams_at_exit();
        (void)stderr_stream().write_all("error: " + parsed.message + "\n");
        return kFailureExitStatus;
    case ParseOutcome::Kind::VariableRejected:
        // The application's executable only: a user program's is Rejected.
        return report_variable_rejection(parsed.message, parsed.site);
    case ParseOutcome::Kind::Accepted:
        break;
    }
    const RunConfiguration& configuration = parsed.configuration;
    const RunSettings& settings = configuration.settings;

    IoResult<RunMarkers> markers = RunMarkers::create(configuration.files);
    if (!markers) {
        return report_io_error(markers.error());
    }

    if (settings.list_only) {
        if (IoStatus st = list_suite(settings, std::move(entries)); !st) {
            return report_io_error(st.error());
        }
        if (IoStatus st = stdout_stream().flush(); !st) {
            return report_io_error(st.error());
        }
        if (IoStatus st = markers.value().finish(); !st) {
            return report_io_error(st.error());
        }
        return 0;
    }

    if (!settings.no_capture) {
        install_failure_hook();
        set_thread_start_hook(true);
    }
    // With capture off too: C stdio then writes through the harness's standard output,
    // in order with std::cout and the report, and holds nothing the end could drop.
    install_stdio_capture();
    IoResult<RunVerdict> result = run_suite(configuration, std::move(entries));
    remove_stdio_capture();
    remove_failure_hook();
    if (result && result.value() == RunVerdict::VariableRejected) {
        const VariableRejection& rejection = configuration.run_variables.error();
        return report_variable_rejection(rejection.message, rejection.site);
    }
    if (reported_crash() != nullptr || worker_crash_signal()) {
        // Every report is complete: the process ends the way the crash would have (a
        // supervised run: the way its worker ended after reporting it). The
        // premature-exit file stays, as the process does not end normally.
        if (!result) {
            (void)report_io_error(result.error());
        }
        flush_standard_streams_at_exit();
        if (const std::optional<int> signal = worker_crash_signal()) {
            platform::end_like_worker(*signal);
        }
        end_process_after_crash();
    }
    return finish_run(result, markers.value());
}

HarnessOption harness_option(std::string_view written) {
    const OptionSpec* spec = find_option(written);
    if (spec == nullptr) {
        return HarnessOption::Unknown;
    }
    return spec->occurrence == OptionOccurrence::Flag ? HarnessOption::Flag
                                                      : HarnessOption::TakesValue;
}

int run_main(std::span<const TestEntry* const> registry) {
    int status = kFailureExitStatus;
    // The process ends with the run: its tests may run in a worker process.
    detail::let_tests_run_in_a_worker(true);
    try {
        status = test_main_static(registry);
    } catch (const Panic&) {
        // The failure report has been written where the failure was raised.
    } catch (const std::exception& e) {
        write_failure_report(e.what(), "<unknown>", 0, 0);
    } catch (...) {
        write_failure_report("uncaught exception", "<unknown>", 0, 0);
    }
    flush_standard_streams_at_exit();
    if (status != 0) {
        // Tests may still be running (fail-fast leaves them behind, a test may leave
        // threads): the process ends here, without running static destructors under
        // their feet. A successful run returns to main() and ends normally.
        platform::exit_now(status);
    }
    return 0;
}

} // namespace zelk
