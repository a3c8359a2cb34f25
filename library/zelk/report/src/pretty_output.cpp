// The output of the pretty and terse writers and the text pieces they share.

#include "report/pretty_output.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"

namespace zelk::detail {

// Turns run events and tallies into the console text that the pretty and terse writers have in
// common. Each line or section is assembled as a string and goes out through write_plain, which
// flushes after every piece; only the verdict word of the summary goes through write_coloured. A
// null colouring is replaced by NoColour at construction, so the other methods use it without a
// null check. The free functions at the end build text only and touch no stream.
PrettyOutput::PrettyOutput(ConsoleOutput output)
    : stream_(std::move(output.stream)),
      colour_(output.colour ? std::move(output.colour) : std::make_unique<NoColour>()) {}

IoStatus PrettyOutput::write_plain(std::string_view text) {
    return stream_->write_flushed(text);
}

IoStatus PrettyOutput::write_coloured(std::string_view word, term::Colour colour) {
    // NoColour takes this path, so the word costs one write and no colour calls.
    if (!colour_->writes_colour()) {
        return stream_->write_flushed(word);
    }
    // The order matters: the colour must be set before the word and reset after it, or later text
    // would keep the colour. The single flush comes last so that it also covers the reset.
    ZELK_TRY(colour_->set_foreground(colour));
    ZELK_TRY(stream_->write_all(word));
    ZELK_TRY(colour_->reset());
    return stream_->flush();
}

bool PrettyOutput::writes_colour() const {
    return colour_->writes_colour();
}

IoStatus PrettyOutput::write_run_start(std::uint64_t count, std::optional<std::uint64_t> seed) {
    // Only a count of exactly 1 is singular, so an empty run reads "running 0 tests".
    std::string line = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (seed) {
        line += " (shuffle seed: " + std::to_string(*seed) + ")";
    }
    line += '\n';
    return write_plain(line);
}

IoStatus PrettyOutput::write_discovered(const TestDescriptor& descriptor,
                                        std::string_view kind_word) {
    std::string line(descriptor.name.text());
    line += ": ";
    line += kind_word;
    line += '\n';
    return write_plain(line);
}

IoStatus PrettyOutput::write_long_running(const TestDescriptor& descriptor) {
    // Always 60: the scheduler's default watch period, which only the harness's own tests change.
    return write_plain("test " + std::string(descriptor.name.text()) +
                       " has been running for over 60 seconds\n");
}

IoStatus PrettyOutput::write_results_section(const std::vector<TallyEntry>& entries,
                                             std::string_view header) {
    std::string header_line = "\n";
    header_line += header;
    header_line += ":\n";
    ZELK_TRY(write_plain(header_line));

    // These are views, so sorting them later leaves the entries alone: the output blocks keep the
    // order of the entries while the name list is alphabetical.
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    std::string block;
    for (const TallyEntry& entry : entries) {
        names.push_back(entry.descriptor.name.text());
        if (!entry.output.empty()) {
            block += "---- ";
            block += entry.descriptor.name.text();
            block += " stdout ----\n";
            // Captured output is raw bytes and may not be valid UTF-8, so it is decoded leniently
            // before it joins the report.
            block += utf8::decode_lossy(entry.output);
            block += '\n';
        }
    }
    // When no entry printed anything, this part is skipped and the two headers follow each other
    // directly.
    if (!block.empty()) {
        ZELK_TRY(write_plain("\n"));
        ZELK_TRY(write_plain(block));
    }

    ZELK_TRY(write_plain(header_line));
    // std::string_view compares as unsigned bytes (char_traits<char>::compare).
    std::sort(names.begin(), names.end());
    for (std::string_view name : names) {
        ZELK_TRY(write_plain("    " + std::string(name) + "\n"));
    }
    return {};
}

IoStatus PrettyOutput::write_summary(const RunTally& tally) {
    ZELK_TRY(write_plain("\ntest result: "));
    // Only failures decide the verdict: a run with no tests, or with ignored ones alone, still
    // reads "ok".
    if (tally.failed == 0) {
        ZELK_TRY(write_coloured("ok", term::GREEN));
    } else {
        ZELK_TRY(write_coloured("FAILED", term::RED));
    }
    std::string rest = ". " + std::to_string(tally.passed) + " passed; " +
                       std::to_string(tally.failed) + " failed; " + std::to_string(tally.ignored) +
                       " ignored; " + std::to_string(tally.measured) + " measured; " +
                       std::to_string(tally.filtered_out) + " filtered out";
    if (tally.exec_time) {
        rest += "; finished in " + seconds_text(*tally.exec_time, 2) + "s";
    }
    rest += "\n\n";
    return write_plain(rest);
}

std::string test_prefix(const TestDescriptor& descriptor, std::size_t name_width) {
    std::string text;
    build_test_prefix(text, descriptor, name_width);
    return text;
}

void build_test_prefix(std::string& text, const TestDescriptor& descriptor,
                       std::size_t name_width) {
    // Built in one allocation at most: this runs once per test.
    const std::string_view name = descriptor.name.text();
    // The width test also guards the unsigned subtraction, which would wrap for a name longer than
    // the column. With width 10, a 7-byte name gets 3 spaces and a 12-byte name gets none.
    const std::size_t fill =
        descriptor.name.padding() == LabelPadding::OnRight && name_width > name.size()
            ? name_width - name.size()
            : 0;
    const std::string_view mode = descriptor.mode_word();
    text.clear();
    // The constants are the lengths of "test ", " - " and " ... ", and must change with those
    // literals. A 7-byte name with 3 spaces of fill and no mode needs 5 + 7 + 3 + 0 + 5 = 20
    // bytes.
    text.reserve(5 + name.size() + fill + (mode.empty() ? 0 : 3 + mode.size()) + 5);
    text += "test ";
    text += name;
    text.append(fill, ' ');
    if (!mode.empty()) {
        text += " - ";
        text += mode;
    }
    text += " ... ";
}

std::string count_line(std::uint64_t tests, std::uint64_t benchmarks) {
    auto counted = [](std::uint64_t n, const char* singular, const char* plural) {
        // Each count picks its own form, so 1 and 0 give "1 test, 0 benchmarks".
        return n == 1 ? std::string("1 ") + singular : std::to_string(n) + " " + plural;
    };
    return counted(tests, "test", "tests") + ", " + counted(benchmarks, "benchmark", "benchmarks") +
           "\n";
}

std::string seconds_text(Duration duration, int decimals) {
    char buffer[64];
    // Fixed notation keeps trailing zeros, so 1.5 seconds with 2 decimals gives "1.50". to_chars
    // writes no terminating null, which is why the string is built from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, duration.as_secs_f64(),
                                      std::chars_format::fixed, decimals);
    // A duration is at most about 1.8e19 seconds, which fits the buffer.
    return std::string(buffer, result.ptr);
}

} // namespace zelk::detail
