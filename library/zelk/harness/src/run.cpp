// A run and a listing put together from the layers below: the scheduler delivers the
// events, the tally books them and the report writer shows them.

#include "harness/run.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "cli/thread_count.hpp"
#include "engine/scheduler.hpp"
#include "engine/selection.hpp"
#include "harness/build_system.hpp"
#include "output/stdstream.hpp"
#include "platform/file.hpp"
#include "report/formats.hpp"
#include "report/tally.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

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

IoResult<bool> run_suite(const RunSettings& settings, std::vector<TestEntry> entries) {
    const std::size_t width = compute_name_width(entries);
    // The thread count is resolved once (ZELK_TEST_THREADS is read here, before anything
    // is written), for the writer and the scheduler alike.
    const std::size_t threads = thread_count(settings);
    const bool multithreaded = threads > 1;
    IoResult<std::unique_ptr<ReportWriter>> writers =
        with_xml_output(make_report_writer(settings, width, term::open_stdout_terminal(),
                                           term::colour_enabled(settings), multithreaded));
    if (!writers) {
        return std::move(writers).error();
    }
    std::unique_ptr<ReportWriter> writer = std::move(writers).value();
    IoResult<RunTally> created = make_run_tally(settings);
    if (!created) {
        return std::move(created).error();
    }
    RunTally& tally = created.value();
    const auto start = Clock::now();
    TallyHandler handler(tally, *writer);
    IoResult<bool> scheduled =
        schedule_tests(settings, threads, std::move(entries), handler, long_running_watch_period());
    if (!scheduled) {
        return std::move(scheduled).error();
    }
    tally.exec_time = Duration::from_chrono(Clock::now() - start);
    if (!settings.fail_fast && tally.current_test_count() != tally.total) {
        panic_static("assertion failed: opts.fail_fast || st.current_test_count() == st.total");
    }
    return writer->on_run_end(tally);
}

namespace {

/// Standard output for a listing. A listing never uses colour, so which colour back end
/// sits behind the stream makes no difference to what it writes; not looking up and
/// parsing the terminal's description saves most of the start-up work of `--list`.
class ListingOutput final : public term::ColourTerminal {
public:
    IoStatus write_all(std::string_view bytes) override { return stdout_stream().write_all(bytes); }
    IoStatus flush() override { return stdout_stream().flush(); }
    IoResult<bool> set_foreground(term::Colour) override { return false; }
    IoResult<bool> reset() override { return false; }
};

} // namespace

IoStatus list_suite(const RunSettings& settings, std::vector<TestEntry> entries) {
    return list_suite_to(settings, std::move(entries), std::make_unique<ListingOutput>());
}

IoStatus list_suite_to(const RunSettings& settings, std::vector<TestEntry> entries,
                       std::unique_ptr<term::ColourTerminal> output) {
    // A listing never uses colour, and the junit format lists like the pretty one.
    std::unique_ptr<ReportWriter> writer;
    switch (settings.format) {
    case ReportFormat::Terse:
        writer = make_terse_writer(std::move(output), false, 0, false);
        break;
    case ReportFormat::Json:
        writer = make_json_writer(std::move(output));
        break;
    case ReportFormat::Pretty:
    case ReportFormat::Junit:
        writer = make_pretty_writer(std::move(output), false, 0, false, std::nullopt);
        break;
    }

    DiscoveryTally tally;
    if (settings.log_file) {
        IoResult<platform::OutputFile> file = platform::OutputFile::create(*settings.log_file);
        if (!file) {
            return std::move(file).error();
        }
        tally.log_file = std::move(file).value();
    }

    ZELK_TRY(writer->on_discovery_start());
    for (const TestEntry& entry : select_tests(settings, std::move(entries))) {
        const bool is_benchmark = entry.body.kind == TestBody::Kind::StaticBenchFn;
        const std::string_view kind_word = is_benchmark ? "benchmark" : "test";
        ++(is_benchmark ? tally.benchmarks : tally.tests);
        if (entry.descriptor.ignore) {
            ++tally.ignored;
        }
        ZELK_TRY(writer->on_test_discovered(entry.descriptor, kind_word));
        if (tally.log_file) {
            ZELK_TRY(tally.log_file->write_all(std::string(kind_word) + " " +
                                               std::string(entry.descriptor.name.text()) + "\n"));
        }
    }
    return writer->on_discovery_end(tally);
}

} // namespace zelk::detail
