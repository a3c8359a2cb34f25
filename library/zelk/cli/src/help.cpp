// The help screens. The application's: the usage line, one two-column entry per listed
// option of the option table, and the closing text about filters, ordering, capture
// and attributes. A user program's (zelk/runtime.hpp, set_user_program_surface): the
// same layout, the options grouped as a user looks for them and described in the
// harness's own words, then the declaration macros and marks, the checks, the
// environment variables and the exit status.

#include <cstddef>
#include <span>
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

// The six ASCII blanks are compared directly, so the answer does not depend on the locale and a
// byte above 0x7F is simply not blank. A no-break space (bytes C2 A0 in UTF-8) therefore stays
// inside its word.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Width of a text in characters: UTF-8 continuation bytes do not count.
std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for (unsigned char c : text) {
        // Continuation bytes have 10 as their top two bits (0x80 to 0xBF), so only the first byte
        // of a character counts: the two bytes C3 A9 add 1. Each code point counts as one column,
        // also one a terminal draws wider.
        if ((c & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

// The result is a view into the caller's text and must not outlive it. A text of blanks alone
// gives an empty view.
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
    // Line breaks at either end of the description go here; those inside it still end rows.
    std::string_view rest = trim(description);
    while (true) {
        const std::size_t line_end = rest.find('\n');
        // On the last line `line_end` is npos, and substr then takes all that is left.
        std::string_view line = rest.substr(0, line_end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::string row;
        std::size_t row_width = 0;
        std::size_t pos = 0;
        while (pos < line.size()) {
            // Runs of blanks are skipped here and a single blank is put back between words below,
            // so indentation and double blanks in the description do not reach the screen.
            while (pos < line.size() && is_blank(line[pos])) {
                ++pos;
            }
            const std::size_t word_start = pos;
            while (pos < line.size() && !is_blank(line[pos])) {
                ++pos;
            }
            const std::string_view word = line.substr(word_start, pos - word_start);
            // The word is empty only when blanks ran up to the end of the line, so nothing is left
            // to place.
            if (word.empty()) {
                break;
            }
            const std::size_t word_width = display_width(word);
            // The 1 is the blank that would join the word to the row. With 50 characters in the
            // row, a word of 3 makes 54 and stays, while a word of 4 makes 55 and starts a new
            // row. A word wider than the limit is never split: an empty row takes it whole and
            // runs past the width.
            if (!row.empty() && row_width + 1 + word_width > kDescriptionWidth) {
                rows.push_back(std::move(row));
                // A moved-from string holds an unspecified value, so it is cleared before it
                // collects the next row.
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
        // This test has to come before the line is removed: npos + 1 wraps round to 0, so nothing
        // would be removed and the same line would be read forever.
        if (line_end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(line_end + 1);
    }
    return rows;
}

/// One two-column entry: `entry` (the first column, indented) and the description's
/// rows, which start at the description column, on the next line when the first
/// column leaves fewer than `gap` blanks before it.
std::string laid_out(std::string entry, std::string_view description, std::size_t gap) {
    // Continuation rows, and a first row that was pushed down, start with these blanks, which puts
    // them under the descriptions of the other entries.
    const std::string indent(kDescriptionColumn, ' ');
    const std::size_t width = display_width(entry);
    // With a gap of 1, a first column of 23 characters still shares its row with the description
    // and one of 24 does not; with a gap of 2 the limit is 22. The padding is worked out from the
    // width in characters, so multi-byte text lines up too.
    if (width + gap <= kDescriptionColumn) {
        entry.append(kDescriptionColumn - width, ' ');
    } else {
        entry += '\n';
        entry += indent;
    }

    // Line breaks go between rows and not after the last one, so the caller decides what follows
    // the entry. A description without words adds no row at all.
    bool first = true;
    for (const std::string& row : wrap_description(description)) {
        if (!first) {
            entry += '\n';
            entry += indent;
        }
        first = false;
        entry += row;
    }
    return entry;
}

/// The first column of an option's entry: "-c, --name HINT", or "    --name HINT"
/// beside options with short names.
std::string option_column(const OptionSpec& option, bool table_has_short_names) {
    std::string entry = "    ";
    if (option.short_name != '\0') {
        entry += '-';
        entry += option.short_name;
        // An option with only a short name gets a blank here, which parts it from its hint; one
        // with both names gets the comma and its long name next.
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
    // With an empty hint the column keeps the blank that follows the name. The application's
    // screen leaves it there, while user_help_screen_text removes it before measuring.
    entry += option.hint;
    return entry;
}

// The gap of 1 is enough here because a column without a hint already ends in a blank of its own,
// and one with a hint needs only that single separator.
std::string option_entry(const OptionSpec& option, bool table_has_short_names) {
    return laid_out(option_column(option, table_has_short_names), option.description, 1);
}

// A user program's screen, section by section. Its first column ends without a blank
// and keeps two before the description.

constexpr std::size_t kUserGap = 2;

/// An option of a user program's screen, in a user's words.
struct UserOption {
    // Also the entry's position in option_table(), from which the names and the hint are taken;
    // only the description is kept here.
    Option option;
    std::string_view description;
};

/// An entry of the other sections: what is written, and what it does.
struct UserItem {
    // Shown exactly as given after an indent of four. The text may be longer than the first
    // column, since laid_out then moves the description to the next line.
    std::string_view written;
    std::string_view description;
};

// Ends with a line break because each section that follows opens with one, which together make the
// blank line between them.
constexpr std::string_view kUserIntroduction =
    "Runs the tests this program declares and reports each one's result. A FILTER\n"
    "selects the tests whose full names (namespace::name) contain it; with several\n"
    "filters, a test that matches any of them runs. Without filters every test runs\n"
    "but those marked zelk::ignore.\n";

// Entries appear on the screen in the order of the array, here and in the other groups, whatever
// their order in the option table.
constexpr UserOption kChoosingTests[] = {
    {Option::Exact, "Match the filters against whole test names"},
    {Option::Skip, "Leave out the tests whose names contain FILTER (may be given more than once)"},
    {Option::Ignored, "Run only the tests marked zelk::ignore"},
    {Option::IncludeIgnored, "Run the tests marked zelk::ignore as well"},
    {Option::ExcludeShouldPanic, "Leave out the tests marked zelk::should_fail"},
    {Option::Bench, "Run the benchmarks (ZELK_BENCH) instead of the tests"},
    {Option::Test, "Run the tests; with --bench, the tests and the benchmarks"},
    {Option::List, "List the selected tests and benchmarks instead of running them"},
};

constexpr UserOption kRunningTests[] = {
    {Option::TestThreads,
     "How many tests run at once (default: ZELK_TEST_THREADS, else one per processor)"},
    {Option::FailFast, "Start no new test after the first failure"},
    {Option::Shuffle, "Run the tests in a random order and show its seed"},
    {Option::ShuffleSeed, "Run the tests in the random order of SEED"},
    {Option::NoCapture,
     "Let the tests write to standard output and standard error directly instead of "
     "capturing what they write"},
    {Option::EnsureTime,
     "Fail each test that runs longer than its critical time (ZELK_TEST_TIME_UNIT ...)"},
};

// The line breaks inside the description of Format are kept by wrap_description, so each format
// starts a row of its own instead of flowing into the one before.
constexpr UserOption kReports[] = {
    {Option::Format, "The report on standard output:\n"
                     "pretty = one line per test (the default);\n"
                     "terse = one character per test;\n"
                     "json = one JSON object per event;\n"
                     "junit = a JUnit XML document, for CI servers"},
    {Option::Quiet, "One character per test: --format terse"},
    {Option::ShowOutput, "Show the captured output of passing tests too"},
    {Option::ReportTime,
     "Show each test's time, coloured by its warn and critical times (ZELK_TEST_TIME_UNIT ...)"},
    {Option::Color, "Colour the report: auto (when standard output is a terminal and output is "
                    "captured), always or never"},
    {Option::Logfile, "Write each result to the file PATH as well (deprecated)"},
    {Option::Help, "Show this help"},
};

// These stay on the screen under a heading of their own because user_help_lists_every_option also
// asks for options that have no effect, unless the table hides them.
constexpr UserOption kAcceptedUnchanged[] = {
    {Option::Unstable, "Accepted, and changes nothing: every option is available without it"},
    {Option::ForceRunInProcess,
     "Accepted, and changes nothing: ZELK_TEST_ISOLATION chooses where tests run"},
};

struct UserOptionGroup {
    std::string_view title;
    // A view only: the array must live as long as the group, which the namespace-scope arrays here
    // do.
    std::span<const UserOption> options;
};

// A new option that the table does not hide must go into exactly one of these arrays. An array
// left out of this list is not shown, and its options count as not listed.
constexpr UserOptionGroup kUserOptionGroups[] = {
    {"Choosing tests", kChoosingTests},
    {"Running tests", kRunningTests},
    {"Reports", kReports},
    {"Accepted for scripts written for other runs", kAcceptedUnchanged},
};

// Every first column here is wider than the description column allows (the plain ZELK_TEST form
// takes 38 characters with its indent), so each description starts on the next line.
constexpr UserItem kDeclarations[] = {
    {"ZELK_TEST(name, marks...) { body }", "A test"},
    {"ZELK_TEST_F(Fixture, name, marks...)", "A test whose body runs in a fresh Fixture"},
    {"ZELK_TABLE(name, (parameters), (marks...), zelk::row(\"row\", values...)...)",
     "One test per row, named name::row"},
    {"ZELK_TABLE_F(Fixture, name, (parameters), (marks...), rows...)",
     "The same, with a fresh Fixture per row"},
    {"ZELK_TYPED_TEST(name, T, (marks...), types...)", "One test per type, named name<type>"},
    {"ZELK_BENCH(name, b, marks...)",
     "A benchmark; its body times b.iter(function). Run with --bench"},
};

// The kinds named here choose between the three threshold variables listed further down: unit goes
// with ZELK_TEST_TIME_UNIT, integration with ZELK_TEST_TIME_INTEGRATION and documentation with
// ZELK_TEST_TIME_DOCTEST.
constexpr UserItem kMarks[] = {
    {"zelk::ignore(\"reason\")",
     "Left out unless --ignored or --include-ignored (the reason is optional)"},
    {"zelk::should_fail(\"text\")",
     "Passes only if the test fails, with text in its failure when given"},
    {"zelk::kind(\"integration\")",
     "Its thresholds for --report-time and --ensure-time: unit (the default), integration "
     "or documentation"},
    {"zelk::row(...).ignore()", "A row of a table marked alone: .ignore(\"reason\"), "
                                ".should_fail(), .should_fail_with(\"text\")"},
};

// ZELK_SKIP(reason) takes 21 characters with its indent and, with the gap of 2, fits beside its
// description; ZELK_CHECK(condition) takes 25 and pushes its description to the next line.
constexpr UserItem kChecks[] = {
    {"ZELK_ASSERT(condition)",
     "Fails the test and stops it; ZELK_ASSERT_EQ, _NE, _LT, _LE, _GT, _GE, _NEAR, "
     "_THROWS ... compare and show both values"},
    {"ZELK_CHECK(condition)",
     "Fails the test and lets it go on; ZELK_CHECK_EQ ... as the ZELK_ASSERT_ forms"},
    {"ZELK_SKIP(reason)", "Ends the test as skipped"},
};

// The accepted spellings are written out by hand and must follow the code that reads the
// variables: `thread` or `process` and 0 or 1 are the exact words two_choice_variable is given,
// and a thread count or timeout of 0 is refused.
constexpr UserItem kVariables[] = {
    {"ZELK_TEST_THREADS=N", "How many tests run at once when --test-threads is not given"},
    {"ZELK_TEST_TIMEOUT=SECONDS", "Fail a test still running after SECONDS, and go on"},
    {"ZELK_TEST_ISOLATION=thread|process",
     "Run each test on a thread of this process (thread) or in a child process of its own "
     "(process), which a crash or an exit ends alone"},
    {"ZELK_TEST_REUSE_THREADS=0|1", "1: run the tests on reused worker threads"},
    {"ZELK_TEST_NOCAPTURE", "Set and not 0: as --no-capture"},
    {"ZELK_TEST_SHUFFLE", "Set and not 0: as --shuffle"},
    {"ZELK_TEST_SHUFFLE_SEED=SEED", "As --shuffle-seed SEED"},
    {"ZELK_TEST_TIME_UNIT=WARN,CRITICAL",
     "The warn and critical times, in milliseconds, of unit tests (default 50,100)"},
    {"ZELK_TEST_TIME_INTEGRATION=WARN,CRITICAL",
     "The same for tests of kind integration (default 500,1000)"},
    {"ZELK_TEST_TIME_DOCTEST=WARN,CRITICAL",
     "The same for tests of kind documentation (default 500,1000)"},
    {"ZELK_MIN_STACK=BYTES", "The stack size of the test threads (default 2 MiB)"},
};

// The two shard variables work as a pair: shard_from_environment refuses one without the other,
// and an index that is not below the total.
constexpr UserItem kBuildSystemVariables[] = {
    {"TEST_TOTAL_SHARDS=TOTAL", "Run one of TOTAL shards of the selected tests: the one "
                                "TEST_SHARD_INDEX names"},
    {"TEST_SHARD_INDEX=INDEX", "The shard that runs, from 0 to TOTAL-1"},
    {"TEST_SHARD_STATUS_FILE=PATH", "Created to say that the program shards its tests"},
    {"TEST_PREMATURE_EXIT_FILE=PATH",
     "Created when the program starts, removed when it ends normally"},
    {"XML_OUTPUT_FILE=PATH", "The run's JUnit XML document is written to PATH too"},
    {"ZELK_JSON_OUTPUT_FILE=PATH", "The run's JSON events are written to PATH too"},
};

// The last item before this text ends its own line, so the leading line break makes a blank one.
// The final line break ends the screen.
constexpr std::string_view kUserClosingText =
    "\n"
    "A malformed value of any of these variables stops the program before a test\n"
    "runs, with an `error:` line that names the variable, its value and what it may\n"
    "be.\n"
    "\n"
    "Exit status: 0 when every selected test passed (or the listing or this help was\n"
    "written); 101 when a test failed or the command line or a variable was refused.\n";

// Opens with a blank line and ends each item's row, so sections can be appended one after another
// without separators between the calls.
void append_items(std::string& screen, std::string_view title, std::span<const UserItem> items) {
    screen += '\n';
    screen += title;
    screen += ":\n";
    for (const UserItem& item : items) {
        screen += laid_out("    " + std::string(item.written), item.description, kUserGap);
        screen += '\n';
    }
}

// Counts through all groups instead of stopping at the first match, so an option listed twice
// gives 2 and fails just as a missing one with 0 does.
bool listed_once(Option option) {
    std::size_t count = 0;
    for (const UserOptionGroup& group : kUserOptionGroups) {
        for (const UserOption& entry : group.options) {
            count += entry.option == option ? 1 : 0;
        }
    }
    return count == 1;
}

} // namespace

std::string user_help_screen_text(std::string_view program_name) {
    std::string screen = "Usage: ";
    screen += program_name;
    screen += " [OPTIONS] [FILTERS...]\n\n";
    screen += kUserIntroduction;
    for (const UserOptionGroup& group : kUserOptionGroups) {
        screen += '\n';
        screen += group.title;
        screen += ":\n";
        for (const UserOption& entry : group.options) {
            // The enumerator's value is used as an index, so the option table must keep the order
            // of Option. If the two drift apart, a description appears beside another option's
            // name.
            const OptionSpec& option = option_table()[static_cast<std::size_t>(entry.option)];
            // Passing true reserves the room of "-x, " for every option without a short name, so
            // long names line up across all the groups.
            std::string column = option_column(option, true);
            // The blank after a name without a hint would count towards the width: 22 characters
            // would measure 23, miss the gap of 2 and lose their place beside the description. The
            // option needs a name or a hint, as back() must have a character to look at.
            while (column.back() == ' ') {
                column.pop_back();
            }
            screen += laid_out(std::move(column), entry.description, kUserGap);
            screen += '\n';
        }
    }
    append_items(screen, "Declaring tests (#include \"zelk/declare.hpp\")", kDeclarations);
    append_items(screen, "Marks, written after the name", kMarks);
    append_items(screen, "Checks, in a test's body", kChecks);
    append_items(screen, "Environment variables", kVariables);
    append_items(screen, "Set by build systems (CTest, Bazel)", kBuildSystemVariables);
    screen += kUserClosingText;
    return screen;
}

// Checks the hand-written groups against the option table, since nothing in building the screen
// would notice an option that was forgotten. Hidden options are passed over, whether a group lists
// them or not.
bool user_help_lists_every_option() {
    for (const OptionSpec& option : option_table()) {
        if (!option.hidden && !listed_once(option.id)) {
            return false;
        }
    }
    return true;
}

std::string help_screen_text(std::string_view program_name) {
    std::string screen = "Usage: ";
    screen += program_name;
    screen += " [OPTIONS] [FILTERS...]\n\nOptions:\n";

    // Has to be settled before the first entry is laid out, as that entry may be one without a
    // short name. Hidden options do not count, or a short name nobody sees would shift the whole
    // column.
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
        // The break goes before each entry but the first, so the last one is left open: the
        // closing text starts with two line breaks, one to end that row and one for the blank
        // line.
        if (!first) {
            screen += '\n';
        }
        first = false;
        screen += option_entry(option, table_has_short_names);
    }
    screen += kClosingText;
    return screen;
}

void write_help_screen(std::string_view program_name, OutputStream& out, bool user_surface) {
    // One write, so nothing else can land in the middle of the screen. A screen that
    // could not be written must not end with success: the failure ends the process
    // with status 101 and its report on standard error.
    IoStatus written = out.write_all(user_surface ? user_help_screen_text(program_name)
                                                  : help_screen_text(program_name));
    // A buffered stream may accept the text and fail only when it is flushed, so both results
    // count. The flush is skipped after a failed write, which keeps the first error as the one
    // reported.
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
