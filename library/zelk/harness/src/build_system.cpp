#include "harness/build_system.hpp"

#include <utility>
#include <vector>

#include "platform/env.hpp"
#include "platform/file.hpp"
#include "report/fan_out.hpp"
#include "report/formats.hpp"
#include "term/terminal.hpp"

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
class FileOutput final : public term::ColourTerminal {
public:
    explicit FileOutput(platform::OutputFile file) : file_(std::move(file)) {}
    IoStatus write_all(std::string_view bytes) override { return file_.write_all(bytes); }
    IoStatus flush() override { return {}; }
    IoResult<bool> set_foreground(term::Colour) override { return false; }
    IoResult<bool> reset() override { return false; }

private:
    platform::OutputFile file_;
};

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

IoResult<std::unique_ptr<ReportWriter>> with_xml_output(std::unique_ptr<ReportWriter> console) {
    const std::optional<std::string> path = platform::env_path("XML_OUTPUT_FILE");
    if (!path) {
        return console;
    }
    IoResult<platform::OutputFile> file = platform::OutputFile::create(*path);
    if (!file) {
        return std::move(file).error();
    }
    std::vector<std::unique_ptr<ReportWriter>> writers;
    writers.push_back(std::move(console));
    writers.push_back(make_junit_writer(std::make_unique<FileOutput>(std::move(file).value())));
    return make_fan_out_writer(std::move(writers));
}

} // namespace zelk::detail
