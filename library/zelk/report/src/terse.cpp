// The terse report: a character per passed or ignored test, wrapped into lines that
// end with a progress mark, and a line of its own for each failure.

#include <string>

#include "report/bench_text.hpp"
#include "report/formats.hpp"
#include "report/pretty_output.hpp"

namespace zelk::detail {

namespace {

/// A progress mark ends the line once this many short results stand on it.
constexpr std::uint64_t kLineWidth = 88;

// Passed and ignored tests share a line as single characters, while failures and benchmarks write
// whole lines. The writer keeps its own count of shown results for the progress marks; the run
// tally is read only in on_run_end.
class TerseWriter final : public ReportWriter {
public:
    TerseWriter(ConsoleOutput output, std::size_t name_width, bool multithreaded)
        : out_(std::move(output)), name_width_(name_width), multithreaded_(multithreaded) {}

    IoStatus on_discovery_start() override { return {}; }

    IoStatus on_test_discovered(const TestDescriptor& descriptor,
                                std::string_view kind_word) override {
        return out_.write_discovered(descriptor, kind_word);
    }

    IoStatus on_discovery_end(const DiscoveryTally&) override { return {}; }

    IoStatus on_run_start(std::uint64_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override {
        // Kept for the progress marks and for the single-test check in on_run_end, so this call
        // has to come before the first result.
        planned_total_ = test_count;
        return out_.write_run_start(test_count, shuffle_seed);
    }

    IoStatus on_test_start(const TestDescriptor& descriptor) override {
        // Only measured benchmarks get a full line, so only they show a prefix.
        if (multithreaded_ || descriptor.name.padding() != LabelPadding::OnRight) {
            return {};
        }
        return out_.write_plain(test_prefix(descriptor, name_width_));
    }

    IoStatus on_test_timeout(const TestDescriptor& descriptor) override {
        return out_.write_long_running(descriptor);
    }

    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>&, std::string_view,
                            const RunTally&) override {
        switch (outcome.kind) {
        case TestOutcome::Kind::Ok:
            return short_result(".", term::GREEN);
        case TestOutcome::Kind::Ignored:
            return short_result("i", term::YELLOW);
        case TestOutcome::Kind::Failed:
        case TestOutcome::Kind::FailedWithMessage:
        case TestOutcome::Kind::TimedOut:
            return failure_line(descriptor);
        case TestOutcome::Kind::Bench:
            // Single-threaded runs already wrote the prefix in on_test_start; writing it here too
            // would show the name twice.
            if (multithreaded_) {
                ZELK_TRY(out_.write_plain(test_prefix(descriptor, name_width_)));
            }
            ZELK_TRY(out_.write_coloured("bench", term::CYAN));
            return out_.write_plain(": " + format_bench_result(outcome.bench) + "\n");
        }
        return {};
    }

    IoResult<bool> on_run_end(const RunTally& tally) override {
        if (tally.show_output) {
            ZELK_TRY(out_.write_results_section(tally.successes, "successes"));
        }
        if (tally.failed != 0) {
            // Time-limit failures are not listed here; they count only in the summary.
            ZELK_TRY(out_.write_results_section(tally.failures, "failures"));
        }
        ZELK_TRY(out_.write_summary(tally));
        // The reason is printed only when the run consisted of one test and that test was ignored.
        if (planned_total_ == 1 && tally.ignored_tests.size() == 1) {
            const TestDescriptor& only = tally.ignored_tests.front().descriptor;
            if (only.ignore_message) {
                ZELK_TRY(out_.write_plain("test: " + std::string(only.name.text()) +
                                          ", ignore_message: " + std::string(*only.ignore_message) +
                                          "\n\n"));
            }
        }
        // Time-limit failures count in tally.failed as well, so they also make the run
        // unsuccessful.
        return tally.failed == 0;
    }

private:
    IoStatus short_result(std::string_view character, term::Colour colour) {
        ZELK_TRY(out_.write_coloured(character, colour));
        ++shown_count_;
        ++line_column_;
        // The column is already incremented here, so the mark follows the 87th character on a
        // line: 87 % 88 is 87, and with 200 planned tests the line ends in " 87/200".
        if (line_column_ % kLineWidth == kLineWidth - 1) {
            return progress_mark();
        }
        return {};
    }

    IoStatus failure_line(const TestDescriptor& descriptor) {
        // Closes a partly filled line so that the failure starts on a fresh one; at column 0 there
        // is nothing to close. The mark comes before the failure is counted: three passes out of
        // ten and then a failure give "... 3/10", then the failure's line, and the count becomes
        // 4.
        if (line_column_ != 0) {
            ZELK_TRY(progress_mark());
        }
        ++shown_count_;
        ZELK_TRY(out_.write_plain(std::string(descriptor.name.text()) + " --- "));
        ZELK_TRY(out_.write_coloured("FAILED", term::RED));
        return out_.write_plain("\n");
    }

    IoStatus progress_mark() {
        std::string mark = " ";
        mark += std::to_string(shown_count_);
        mark += '/';
        mark += std::to_string(planned_total_);
        mark += '\n';
        ZELK_TRY(out_.write_plain(mark));
        // Reached only when the mark was written; after a write error the column keeps its value.
        line_column_ = 0;
        return {};
    }

    PrettyOutput out_;
    std::size_t name_width_;
    bool multithreaded_;
    // Results shown over the whole run, failures included; unlike line_column_, it is not reset by
    // a progress mark.
    std::uint64_t shown_count_ = 0;
    std::uint64_t line_column_ = 0;
    std::uint64_t planned_total_ = 0;
};

} // namespace

std::unique_ptr<ReportWriter> make_terse_writer(ConsoleOutput output, std::size_t name_width,
                                                bool multithreaded) {
    return std::make_unique<TerseWriter>(std::move(output), name_width, multithreaded);
}

} // namespace zelk::detail
