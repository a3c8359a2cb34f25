// The JUnit XML report. The suite element carries the totals as attributes, so the
// writer collects the results during the run and writes the body at its end; the
// whole document is one line.
//
// The escapes of the text it carries are in xml_text.cpp.

#include <string>

#include "output/stdstream.hpp"
#include "report/formats.hpp"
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

class JunitWriter final : public ReportWriter {
public:
    explicit JunitWriter(std::unique_ptr<OutputStream> output) : output_(std::move(output)) {}

    // The listing never uses this format (it lists with the pretty writer).
    IoStatus on_discovery_start() override { return {}; }
    IoStatus on_test_discovered(const TestDescriptor&, std::string_view) override { return {}; }
    IoStatus on_discovery_end(const DiscoveryTally&) override { return {}; }

    IoStatus on_run_start(std::uint64_t, std::optional<std::uint64_t>) override {
        return output_->write_all("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }

    IoStatus on_test_start(const TestDescriptor&) override { return {}; }
    IoStatus on_test_timeout(const TestDescriptor&) override { return {}; }

    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>& exec_time, std::string_view output,
                            const RunTally&) override {
        records_.push_back(
            JunitRecord{descriptor, outcome, exec_time.value_or(Duration{}), std::string(output)});
        return {};
    }

    IoResult<bool> on_run_end(const RunTally& tally) override {
        ZELK_TRY(output_->write_all("<testsuites>"));
        ZELK_TRY(output_->write_all(
            "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
            std::to_string(tally.failed) + "\" tests=\"" + std::to_string(tally.total) +
            "\" skipped=\"" + std::to_string(tally.ignored) + "\" >"));
        std::vector<JunitRecord> records = std::move(records_);
        records_.clear();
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
    std::vector<JunitRecord> records_;
};

} // namespace

std::unique_ptr<ReportWriter> make_junit_writer(std::unique_ptr<OutputStream> output) {
    return std::make_unique<JunitWriter>(std::move(output));
}

} // namespace zelk::detail
