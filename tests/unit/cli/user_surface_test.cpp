// A user program's command line (ProgramDefaults::user_surface): its help screen, no
// gate for unstable options and formats, every variable checked at start-up, and its
// faults as one `error:` line each. The application's surface is the other files'.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_line.hpp"
#include "cli_support.hpp"
#include "support/fake_output.hpp"

namespace {

using cli_support::FakeEnvironment;
using test_support::FakeOutput;
using zelk::detail::ParseOutcome;
using zelk::detail::ReportFormat;

using Env = std::initializer_list<std::pair<const std::string, std::string>>;

// Builds the defaults for a user program (true) or for the application (false). The other fields
// keep their default values, so the two kinds of parse differ in this flag alone.
zelk::detail::ProgramDefaults surface(bool user) {
    zelk::detail::ProgramDefaults program;
    program.user_surface = user;
    return program;
}

/// One parse with the program name "prog" in front of `options`; `paths` stands for the
/// environment as paths (the build system's files).
struct Parse {
    // Both environments stay in the struct after the parse so that a test can ask either of them
    // afterwards which names were read.
    FakeEnvironment env;
    FakeEnvironment paths;
    FakeOutput out;
    FakeOutput err;
    ParseOutcome outcome;

    // The same variables go into both environments, so a name is found whichever lookup the parser
    // uses for it. The option list is taken by value because the program name is inserted into it.
    Parse(std::vector<std::string> options, Env variables = {}, bool user = true)
        : env(variables), paths(variables) {
        options.insert(options.begin(), "prog");
        // The parse runs in the body, once the environments and outputs it is handed exist;
        // outcome is declared after them and starts out default-constructed.
        outcome = zelk::detail::parse_command_line(
            options, {env.lookup(), out, err, surface(user), 4, paths.lookup()});
    }
};

// ---------------------------------------------------------------------------
// The help screen

/// Every line of `text`.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The pieces are views into the caller's text, which must outlive the result.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        // Dropping the newline with its line means that a closing newline adds no empty last line:
        // `a\n\nb\n` gives `a`, an empty line and `b`.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

TEST(UserHelpScreen, IsShownForUserProgramsOnly) {
    const Parse user({"--help"});
    ASSERT_EQ(user.outcome.kind, ParseOutcome::Kind::HelpShown);
    EXPECT_EQ(user.out.bytes(), zelk::detail::user_help_screen_text("prog"));
    const Parse application({"--help"}, {}, false);
    ASSERT_EQ(application.outcome.kind, ParseOutcome::Kind::HelpShown);
    EXPECT_EQ(application.out.bytes(), zelk::detail::help_screen_text("prog"));
    // Guards the two comparisons above: they would also hold if both functions returned the same
    // text.
    EXPECT_NE(user.out.bytes(), application.out.bytes());
}

TEST(UserHelpScreen, ListsEveryOptionOnceAndHidesTheHiddenOne) {
    EXPECT_TRUE(zelk::detail::user_help_lists_every_option());
    const std::string screen = zelk::detail::user_help_screen_text("prog");
    for (const zelk::detail::OptionSpec& option : zelk::detail::option_table()) {
        // An option without a long name cannot be looked for by `--name`; `-Z` gets its own check
        // after the loop.
        if (option.long_name.empty()) {
            continue;
        }
        // The blank or newline demanded after the name keeps a longer option from standing in for
        // a shorter one: `--shuffle` is not found in `--shuffle-seed`.
        const std::string written = "--" + std::string(option.long_name);
        SCOPED_TRACE(written);
        // A listed option's entry starts its line; the hidden one is not there at all.
        const bool listed = screen.find(" " + written + "\n") != std::string::npos ||
                            screen.find(" " + written + " ") != std::string::npos;
        EXPECT_EQ(listed, !option.hidden);
    }
    EXPECT_NE(screen.find("\n    -Z unstable-options\n"), std::string::npos);
}

TEST(UserHelpScreen, SpeaksOfTheHarnessesOwnDeclarationsAndMarks) {
    const std::string screen = zelk::detail::user_help_screen_text("prog");
    EXPECT_EQ(screen.rfind("Usage: prog [OPTIONS] [FILTERS...]\n\n", 0), 0U);
    for (const char* word :
         {"ZELK_TEST(", "ZELK_TEST_F(", "ZELK_TABLE(", "ZELK_TABLE_F(", "ZELK_TYPED_TEST(",
          "ZELK_BENCH(", "zelk::ignore(", "zelk::should_fail(", "zelk::kind(", ".should_fail_with(",
          "ZELK_ASSERT(", "ZELK_CHECK(", "ZELK_SKIP(", "zelk/declare.hpp"}) {
        EXPECT_NE(screen.find(word), std::string::npos) << word;
    }
    for (const char* foreign : {"#[", "nightly", "panic=abort", "should_panic", "Attributes",
                                "test::Bencher", "colorize"}) {
        EXPECT_EQ(screen.find(foreign), std::string::npos) << foreign;
    }
}

TEST(UserHelpScreen, FitsEightyColumnsWithoutTrailingBlanks) {
    const std::string screen = zelk::detail::user_help_screen_text("prog");
    ASSERT_FALSE(screen.empty());
    // Checked before the loop because lines_of drops the closing newline, so the loop cannot see
    // whether it is there.
    EXPECT_EQ(screen.back(), '\n');
    for (const std::string_view line : lines_of(screen)) {
        // size() counts bytes, which equals columns only while the screen is plain ASCII.
        EXPECT_LE(line.size(), 80U) << line;
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "[" << line << "]";
    }
}

// Every variable a user program's command line reads, for a run with every option that
// reads one, is described on its help screen (ZELKC_BOOTSTRAP is not even read).
TEST(UserHelpScreen, NamesEveryVariableTheCommandLineReads) {
    // This one command line brings together the time options, the junit format and a listing, so
    // that a variable read for one of them is asked for too.
    Parse parse({"-Z", "unstable-options", "--report-time", "--ensure-time", "--format", "junit",
                 "--list"});
    ASSERT_EQ(parse.outcome.kind, ParseOutcome::Kind::Accepted);
    const std::string screen = zelk::detail::user_help_screen_text("prog");
    // A new variable read by the command line needs a row in this table and an entry on the
    // screen; the loop checks the listed names and cannot discover others.
    const char* variables[] = {"ZELK_TEST_THREADS",
                               "ZELK_TEST_TIMEOUT",
                               "ZELK_TEST_ISOLATION",
                               "ZELK_TEST_REUSE_THREADS",
                               "ZELK_TEST_NOCAPTURE",
                               "ZELK_TEST_SHUFFLE",
                               "ZELK_TEST_SHUFFLE_SEED",
                               "ZELK_TEST_TIME_UNIT",
                               "ZELK_TEST_TIME_INTEGRATION",
                               "ZELK_TEST_TIME_DOCTEST",
                               "TEST_TOTAL_SHARDS",
                               "TEST_SHARD_INDEX",
                               "TEST_SHARD_STATUS_FILE",
                               "TEST_PREMATURE_EXIT_FILE",
                               "XML_OUTPUT_FILE",
                               "ZELK_JSON_OUTPUT_FILE",
                               "ZELK_MIN_STACK"};
    for (const char* name : variables) {
        SCOPED_TRACE(name);
        // Read at start-up ...
        EXPECT_TRUE(parse.env.was_read(name) || parse.paths.was_read(name));
        // ... and described at the start of a line of its own.
        EXPECT_NE(screen.find("\n    " + std::string(name)), std::string::npos);
    }
    EXPECT_FALSE(parse.env.was_read("ZELKC_BOOTSTRAP"));
}

// ---------------------------------------------------------------------------
// No gate

TEST(UserCommandLine, EveryUnstableOptionAndFormatNeedsNoGate) {
    // The options come from the table itself, so an unstable option added later is covered without
    // a new row here.
    for (const zelk::detail::OptionSpec& option : zelk::detail::option_table()) {
        if (!option.unstable) {
            continue;
        }
        std::vector<std::string> arguments{"--" + std::string(option.long_name)};
        // Options that take a value get `7`, so an unstable one must be able to accept that
        // number. A flag must not get one, as the 7 would then be a separate argument.
        if (option.occurrence != zelk::detail::OptionOccurrence::Flag) {
            arguments.push_back("7");
        }
        SCOPED_TRACE(arguments.front());
        EXPECT_EQ(Parse(arguments).outcome.kind, ParseOutcome::Kind::Accepted);
        // The same arguments from the application must fail, which shows that the gate exists and
        // that user_surface is what lifts it.
        EXPECT_EQ(Parse(arguments, {}, false).outcome.kind, ParseOutcome::Kind::Rejected);
    }
    const std::pair<const char*, ReportFormat> formats[] = {{"pretty", ReportFormat::Pretty},
                                                            {"terse", ReportFormat::Terse},
                                                            {"json", ReportFormat::Json},
                                                            {"junit", ReportFormat::Junit}};
    for (const auto& [name, format] : formats) {
        SCOPED_TRACE(name);
        const Parse parse({"--format", name});
        ASSERT_EQ(parse.outcome.kind, ParseOutcome::Kind::Accepted);
        EXPECT_EQ(parse.outcome.configuration.settings.format, format);
    }
}

TEST(UserCommandLine, UnstableOptionsIsAcceptedAndChangesNothing) {
    const std::vector<std::string> rest = {"--shuffle-seed", "3", "--format", "json", "filter"};
    // Each spelling is paired with what remains once `-Z` and its value are taken away: in
    // `-qZunstable-options` the cluster also holds `-q`, so the plain run keeps that flag.
    const std::pair<std::vector<std::string>, std::vector<std::string>> spellings[] = {
        {{"-Z", "unstable-options"}, {}},
        {{"-Zunstable-options"}, {}},
        {{"-qZunstable-options"}, {"-q"}},
    };
    for (const auto& [z, same_without] : spellings) {
        SCOPED_TRACE(z.front());
        std::vector<std::string> with = z;
        with.insert(with.end(), rest.begin(), rest.end());
        std::vector<std::string> without = same_without;
        without.insert(without.end(), rest.begin(), rest.end());
        const Parse given(with, {{"ZELK_TEST_SHUFFLE", "1"}});
        const Parse plain(without, {{"ZELK_TEST_SHUFFLE", "1"}});
        ASSERT_EQ(given.outcome.kind, ParseOutcome::Kind::Accepted);
        ASSERT_EQ(plain.outcome.kind, ParseOutcome::Kind::Accepted);
        const zelk::detail::RunSettings& a = given.outcome.configuration.settings;
        const zelk::detail::RunSettings& b = plain.outcome.configuration.settings;
        // Equal settings alone could mean that both parses lost an option, so the expected values
        // are checked too: shuffle from the variable, seed 3 and json from the command line.
        EXPECT_TRUE(a.shuffle);
        EXPECT_EQ(a.shuffle, b.shuffle);
        EXPECT_EQ(a.shuffle_seed, std::optional<std::uint64_t>(3));
        EXPECT_EQ(a.shuffle_seed, b.shuffle_seed);
        EXPECT_EQ(a.format, ReportFormat::Json);
        EXPECT_EQ(a.format, b.format);
        EXPECT_EQ(a.filters, b.filters);
        EXPECT_EQ(given.err.bytes(), "");
        EXPECT_FALSE(given.env.was_read("ZELKC_BOOTSTRAP"));
    }
}

TEST(UserCommandLine, ShuffleVariablesWorkWithoutTheBootstrapVariable) {
    const Parse shuffled({}, {{"ZELK_TEST_SHUFFLE", "1"}, {"ZELK_TEST_SHUFFLE_SEED", "42"}});
    ASSERT_EQ(shuffled.outcome.kind, ParseOutcome::Kind::Accepted);
    EXPECT_TRUE(shuffled.outcome.configuration.settings.shuffle);
    EXPECT_EQ(shuffled.outcome.configuration.settings.shuffle_seed,
              std::optional<std::uint64_t>(42));
    // The application's executable still reads neither without its gate.
    const Parse application({}, {{"ZELK_TEST_SHUFFLE", "1"}, {"ZELK_TEST_SHUFFLE_SEED", "42"}},
                            false);
    // For the application the ungated variables are ignored without a fault: the parse is
    // accepted, and both settings stay as if unset.
    ASSERT_EQ(application.outcome.kind, ParseOutcome::Kind::Accepted);
    EXPECT_FALSE(application.outcome.configuration.settings.shuffle);
    EXPECT_FALSE(application.outcome.configuration.settings.shuffle_seed.has_value());
}

// The time thresholds are read at start-up, and the run keeps them only when an option
// asks for them.
TEST(UserCommandLine, TimeThresholdsAreUsedOnlyWithTheirOptions) {
    // Env is only a view of its entries; naming it keeps them alive for both parses below.
    const Env thresholds = {{"ZELK_TEST_TIME_UNIT", "10,20"}};
    const Parse plain({}, thresholds);
    ASSERT_EQ(plain.outcome.kind, ParseOutcome::Kind::Accepted);
    EXPECT_FALSE(plain.outcome.configuration.settings.time_limits.has_value());
    const Parse reported({"--report-time"}, thresholds);
    ASSERT_EQ(reported.outcome.kind, ParseOutcome::Kind::Accepted);
    ASSERT_TRUE(reported.outcome.configuration.settings.time_limits.has_value());
    // In `10,20` the second number is the critical limit, so 20 ms proves that the variable was
    // used instead of the default of 100 ms.
    EXPECT_EQ(reported.outcome.configuration.settings.time_limits->unit.critical,
              zelk::Duration::from_millis(20));
}

// Values the test threads take as they are stay accepted.
TEST(UserCommandLine, StackSizesTheThreadsTakeAreAccepted) {
    // Zero is allowed, unlike for the thread count, and the upper end is the largest 64-bit
    // number; one more is among the rejected values below.
    for (const char* bytes : {"0", "1", "4096", "1099511627776", "18446744073709551615"}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(Parse({}, {{"ZELK_MIN_STACK", bytes}}).outcome.kind,
                  ParseOutcome::Kind::Accepted);
    }
}

// ---------------------------------------------------------------------------
// Faults: one line each, Rejected (harness_main writes "error: " and the line)

struct FaultCase {
    std::vector<std::string> options;
    // As an initializer_list this owns nothing: the entries live as long as the table the case was
    // written in, so a case must not be copied out of it and kept.
    Env env;
    std::string message;
};

// The three time variables share this ending for a missing comma, a bad number and a warn above
// critical alike. Where it is appended, the first part is a std::string because two C strings
// cannot be added.
constexpr const char* kThresholds =
    "should be WARN,CRITICAL: two whole numbers of milliseconds, WARN no greater than "
    "CRITICAL (e.g. 500,2000).";

// Every variable is checked whether or not the run uses it: for a run, a listing and a
// run with the option that reads it alike.
TEST(UserCommandLine, MalformedVariablesAreRejectedAtStartUpWithOneLine) {
    // The texts probe the ends of the ranges and the spelling. Zero is refused for threads,
    // timeout and total shards; a plus sign is refused for the stack size although the shard
    // variables accept one; and 18446744073709551616 is one more than 64 bits hold. `20,10` is two
    // good numbers in the wrong order.
    const FaultCase cases[] = {
        {{},
         {{"ZELK_TEST_ISOLATION", "processes"}},
         "ZELK_TEST_ISOLATION is `processes`, should be thread or process."},
        {{},
         {{"ZELK_TEST_REUSE_THREADS", "yes"}},
         "ZELK_TEST_REUSE_THREADS is `yes`, should be 0 or 1."},
        {{},
         {{"ZELK_TEST_THREADS", "8x"}},
         "ZELK_TEST_THREADS is `8x`, should be a positive integer."},
        {{},
         {{"ZELK_TEST_THREADS", "0"}},
         "ZELK_TEST_THREADS is `0`, should be a positive integer."},
        {{},
         {{"ZELK_TEST_TIMEOUT", "1s"}},
         "ZELK_TEST_TIMEOUT is `1s`, should be a whole number of seconds from 1 to 4294967296."},
        {{},
         {{"ZELK_TEST_TIMEOUT", "0"}},
         "ZELK_TEST_TIMEOUT is `0`, should be a whole number of seconds from 1 to 4294967296."},
        {{},
         {{"ZELK_TEST_TIME_UNIT", "50"}},
         std::string("ZELK_TEST_TIME_UNIT is `50`, ") + kThresholds},
        {{},
         {{"ZELK_TEST_TIME_INTEGRATION", "-5,10"}},
         std::string("ZELK_TEST_TIME_INTEGRATION is `-5,10`, ") + kThresholds},
        {{},
         {{"ZELK_TEST_TIME_DOCTEST", "20,10"}},
         std::string("ZELK_TEST_TIME_DOCTEST is `20,10`, ") + kThresholds},
        {{},
         {{"ZELK_TEST_TIME_UNIT", "1,2,3"}},
         std::string("ZELK_TEST_TIME_UNIT is `1,2,3`, ") + kThresholds},
        {{},
         {{"ZELK_TEST_SHUFFLE_SEED", "abc"}},
         "ZELK_TEST_SHUFFLE_SEED is `abc`, should be a whole number from 0 to "
         "18446744073709551615."},
        {{},
         {{"ZELK_MIN_STACK", "2M"}},
         "ZELK_MIN_STACK is `2M`, should be a whole number of bytes up to 18446744073709551615."},
        {{},
         {{"ZELK_MIN_STACK", "+4096"}},
         "ZELK_MIN_STACK is `+4096`, should be a whole number of bytes up to "
         "18446744073709551615."},
        {{},
         {{"ZELK_MIN_STACK", "18446744073709551616"}},
         "ZELK_MIN_STACK is `18446744073709551616`, should be a whole number of bytes up to "
         "18446744073709551615."},
        {{},
         {{"TEST_TOTAL_SHARDS", "3"}},
         "TEST_TOTAL_SHARDS is `3`, but TEST_SHARD_INDEX is not set: set both or neither."},
        {{},
         {{"TEST_SHARD_INDEX", "1"}},
         "TEST_SHARD_INDEX is `1`, but TEST_TOTAL_SHARDS is not set: set both or neither."},
        {{},
         {{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
         "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
    };
    for (const FaultCase& c : cases) {
        // The three command lines must give the same message. The last one sets the thread count
        // itself, and a malformed ZELK_TEST_THREADS is still refused, so an option does not hide
        // its variable. The first element names its type so that the list's element type can be
        // deduced.
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, {"--list"}, {"--report-time", "--test-threads", "2"}}) {
            // Reads the first variable of the case, so each case needs at least one.
            SCOPED_TRACE(c.env.begin()->first + "=" + c.env.begin()->second + " " +
                         (options.empty() ? "" : options.front()));
            const Parse parse(options, c.env);
            ASSERT_EQ(parse.outcome.kind, ParseOutcome::Kind::Rejected);
            EXPECT_EQ(parse.outcome.message, c.message);
            // A message of several lines would break the one `error:` line a fault is reported as.
            EXPECT_EQ(parse.outcome.message.find('\n'), std::string::npos);
        }
    }
}

// The same variables, for the application's executable, keep its reports: the panic
// form (VariableRejected) or, for what its run does not read, no fault at all.
TEST(UserCommandLine, TheApplicationKeepsItsOwnVariableReports) {
    // A user program rejects this value even for a listing; here the same command line is
    // accepted.
    const Parse isolation({"--list"}, {{"ZELK_TEST_ISOLATION", "processes"}}, false);
    EXPECT_EQ(isolation.outcome.kind, ParseOutcome::Kind::Accepted);
    const Parse unused_time({}, {{"ZELK_TEST_TIME_UNIT", "50"}}, false);
    EXPECT_EQ(unused_time.outcome.kind, ParseOutcome::Kind::Accepted);
    // The shard variables are read for a plain run, and the message lacks the advice to set both
    // or neither that a user program adds.
    const Parse shard({}, {{"TEST_TOTAL_SHARDS", "3"}}, false);
    ASSERT_EQ(shard.outcome.kind, ParseOutcome::Kind::VariableRejected);
    EXPECT_EQ(shard.outcome.message, "TEST_TOTAL_SHARDS is `3`, but TEST_SHARD_INDEX is not set.");
}

TEST(UserCommandLine, CommandLineFaultsSayWhatIsWrongInOneLine) {
    // In a cluster the fault names the letter and the whole argument: `-qx` is reported as `-x` in
    // `-qx`. `-q` and `--quiet` are one option, so giving both counts as a repeat, reported under
    // the long name.
    const FaultCase cases[] = {
        {{"--bogus"}, {}, "unknown option `--bogus` (--help lists the options)"},
        {{"-x"}, {}, "unknown option `-x` in `-x` (--help lists the options)"},
        {{"-qx"}, {}, "unknown option `-x` in `-qx` (--help lists the options)"},
        {{"--list=yes"}, {}, "the option `--list` takes no value (given `--list=yes`)"},
        {{"--test-threads"}, {}, "the option `--test-threads` needs a value"},
        {{"-Z"}, {}, "the option `-Z` needs a value"},
        {{"--ignored", "--ignored"}, {}, "the option `--ignored` is given more than once"},
        {{"-q", "--quiet"}, {}, "the option `--quiet` is given more than once"},
        {{"--test-threads", "0"}, {}, "--test-threads is `0`, should be a positive integer."},
        {{"--test-threads", "x"}, {}, "--test-threads is `x`, should be a positive integer."},
        {{"--color", "sometimes"}, {}, "--color is `sometimes`, should be auto, always or never."},
        {{"--format", "xml"}, {}, "--format is `xml`, should be pretty, terse, json or junit."},
        {{"--shuffle-seed", "x1"},
         {},
         "--shuffle-seed is `x1`, should be a whole number from 0 to 18446744073709551615."},
        {{"-Z", "stable-options"}, {}, "-Z is `stable-options`, should be unstable-options."},
        {{"--ignored", "--include-ignored"},
         {},
         "the options --include-ignored and --ignored are mutually exclusive"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.options.front());
        const Parse parse(c.options, c.env);
        ASSERT_EQ(parse.outcome.kind, ParseOutcome::Kind::Rejected);
        EXPECT_EQ(parse.outcome.message, c.message);
    }
}

} // namespace
