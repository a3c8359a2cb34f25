// The log file writer.

#include "report/log_writer.hpp"

#include <utility>

#include "platform/file.hpp"
#include "report/bench_text.hpp"
#include "report/pretty_output.hpp"

namespace zelk::detail {

// Turns test events into lines of text, one for each discovered test and one for each result, and
// hands them to an output stream. LogWriter builds them with listing_log_line and log_line and
// answers the remaining events without writing. open_log_writer sets up the chain: it creates the
// file named in the settings, wraps it in a FileStream and gives that to a LogWriter, which owns
// it from then on. In a result line the outcome comes first, then the name, then the time if there
// is one, as in "ok suite::a <0.012s>".
std::string log_line(const TestDescriptor& descriptor, const TestOutcome& outcome,
                     const std::optional<Duration>& exec_time) {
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
        // The reason is optional: with one the line begins "ignored: slow", without it just
        // "ignored".
        if (descriptor.ignore_message) {
            line += ": ";
            line += *descriptor.ignore_message;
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
    line += descriptor.name.text();
    if (exec_time) {
        line += " <" + seconds_text(*exec_time, 3) + "s>";
    }
    line += '\n';
    return line;
}

// The kind word leads here, giving "test suite::a", whereas the pretty listing puts it after the
// name.
std::string listing_log_line(const TestDescriptor& descriptor, std::string_view kind_word) {
    return std::string(kind_word) + " " + std::string(descriptor.name.text()) + "\n";
}

namespace {

class LogWriter final : public ReportWriter {
public:
    explicit LogWriter(std::unique_ptr<OutputStream> stream) : stream_(std::move(stream)) {}

    IoStatus on_discovery_start() override { return {}; }
    IoStatus on_test_discovered(const TestDescriptor& descriptor,
                                std::string_view kind_word) override {
        return stream_->write_all(listing_log_line(descriptor, kind_word));
    }
    IoStatus on_discovery_end(const DiscoveryTally&) override { return {}; }

    IoStatus on_run_start(std::uint64_t, std::optional<std::uint64_t>) override { return {}; }
    IoStatus on_test_start(const TestDescriptor&) override { return {}; }
    IoStatus on_test_timeout(const TestDescriptor&) override { return {}; }
    // The captured output is left unnamed because the log doesn't carry it; a line holds only
    // outcome, name and time.
    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>& exec_time, std::string_view,
                            const RunTally&) override {
        return stream_->write_all(log_line(descriptor, outcome, exec_time));
    }
    // The results were written as they arrived, so the end only gives the verdict: true when the
    // tally counts no failures.
    IoResult<bool> on_run_end(const RunTally& tally) override { return tally.failed == 0; }

private:
    std::unique_ptr<OutputStream> stream_;
};

} // namespace

namespace {

/// A file as a stream. Its writes go straight to the file, so a flush has nothing to do.
class FileStream final : public OutputStream {
public:
    explicit FileStream(platform::OutputFile file) : file_(std::move(file)) {}
    IoStatus write_all(std::string_view bytes) override { return file_.write_all(bytes); }
    IoStatus flush() override { return {}; }

private:
    platform::OutputFile file_;
};

} // namespace

std::unique_ptr<OutputStream> make_file_stream(platform::OutputFile file) {
    return std::make_unique<FileStream>(std::move(file));
}

std::unique_ptr<ReportWriter> make_log_writer(std::unique_ptr<OutputStream> stream) {
    return std::make_unique<LogWriter>(std::move(stream));
}

IoResult<std::unique_ptr<ReportWriter>> open_log_writer(const RunSettings& settings) {
    if (!settings.log_file) {
        // A null writer is a success here, meaning no log was asked for, so the caller must check
        // the pointer as well as the error.
        return std::unique_ptr<ReportWriter>();
    }
    IoResult<platform::OutputFile> file = platform::OutputFile::create(*settings.log_file);
    if (!file) {
        return std::move(file).error();
    }
    return make_log_writer(make_file_stream(std::move(file).value()));
}

} // namespace zelk::detail
