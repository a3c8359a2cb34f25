// The pretty report: one line per test with a coloured result word, the captured
// output of failed tests, and the summary line.

#include <string>
#include <utility>

#include "base/records.hpp"
#include "report/bench_text.hpp"
#include "report/formats.hpp"
#include "report/pretty_output.hpp"

namespace zelk::detail {

namespace {

// Reports a run or a listing for people to read, sending its text through a PrettyOutput. A result
// becomes a line made of a prefix, a result word and perhaps a time. When single-threaded,
// on_test_start writes the prefix and on_test_result finishes that line, so the two must come in
// pairs, one test at a time; when multithreaded, on_test_result writes it all. Captured output
// isn't shown as results arrive: on_run_end takes it from the tally and prints it in sections
// before the summary. An error from the output ends the current call and is returned.
class PrettyWriter final : public ReportWriter {
public:
    PrettyWriter(ConsoleOutput output, std::size_t name_width, bool multithreaded,
                 std::optional<TestTimeLimits> time_limits)
        : out_(std::move(output)), name_width_(name_width), multithreaded_(multithreaded),
          time_limits_(time_limits) {}

    IoStatus on_discovery_start() override { return {}; }

    IoStatus on_test_discovered(const TestDescriptor& descriptor,
                                std::string_view kind_word) override {
        return out_.write_discovered(descriptor, kind_word);
    }

    IoStatus on_discovery_end(const DiscoveryTally& tally) override {
        // The blank line parts the listed names from the count, so an empty listing is just "0
        // tests, 0 benchmarks".
        if (tally.tests + tally.benchmarks != 0) {
            ZELK_TRY(out_.write_plain("\n"));
        }
        return out_.write_plain(count_line(tally.tests, tally.benchmarks));
    }

    IoStatus on_run_start(std::uint64_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override {
        return out_.write_run_start(test_count, shuffle_seed);
    }

    IoStatus on_test_start(const TestDescriptor& descriptor) override {
        // Single-threaded runs show the prefix while the test runs; multithreaded runs
        // write it together with the result, so that each line stays whole.
        if (multithreaded_) {
            return {};
        }
        return out_.write_plain(test_prefix(descriptor, name_width_));
    }

    IoStatus on_test_timeout(const TestDescriptor& descriptor) override {
        return out_.write_long_running(descriptor);
    }

    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>& exec_time, std::string_view,
                            const RunTally&) override {
        if (multithreaded_) {
            // prefix_ is cleared and refilled here, so nothing of the previous test's line
            // remains.
            build_test_prefix(prefix_, descriptor, name_width_);
            // The short path holds only if the line has nothing but the word: colour needs its own
            // calls around "ok", and a time would have to go in before the line break.
            if (outcome.kind == TestOutcome::Kind::Ok && !out_.writes_colour() &&
                !(time_limits_ && exec_time)) {
                // A passed test's whole line in one piece: the bytes of the three below.
                prefix_ += "ok\n";
                return out_.write_plain(prefix_);
            }
            ZELK_TRY(out_.write_plain(prefix_));
        }
        ZELK_TRY(write_result_word(descriptor, outcome));
        // A time is shown only when limits are set and the test was timed; write_exec_time relies
        // on the first of these.
        if (time_limits_ && exec_time) {
            ZELK_TRY(write_exec_time(descriptor.kind, *exec_time));
        }
        return out_.write_plain("\n");
    }

    IoResult<bool> on_run_end(const RunTally& tally) override {
        // This section isn't checked for entries as the failure sections below are, so with none
        // it prints just its headers.
        if (tally.show_output) {
            ZELK_TRY(out_.write_results_section(tally.successes, "successes"));
        }
        if (tally.failed != 0) {
            // The two lists are checked separately, because a run may have failures of one sort
            // only and an empty section would still print its header twice.
            if (!tally.failures.empty()) {
                ZELK_TRY(out_.write_results_section(tally.failures, "failures"));
            }
            if (!tally.time_limit_failures.empty()) {
                ZELK_TRY(out_.write_results_section(tally.time_limit_failures,
                                                    "failures (time limit exceeded)"));
            }
        }
        ZELK_TRY(out_.write_summary(tally));
        return tally.failed == 0;
    }

private:
    IoStatus write_result_word(const TestDescriptor& descriptor, const TestOutcome& outcome) {
        switch (outcome.kind) {
        case TestOutcome::Kind::Ok:
            return out_.write_coloured("ok", term::GREEN);
        case TestOutcome::Kind::Failed:
        case TestOutcome::Kind::FailedWithMessage:
            // The message reaches the failures section through the captured output.
            return out_.write_coloured("FAILED", term::RED);
        case TestOutcome::Kind::Ignored:
            if (descriptor.ignore_message) {
                return out_.write_coloured("ignored, " + std::string(*descriptor.ignore_message),
                                           term::YELLOW);
            }
            return out_.write_coloured("ignored", term::YELLOW);
        case TestOutcome::Kind::Bench:
            // Only the word takes the colour; the figures after the colon are plain.
            ZELK_TRY(out_.write_coloured("bench", term::CYAN));
            return out_.write_plain(": " + format_bench_result(outcome.bench));
        case TestOutcome::Kind::TimedOut:
            return out_.write_coloured("FAILED (time limit exceeded)", term::RED);
        }
        return {};
    }

    // Reads time_limits_ without a check, so it may be called only when the limits are present.
    IoStatus write_exec_time(TestKind kind, Duration time) {
        const std::string text = " <" + seconds_text(time, 3) + "s>";
        // Critical is tested before warn, so a time that meets both is red. A test of 1.5 s gives
        // " <1.500s>" whichever colour is chosen.
        if (is_critical(*time_limits_, kind, time)) {
            return out_.write_coloured(text, term::RED);
        }
        if (is_warn(*time_limits_, kind, time)) {
            return out_.write_coloured(text, term::YELLOW);
        }
        return out_.write_plain(text);
    }

    PrettyOutput out_;
    std::size_t name_width_;
    bool multithreaded_;
    std::optional<TestTimeLimits> time_limits_;
    /// The line's prefix of a multithreaded run, its room kept from test to test.
    std::string prefix_;
};

} // namespace

std::unique_ptr<ReportWriter> make_pretty_writer(ConsoleOutput output, std::size_t name_width,
                                                 bool multithreaded,
                                                 std::optional<TestTimeLimits> time_limits) {
    return std::make_unique<PrettyWriter>(std::move(output), name_width, multithreaded,
                                          time_limits);
}

} // namespace zelk::detail
