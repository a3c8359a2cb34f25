/*
 * Creates the files a build system asks a test program for and chooses the writer behind each
 * report file. harness_main calls RunMarkers::create before it lists or runs anything, and
 * finish() only once standard output has been flushed, so a premature-exit file still on disk
 * means the process did not reach its normal end. The XML and JSON openers share open_report_file,
 * which turns an optional path into a writer, and failures travel back as IoStatus or IoResult
 * values.
 */
#include "harness/build_system.hpp"

#include <utility>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/env.hpp"
#include "platform/file.hpp"
#include "report/formats.hpp"
#include "report/gtest_reports.hpp"
#include "report/log_writer.hpp"

namespace zelk::detail {

namespace {

/// Creates (or truncates) the file at `path`; nothing to do when there is none.
IoStatus touch_file(const std::optional<std::string>& path) {
    if (path) {
        IoResult<platform::OutputFile> file = platform::OutputFile::create(*path);
        if (!file) {
            return std::move(file).error();
        }
    }
    return {};
}

/// A stream into the file at `path`, created now.
IoResult<std::unique_ptr<OutputStream>> open_file_stream(const std::string& path) {
    IoResult<platform::OutputFile> file = platform::OutputFile::create(path);
    if (!file) {
        return std::move(file).error();
    }
    return make_file_stream(std::move(file).value());
}

/// The writer of a report file: none without a path; GoogleTest's document (made by
/// `gtest`, in the program's order) when there is an order, else the harness's (made
/// by `own`).
template <typename Own>
IoResult<std::unique_ptr<ReportWriter>>
open_report_file(const std::optional<std::string>& path, const GtestTestOrder* gtest_order,
                 GtestPropertyLookup properties, const Own& own,
                 std::unique_ptr<ReportWriter> (*gtest)(std::unique_ptr<OutputStream>,
                                                        const GtestTestOrder&,
                                                        GtestPropertyLookup)) {
    // Success with a null writer means that no report was asked for, so callers must check the
    // pointer as well as the error.
    if (!path) {
        return std::unique_ptr<ReportWriter>();
    }
    IoResult<std::unique_ptr<OutputStream>> stream = open_file_stream(*path);
    if (!stream) {
        return std::move(stream).error();
    }
    // The order decides the format: null selects the harness's own document, which gets no
    // `properties`, and only a non-null order is dereferenced below.
    if (gtest_order == nullptr) {
        return own(std::move(stream).value());
    }
    return gtest(std::move(stream).value(), *gtest_order, properties);
}

} // namespace

// Cuts at the last separator of either kind, then at the last dot: "out/unit.tests.exe" gives
// "unit.tests".
std::string program_file_stem(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    const std::size_t dot = path.rfind('.');
    // A leading dot belongs to the name, so ".runner" stays whole instead of becoming empty.
    if (dot != std::string_view::npos && dot != 0) {
        path = path.substr(0, dot);
    }
    return std::string(path);
}

JunitOptions junit_document_options(const ProgramDefaults& program) {
    JunitOptions options;
    if (program.user_surface) {
        options.ci_document = true;
        options.suite_name = program_file_stem(platform::current_executable_path());
        // The stem is empty when the path is empty or ends in a separator.
        if (options.suite_name.empty()) {
            // A CI server's reader needs a name: the system did not say the program's.
            options.suite_name = "tests";
        }
        options.host_name = platform::host_name();
    }
    return options;
}

IoResult<RunMarkers> RunMarkers::create(const BuildSystemFiles& files) {
    ZELK_TRY(touch_file(files.shard_status));
    ZELK_TRY(touch_file(files.premature_exit));
    RunMarkers markers;
    // Only this path is kept, because finish() removes this file alone; the shard status file
    // stays after the run.
    markers.premature_exit_file_ = files.premature_exit;
    return markers;
}

IoStatus RunMarkers::finish() {
    if (!premature_exit_file_) {
        return {};
    }
    const std::string path = std::move(*premature_exit_file_);
    // Moving the string out leaves the optional engaged, so it is reset here; a second finish()
    // then returns success without another removal, even if the first removal failed.
    premature_exit_file_.reset();
    return platform::remove_file(path);
}

IoResult<std::unique_ptr<ReportWriter>> open_xml_output_writer(const BuildSystemFiles& files,
                                                               const GtestTestOrder* gtest_order,
                                                               GtestPropertyLookup properties,
                                                               const JunitOptions& junit) {
    return open_report_file(
        files.xml_output, gtest_order, properties,
        [&junit](std::unique_ptr<OutputStream> stream) {
            return make_junit_writer(std::move(stream), junit);
        },
        &make_gtest_xml_writer);
}

IoResult<std::unique_ptr<ReportWriter>> open_json_output_writer(const BuildSystemFiles& files,
                                                                const GtestTestOrder* gtest_order,
                                                                GtestPropertyLookup properties) {
    return open_report_file(files.json_output, gtest_order, properties, &make_json_writer,
                            &make_gtest_json_writer);
}

} // namespace zelk::detail
