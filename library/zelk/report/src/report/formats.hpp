#pragma once
/// The console report formats: one factory that makes the writer of a format for a run
/// or a listing, and the writers it chooses from.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/records.hpp"
#include "output/stdstream.hpp"
#include "report/colour.hpp"
#include "report/writer.hpp"

namespace zelk::detail {

struct GtestTestInfo;

/// Which JUnit document a run writes. The application's executable keeps its fixed
/// document; every other program writes the one CI servers read: each failure's
/// message and text, every ignored test as skipped, real times, the suite named after
/// the program with its start time and host, and each test's file and line.
struct JunitOptions {
    /// The CI servers' document (ProgramDefaults::user_surface).
    bool ci_document = false;
    /// The suite's name: the program's file name without its extension.
    std::string suite_name{};
    /// The machine the tests ran on ("localhost" when it has no name).
    std::string host_name{};
};

/// What the console writer is made for, besides its format.
struct FormatOptions {
    ReportFormat format = ReportFormat::Pretty;
    /// A listing never uses colour, and lists the junit format like the pretty one.
    bool listing = false;
    /// Names of measured benchmarks are filled on the right to this width.
    std::size_t name_width = 0;
    /// Whether results may arrive from several threads at once.
    bool multithreaded = false;
    /// Present when the pretty format shows execution times.
    std::optional<TestTimeLimits> time_limits{};
    /// The GtestConsole format's flags and counts (the program's choice).
    GtestConsoleChoice gtest{};
    /// The JUnit format's document.
    JunitOptions junit{};
    /// The GoogleTest front end's tests in GoogleTest's order, with their parameters
    /// (report/gtest_reports.hpp); null when the program gave none.
    const std::vector<GtestTestInfo>* gtest_order = nullptr;
};

/// The options of a run's console writer.
FormatOptions run_format(const RunSettings& settings, std::size_t name_width, bool multithreaded);

/// The options of a listing's console writer.
FormatOptions listing_format(const RunSettings& settings);

/// The writer of the format over the console output. The JSON and JUnit writers take
/// the stream alone; a listing's writer gets no colour whatever the output offers.
std::unique_ptr<ReportWriter> make_report_writer(const FormatOptions& options,
                                                 ConsoleOutput output);

// ---- the writers ------------------------------------------------------------------

/// The human-readable report; `time_limits` present when execution times are shown.
std::unique_ptr<ReportWriter> make_pretty_writer(ConsoleOutput output, std::size_t name_width,
                                                 bool multithreaded,
                                                 std::optional<TestTimeLimits> time_limits);

/// One character per passed or ignored test, failures on lines of their own.
std::unique_ptr<ReportWriter> make_terse_writer(ConsoleOutput output, std::size_t name_width,
                                                bool multithreaded);

/// One JSON object per event and line.
std::unique_ptr<ReportWriter> make_json_writer(std::unique_ptr<OutputStream> output);

/// A JUnit XML document, its body written when the run ends: the application's
/// executable's on one line, or with `options.ci_document` the CI servers' document,
/// one line per element.
std::unique_ptr<ReportWriter> make_junit_writer(std::unique_ptr<OutputStream> output,
                                                const JunitOptions& options = {});

/// GoogleTest's console report (report/gtest_console.hpp).
/// `order` (may be null) gives the typed suites' types, the parameters a failed
/// test's lines name, and the order of the summary's lists.
std::unique_ptr<ReportWriter>
make_gtest_console_writer(ConsoleOutput output, const GtestConsoleChoice& choice,
                          bool multithreaded, const std::vector<GtestTestInfo>* order = nullptr);
/// `name` without a typed test's final bracket ("suite::test<std::string>" gives
/// "suite::test"): the separators inside it belong to the type.
std::string_view before_type_bracket(std::string_view name);

/// The JUnit classname and name of a test, by its kind.
std::pair<std::string, std::string> split_class_and_name(const TestDescriptor& descriptor);

} // namespace zelk::detail
