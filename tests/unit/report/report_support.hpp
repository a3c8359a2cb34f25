#pragma once
// Test support for the report writers: an in-memory terminal whose bytes go to the
// shared fake output and whose colour changes are noted there as "<fg N>" and
// "<reset>" tokens, a stream a writer can own over a fake output the test keeps,
// descriptor builders, a driver that feeds events through a real tally, and a shell
// helper.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/run.hpp"
#include "output/stdstream.hpp"
#include "report/colour.hpp"
#include "report/fan_out.hpp"
#include "report/formats.hpp"
#include "report/json_text.hpp"
#include "report/log_writer.hpp"
#include "report/pretty_output.hpp"
#include "report/tally.hpp"
#include "report/xml_text.hpp"
#include "support/fake_output.hpp"
#include "support/temp_dir.hpp"
#include "term/terminal.hpp"

namespace report_test {

using namespace zelk;
using namespace zelk::detail;

/// The error a MemoryTerminal's colour calls return when told to fail.
inline IoError colour_error() {
    return IoError::from_os(5, "Input/output error", IoErrorKind::Other);
}

/// What a MemoryTerminal saw; shared with the test after the writer took the terminal.
/// The bytes go to one FakeOutput (its counts, log and failures are the terminal's);
/// each colour change is noted in the same log as a "<fg N>" or "<reset>" token.
struct TerminalRecord {
    test_support::FakeOutput out;
    /// Calls of set_foreground and reset, failed ones included.
    std::size_t colour_calls = 0;
    /// Whether set_foreground and reset fail.
    bool fail_colour = false;

    /// The bytes taken with the colour tokens in place, in call order.
    std::string text() const {
        static constexpr std::string_view write_entry = "write:";
        std::string text;
        for (const std::string& event : out.events()) {
            if (event.starts_with(write_entry)) {
                text.append(event, write_entry.size());
            } else if (event != "flush") {
                text += event; // Only the colour tokens are noted.
            }
        }
        return text;
    }
};

/// The text without the colour tokens: what a terminal without colour shows.
inline std::string strip_colour(const std::string& text) {
    static const std::regex tokens("<fg [0-9]+>|<reset>");
    return std::regex_replace(text, tokens, "");
}

class MemoryTerminal final : public term::ColourTerminal {
public:
    explicit MemoryTerminal(std::shared_ptr<TerminalRecord> record) : record_(std::move(record)) {}

    IoStatus write_all(std::string_view bytes) override { return record_->out.write_all(bytes); }
    IoStatus flush() override { return record_->out.flush(); }
    IoResult<bool> set_foreground(term::Colour colour) override {
        return colour_token("<fg " + std::to_string(colour) + ">");
    }
    IoResult<bool> reset() override { return colour_token("<reset>"); }

private:
    IoResult<bool> colour_token(std::string token) {
        ++record_->colour_calls;
        if (record_->fail_colour) {
            return colour_error();
        }
        record_->out.note(std::move(token));
        return true;
    }

    std::shared_ptr<TerminalRecord> record_;
};

/// A byte stream a writer can own over a FakeOutput the test keeps (no colour at all).
class SharedOutput final : public OutputStream {
public:
    explicit SharedOutput(std::shared_ptr<test_support::FakeOutput> out) : out_(std::move(out)) {}
    IoStatus write_all(std::string_view bytes) override { return out_->write_all(bytes); }
    IoStatus flush() override { return out_->flush(); }

private:
    std::shared_ptr<test_support::FakeOutput> out_;
};

/// A terminal for a writer and the record to inspect afterwards.
inline std::pair<std::unique_ptr<term::ColourTerminal>, std::shared_ptr<TerminalRecord>>
memory_terminal() {
    auto record = std::make_shared<TerminalRecord>();
    return {std::make_unique<MemoryTerminal>(record), record};
}

/// A stream for a JSON, JUnit or log writer and the fake to inspect afterwards.
inline std::pair<std::unique_ptr<OutputStream>, std::shared_ptr<test_support::FakeOutput>>
memory_stream() {
    auto out = std::make_shared<test_support::FakeOutput>();
    return {std::make_unique<SharedOutput>(out), out};
}

/// A unit-test descriptor with an owned name.
inline TestDescriptor descriptor(std::string name, TestKind kind = TestKind::Unit) {
    TestDescriptor d;
    d.name = TestLabel::from_owned(std::move(name));
    d.kind = kind;
    return d;
}

inline FinishedTest finished(TestDescriptor d, TestOutcome outcome, std::string output = {},
                             std::optional<Duration> exec_time = std::nullopt) {
    FinishedTest f;
    f.descriptor = std::move(d);
    f.outcome = std::move(outcome);
    f.output = std::move(output);
    f.exec_time = exec_time;
    return f;
}

/// A benchmark measurement whose median is `median` and whose samples all agree.
inline BenchMeasurement flat_bench(double median, std::uint64_t mb_per_second = 0) {
    BenchMeasurement m;
    m.summary.median = median;
    m.summary.min = median;
    m.summary.max = median;
    m.summary.sum = median * 2;
    m.megabytes_per_second = mb_per_second;
    return m;
}

/// Feeds events to a writer through a real tally, as a run does.
class Driver {
public:
    explicit Driver(std::unique_ptr<ReportWriter> writer, bool show_output = false)
        : writer_(std::move(writer)) {
        tally.show_output = show_output;
    }

    void start(std::uint64_t count, std::optional<std::uint64_t> seed = std::nullopt) {
        ASSERT_TRUE(apply_event(FilteredOutEvent{0}, tally, *writer_));
        ASSERT_TRUE(apply_event(FilteredEvent{count, seed}, tally, *writer_));
    }
    void wait(const TestDescriptor& d) { ASSERT_TRUE(apply_event(WaitEvent{d}, tally, *writer_)); }
    void result(FinishedTest f) {
        ASSERT_TRUE(apply_event(ResultEvent{std::move(f)}, tally, *writer_));
    }
    /// Wait then Result, as a single-threaded run reports one test.
    void run(FinishedTest f) {
        wait(f.descriptor);
        result(std::move(f));
    }
    bool end(std::optional<Duration> exec_time = std::nullopt) {
        tally.exec_time = exec_time;
        IoResult<bool> r = writer_->on_run_end(tally);
        EXPECT_TRUE(r.has_value());
        return r.has_value() && r.value();
    }
    ReportWriter& writer() { return *writer_; }

    RunTally tally;

private:
    std::unique_ptr<ReportWriter> writer_;
};

/// Whether a command can be found on the PATH.
inline bool have_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

/// Runs a shell command and returns its standard output and whether it exited with 0.
inline std::pair<std::string, bool> run_command(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {out, false};
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int status = pclose(pipe);
    return {out, status == 0};
}

} // namespace report_test
