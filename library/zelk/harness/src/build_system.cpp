#include "harness/build_system.hpp"

#include <utility>

#include "platform/env.hpp"
#include "platform/file.hpp"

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
    markers.premature_exit_file_ = std::move(premature).value();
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

std::optional<std::string> xml_output_path() {
    return platform::env_path("XML_OUTPUT_FILE");
}

} // namespace zelk::detail
