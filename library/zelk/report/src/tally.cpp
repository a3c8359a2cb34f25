// The reporting side of a run (the tally, its log file and the event handling) and
// the listing of the selected tests.

#include "report/tally.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "output/stdstream.hpp"
#include "platform/file.hpp"
#include "report/bench_text.hpp"
#include "report/formats.hpp"

namespace zelk::detail {

std::unique_ptr<ReportWriter> make_report_writer(const RunSettings& settings,
                                                 std::size_t name_width,
                                                 std::unique_ptr<term::ColourTerminal> output,
                                                 bool use_colour, bool multithreaded) {
    switch (settings.format) {
    case ReportFormat::Pretty:
        break;
    case ReportFormat::Terse:
        return make_terse_writer(std::move(output), use_colour, name_width, multithreaded);
    case ReportFormat::Json:
        return make_json_writer(std::move(output));
    case ReportFormat::Junit:
        return make_junit_writer(std::move(output));
    }
    return make_pretty_writer(std::move(output), use_colour, name_width, multithreaded,
                              settings.time_limits);
}

IoResult<RunTally> make_run_tally(const RunSettings& settings) {
    RunTally tally;
    if (settings.log_file) {
        IoResult<platform::OutputFile> file = platform::OutputFile::create(*settings.log_file);
        if (!file) {
            return std::move(file).error();
        }
        tally.log_file = std::move(file).value();
    }
    tally.show_output = settings.show_output;
    return tally;
}

std::string log_line(const FinishedTest& finished) {
    const TestOutcome& outcome = finished.outcome;
    std::string line;
    switch (outcome.kind) {
    case TestOutcome::Kind::Ok:
        line = "ok";
        break;
    case TestOutcome::Kind::Failed:
        line = "failed";
        break;
    case TestOutcome::Kind::FailedWithMessage:
        line = "failed: " + outcome.message;
        break;
    case TestOutcome::Kind::Ignored:
        line = "ignored";
        if (finished.descriptor.ignore_message) {
            line += ": ";
            line += *finished.descriptor.ignore_message;
        }
        break;
    case TestOutcome::Kind::Bench:
        line = format_bench_result(outcome.bench);
        break;
    case TestOutcome::Kind::TimedOut:
        line = "failed (time limit exceeded)";
        break;
    }
    line += ' ';
    line += finished.descriptor.name.text();
    if (finished.exec_time) {
        line += " <" + seconds_text(*finished.exec_time, 3) + "s>";
    }
    line += '\n';
    return line;
}

namespace {

IoStatus apply_result(FinishedTest finished, RunTally& tally, ReportWriter& writer) {
    if (tally.log_file) {
        ZELK_TRY(tally.log_file->write_all(log_line(finished)));
    }
    // The writer sees the counters as they were before this test.
    ZELK_TRY(writer.on_test_result(finished.descriptor, finished.outcome, finished.exec_time,
                                   finished.output, tally));

    TallyEntry entry{std::move(finished.descriptor), std::move(finished.output)};
    switch (finished.outcome.kind) {
    case TestOutcome::Kind::Ok:
        ++tally.passed;
        tally.successes.push_back(std::move(entry));
        break;
    case TestOutcome::Kind::Failed:
        ++tally.failed;
        tally.failures.push_back(std::move(entry));
        break;
    case TestOutcome::Kind::FailedWithMessage:
        // The message reaches the failures section through the output, right after
        // whatever the test printed.
        ++tally.failed;
        entry.output += "note: ";
        entry.output += finished.outcome.message;
        tally.failures.push_back(std::move(entry));
        break;
    case TestOutcome::Kind::Ignored:
        ++tally.ignored;
        tally.ignored_tests.push_back(std::move(entry));
        break;
    case TestOutcome::Kind::Bench:
        ++tally.measured;
        break;
    case TestOutcome::Kind::TimedOut:
        ++tally.failed;
        tally.time_limit_failures.push_back(std::move(entry));
        break;
    }
    return {};
}

} // namespace

IoStatus apply_event(RunEvent event, RunTally& tally, ReportWriter& writer) {
    return std::visit(
        [&](auto&& e) -> IoStatus {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, FilteredEvent>) {
                tally.total = e.count;
                // Most tests pass: room for all of them at once rather than a list that
                // doubles (and copies itself) as results arrive.
                tally.successes.reserve(e.count);
                return writer.on_run_start(e.count, e.seed);
            } else if constexpr (std::is_same_v<E, FilteredOutEvent>) {
                tally.filtered_out = e.count;
                return {};
            } else if constexpr (std::is_same_v<E, WaitEvent>) {
                return writer.on_test_start(e.descriptor);
            } else if constexpr (std::is_same_v<E, TimeoutEvent>) {
                return writer.on_test_timeout(e.descriptor);
            } else {
                static_assert(std::is_same_v<E, ResultEvent>);
                return apply_result(std::move(e.finished), tally, writer);
            }
        },
        std::move(event));
}

} // namespace zelk::detail
