#pragma once
/// The log file (--logfile) as a report writer of its own: a line per finished test of
/// a run, a line per entry of a listing, and nothing else.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/io.hpp"
#include "base/records.hpp"
#include "output/stdstream.hpp"
#include "report/writer.hpp"

#include "platform/file.hpp"

namespace zelk::detail {

/// The log line of a finished test ("ok NAME <0.015s>", ...), line break included.
std::string log_line(const TestDescriptor& descriptor, const TestOutcome& outcome,
                     const std::optional<Duration>& exec_time);

/// The log line of a listed entry: "KIND NAME" and a line break.
std::string listing_log_line(const TestDescriptor& descriptor, std::string_view kind_word);

/// A stream into a file (the log file, a JUnit file for a build system).
std::unique_ptr<OutputStream> make_file_stream(platform::OutputFile file);

/// Writes the log lines to the stream, one write per line and no flush.
std::unique_ptr<ReportWriter> make_log_writer(std::unique_ptr<OutputStream> stream);

/// The log writer of the settings' log file, which is created (or truncated) here; null
/// when no log file is set, or the error of creating the file.
IoResult<std::unique_ptr<ReportWriter>> open_log_writer(const RunSettings& settings);

} // namespace zelk::detail
