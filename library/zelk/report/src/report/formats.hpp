#pragma once
/// The four report writers and the text pieces they share: the pretty pieces that
/// the terse format reuses, the number forms and the JSON and XML escapes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/io.hpp"
#include "base/records.hpp"
#include "report/writer.hpp"
#include "term/terminal.hpp"

namespace zelk::detail {

// ---- writers -----------------------------------------------------------------------

/// The human-readable report; `time_limits` present when execution times are shown.
std::unique_ptr<ReportWriter> make_pretty_writer(std::unique_ptr<term::ColourTerminal> output,
                                                 bool use_colour, std::size_t name_width,
                                                 bool multithreaded,
                                                 std::optional<TestTimeLimits> time_limits);

/// One character per passed or ignored test, failures on lines of their own.
std::unique_ptr<ReportWriter> make_terse_writer(std::unique_ptr<term::ColourTerminal> output,
                                                bool use_colour, std::size_t name_width,
                                                bool multithreaded);

/// One JSON object per event and line.
std::unique_ptr<ReportWriter> make_json_writer(std::unique_ptr<term::ColourTerminal> output);

/// A JUnit XML document on one line, its body written when the run ends.
std::unique_ptr<ReportWriter> make_junit_writer(std::unique_ptr<term::ColourTerminal> output);

// ---- pieces shared by the pretty and terse formats ----------------------------------

/// The terminal of a pretty or terse writer together with its colour switch. Every
/// piece it writes is followed by a flush.
class PrettyOutput {
public:
    PrettyOutput(std::unique_ptr<term::ColourTerminal> output, bool use_colour)
        : output_(std::move(output)), use_colour_(use_colour) {}

    bool use_colour() const { return use_colour_; }

    /// Writes the text and flushes.
    IoStatus write_plain(std::string_view text);
    /// Writes the word in the colour (when colour is on) and flushes. Whether the
    /// terminal could change colour does not matter; only I/O errors count.
    IoStatus write_coloured(std::string_view word, term::Colour colour);

    /// An empty line, then "running N test(s)" and the shuffle seed when there is one.
    IoStatus write_run_start(std::uint64_t count, std::optional<std::uint64_t> seed);
    /// "NAME: KIND" and a line break.
    IoStatus write_discovered(const TestDescriptor& descriptor, std::string_view kind_word);
    /// The warning for a test that has been running for over 60 seconds.
    IoStatus write_long_running(const TestDescriptor& descriptor);
    /// The header, the captured output of the entries that printed something, the
    /// header again and the sorted names.
    IoStatus write_results_section(const std::vector<TallyEntry>& entries, std::string_view header);
    /// "test result: ok/FAILED. ..." with the counts and the suite time.
    IoStatus write_summary(const RunTally& tally);

private:
    std::unique_ptr<term::ColourTerminal> output_;
    bool use_colour_;
};

/// "test NAME ... " or "test NAME - MODE ... ", the name filled on the right to
/// `name_width` when its label asks for it.
std::string test_prefix(const TestDescriptor& descriptor, std::size_t name_width);

/// "N tests, M benchmarks" (singular for 1) and a line break.
std::string count_line(std::uint64_t tests, std::uint64_t benchmarks);

/// The duration in seconds with exactly `decimals` decimals (rounded to nearest).
std::string seconds_text(Duration duration, int decimals);

// ---- JSON -------------------------------------------------------------------------

/// Escapes UTF-8 text byte by byte for a JSON string (without the quotes).
std::string json_escape(std::string_view text);

/// The shortest decimal text that reads back as the same double, in plain
/// positional notation, never with an exponent and without a trailing ".0".
std::string float_text(double value);

// ---- JUnit ------------------------------------------------------------------------

/// Escapes CDATA terminators, processing-instruction openers and line feeds and
/// wraps the text in CDATA sections, so that it stays on one line.
std::string cdata_wrap(std::string_view text);

/// The JUnit classname and name of a test, by its kind.
std::pair<std::string, std::string> split_class_and_name(const TestDescriptor& descriptor);

/// Text (any bytes) as the value of an XML attribute, quotes not included.
std::string xml_attribute_text(std::string_view bytes);

/// Text (any bytes) made safe for a CDATA section: lossily decoded, and the
/// characters XML 1.0 cannot carry replaced by visible stand-ins.
std::string xml_character_text(std::string_view bytes);

} // namespace zelk::detail
