#pragma once
/// GoogleTest's result documents, for programs built on the GoogleTest front end: the
/// XML report (--gtest_output=xml, and XML_OUTPUT_FILE) and the JSON report
/// (--gtest_output=json). Both writers gather the results during the run and write the
/// whole document when it ends, in GoogleTest's order: the suites in the order of their
/// first test, each suite's tests in the order the program declared them (the harness
/// runs them in its own order); tests not in that order come last, as they started.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/records.hpp"
#include "output/stdstream.hpp"
#include "report/writer.hpp"

namespace zelk::detail {

/// A test as the program declared it: its full name, GoogleTest's texts of its type
/// and value parameters (empty when it has none), and where GoogleTest says it is
/// defined (the descriptor's place when the line is 0).
struct GtestTestInfo {
    std::string name;
    std::string type_param;
    std::string value_param;
    std::string file;
    std::uint64_t line = 0;
};

/// The program's tests in the order it declared them. A value-parameterised suite's
/// tests are listed in GoogleTest's report by their pattern ("Name" of "Name/0"), in
/// the order of each pattern's first test, then by parameter.
using GtestTestOrder = std::vector<GtestTestInfo>;

/// GoogleTest's XML report; `properties` (may be null) gives what the program recorded.
std::unique_ptr<ReportWriter> make_gtest_xml_writer(std::unique_ptr<OutputStream> output,
                                                    const GtestTestOrder& order,
                                                    GtestPropertyLookup properties);

/// GoogleTest's JSON report.
std::unique_ptr<ReportWriter> make_gtest_json_writer(std::unique_ptr<OutputStream> output,
                                                     const GtestTestOrder& order,
                                                     GtestPropertyLookup properties);

/// Recorded properties: key and value pairs, in the order first recorded.
using GtestProperties = std::vector<std::pair<std::string, std::string>>;

// ---- what both documents are made of (gtest_results.cpp) ---------------------------

/// A test's full name as GoogleTest's suite and test names: split at the first ".",
/// else at the last "::" (outside a typed test's final "<...>"); no suite when neither.
std::pair<std::string_view, std::string_view> gtest_suite_and_name(std::string_view full);

/// One failed check of a test: its location ("file:line") and its text.
struct GtestFailure {
    std::string location;
    std::string text;
};

/// The failed checks a test's captured output reports (each check's report begins with
/// "panicked at FILE:LINE:COLUMN:"), else one made of the outcome's message.
std::vector<GtestFailure> gtest_failures(const TestDescriptor& descriptor,
                                         const TestOutcome& outcome, std::string_view output);

/// One test of the document.
struct GtestCase {
    std::string name;
    std::string type_param;
    std::string value_param;
    std::string file;
    std::uint64_t line = 0;
    /// Disabled (never run): status "notrun", result "suppressed".
    bool disabled = false;
    /// Skipped while it ran (GTEST_SKIP), with its reason.
    bool skipped = false;
    std::string skip_reason;
    std::vector<GtestFailure> failures;
    GtestProperties properties;
    /// Milliseconds since the epoch when it started, and how long it ran.
    std::int64_t start_ms = 0;
    std::int64_t duration_ms = 0;
    /// Its result arrived (a place is kept for each test from its start).
    bool reported = false;
    /// Its place in the program's order.
    std::size_t rank = 0;
};

/// One suite: its tests in the order they started.
struct GtestSuite {
    std::string name;
    std::vector<GtestCase> cases;
    std::int64_t start_ms = 0;
    std::uint64_t failed = 0;
    std::uint64_t disabled = 0;
    std::uint64_t skipped = 0;
    /// Recorded in the suite's set-up or tear-down.
    GtestProperties properties;
    std::int64_t duration_ms() const;
};

/// The whole run.
struct GtestDocument {
    std::vector<GtestSuite> suites;
    std::int64_t start_ms = 0;
    std::int64_t duration_ms = 0;
    std::uint64_t tests = 0;
    std::uint64_t failed = 0;
    std::uint64_t disabled = 0;
    /// The shuffled run's seed (GoogleTest's random_seed), when the run was shuffled.
    std::optional<std::uint64_t> random_seed;
    /// Recorded outside any test.
    GtestProperties properties;
};

/// Local time of `ms` since the epoch as "YYYY-MM-DDThh:mm:ss" (ISO 8601 without a
/// zone, as JUnit documents write their timestamps); empty when it has no local time.
std::string local_time_text(std::int64_t ms);

/// Local time of `ms` since the epoch as "YYYY-MM-DDThh:mm:ss", then ".mmm" for XML
/// or "Z" for JSON, as GoogleTest writes its timestamps.
std::string gtest_timestamp(std::int64_t ms, bool with_millis);

/// Milliseconds as GoogleTest's seconds ("0", "0.004", "1.25").
std::string gtest_seconds(std::int64_t ms);

/// The text of one of the documents.
using GtestDocumentText = std::string (*)(const GtestDocument& document);

/// The writer both documents share: it collects the run into a GtestDocument and
/// writes the text `text` makes of it when the run ends.
class GtestReportWriter final : public ReportWriter {
public:
    GtestReportWriter(std::unique_ptr<OutputStream> output, const GtestTestOrder& order,
                      GtestPropertyLookup properties, GtestDocumentText text);

    IoStatus on_discovery_start() override { return {}; }
    IoStatus on_test_discovered(const TestDescriptor&, std::string_view) override { return {}; }
    IoStatus on_discovery_end(const DiscoveryTally&) override { return {}; }
    IoStatus on_run_start(std::uint64_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override;
    IoStatus on_test_start(const TestDescriptor& descriptor) override;
    IoStatus on_test_timeout(const TestDescriptor&) override { return {}; }
    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>& exec_time, std::string_view output,
                            const RunTally& tally) override;
    IoResult<bool> on_run_end(const RunTally& tally) override;

private:
    /// A started test, not finished yet, and its place in the document.
    struct Started {
        std::string full_name;
        std::size_t suite = 0;
        std::size_t place = 0;
        std::int64_t steady_start_ns = 0;
    };

    std::size_t suite_index(std::string_view suite, std::int64_t start_ms);
    /// A place for a test in its suite, in start order.
    Started keep_place(std::string_view full, std::int64_t start_ms);

    std::unique_ptr<OutputStream> output_;
    GtestDocumentText text_;
    GtestTestOrder order_;
    GtestPropertyLookup properties_;
    /// A declared test's rank in the document and its place in `order_`, by name.
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> ranks_;
    std::unordered_map<std::string, std::size_t> suites_by_name_;
    GtestDocument document_;
    std::vector<Started> running_;
    std::int64_t steady_start_ns_ = 0;
};

} // namespace zelk::detail
