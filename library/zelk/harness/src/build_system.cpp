/*
 * Turns environment variables into a run's marker files and report outputs. An unset variable
 * gives a successful but empty result, while a file that cannot be created gives an error. The
 * premature-exit path is the one piece of state kept between calls: create() stores it and
 * finish() consumes it.
 */
#include "harness/build_system.hpp"

#include <utility>
#include <vector>

#include "platform/env.hpp"
#include "platform/file.hpp"
#include "report/formats.hpp"
#include "report/log_writer.hpp"

namespace zelk::detail {

namespace {

/// Creates (or truncates) the file named by the variable; nothing to do when it is unset.
IoResult<std::optional<std::string>> touch_named_file(const char* variable) {
    std::optional<std::string> path = platform::env_path(variable);
    if (path) {
        IoResult<platform::OutputFile> file = platform::OutputFile::create(*path);
        if (!file) {
            return std::move(file).error();
        }
    }
    return path;
}

/// A file as the output of a report writer: bytes only, never colour.

} // namespace

IoResult<RunMarkers> RunMarkers::create() {
    IoResult<std::optional<std::string>> status = touch_named_file("TEST_SHARD_STATUS_FILE");
    if (!status) {
        return std::move(status).error();
    }
    IoResult<std::optional<std::string>> premature = touch_named_file("TEST_PREMATURE_EXIT_FILE");
    if (!premature) {
        return std::move(premature).error();
    }
    RunMarkers markers;
    // Only this path is kept, so finish() leaves the shard status file in place.
    markers.premature_exit_file_ = std::move(premature).value();
    return markers;
}

IoStatus RunMarkers::finish() {
    if (!premature_exit_file_) {
        return {};
    }
    const std::string path = std::move(*premature_exit_file_);
    // A moved-from optional still holds a value: without the reset, a second finish() would try to
    // remove a file of unspecified name instead of returning success.
    premature_exit_file_.reset();
    return platform::remove_file(path);
}

IoResult<std::unique_ptr<ReportWriter>> open_xml_output_writer() {
    const std::optional<std::string> path = platform::env_path("XML_OUTPUT_FILE");
    if (!path) {
        // Null here is a success, so a caller must check the result for an error and then the
        // pointer.
        return std::unique_ptr<ReportWriter>();
    }
    IoResult<platform::OutputFile> file = platform::OutputFile::create(*path);
    if (!file) {
        return std::move(file).error();
    }
    return make_junit_writer(make_file_stream(std::move(file).value()));
}

IoResult<std::unique_ptr<ReportWriter>> open_json_output_writer() {
    const std::optional<std::string> path = platform::env_path("ZELK_JSON_OUTPUT_FILE");
    if (!path) {
        return std::unique_ptr<ReportWriter>();
    }
    // Created before any event is written, so an unusable path is reported here.
    IoResult<platform::OutputFile> file = platform::OutputFile::create(*path);
    if (!file) {
        return std::move(file).error();
    }
    return make_json_writer(make_file_stream(std::move(file).value()));
}

} // namespace zelk::detail
