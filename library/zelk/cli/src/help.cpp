// The help screen: the usage line, one two-column entry per listed option of the
// option table, and the closing text about filters, ordering, capture and attributes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "output/stdstream.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {

namespace {

// Width of the first column; descriptions start here on every row.
constexpr std::size_t kDescriptionColumn = 24;
// Widest description row before a word moves to the next row.
constexpr std::size_t kDescriptionWidth = 54;

// Follows the last option entry; the screen ends with its final line break.
constexpr std::string_view kClosingText = R"HELP(

The FILTER string is tested against the name of all tests, and only those
tests whose names contain the filter are run. Multiple filter strings may
be passed, which will run all tests matching any of the filters.

By default, all tests are run in parallel. This can be altered with the
--test-threads flag when running tests (set it to 1).

By default, the tests are run in alphabetical order. Use --shuffle to run
the tests in random order. Pass the generated "shuffle seed" to
--shuffle-seed to run the tests in the same order again. Note that
--shuffle and --shuffle-seed do not affect whether the tests are run in
parallel.

All tests have their standard output and standard error captured by default.
This can be overridden with the --no-capture flag to a value other than "0".
Logging is not captured by default.

Test Attributes:

    `#[test]`        - Indicates a function is a test to be run. This function
                       takes no arguments.
    `#[bench]`       - Indicates a function is a benchmark to be run. This
                       function takes one argument (test::Bencher).
    `#[should_panic]` - This function (also labeled with `#[test]`) will only pass if
                        the code causes a panic (an assertion failure or panic!)
                        A message may be provided, which the failure string must
                        contain: #[should_panic(expected = "foo")].
    `#[ignore]`       - When applied to a function which is already attributed as a
                        test, then the test runner will ignore these tests during
                        normal test runs. Running with --ignored or --include-ignored will run
                        these tests.
)HELP";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Width of a text in characters: UTF-8 continuation bytes do not count.
std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Fills rows greedily with the words of each line of the description. Every line
// ends a row; a line without words (the blank separators of the long texts) gives
// none, so the screen never shows an empty description row.
std::vector<std::string> wrap_description(std::string_view description) {
    std::vector<std::string> rows;
    std::string_view rest = trim(description);
    while (true) {
        const std::size_t line_end = rest.find('\n');
        std::string_view line = rest.substr(0, line_end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::string row;
        std::size_t row_width = 0;
        std::size_t pos = 0;
        while (pos < line.size()) {
            while (pos < line.size() && is_blank(line[pos])) {
                ++pos;
            }
            const std::size_t word_start = pos;
            while (pos < line.size() && !is_blank(line[pos])) {
                ++pos;
            }
            const std::string_view word = line.substr(word_start, pos - word_start);
            if (word.empty()) {
                break;
            }
            const std::size_t word_width = display_width(word);
            if (!row.empty() && row_width + 1 + word_width > kDescriptionWidth) {
                rows.push_back(std::move(row));
                row.clear();
                row_width = 0;
            }
            if (!row.empty()) {
                row += ' ';
                ++row_width;
            }
            row += word;
            row_width += word_width;
        }
        if (!row.empty()) {
            rows.push_back(std::move(row));
        }
        if (line_end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(line_end + 1);
    }
    return rows;
}

std::string option_entry(const OptionSpec& option, bool table_has_short_names) {
    std::string entry = "    ";
    if (option.short_name != '\0') {
        entry += '-';
        entry += option.short_name;
        entry += option.long_name.empty() ? " " : ", ";
    } else if (table_has_short_names) {
        // Keeps long names aligned with the long names after "-x, ".
        entry += "    ";
    }
    if (!option.long_name.empty()) {
        // The blank stays even when the description moves to the next line.
        entry += "--";
        entry += option.long_name;
        entry += ' ';
    }
    entry += option.hint;

    const std::string indent(kDescriptionColumn, ' ');
    const std::size_t width = display_width(entry);
    if (width < kDescriptionColumn) {
        entry.append(kDescriptionColumn - width, ' ');
    } else {
        entry += '\n';
        entry += indent;
    }

    bool first = true;
    for (const std::string& row : wrap_description(option.description)) {
        if (!first) {
            entry += '\n';
            entry += indent;
        }
        first = false;
        entry += row;
    }
    return entry;
}

} // namespace

std::string help_screen_text(std::string_view program_name) {
    std::string screen = "Usage: ";
    screen += program_name;
    screen += " [OPTIONS] [FILTERS...]\n\nOptions:\n";

    bool table_has_short_names = false;
    for (const OptionSpec& option : option_table()) {
        if (!option.hidden && option.short_name != '\0') {
            table_has_short_names = true;
        }
    }
    bool first = true;
    for (const OptionSpec& option : option_table()) {
        if (option.hidden) {
            continue;
        }
        if (!first) {
            screen += '\n';
        }
        first = false;
        screen += option_entry(option, table_has_short_names);
    }
    screen += kClosingText;
    return screen;
}

void write_help_screen(std::string_view program_name, OutputStream& out) {
    // One write, so nothing else can land in the middle of the screen. A screen that
    // could not be written must not end with success: the failure ends the process
    // with status 101 and its report on standard error.
    IoStatus written = out.write_all(help_screen_text(program_name));
    if (written) {
        written = out.flush();
    }
    if (!written) {
        panic("failed printing the help screen to stdout: " + render(written.error()));
    }
}

void write_help_screen(std::string_view program_name) {
    write_help_screen(program_name, stdout_stream());
}

} // namespace zelk::detail
