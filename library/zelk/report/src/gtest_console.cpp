// GoogleTest's console report: a block per test (its RUN line, what it printed with its
// failures in GoogleTest's layout, its end line), written in one piece when the test
// ends, the suite lines around a single-threaded run's suites, and the summary.

#include "report/gtest_console.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "report/formats.hpp"
#include "report/gtest_reports.hpp"
#include "report/pretty_output.hpp"

namespace zelk::detail {

std::string_view gtest_suite_of(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
        return name.substr(0, dot);
    }
    const std::size_t colons = name.rfind("::");
    return colons == std::string_view::npos ? name : name.substr(0, colons);
}

std::string gtest_display_name(std::string_view name) {
    const std::string_view suite = gtest_suite_of(name);
    if (suite.size() == name.size() || name[suite.size()] == '.') {
        return std::string(name);
    }
    std::string text(suite);
    text += '.';
    text += name.substr(suite.size() + 2);
    return text;
}

namespace {

/// The location of a failure report's line ("thread 'T' (N) panicked at LOCATION:"),
/// without its column; empty when the line is not one.
std::string_view failure_location(std::string_view line) {
    constexpr std::string_view kStart = "thread '";
    constexpr std::string_view kMiddle = ") panicked at ";
    if (line.substr(0, kStart.size()) != kStart || line.empty() || line.back() != ':') {
        return {};
    }
    const std::size_t middle = line.find(kMiddle);
    if (middle == std::string_view::npos) {
        return {};
    }
    std::string_view location = line.substr(middle + kMiddle.size());
    location.remove_suffix(1); // the ':' after the column
    const std::size_t column = location.rfind(':');
    if (column == std::string_view::npos) {
        return {};
    }
    location = location.substr(0, column);
    // Line 0 is no line: GoogleTest writes such a position as its file alone.
    if (location.size() > 2 && location.substr(location.size() - 2) == ":0") {
        location.remove_suffix(2);
    }
    return location;
}

} // namespace

void append_gtest_output(std::string& text, std::string_view output) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        const bool whole = end != std::string_view::npos;
        if (!whole) {
            end = output.size();
        }
        const std::string_view line = output.substr(start, end - start);
        const std::string_view location = whole ? failure_location(line) : std::string_view();
        if (!location.empty()) {
            // The report's empty line before it is the harness's, not the test's.
            if (start > 0 && (start == 1 || output[start - 2] == '\n') &&
                output[start - 1] == '\n' && !text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            text += location;
            text += ": Failure\n";
        } else {
            text += line;
            if (whole) {
                text += '\n';
            }
        }
        start = end + 1;
    }
}

std::string gtest_count(std::uint64_t count, std::string_view noun) {
    std::string text = std::to_string(count);
    text += ' ';
    text += noun;
    if (count != 1) {
        text += 's';
    }
    return text;
}

namespace {

using Clock = std::chrono::steady_clock;

std::string milliseconds_text(Clock::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

/// Looks names up by view: no copy of the name per test.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};

class GtestConsoleWriter final : public ReportWriter {
public:
    GtestConsoleWriter(ConsoleOutput output, const GtestConsoleChoice& choice, bool multithreaded,
                       const GtestTestOrder* order)
        : out_(std::move(output)), choice_(choice),
          // Suite lines stand only around suites whose tests end one after another.
          suite_lines_(!multithreaded && !choice.brief && choice.suite_size != nullptr),
          multithreaded_(multithreaded), order_(order) {
        if (order_ != nullptr) {
            ranks_.reserve(order_->size());
            for (std::size_t i = 0; i < order_->size(); ++i) {
                ranks_.emplace((*order_)[i].name, i);
            }
        }
    }

    // A listing never gets this writer (make_report_writer gives it the pretty one).
    IoStatus on_discovery_start() override { return {}; }
    IoStatus on_test_discovered(const TestDescriptor&, std::string_view) override { return {}; }
    IoStatus on_discovery_end(const DiscoveryTally&) override { return {}; }

    IoStatus on_run_start(std::uint64_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override {
        run_started_ = Clock::now();
        tests_ = choice_.tests != 0 ? choice_.tests : test_count;
        if (shuffle_seed) {
            ZELK_TRY(coloured("Note: Randomizing tests' orders with a seed of " +
                                  std::to_string(*shuffle_seed) + " .\n",
                              term::YELLOW));
        }
        if (choice_.brief) {
            // The brief report is the failed tests and the totals.
            return send();
        }
        ZELK_TRY(coloured("[==========] ", term::GREEN));
        piece_ += "Running " + gtest_count(tests_, "test") + " from " +
                  gtest_count(choice_.suites, "test suite") + ".\n";
        ZELK_TRY(coloured("[----------] ", term::GREEN));
        piece_ += "Global test environment set-up.\n";
        return send();
    }

    IoStatus on_test_start(const TestDescriptor& descriptor) override {
        if (multithreaded_) {
            // A free slot (or a new one while more tests run at once than ever before)
            // takes the name into the room its string kept from an earlier test.
            std::size_t free = 0;
            while (free < started_.size() && started_[free].running) {
                ++free;
            }
            if (free == started_.size()) {
                started_.emplace_back();
            }
            RunningTest& slot = started_[free];
            slot.name.assign(descriptor.name.text());
            slot.started = Clock::now();
            slot.running = true;
        } else {
            test_started_ = Clock::now();
        }
        return {};
    }

    IoStatus on_test_timeout(const TestDescriptor& descriptor) override {
        return out_.write_long_running(descriptor);
    }

    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>& exec_time, std::string_view output,
                            const RunTally&) override {
        const std::string_view full = descriptor.name.text();
        const Clock::duration elapsed = elapsed_of(full, exec_time);
        const GtestTestInfo* declared = nullptr;
        std::size_t rank = order_ == nullptr ? 0 : order_->size();
        if (const auto found = ranks_.find(full); found != ranks_.end()) {
            rank = found->second;
            declared = &(*order_)[rank];
        }
        if (outcome.kind == TestOutcome::Kind::Ignored && descriptor.ignore) {
            ++disabled_;
            return disabled_line(full, declared);
        }
        const std::string name = gtest_display_name(full);
        const bool failed = outcome.is_failure();
        const bool skipped = outcome.kind == TestOutcome::Kind::Ignored;
        // A failed test's name comes with its parameters, as GoogleTest names it.
        const std::string failed_name = failed ? name + parameters_comment(declared) : name;
        if (failed) {
            failed_.emplace_back(rank, failed_name);
        } else if (skipped) {
            skipped_.emplace_back(rank, name);
        } else {
            ++passed_;
        }
        if (suite_lines_) {
            ZELK_TRY(enter_suite(gtest_suite_of(full), declared));
        }
        if (!choice_.brief) {
            ZELK_TRY(coloured("[ RUN      ] ", term::GREEN));
            piece_ += name;
            piece_ += '\n';
        }
        append_gtest_output(piece_, output);
        if (outcome.kind == TestOutcome::Kind::FailedWithMessage && !outcome.message.empty()) {
            piece_ += outcome.message;
            piece_ += '\n';
        } else if (outcome.kind == TestOutcome::Kind::TimedOut) {
            piece_ += "time limit exceeded\n";
        }
        if (!choice_.brief || failed) {
            ZELK_TRY(failed    ? coloured("[  FAILED  ] ", term::RED)
                     : skipped ? coloured("[  SKIPPED ] ", term::GREEN)
                               : coloured("[       OK ] ", term::GREEN));
            piece_ += failed_name;
            piece_ += choice_.print_time ? " (" + milliseconds_text(elapsed) + " ms)\n" : "\n";
        }
        ++suite_finished_;
        if (suite_lines_ && suite_done()) {
            ZELK_TRY(leave_suite());
        }
        return send();
    }

    IoResult<bool> on_run_end(const RunTally& tally) override {
        if (suite_lines_ && !suite_.empty() && !suite_done()) {
            // The suite's last tests did not run (a crash, a failing-fast run).
            ZELK_TRY(leave_suite());
        }
        if (!choice_.brief) {
            ZELK_TRY(coloured("[----------] ", term::GREEN));
            piece_ += "Global test environment tear-down\n";
        }
        ZELK_TRY(coloured("[==========] ", term::GREEN));
        piece_ += gtest_count(tests_, "test") + " from " +
                  gtest_count(choice_.suites, "test suite") + " ran.";
        if (choice_.print_time) {
            piece_ += " (" + milliseconds_text(Clock::now() - run_started_) + " ms total)";
        }
        piece_ += '\n';
        ZELK_TRY(coloured("[  PASSED  ] ", term::GREEN));
        piece_ += gtest_count(passed_, "test") + ".\n";
        if (!skipped_.empty()) {
            ZELK_TRY(coloured("[  SKIPPED ] ", term::GREEN));
            piece_ += gtest_count(skipped_.size(), "test");
            if (choice_.brief) {
                piece_ += ".\n";
            } else {
                piece_ += ", listed below:\n";
                ZELK_TRY(list(skipped_, "[  SKIPPED ] ", term::GREEN));
            }
        }
        const bool passed = failed_.empty() && tally.failed == 0;
        if (!failed_.empty() && !choice_.brief) {
            ZELK_TRY(coloured("[  FAILED  ] ", term::RED));
            piece_ += gtest_count(failed_.size(), "test") + ", listed below:\n";
            ZELK_TRY(list(failed_, "[  FAILED  ] ", term::RED));
            const std::string count = std::to_string(failed_.size());
            piece_ += count.size() < 2 ? "\n " : "\n";
            piece_ += count;
            piece_ += failed_.size() == 1 ? " FAILED TEST\n" : " FAILED TESTS\n";
        }
        if (disabled_ != 0) {
            if (passed) {
                piece_ += '\n';
            }
            ZELK_TRY(coloured("  YOU HAVE " + std::to_string(disabled_) +
                                  (disabled_ == 1 ? " DISABLED TEST\n\n" : " DISABLED TESTS\n\n"),
                              term::YELLOW));
        }
        ZELK_TRY(send());
        return passed;
    }

private:
    /// Adds the text in the colour. Without colour it joins the piece being built, which
    /// then leaves in one write; with colour the piece leaves first.
    IoStatus coloured(std::string_view text, term::Colour colour) {
        if (!out_.writes_colour()) {
            piece_ += text;
            return {};
        }
        ZELK_TRY(send());
        return out_.write_coloured(text, colour);
    }

    /// Writes the piece built so far.
    IoStatus send() {
        if (piece_.empty()) {
            return {};
        }
        IoStatus written = out_.write_plain(piece_);
        piece_.clear();
        return written;
    }

    /// The tests of a summary's list in GoogleTest's order (the order it declared
    /// them), whatever order they ended in.
    IoStatus list(std::vector<std::pair<std::size_t, std::string>>& names, std::string_view word,
                  term::Colour colour) {
        std::stable_sort(names.begin(), names.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [rank, name] : names) {
            ZELK_TRY(coloured(word, colour));
            piece_ += name;
            piece_ += '\n';
        }
        return {};
    }

    /// GoogleTest's ", where TypeParam = T and GetParam() = V" of a test, or nothing.
    static std::string parameters_comment(const GtestTestInfo* declared) {
        if (declared == nullptr ||
            (declared->type_param.empty() && declared->value_param.empty())) {
            return {};
        }
        std::string text = ", where ";
        if (!declared->type_param.empty()) {
            text += "TypeParam = " + declared->type_param;
            if (!declared->value_param.empty()) {
                text += " and ";
            }
        }
        if (!declared->value_param.empty()) {
            text += "GetParam() = " + declared->value_param;
        }
        return text;
    }

    Clock::duration elapsed_of(std::string_view name, const std::optional<Duration>& exec_time) {
        Clock::time_point started = test_started_;
        if (multithreaded_) {
            for (RunningTest& slot : started_) {
                if (slot.running && slot.name == name) {
                    started = slot.started;
                    slot.running = false;
                    break;
                }
            }
        }
        if (exec_time) {
            return std::chrono::duration_cast<Clock::duration>(
                std::chrono::seconds(exec_time->secs) + std::chrono::nanoseconds(exec_time->nanos));
        }
        return Clock::now() - started;
    }

    IoStatus enter_suite(std::string_view suite, const GtestTestInfo* declared) {
        if (suite == suite_) {
            return {};
        }
        if (!suite_.empty() && !suite_done()) {
            ZELK_TRY(leave_suite());
        }
        suite_.assign(suite);
        suite_size_ = choice_.suite_size(suite);
        suite_finished_ = 0;
        suite_disabled_ = choice_.suite_disabled != nullptr ? choice_.suite_disabled(suite) : 0;
        suite_disabled_seen_ = 0;
        suite_started_ = test_started_;
        ZELK_TRY(coloured("[----------] ", term::GREEN));
        piece_ += gtest_count(suite_size_, "test") + " from " + suite_;
        // A typed suite's line names its type.
        if (declared != nullptr && !declared->type_param.empty()) {
            piece_ += ", where TypeParam = " + declared->type_param;
        }
        piece_ += '\n';
        return {};
    }

    /// Every test of the current suite has been reported, its disabled ones too.
    bool suite_done() const {
        return suite_finished_ == suite_size_ && suite_disabled_seen_ >= suite_disabled_;
    }

    /// A disabled test: GoogleTest names it in its suite's block (and counts it), unless
    /// the suite has no test to run, which GoogleTest does not show at all.
    IoStatus disabled_line(std::string_view full, const GtestTestInfo* declared) {
        const std::string_view suite = gtest_suite_of(full);
        if (choice_.brief || (choice_.suite_size != nullptr && choice_.suite_size(suite) == 0)) {
            return {};
        }
        if (suite_lines_) {
            ZELK_TRY(enter_suite(suite, declared));
            ++suite_disabled_seen_;
        }
        ZELK_TRY(coloured("[ DISABLED ] ", term::YELLOW));
        piece_ += gtest_display_name(full);
        piece_ += '\n';
        if (suite_lines_ && suite_done()) {
            ZELK_TRY(leave_suite());
        }
        return send();
    }

    IoStatus leave_suite() {
        if (!choice_.print_time) {
            return {};
        }
        ZELK_TRY(coloured("[----------] ", term::GREEN));
        piece_ += gtest_count(suite_size_, "test") + " from " + suite_ + " (" +
                  milliseconds_text(Clock::now() - suite_started_) + " ms total)\n\n";
        return {};
    }

    PrettyOutput out_;
    GtestConsoleChoice choice_;
    bool suite_lines_;
    bool multithreaded_;
    std::uint64_t tests_ = 0;
    std::uint64_t passed_ = 0;
    std::uint64_t disabled_ = 0;
    const GtestTestOrder* order_;
    /// Each declared test's place in `order_`, by its full name.
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> ranks_;
    /// The failed and skipped tests, by their place in the order and as the summary
    /// names them.
    std::vector<std::pair<std::size_t, std::string>> failed_;
    std::vector<std::pair<std::size_t, std::string>> skipped_;
    Clock::time_point run_started_{};
    Clock::time_point test_started_{};
    /// A running test of a multithreaded run and its start. The slots stay from test to
    /// test, as many as tests have run at once: no allocation per test once a slot's
    /// string has room for the names, and a search over no more slots than that.
    struct RunningTest {
        std::string name;
        Clock::time_point started{};
        bool running = false;
    };
    std::vector<RunningTest> started_;
    std::string suite_;
    std::uint64_t suite_size_ = 0;
    std::uint64_t suite_finished_ = 0;
    std::uint64_t suite_disabled_ = 0;
    std::uint64_t suite_disabled_seen_ = 0;
    Clock::time_point suite_started_{};
    /// The text that leaves in the next write, its room kept from test to test.
    std::string piece_;
};

} // namespace

std::unique_ptr<ReportWriter> make_gtest_console_writer(ConsoleOutput output,
                                                        const GtestConsoleChoice& choice,
                                                        bool multithreaded,
                                                        const GtestTestOrder* order) {
    return std::make_unique<GtestConsoleWriter>(std::move(output), choice, multithreaded, order);
}

} // namespace zelk::detail
