// The JUnit XML report. The suite element carries the totals as attributes, so the
// writer collects the results during the run and writes the body at its end. The
// application's executable's document is one line; the CI servers' document (every
// other program's) has one line per element and says more of each test.
//
// The escapes of the text it carries are in xml_text.cpp.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output/stdstream.hpp"
#include "report/formats.hpp"
#include "report/gtest_reports.hpp"
#include "report/json_text.hpp"
#include "report/xml_text.hpp"

namespace zelk::detail {

namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

} // namespace

std::string_view before_type_bracket(std::string_view name) {
    if (!name.empty() && name.back() == '>') {
        int depth = 0;
        for (std::size_t i = name.size(); i-- > 0;) {
            depth += name[i] == '>' ? 1 : name[i] == '<' ? -1 : 0;
            if (depth == 0) {
                return name.substr(0, i);
            }
        }
    }
    return name;
}

std::pair<std::string, std::string> split_class_and_name(const TestDescriptor& descriptor) {
    const std::string_view name = descriptor.name.text();
    switch (descriptor.kind) {
    case TestKind::Unit: {
        if (descriptor.class_length != 0 && descriptor.class_length < name.size()) {
            return {std::string(name.substr(0, descriptor.class_length)),
                    std::string(name.substr(descriptor.class_length + 1))};
        }
        // Separators are found left to right without overlap (so "a:::b" splits into
        // "a" and ":b"); joining all parts but the last with "::" gives back the text
        // before the last separator found.
        // A typed test's name ends in its type, "suite::test<std::string>": separators
        // inside that last bracket belong to the type.
        const std::string_view searched = before_type_bracket(name);
        std::size_t last = std::string_view::npos;
        for (std::size_t hit = searched.find("::"); hit != std::string_view::npos;
             hit = searched.find("::", hit + 2)) {
            last = hit;
        }
        if (last == std::string_view::npos) {
            return {"crate", std::string(name)};
        }
        return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
    }
    case TestKind::Integration:
        return {"integration", std::string(name)};
    case TestKind::Documentation: {
        const std::size_t dash = name.find(" - ");
        if (dash == std::string_view::npos) {
            // Documentation names always carry " - "; without it the whole text is the name.
            return {"", std::string(trim(name))};
        }
        return {std::string(trim(name.substr(0, dash))), std::string(trim(name.substr(dash + 3)))};
    }
    case TestKind::Unknown:
        break;
    }
    return {"unknown", std::string(name)};
}

namespace {

/// A result kept until the document body is written.
struct JunitRecord {
    TestDescriptor descriptor;
    TestOutcome outcome;
    Duration exec_time;
    std::string output;
};

/// The first line of `text`.
std::string_view first_line(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

std::string_view without_final_line_feeds(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

/// A failed test as the CI servers' document shows it: the `message` attribute (one
/// line) and the whole text, the element's content.
struct FailureText {
    std::string message;
    std::string text;
};

/// The failure reports in a test's captured output: from the line of the first
/// report ("thread 'NAME' (ID) panicked at FILE:LINE:COLUMN:") to the end, where the
/// later reports follow it; empty when there is none.
std::string_view failure_reports(std::string_view output) {
    constexpr std::string_view kReportStart = ") panicked at ";
    const std::size_t hit = output.find(kReportStart);
    if (hit == std::string_view::npos) {
        return {};
    }
    const std::size_t line_start = output.rfind('\n', hit);
    return without_final_line_feeds(
        output.substr(line_start == std::string_view::npos ? 0 : line_start + 1));
}

/// The message of the first report: the line after its location line.
std::string_view report_message(std::string_view reports) {
    const std::size_t line_end = reports.find('\n');
    return line_end == std::string_view::npos ? std::string_view{}
                                              : first_line(reports.substr(line_end + 1));
}

FailureText failure_text(const TestOutcome& outcome, std::string_view output) {
    const std::string_view reports = failure_reports(output);
    if (outcome.kind == TestOutcome::Kind::FailedWithMessage) {
        // What the outcome says is the verdict (a panic that was expected and did not
        // come, or one of the wrong text); the reports that led to it come first.
        std::string text(reports);
        if (!text.empty()) {
            text += '\n';
        }
        text += "note: ";
        text += outcome.message;
        return {std::string(first_line(outcome.message)), std::move(text)};
    }
    if (outcome.kind == TestOutcome::Kind::TimedOut) {
        constexpr std::string_view kTimedOut = "the test ran longer than its time limit";
        return {std::string(kTimedOut), std::string(kTimedOut)};
    }
    if (!reports.empty()) {
        const std::string_view message = report_message(reports);
        return {std::string(message.empty() ? first_line(reports) : message), std::string(reports)};
    }
    // A test ended without a report of its own: a crash, whose words the harness
    // wrote into the output, or a failure it only counted.
    const std::string_view text = without_final_line_feeds(trim(output));
    if (text.empty()) {
        return {"the test failed", "the test failed"};
    }
    return {std::string(first_line(text)), std::string(text)};
}

class JunitWriter final : public ReportWriter {
public:
    JunitWriter(std::unique_ptr<OutputStream> output, const JunitOptions& options)
        : output_(std::move(output)), options_(options) {}

    // The listing never uses this format (it lists with the pretty writer).
    IoStatus on_discovery_start() override { return {}; }
    IoStatus on_test_discovered(const TestDescriptor&, std::string_view) override { return {}; }
    IoStatus on_discovery_end(const DiscoveryTally&) override { return {}; }

    IoStatus on_run_start(std::uint64_t, std::optional<std::uint64_t>) override {
        if (options_.ci_document) {
            run_started_ = Clock::now();
            timestamp_ = local_time_text(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
        }
        return output_->write_all("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }

    IoStatus on_test_start(const TestDescriptor& descriptor) override {
        // Without --report-time the engine measures nothing: the CI servers' document
        // times each test from its start to its result.
        if (options_.ci_document) {
            running_.emplace_back(std::string(descriptor.name.text()), Clock::now());
        }
        return {};
    }
    IoStatus on_test_timeout(const TestDescriptor&) override { return {}; }

    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>& exec_time, std::string_view output,
                            const RunTally&) override {
        Duration time = exec_time.value_or(Duration{});
        if (options_.ci_document) {
            const std::optional<Clock::time_point> started = take_start(descriptor.name.text());
            // An ignored test never ran: it took no time.
            if (!exec_time && started && !descriptor.ignore) {
                time = Duration::from_chrono(Clock::now() - *started);
            }
        }
        records_.push_back(JunitRecord{descriptor, outcome, time, std::string(output)});
        return {};
    }

    IoResult<bool> on_run_end(const RunTally& tally) override {
        std::vector<JunitRecord> records = std::move(records_);
        records_.clear();
        if (options_.ci_document) {
            ZELK_TRY(write_ci_document(records, tally));
            return tally.failed == 0;
        }
        ZELK_TRY(output_->write_all("<testsuites>"));
        ZELK_TRY(output_->write_all(
            "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
            std::to_string(tally.failed) + "\" tests=\"" + std::to_string(tally.total) +
            "\" skipped=\"" + std::to_string(tally.ignored) + "\" >"));
        for (const JunitRecord& record : records) {
            const std::string text = test_case(record, tally.show_output);
            if (!text.empty()) {
                ZELK_TRY(output_->write_all(text));
            }
        }
        ZELK_TRY(output_->write_all("<system-out/><system-err/></testsuite></testsuites>"));
        ZELK_TRY(output_->write_all("\n"));
        return tally.failed == 0;
    }

private:
    using Clock = std::chrono::steady_clock;

    std::optional<Clock::time_point> take_start(std::string_view name) {
        // Results come back in about the order their tests started.
        for (std::size_t i = 0; i < running_.size(); ++i) {
            if (running_[i].first == name) {
                const Clock::time_point started = running_[i].second;
                running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
                return started;
            }
        }
        return std::nullopt;
    }

    /// The CI servers' document: one line per element, the counts taken from the tests
    /// it lists (a run that a crash or --fail-fast ended lists the tests that finished).
    IoStatus write_ci_document(const std::vector<JunitRecord>& records, const RunTally& tally) {
        std::uint64_t failures = 0;
        std::uint64_t skipped = 0;
        std::string body;
        for (const JunitRecord& record : records) {
            failures += record.outcome.is_failure() ? 1 : 0;
            skipped += record.outcome.kind == TestOutcome::Kind::Ignored ? 1 : 0;
            body += ci_test_case(record, tally.show_output);
            body += '\n';
        }
        const Duration run_time =
            tally.exec_time.value_or(Duration::from_chrono(Clock::now() - run_started_));
        const std::string counts = "\" tests=\"" + std::to_string(records.size()) +
                                   "\" failures=\"" + std::to_string(failures) +
                                   "\" errors=\"0\" skipped=\"" + std::to_string(skipped) +
                                   "\" time=\"" + float_text(run_time.as_secs_f64()) + "\"";
        const std::string name = xml_attribute_text(options_.suite_name);
        const std::string host =
            xml_attribute_text(options_.host_name.empty() ? "localhost" : options_.host_name);
        ZELK_TRY(output_->write_all("\n<testsuites name=\"" + name + counts + ">\n"));
        // A clock the system cannot give as local time has no timestamp to write.
        const std::string timestamp =
            timestamp_.empty() ? std::string() : " timestamp=\"" + timestamp_ + "\"";
        ZELK_TRY(output_->write_all("<testsuite name=\"" + name + "\" package=\"" + name +
                                    "\" id=\"0" + counts + timestamp + " hostname=\"" + host +
                                    "\">\n"));
        ZELK_TRY(output_->write_all(body));
        return output_->write_all("<system-out/>\n<system-err/>\n</testsuite>\n</testsuites>\n");
    }

    std::string ci_test_case(const JunitRecord& record, bool show_output) const {
        auto [classname, name] = split_class_and_name(record.descriptor);
        if (record.outcome.kind == TestOutcome::Kind::Bench) {
            classname = "benchmark::" + classname;
        } else if (record.descriptor.kind == TestKind::Unit &&
                   classname == std::string_view("crate") &&
                   record.descriptor.name.text() == name) {
            // A test outside any namespace belongs to the program.
            classname = options_.suite_name;
        }
        const double seconds = record.outcome.kind == TestOutcome::Kind::Bench
                                   ? record.outcome.bench.summary.sum
                                   : record.exec_time.as_secs_f64();
        std::string text = "<testcase classname=\"" + xml_attribute_text(classname) + "\" name=\"" +
                           xml_attribute_text(name) + "\" time=\"" + float_text(seconds) + "\"";
        if (!record.descriptor.source_path.empty()) {
            text += " file=\"" + xml_attribute_text(record.descriptor.source_path) + "\"";
            if (record.descriptor.start_line != 0) {
                text += " line=\"" + std::to_string(record.descriptor.start_line) + "\"";
            }
        }
        std::string inner;
        switch (record.outcome.kind) {
        case TestOutcome::Kind::Ok:
        case TestOutcome::Kind::Bench:
            break;
        case TestOutcome::Kind::Ignored:
            inner = "<skipped message=\"" +
                    xml_attribute_text(record.descriptor.ignore_message.value_or("")) + "\"/>";
            break;
        case TestOutcome::Kind::Failed:
        case TestOutcome::Kind::FailedWithMessage:
        case TestOutcome::Kind::TimedOut: {
            const FailureText failure = failure_text(record.outcome, record.output);
            const char* type =
                record.outcome.kind == TestOutcome::Kind::TimedOut ? "timeout" : "assert";
            inner = "<failure message=\"" + xml_attribute_text(failure.message) + "\" type=\"" +
                    type + "\">" + output_cdata(failure.text) + "</failure>";
            break;
        }
        }
        const bool failed = record.outcome.is_failure();
        if (!record.output.empty() && (failed || show_output)) {
            inner += "<system-out>" + output_cdata(record.output) + "</system-out>";
        }
        if (inner.empty()) {
            return text + "/>";
        }
        return text + ">" + inner + "</testcase>";
    }

    static std::string test_case(const JunitRecord& record, bool show_output) {
        const auto [classname, name] = split_class_and_name(record.descriptor);
        const std::string opening = "<testcase classname=\"" + xml_attribute_text(classname) +
                                    "\" name=\"" + xml_attribute_text(name) + "\" time=\"" +
                                    float_text(record.exec_time.as_secs_f64()) + "\"";
        switch (record.outcome.kind) {
        case TestOutcome::Kind::Ok:
            if (show_output && !record.output.empty()) {
                return opening + "><system-out>" + output_cdata(record.output) +
                       "</system-out></testcase>";
            }
            return opening + "/>";
        case TestOutcome::Kind::Failed:
            return failed_case(opening, "<failure type=\"assert\"/>", record.output);
        case TestOutcome::Kind::FailedWithMessage:
            return failed_case(opening,
                               "<failure message=\"" + xml_attribute_text(record.outcome.message) +
                                   "\" type=\"assert\"/>",
                               record.output);
        case TestOutcome::Kind::TimedOut:
            return opening + "><failure type=\"timeout\"/></testcase>";
        case TestOutcome::Kind::Ignored:
            // Ignored tests only count in the suite's skipped attribute.
            return {};
        case TestOutcome::Kind::Bench:
            return "<testcase classname=\"benchmark::" + xml_attribute_text(classname) +
                   "\" name=\"" + xml_attribute_text(name) + "\" time=\"" +
                   float_text(record.outcome.bench.summary.sum) + "\" />";
        }
        return {};
    }

    static std::string failed_case(const std::string& opening, const std::string& failure,
                                   const std::string& output) {
        std::string text = opening + ">" + failure;
        if (!output.empty()) {
            text += "<system-out>" + output_cdata(output) + "</system-out>";
        }
        return text + "</testcase>";
    }

    static std::string output_cdata(std::string_view output) {
        return cdata_wrap(xml_character_text(output));
    }

    std::unique_ptr<OutputStream> output_;
    JunitOptions options_;
    std::vector<JunitRecord> records_;
    /// The CI servers' document only: the tests started and not yet finished, the
    /// run's start and its local time.
    std::vector<std::pair<std::string, Clock::time_point>> running_;
    Clock::time_point run_started_{};
    std::string timestamp_;
};

} // namespace

std::unique_ptr<ReportWriter> make_junit_writer(std::unique_ptr<OutputStream> output,
                                                const JunitOptions& options) {
    return std::make_unique<JunitWriter>(std::move(output), options);
}

} // namespace zelk::detail
