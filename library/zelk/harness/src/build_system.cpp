#include "harness/build_system.hpp"

#include <utility>
#include <vector>

#include "platform/file.hpp"
#include "report/formats.hpp"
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

/// A report writer into the file at `path`, made by `make`; null when there is none.
IoResult<std::unique_ptr<ReportWriter>>
open_file_writer(const std::optional<std::string>& path,
                 std::unique_ptr<ReportWriter> (*make)(std::unique_ptr<OutputStream>)) {
    if (!path) {
        return std::unique_ptr<ReportWriter>();
    }
    IoResult<platform::OutputFile> file = platform::OutputFile::create(*path);
    if (!file) {
        return std::move(file).error();
    }
    return make(make_file_stream(std::move(file).value()));
}

} // namespace

IoResult<RunMarkers> RunMarkers::create(const BuildSystemFiles& files) {
    ZELK_TRY(touch_file(files.shard_status));
    ZELK_TRY(touch_file(files.premature_exit));
    RunMarkers markers;
    markers.premature_exit_file_ = files.premature_exit;
    return markers;
}

IoStatus RunMarkers::finish() {
    if (!premature_exit_file_) {
        return {};
    }
    const std::string path = std::move(*premature_exit_file_);
    premature_exit_file_.reset();
    return platform::remove_file(path);
}

IoResult<std::unique_ptr<ReportWriter>> open_xml_output_writer(const BuildSystemFiles& files) {
    return open_file_writer(files.xml_output, &make_junit_writer);
}

IoResult<std::unique_ptr<ReportWriter>> open_json_output_writer(const BuildSystemFiles& files) {
    return open_file_writer(files.json_output, &make_json_writer);
}

} // namespace zelk::detail
