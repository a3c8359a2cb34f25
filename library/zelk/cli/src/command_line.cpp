// The command line: the option table, the option parser and the validation that
// turns the parsed options and the environment into the configuration record
// (RunConfiguration, cli/configuration.hpp).
//
// Argument syntax, as the parser implements it:
//   - The first argument is the program name; with no arguments the name is "...".
//   - "--" alone ends option parsing; every later argument is a free argument.
//   - "--name" or "--name=value" is a long option; a value option without "=" takes
//     the next argument as its value, whatever it looks like ("--skip --list" skips
//     "--list"). A one-character long name is that short option ("--h" is "-h").
//   - "-abc" holds short options, read one character at a time. Flags just record
//     themselves, so "-qh" is "-q -h" (and shows the help screen). The first short
//     option that takes a value ends the argument: the rest of it is the value
//     ("-Zunstable-options"), or, when nothing follows, the next argument is
//     ("-Z unstable-options"). So "-qZunstable-options" is "-q -Z unstable-options",
//     and "-Zunstable-optionsq" gives -Z the value "unstable-optionsq". Any character
//     that is no short option, "=" included, is rejected as unrecognised
//     ("-q=x" names "=").
//   - Everything else, a lone "-" included, is a free argument (a filter).
// The arguments are read left to right and the first fault found ends the parse, so
// with several syntax faults the leftmost one is reported; an option given twice is
// reported at its second occurrence.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/numbers.hpp"
#include "cli/command_line.hpp"
#include "cli/shard_variables.hpp"
#include "cli/time_limits.hpp"
#include "output/stdstream.hpp"

namespace zelk::detail {

namespace {

using Occurrence = OptionOccurrence;

// Continuation lines of the multi-line descriptions are indented for the reader of
// this file only; the help layout re-flows every line.
constexpr std::string_view kColourHelp =
    "Configure coloring of output:\n"
    "            auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
    "            always = always colorize output;\n"
    "            never  = never colorize output;";

constexpr std::string_view kFormatHelp = "Configure formatting of output:\n"
                                         "            pretty = Print verbose output;\n"
                                         "            terse  = Display one character per test;\n"
                                         "            json   = Output a json document;\n"
                                         "            junit  = Output a JUnit document";

// The row for this text has no long name, so option_entry builds its left column from the short
// name and the hint: "-Z unstable-options".
constexpr std::string_view kUnstableHelp =
    "Enable nightly-only flags:\n"
    "            unstable-options = Allow use of experimental features";

// The empty lines only separate paragraphs here. wrap_description drops lines without words, so
// they leave no gap on the help screen.
constexpr std::string_view kReportTimeHelp =
    "Show execution time of each test.\n"
    "\n"
    "            Threshold values for colorized output can be configured via\n"
    "            `ZELK_TEST_TIME_UNIT`, `ZELK_TEST_TIME_INTEGRATION` and\n"
    "            `ZELK_TEST_TIME_DOCTEST` environment variables.\n"
    "\n"
    "            Expected format of environment variable is "
    "`VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "            Durations must be specified in milliseconds, e.g. `500,2000` means that "
    "the warn time\n"
    "            is 0.5 seconds, and the critical time is 2 seconds.\n"
    "\n"
    "            Not available for --format=terse";

// The last line holds nothing but blanks. wrap_description trims the whole text before wrapping
// it, so they add no row.
constexpr std::string_view kEnsureTimeHelp =
    "Treat excess of the test execution time limit as error.\n"
    "\n"
    "            Threshold values for this option can be configured via\n"
    "            `ZELK_TEST_TIME_UNIT`, `ZELK_TEST_TIME_INTEGRATION` and\n"
    "            `ZELK_TEST_TIME_DOCTEST` environment variables.\n"
    "\n"
    "            Expected format of environment variable is "
    "`VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "\n"
    "            `CRITICAL_TIME` here means the limit that should not be exceeded by test.\n"
    "            ";

// What a user program's line says a shuffle seed may be.
constexpr std::string_view kSeedAllowed = "a whole number from 0 to 18446744073709551615";

// Row order serves two purposes: it is the order of the help screen, and it is how Matches and
// build_settings index options. A new option therefore needs its enumerator and its row at the
// same position. The unstable column does not gate anything in build_settings, where the checks
// for -Z unstable-options are written out one by one, so an unstable option needs a check there as
// well.
constexpr OptionSpec kOptionTable[] = {
    {Option::IncludeIgnored, '\0', "include-ignored", "", Occurrence::Flag, false, false,
     "Run ignored and not ignored tests"},
    {Option::Ignored, '\0', "ignored", "", Occurrence::Flag, false, false,
     "Run only ignored tests"},
    {Option::ForceRunInProcess, '\0', "force-run-in-process", "", Occurrence::Flag, true, false,
     "Forces tests to run in-process when panic=abort"},
    {Option::ExcludeShouldPanic, '\0', "exclude-should-panic", "", Occurrence::Flag, true, false,
     "Excludes tests marked as should_panic"},
    {Option::Test, '\0', "test", "", Occurrence::Flag, false, false,
     "Run tests and not benchmarks"},
    {Option::Bench, '\0', "bench", "", Occurrence::Flag, false, false,
     "Run benchmarks instead of tests"},
    {Option::List, '\0', "list", "", Occurrence::Flag, false, false,
     "List all tests and benchmarks"},
    {Option::FailFast, '\0', "fail-fast", "", Occurrence::Flag, true, false,
     "Don't start new tests after the first failure"},
    {Option::Help, 'h', "help", "", Occurrence::Flag, false, false, "Display this message"},
    {Option::Logfile, '\0', "logfile", "PATH", Occurrence::SingleValue, false, false,
     "Write logs to the specified file (deprecated)"},
    {Option::NoCapture, '\0', "no-capture", "", Occurrence::Flag, false, false,
     "don't capture stdout/stderr of each task, allow printing directly"},
    {Option::TestThreads, '\0', "test-threads", "n_threads", Occurrence::SingleValue, false, false,
     "Number of threads used for running tests in parallel"},
    {Option::Skip, '\0', "skip", "FILTER", Occurrence::Repeatable, false, false,
     "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    {Option::Quiet, 'q', "quiet", "", Occurrence::Flag, false, false,
     "Display one character per test instead of one line. Alias to --format=terse"},
    {Option::Exact, '\0', "exact", "", Occurrence::Flag, false, false,
     "Exactly match filters rather than by substring"},
    {Option::Color, '\0', "color", "auto|always|never", Occurrence::SingleValue, false, false,
     kColourHelp},
    // The option itself is stable; its values json and junit are not.
    {Option::Format, '\0', "format", "pretty|terse|json|junit", Occurrence::SingleValue, false,
     false, kFormatHelp},
    {Option::ShowOutput, '\0', "show-output", "", Occurrence::Flag, false, false,
     "Show captured stdout of successful tests"},
    {Option::Unstable, 'Z', "", "unstable-options", Occurrence::SingleValue, false, false,
     kUnstableHelp},
    {Option::ReportTime, '\0', "report-time", "", Occurrence::Flag, true, false, kReportTimeHelp},
    {Option::EnsureTime, '\0', "ensure-time", "", Occurrence::Flag, true, false, kEnsureTimeHelp},
    {Option::Shuffle, '\0', "shuffle", "", Occurrence::Flag, true, false,
     "Run tests in random order"},
    {Option::ShuffleSeed, '\0', "shuffle-seed", "SEED", Occurrence::SingleValue, true, false,
     "Run tests in random order; seed the random number generator with SEED"},
    {Option::NoCaptureDeprecated, '\0', "nocapture", "", Occurrence::Flag, false, true,
     "Deprecated, use `--no-capture`"},
};

constexpr std::size_t kOptionCount = std::size(kOptionTable);
// One past the last valid row, so it cannot collide with a real index. Callers must compare
// against it before they index the table or call Matches::record.
constexpr std::size_t kNotFound = kOptionCount;

constexpr std::size_t index_of(Option option) {
    return static_cast<std::size_t>(option);
}

/// Row i of the table describes Option i, and every option has its row: looking an
/// option up by its name is indexing, within bounds.
constexpr bool rows_follow_the_options() {
    // A row whose id is left out gets the enumerator with value 0, so the comparison also catches
    // a forgotten id in any row but the first.
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        if (index_of(kOptionTable[i].id) != i) {
            return false;
        }
    }
    // The loop alone would accept a table that stops early. Comparing the row count with
    // Option::Count catches an enumerator added at the end of the enum without a row.
    return kOptionCount == index_of(Option::Count);
}
static_assert(rows_follow_the_options(), "the option table's rows must follow enum Option");

// Judges by the lead byte alone: 0x71 gives 1, 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. It does
// not look at the bytes that follow, so the result can be longer than what is left of the text,
// and callers have to cope with that.
std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead < 0xC0) {
        return 1; // ASCII, or a stray continuation byte taken on its own
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    return 4;
}

// Counts characters rather than bytes, so a two-byte "é" counts as 1. A sequence cut off at the
// end of the text still counts once, because the step past the end simply stops the loop.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8_sequence_length(text[i])) {
        ++count;
    }
    return count;
}

// Short names are single bytes, so a multi-byte character cannot match and is turned away before
// the search. An empty text takes the same exit.
std::size_t find_short(std::string_view character) {
    if (character.size() != 1) {
        return kNotFound;
    }
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        // The test for '\0' keeps a NUL character in an argument from matching the first row that
        // has no short name.
        if (kOptionTable[i].short_name != '\0' && kOptionTable[i].short_name == character[0]) {
            return i;
        }
    }
    return kNotFound;
}

// A one-character name is looked up among the short names alone, so "--q" finds quiet, while "--é"
// passes the character count but fails the byte check in find_short. Longer names must match in
// full: "--shuf" is not accepted for "--shuffle".
std::size_t find_long(std::string_view name) {
    if (character_count(name) == 1) {
        return find_short(name);
    }
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        // Without the test for an empty long name, "--=x", whose name part is empty, would match
        // the -Z row.
        if (!kOptionTable[i].long_name.empty() && kOptionTable[i].long_name == name) {
            return i;
        }
    }
    return kNotFound;
}

std::string quote_name(std::string_view name) {
    // Appended in order: GCC 12 at -O3 takes `"'" + std::string(name)`, an insertion
    // at the front, for an overlapping copy (-Wrestrict).
    std::string text;
    text.reserve(name.size() + 2);
    text += '\'';
    text += name;
    text += '\'';
    return text;
}

/// An option as a user program's messages show it: "`--name`" or "`-c`".
std::string shown_option(std::string_view written, bool is_long) {
    return std::string("`") + (is_long ? "--" : "-") + std::string(written) + "`";
}

/// The words of a command-line fault: the application's, or a user program's.
struct Words {
    bool user = false;
    std::string pick(std::string application, std::string user_words) const {
        return user ? std::move(user_words) : std::move(application);
    }
};

/// The options and free arguments found on the command line.
class Matches {
public:
    // Both vectors get one slot per table row up front, so the accessors and record can index them
    // without a bounds check.
    Matches() : counts_(kOptionCount, 0), values_(kOptionCount) {}

    // Uses the count and not the values, because a flag is recorded without a value.
    bool given(Option option) const { return counts_[index_of(option)] > 0; }
    /// The value of a single-value option, when given.
    const std::string* value(Option option) const {
        const std::vector<std::string>& all = values_[index_of(option)];
        // Null means the option was not given; an option given as "--logfile=" yields a pointer to
        // an empty string instead. For a single-value option front() is the sole element, since
        // record refuses a second occurrence. The pointer refers into this object and must not
        // outlive it.
        return all.empty() ? nullptr : &all.front();
    }
    const std::vector<std::string>& values(Option option) const {
        return values_[index_of(option)];
    }
    const std::vector<std::string>& free() const { return free_; }

    void add_free(std::string argument) { free_.push_back(std::move(argument)); }

    /// Records one occurrence of an option written as `written` (a long name when
    /// `is_long`); a message when the option may not appear again.
    std::optional<std::string> record(std::size_t index, std::string_view written, bool is_long,
                                      std::optional<std::string> value, const Words& words) {
        if (kOptionTable[index].occurrence != Occurrence::Repeatable && counts_[index] > 0) {
            return words.pick("Option " + quote_name(written) + " given more than once",
                              "the option " + shown_option(written, is_long) +
                                  " is given more than once");
        }
        ++counts_[index];
        if (value) {
            values_[index].push_back(std::move(*value));
        }
        return std::nullopt;
    }

private:
    // counts_ and values_ are parallel, both indexed by table row. For an option that takes a
    // value the two agree: scan_arguments records it with exactly one value each time.
    std::vector<std::size_t> counts_;
    std::vector<std::vector<std::string>> values_;
    std::vector<std::string> free_;
};

// When rejection is set, matches holds just what was read before the fault, so rejection has to be
// tested first.
struct ScanResult {
    Matches matches;
    std::optional<std::string> rejection;
};

// Applies the argument syntax (see the top of this file) to everything after the
// program name.
ScanResult scan_arguments(const std::vector<std::string>& arguments, const Words& words) {
    ScanResult result;
    Matches& matches = result.matches;
    bool options_ended = false;
    constexpr const char* unknown_hint = " (--help lists the options)";
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options_ended) {
            matches.add_free(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument.size() > 2 && argument.starts_with("--")) {
            const std::string_view body = std::string_view(argument).substr(2);
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            const std::size_t index = find_long(name);
            if (index == kNotFound) {
                result.rejection =
                    words.pick("Unrecognized option: " + quote_name(name),
                               "unknown option " + shown_option(name, true) + unknown_hint);
                return result;
            }
            std::optional<std::string> value;
            if (kOptionTable[index].occurrence == Occurrence::Flag) {
                if (equals != std::string_view::npos) {
                    result.rejection =
                        words.pick("Option " + quote_name(name) + " does not take an argument",
                                   "the option " + shown_option(name, true) +
                                       " takes no value (given `" + argument + "`)");
                    return result;
                }
            } else if (equals != std::string_view::npos) {
                value = std::string(body.substr(equals + 1));
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                result.rejection =
                    words.pick("Argument to option " + quote_name(name) + " missing",
                               "the option " + shown_option(name, true) + " needs a value");
                return result;
            }
            if (auto message = matches.record(index, name, true, std::move(value), words)) {
                result.rejection = std::move(message);
                return result;
            }
            continue;
        }
        if (argument.size() > 1 && argument.starts_with("-")) {
            const std::string_view shorts = std::string_view(argument).substr(1);
            std::size_t pos = 0;
            while (pos < shorts.size()) {
                const std::size_t length = utf8_sequence_length(shorts[pos]);
                const std::string_view character = shorts.substr(pos, length);
                pos += character.size();
                const std::size_t index = find_short(character);
                if (index == kNotFound) {
                    result.rejection =
                        words.pick("Unrecognized option: " + quote_name(character),
                                   "unknown option " + shown_option(character, false) + " in `" +
                                       argument + "`" + unknown_hint);
                    return result;
                }
                std::optional<std::string> value;
                if (kOptionTable[index].occurrence != Occurrence::Flag) {
                    if (pos < shorts.size()) {
                        value = std::string(shorts.substr(pos));
                    } else if (i + 1 < arguments.size()) {
                        value = arguments[++i];
                    } else {
                        result.rejection = words.pick(
                            "Argument to option " + quote_name(character) + " missing",
                            "the option " + shown_option(character, false) + " needs a value");
                        return result;
                    }
                    pos = shorts.size(); // the value ends this argument
                }
                if (auto message =
                        matches.record(index, character, false, std::move(value), words)) {
                    result.rejection = std::move(message);
                    return result;
                }
            }
            continue;
        }
        matches.add_free(argument);
    }
    return result;
}

ParseOutcome rejected(std::string message) {
    ParseOutcome outcome;
    outcome.kind = ParseOutcome::Kind::Rejected;
    outcome.message = std::move(message);
    return outcome;
}

// A switch variable is on when present with a valid Unicode value other than "0".
bool switch_variable(const EnvLookup& env, const char* name) {
    std::optional<std::string> value = env(name);
    return value.has_value() && *value != "0";
}

ParseOutcome rejected_variable(VariableRejection rejection) {
    ParseOutcome outcome;
    outcome.kind = ParseOutcome::Kind::VariableRejected;
    outcome.message = std::move(rejection.message);
    outcome.site = rejection.site;
    return outcome;
}

/// A malformed variable: the application's report of it (VariableRejected), or a user
/// program's `error:` line (Rejected).
ParseOutcome rejected_variable(VariableRejection rejection, const Words& words) {
    return words.user ? rejected(rejection.user_line()) : rejected_variable(std::move(rejection));
}

ParseOutcome build_settings(const Matches& matches, const CommandLineContext& context) {
    const EnvLookup& env = context.env;
    RunSettings settings;
    // A user program has no gate: every option the table marks unstable, and every
    // format, is simply available, and -Z unstable-options is accepted and changes
    // nothing. It checks every variable here, whether or not the run uses it.
    const Words words{context.program.user_surface};

    // The unstable gate: -Z is only for bootstrap builds, and only one value exists.
    bool allow_unstable = words.user;
    if (const std::string* z = matches.value(Option::Unstable)) {
        if (!words.user && !context.program.unstable_options_permitted &&
            !env("ZELKC_BOOTSTRAP").has_value()) {
            return rejected("the option `Z` is only accepted on the nightly compiler");
        }
        if (*z != "unstable-options") {
            return rejected(
                words.pick("Unrecognized option to `Z`", should_be("-Z", *z, "unstable-options")));
        }
        allow_unstable = true;
    }
    // Every option the table marks unstable, in table order: the first one given
    // names the rejection.
    if (!allow_unstable) {
        for (const OptionSpec& spec : kOptionTable) {
            if (spec.unstable && matches.given(spec.id)) {
                const char* noun = spec.occurrence == Occurrence::Flag ? "flag" : "option";
                return rejected("The \"" + std::string(spec.long_name) + "\" " + noun +
                                " is only accepted on the nightly compiler with -Z "
                                "unstable-options");
            }
        }
    }

    // The order of the checks below decides which message a command line with
    // several faults gets.
    settings.exclude_should_panic = matches.given(Option::ExcludeShouldPanic);
    settings.fail_fast = matches.given(Option::FailFast);

    const bool report_time = matches.given(Option::ReportTime);
    const bool ensure_time = matches.given(Option::EnsureTime);
    if (report_time || ensure_time || words.user) {
        FromEnvironment<TestTimeLimits> limits = limits_from_environment(ensure_time, env);
        if (!limits) {
            return rejected_variable(std::move(limits).error(), words);
        }
        if (report_time || ensure_time) {
            settings.time_limits = std::move(limits).value();
        }
    }

    if (matches.given(Option::Shuffle)) {
        settings.shuffle = true;
    } else if (allow_unstable) {
        settings.shuffle = switch_variable(env, "ZELK_TEST_SHUFFLE");
    }

    const std::string* seed = matches.value(Option::ShuffleSeed);
    if (seed != nullptr) {
        const auto number = parse_decimal_u64(*seed);
        if (!number) {
            return rejected(words.pick("argument for --shuffle-seed must be a number (error: " +
                                           std::string(describe(number.error())) + ")",
                                       should_be("--shuffle-seed", *seed, kSeedAllowed)));
        }
        settings.shuffle_seed = number.value();
    }
    // The variable stands for the option; a user program checks it beside the option too.
    if (allow_unstable && (seed == nullptr || words.user)) {
        if (std::optional<std::string> variable = env("ZELK_TEST_SHUFFLE_SEED")) {
            const auto number = parse_decimal_u64(*variable);
            if (!number) {
                return rejected_variable(
                    VariableRejection{"ZELK_TEST_SHUFFLE_SEED is `" + *variable +
                                          "`, should be a number.",
                                      SourceLocation::current(),
                                      should_be("ZELK_TEST_SHUFFLE_SEED", *variable, kSeedAllowed)},
                    words);
            }
            if (seed == nullptr) {
                settings.shuffle_seed = number.value();
            }
        }
    }

    const bool quiet = matches.given(Option::Quiet);
    settings.exact_match = matches.given(Option::Exact);
    settings.list_only = matches.given(Option::List);
    settings.skip = matches.values(Option::Skip);
    settings.run_benchmarks = matches.given(Option::Bench);
    settings.run_tests = !settings.run_benchmarks || matches.given(Option::Test);
    if (const std::string* path = matches.value(Option::Logfile)) {
        settings.log_file = *path;
    }

    const bool include_ignored = matches.given(Option::IncludeIgnored);
    const bool only_ignored = matches.given(Option::Ignored);
    if (include_ignored && only_ignored) {
        return rejected("the options --include-ignored and --ignored are mutually exclusive");
    }
    settings.ignored_selection = include_ignored ? IgnoredSelection::Include
                                 : only_ignored  ? IgnoredSelection::Only
                                                 : IgnoredSelection::Exclude;

    settings.filters = matches.free();

    settings.no_capture = matches.given(Option::NoCaptureDeprecated) ||
                          matches.given(Option::NoCapture) ||
                          switch_variable(env, "ZELK_TEST_NOCAPTURE");

    if (const std::string* threads = matches.value(Option::TestThreads)) {
        const auto number = parse_decimal_u64(*threads);
        if (!number) {
            return rejected(
                words.pick("argument for --test-threads must be a number > 0 (error: " +
                               std::string(describe(number.error())) + ")",
                           should_be("--test-threads", *threads, "a positive integer")));
        }
        if (number.value() == 0) {
            return rejected(
                words.pick("argument for --test-threads must not be 0",
                           should_be("--test-threads", *threads, "a positive integer")));
        }
        settings.thread_count = number.value();
    }

    if (const std::string* colour = matches.value(Option::Color)) {
        if (*colour == "auto") {
            settings.colour = ColourMode::Auto;
        } else if (*colour == "always") {
            settings.colour = ColourMode::Always;
        } else if (*colour == "never") {
            settings.colour = ColourMode::Never;
        } else {
            return rejected(words.pick("argument for --color must be auto, always, or never (was " +
                                           *colour + ")",
                                       should_be("--color", *colour, "auto, always or never")));
        }
    }

    if (const std::string* format = matches.value(Option::Format)) {
        if (*format == "pretty") {
            settings.format = ReportFormat::Pretty;
        } else if (*format == "terse") {
            settings.format = ReportFormat::Terse;
        } else if (*format == "json" || *format == "junit") {
            if (!allow_unstable) {
                return rejected("The \"" + *format +
                                "\" format is only accepted on the nightly compiler with -Z "
                                "unstable-options");
            }
            settings.format = *format == "json" ? ReportFormat::Json : ReportFormat::Junit;
        } else {
            return rejected(words.pick(
                "argument for --format must be pretty, terse, json or junit (was " + *format + ")",
                should_be("--format", *format, "pretty, terse, json or junit")));
        }
    } else {
        settings.format = context.program.gtest_console.chosen ? ReportFormat::GtestConsole
                          : quiet                              ? ReportFormat::Terse
                                                               : ReportFormat::Pretty;
    }

    settings.show_output = matches.given(Option::ShowOutput);
    FromEnvironment<std::optional<ShardSpec>> shard = shard_from_environment(env);
    if (!shard) {
        return rejected_variable(std::move(shard).error(), words);
    }
    settings.shard = shard.value();

    if (settings.log_file) {
        // Nothing useful can be done when standard error itself fails.
        (void)context.err.write_all("warning: `--logfile` is deprecated");
    }

    ParseOutcome outcome;
    outcome.kind = ParseOutcome::Kind::Accepted;
    RunConfiguration& configuration = outcome.configuration;
    configuration.run_variables =
        run_variables_with(settings, env, context.processors, context.program);
    if (words.user) {
        // ZELK_TEST_THREADS too, when --test-threads stands in its place.
        FromEnvironment<std::size_t> threads =
            settings.thread_count ? thread_count_with(std::nullopt, env, context.processors)
                                  : FromEnvironment<std::size_t>(std::size_t{1});
        if (!threads) {
            return rejected(threads.error().user_line());
        }
        if (!configuration.run_variables) {
            return rejected(configuration.run_variables.error().user_line());
        }
        if (FromEnvironment<std::monostate> stack = check_min_stack_variable(env); !stack) {
            return rejected(stack.error().user_line());
        }
    }
    configuration.settings = std::move(settings);
    configuration.program = context.program;
    if (context.paths) {
        configuration.files.shard_status = context.paths("TEST_SHARD_STATUS_FILE");
        configuration.files.premature_exit = context.paths("TEST_PREMATURE_EXIT_FILE");
        configuration.files.xml_output = context.paths("XML_OUTPUT_FILE");
        configuration.files.json_output = context.paths("ZELK_JSON_OUTPUT_FILE");
    }
    return outcome;
}

} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const OptionSpec> option_table() {
    return kOptionTable;
}

ParseOutcome parse_command_line(const std::vector<std::string>& arguments,
                                const CommandLineContext& context) {
    ScanResult scan = scan_arguments(arguments, Words{context.program.user_surface});
    if (scan.rejection) {
        return rejected(std::move(*scan.rejection));
    }
    if (scan.matches.given(Option::Help)) {
        write_help_screen(arguments.empty() ? std::string_view("...") : arguments.front(),
                          context.out, context.program.user_surface);
        ParseOutcome outcome;
        outcome.kind = ParseOutcome::Kind::HelpShown;
        return outcome;
    }
    return build_settings(scan.matches, context);
}

const OptionSpec* find_option(std::string_view written) {
    std::size_t index = kNotFound;
    if (written.size() > 2 && written.starts_with("--")) {
        index = find_long(written.substr(2));
    } else if (written.size() > 1 && written.starts_with("-")) {
        index = find_short(written.substr(1));
    }
    return index == kNotFound ? nullptr : &kOptionTable[index];
}

RunPlan plan_run(const RunConfiguration& configuration, const RunVariables& variables) {
    RunPlan plan;
    plan.settings = configuration.settings;
    plan.settings.isolate_processes = variables.isolate_processes;
    plan.threads = variables.threads;
    plan.watch_period = configuration.program.watch_period;
    plan.timeout_seconds = variables.timeout_seconds;
    plan.reuse_threads = variables.reuse_threads && !variables.isolate_processes;
    plan.test_given_up = configuration.program.test_given_up;
    plan.test_waited = configuration.program.test_waited;
    return plan;
}

} // namespace zelk::detail
