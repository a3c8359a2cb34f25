#pragma once
/// The output of the pretty and terse writers: plain and coloured pieces, each followed
/// by a flush, and the lines and sections the two formats share.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.hpp"
#include "base/records.hpp"
#include "output/stdstream.hpp"
#include "report/colour.hpp"
#include "report/writer.hpp"
#include "term/terminal.hpp"

namespace zelk::detail {

/// The stream and colouring of a pretty or terse writer. Every piece it writes is
/// followed by a flush.
class PrettyOutput {
public:
    explicit PrettyOutput(ConsoleOutput output);

    /// Writes the text and flushes.
    IoStatus write_plain(std::string_view text);
    /// Writes the word in the colour and flushes; without colour, the same bytes and
    /// calls on the stream as write_plain.
    IoStatus write_coloured(std::string_view word, term::Colour colour);
    /// Whether write_coloured writes colour (else its bytes are write_plain's).
    bool writes_colour() const;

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
    std::unique_ptr<OutputStream> stream_;
    std::unique_ptr<Colouring> colour_;
};

/// "test NAME ... " or "test NAME - MODE ... ", the name filled on the right to
/// `name_width` when its label asks for it.
std::string test_prefix(const TestDescriptor& descriptor, std::size_t name_width);
/// test_prefix into `text` (its old contents replaced), whose room is used again.
void build_test_prefix(std::string& text, const TestDescriptor& descriptor, std::size_t name_width);

/// "N tests, M benchmarks" (singular for 1) and a line break.
std::string count_line(std::uint64_t tests, std::uint64_t benchmarks);

/// The duration in seconds with exactly `decimals` decimals (rounded to nearest).
std::string seconds_text(Duration duration, int decimals);

} // namespace zelk::detail
