#pragma once
/// The files a build system's test runner (Bazel's, and others that copy its
/// protocol) hands to a test process through the environment:
///   TEST_SHARD_STATUS_FILE    created at start: "this program knows about shards";
///   TEST_PREMATURE_EXIT_FILE  created at start and removed when the run ends
///                             normally, so a file left behind marks a crash or an
///                             early exit;
///   XML_OUTPUT_FILE           receives the run's JUnit document (GoogleTest's XML
///                             report from a GoogleTest front-end program);
///   ZELK_JSON_OUTPUT_FILE     receives the run's JSON events (GoogleTest's JSON
///                             report from a GoogleTest front-end program).
/// The paths come from the configuration record (BuildSystemFiles, cli/configuration.hpp).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.hpp"
#include "cli/configuration.hpp"
#include "report/formats.hpp"
#include "report/gtest_reports.hpp"
#include "report/writer.hpp"

namespace zelk::detail {

/// The premature-exit marker of a started run, when one was asked for.
class RunMarkers {
public:
    /// Creates the shard status file and the premature-exit marker, when named; the
    /// first I/O error when one cannot be created.
    static IoResult<RunMarkers> create(const BuildSystemFiles& files);

    /// The run ended normally: removes the premature-exit marker.
    IoStatus finish();

private:
    std::optional<std::string> premature_exit_file_{};
};

/// The JUnit document a program writes, on the console and into XML_OUTPUT_FILE alike:
/// the CI servers' document for a user program (ProgramDefaults::user_surface), named
/// after its executable and this machine; the application's executable's otherwise.
JunitOptions junit_document_options(const ProgramDefaults& program);

/// A program's file name without its folder and extension ("dir/my_tests.exe" gives
/// "my_tests").
std::string program_file_stem(std::string_view path);

/// When XML_OUTPUT_FILE is set, a JUnit writer of the document `junit` into that file
/// (created now), to be fed the run's events beside the console writer; null when it
/// is not set; the I/O error when the file cannot be created. Given GoogleTest's order
/// of the program's tests (a GoogleTest front end's program:
/// ProgramDefaults::googletest_reports), the writer of GoogleTest's XML report instead.
/// `properties` is where that document reads what the program recorded (may be null).
IoResult<std::unique_ptr<ReportWriter>> open_xml_output_writer(const BuildSystemFiles& files,
                                                               const GtestTestOrder* gtest_order,
                                                               GtestPropertyLookup properties,
                                                               const JunitOptions& junit);

/// The JSON event writer into the file named by ZELK_JSON_OUTPUT_FILE, or null when it
/// is not set (the GoogleTest front end's --gtest_output=json:PATH sets it); given the
/// program's tests in their order, the writer of GoogleTest's JSON report instead.
IoResult<std::unique_ptr<ReportWriter>> open_json_output_writer(const BuildSystemFiles& files,
                                                                const GtestTestOrder* gtest_order,
                                                                GtestPropertyLookup properties);

} // namespace zelk::detail
