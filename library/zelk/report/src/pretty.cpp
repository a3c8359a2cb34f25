// The pretty report: one line per test with a coloured result word, the captured
// output of failed tests, and the summary line. The text pieces here are shared
// with the terse format.

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "base/records.hpp"
#include "base/utf8.hpp"
#include "report/bench_text.hpp"
#include "report/formats.hpp"

namespace zelk::detail {

// ---- shared pieces ------------------------------------------------------------------

IoStatus PrettyOutput::write_plain(std::string_view text) {
    ZELK_TRY(output_->write_all(text));
    return output_->flush();
}

IoStatus PrettyOutput::write_coloured(std::string_view word, term::Colour colour) {
    if (use_colour_) {
        if (IoResult<bool> acted = output_->set_foreground(colour); !acted) {
            return std::move(acted).error();
        }
    }
    ZELK_TRY(output_->write_all(word));
    if (use_colour_) {
        if (IoResult<bool> acted = output_->reset(); !acted) {
            return std::move(acted).error();
        }
    }
    return output_->flush();
}

IoStatus PrettyOutput::write_run_start(std::uint64_t count, std::optional<std::uint64_t> seed) {
    std::string line = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (seed) {
        line += " (shuffle seed: " + std::to_string(*seed) + ")";
    }
    line += '\n';
    return write_plain(line);
}

IoStatus PrettyOutput::write_discovered(const TestDescriptor& descriptor,
                                        std::string_view kind_word) {
    std::string line(descriptor.name.text());
    line += ": ";
    line += kind_word;
    line += '\n';
    return write_plain(line);
}

IoStatus PrettyOutput::write_long_running(const TestDescriptor& descriptor) {
    // Always 60: the scheduler's default watch period, which only the harness's own tests change.
    return write_plain("test " + std::string(descriptor.name.text()) +
                       " has been running for over 60 seconds\n");
}

IoStatus PrettyOutput::write_results_section(const std::vector<TallyEntry>& entries,
                                             std::string_view header) {
    const std::string header_line = "\n" + std::string(header) + ":\n";
    ZELK_TRY(write_plain(header_line));

    std::vector<std::string_view> names;
    names.reserve(entries.size());
    std::string block;
    for (const TallyEntry& entry : entries) {
        names.push_back(entry.descriptor.name.text());
        if (!entry.output.empty()) {
            block += "---- ";
            block += entry.descriptor.name.text();
            block += " stdout ----\n";
            block += utf8::decode_lossy(entry.output);
            block += '\n';
        }
    }
    if (!block.empty()) {
        ZELK_TRY(write_plain("\n"));
        ZELK_TRY(write_plain(block));
    }

    ZELK_TRY(write_plain(header_line));
    // std::string_view compares as unsigned bytes (char_traits<char>::compare).
    std::sort(names.begin(), names.end());
    for (std::string_view name : names) {
        ZELK_TRY(write_plain("    " + std::string(name) + "\n"));
    }
    return {};
}

IoStatus PrettyOutput::write_summary(const RunTally& tally) {
    ZELK_TRY(write_plain("\ntest result: "));
    if (tally.failed == 0) {
        ZELK_TRY(write_coloured("ok", term::GREEN));
    } else {
        ZELK_TRY(write_coloured("FAILED", term::RED));
    }
    std::string rest = ". " + std::to_string(tally.passed) + " passed; " +
                       std::to_string(tally.failed) + " failed; " + std::to_string(tally.ignored) +
                       " ignored; " + std::to_string(tally.measured) + " measured; " +
                       std::to_string(tally.filtered_out) + " filtered out";
    if (tally.exec_time) {
        rest += "; finished in " + seconds_text(*tally.exec_time, 2) + "s";
    }
    rest += "\n\n";
    return write_plain(rest);
}

std::string test_prefix(const TestDescriptor& descriptor, std::size_t name_width) {
    // Built in one allocation: this runs once per test.
    const std::string_view name = descriptor.name.text();
    const std::size_t fill =
        descriptor.name.padding() == LabelPadding::OnRight && name_width > name.size()
            ? name_width - name.size()
            : 0;
    const std::string_view mode = descriptor.mode_word();
    std::string text;
    text.reserve(5 + name.size() + fill + (mode.empty() ? 0 : 3 + mode.size()) + 5);
    text += "test ";
    text += name;
    text.append(fill, ' ');
    if (!mode.empty()) {
        text += " - ";
        text += mode;
    }
    text += " ... ";
    return text;
}

std::string count_line(std::uint64_t tests, std::uint64_t benchmarks) {
    auto counted = [](std::uint64_t n, const char* singular, const char* plural) {
        return n == 1 ? std::string("1 ") + singular : std::to_string(n) + " " + plural;
    };
    return counted(tests, "test", "tests") + ", " + counted(benchmarks, "benchmark", "benchmarks") +
           "\n";
}

std::string seconds_text(Duration duration, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, duration.as_secs_f64(),
                                      std::chars_format::fixed, decimals);
    // A duration is at most about 1.8e19 seconds, which fits the buffer.
    return std::string(buffer, result.ptr);
}

// ---- the writer ---------------------------------------------------------------------

namespace {

class PrettyWriter final : public ReportWriter {
public:
    PrettyWriter(std::unique_ptr<term::ColourTerminal> output, bool use_colour,
                 std::size_t name_width, bool multithreaded,
                 std::optional<TestTimeLimits> time_limits)
        : out_(std::move(output), use_colour), name_width_(name_width),
          multithreaded_(multithreaded), time_limits_(std::move(time_limits)) {}

    IoStatus on_discovery_start() override { return {}; }

    IoStatus on_test_discovered(const TestDescriptor& descriptor,
                                std::string_view kind_word) override {
        return out_.write_discovered(descriptor, kind_word);
    }

    IoStatus on_discovery_end(const DiscoveryTally& tally) override {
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
            ZELK_TRY(out_.write_plain(test_prefix(descriptor, name_width_)));
        }
        ZELK_TRY(write_result_word(descriptor, outcome));
        if (time_limits_ && exec_time) {
            ZELK_TRY(write_exec_time(descriptor.kind, *exec_time));
        }
        return out_.write_plain("\n");
    }

    IoResult<bool> on_run_end(const RunTally& tally) override {
        if (tally.show_output) {
            ZELK_TRY(out_.write_results_section(tally.successes, "successes"));
        }
        if (tally.failed != 0) {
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
            ZELK_TRY(out_.write_coloured("bench", term::CYAN));
            return out_.write_plain(": " + format_bench_result(outcome.bench));
        case TestOutcome::Kind::TimedOut:
            return out_.write_coloured("FAILED (time limit exceeded)", term::RED);
        }
        return {};
    }

    IoStatus write_exec_time(TestKind kind, Duration time) {
        const std::string text = " <" + seconds_text(time, 3) + "s>";
        if (out_.use_colour()) {
            if (is_critical(*time_limits_, kind, time)) {
                return out_.write_coloured(text, term::RED);
            }
            if (is_warn(*time_limits_, kind, time)) {
                return out_.write_coloured(text, term::YELLOW);
            }
        }
        return out_.write_plain(text);
    }

    PrettyOutput out_;
    std::size_t name_width_;
    bool multithreaded_;
    std::optional<TestTimeLimits> time_limits_;
};

} // namespace

std::unique_ptr<ReportWriter> make_pretty_writer(std::unique_ptr<term::ColourTerminal> output,
                                                 bool use_colour, std::size_t name_width,
                                                 bool multithreaded,
                                                 std::optional<TestTimeLimits> time_limits) {
    return std::make_unique<PrettyWriter>(std::move(output), use_colour, name_width, multithreaded,
                                          std::move(time_limits));
}

} // namespace zelk::detail
