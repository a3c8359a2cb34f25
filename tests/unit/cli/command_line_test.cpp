// The command line: syntax, rejections and their order, and the settings built from
// options and environment.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.hpp"
#include "cli_support.hpp"
#include "platform/env.hpp"
#include "support/fake_output.hpp"
#include "zelk/harness.hpp"

namespace {

using cli_support::FakeEnvironment;
using test_support::FakeOutput;
using zelk::detail::ColourMode;
using zelk::detail::IgnoredSelection;
using zelk::detail::ParseOutcome;
using zelk::detail::ReportFormat;
using zelk::detail::RunSettings;

using Env = std::initializer_list<std::pair<const std::string, std::string>>;

// Runs the command-line parser over tables of arguments and made-up variables, and compares the
// outcome: a rejection with its message, a malformed variable, or the full settings. The big
// tables go through Parse, which keeps the fake environment and both output streams, so a test can
// also see which variables were read and what was written. Tests that need the program's
// permission or the real process environment call the parser directly. Unstable options need two
// things at once: the -Z argument, and leave to use it from ZELKC_BOOTSTRAP or from the program's
// defaults. The last test covers the lookup that classifies a single option for front ends.
const Env kBootstrap = {{"ZELKC_BOOTSTRAP", "1"}};

/// The program's defaults with or without the permission for unstable options.
zelk::detail::ProgramDefaults permission(bool permitted) {
    // The other defaults stay as constructed, so two calls with different arguments differ in the
    // permission alone.
    zelk::detail::ProgramDefaults program;
    program.unstable_options_permitted = permitted;
    return program;
}

/// One parse with the program name "prog" in front of `options`.
struct Parse {
    // Kept as a member because the lookup records each name it is asked for in this object; tests
    // call was_read on it after the parse.
    FakeEnvironment env;
    FakeOutput out;
    FakeOutput err;
    ParseOutcome outcome;

    Parse(std::vector<std::string> options, Env variables = {}) : env(variables) {
        // The options are taken by value, so adding the program name leaves the caller's table row
        // as it was. The parser skips this first argument.
        options.insert(options.begin(), "prog");
        // The lookup holds a pointer to the member `env`, so the parse has to run after that
        // member is built and while this object stays in place.
        outcome = zelk::detail::parse_command_line(options, {env.lookup(), out, err});
    }
};

// Comparing names instead of enum values makes a failed check print "Rejected" rather than a
// number. The switch has no default, so a compiler can warn when a new kind is added without a
// name here.
std::string kind_name(ParseOutcome::Kind kind) {
    switch (kind) {
    case ParseOutcome::Kind::HelpShown:
        return "HelpShown";
    case ParseOutcome::Kind::Rejected:
        return "Rejected";
    case ParseOutcome::Kind::VariableRejected:
        return "VariableRejected";
    case ParseOutcome::Kind::Accepted:
        return "Accepted";
    }
    return "?";
}

/// The message of a malformed variable that ended the parse; nothing otherwise.
std::optional<std::string> variable_rejection(const ParseOutcome& outcome) {
    // A fault on the command line itself also carries a message, but counts as nothing here. A
    // test comparing with this result therefore checks the kind and the text in one step.
    if (outcome.kind != ParseOutcome::Kind::VariableRejected) {
        return std::nullopt;
    }
    return outcome.message;
}

std::string describe(const std::vector<std::string>& options) {
    std::string text;
    for (const std::string& option : options) {
        // The brackets make blanks and empty arguments visible in a failure: the pair -Z and
        // "unstable-options " with its trailing blank shows as [-Z] [unstable-options ].
        text += "[" + option + "] ";
    }
    return text;
}

// ---------------------------------------------------------------------------
// Rejections

struct RejectionCase {
    std::vector<std::string> options;
    // An Env does not own its pairs, it only points at them. Pairs written inside a table's braces
    // live as long as the table, and those of kBootstrap as long as the program; an Env built from
    // a local list and returned from a function would dangle.
    Env env;
    std::string message;
};

// Covers on/off flags only. The --shuffle-seed option and the json and junit formats are refused
// in slightly different words, so their rows spell the message out.
std::string unstable_flag(const std::string& name) {
    return "The \"" + name +
           "\" flag is only accepted on the nightly compiler with -Z unstable-options";
}

// Used for texts that do not parse as a number. Zero does parse and is refused afterwards with a
// message of its own, also when written as +0.
std::string threads_error(const std::string& error) {
    return "argument for --test-threads must be a number > 0 (error: " + error + ")";
}

// These texts are written out instead of being fetched from the number parser, so a change of its
// wording shows up as a failure here.
const std::string kInvalidDigit = "invalid digit found in string";
const std::string kEmpty = "cannot parse integer from empty string";
const std::string kTooLarge = "number too large to fit in target type";
const std::string kZGate = "the option `Z` is only accepted on the nightly compiler";

TEST(ParseCommandLine, RejectsWithExactMessages) {
    // Rows with several faults pin which rule speaks first, whatever the order of the arguments.
    // The -Z gate comes before the refusal of single unstable flags; among those,
    // force-run-in-process comes before exclude-should-panic, that before fail-fast, and shuffle
    // and then shuffle-seed come later. The clash of --ignored with --include-ignored follows,
    // then the thread count, then the colour, then the format. So --color=x with --test-threads=0
    // complains about the threads, and --format=json with --color=bad about the colour.
    const RejectionCase cases[] = {
        // The option parser's four situations.
        {{"--bogus"}, {}, "Unrecognized option: 'bogus'"},
        {{"-x"}, {}, "Unrecognized option: 'x'"},
        {{"-qx"}, {}, "Unrecognized option: 'x'"},
        {{"-q=terse"}, {}, "Unrecognized option: '='"},
        {{"--Quiet"}, {}, "Unrecognized option: 'Quiet'"},
        {{"--logfile"}, {}, "Argument to option 'logfile' missing"},
        {{"--skip"}, {}, "Argument to option 'skip' missing"},
        {{"-Z"}, kBootstrap, "Argument to option 'Z' missing"},
        {{"--list=yes"}, {}, "Option 'list' does not take an argument"},
        {{"--help="}, {}, "Option 'help' does not take an argument"},
        {{"--ignored", "--ignored"}, {}, "Option 'ignored' given more than once"},
        {{"-h", "-h"}, {}, "Option 'h' given more than once"},
        {{"-hh"}, {}, "Option 'h' given more than once"},
        {{"--color", "auto", "--color=never"}, {}, "Option 'color' given more than once"},
        {{"-Zunstable-options", "-Z", "unstable-options"},
         kBootstrap,
         "Option 'Z' given more than once"},
        // Syntax faults come before the help check and are found left to right.
        {{"-h", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
        {{"--bogus", "--list=1"}, {}, "Unrecognized option: 'bogus'"},
        // The unstable gate.
        {{"-Z", "unstable-options"}, {}, kZGate},
        {{"-Zunstable-options", "--shuffle", "--color=x", "--ignored", "--include-ignored"},
         {},
         kZGate},
        {{"-Zfoo"}, kBootstrap, "Unrecognized option to `Z`"},
        {{"-Z", "unstable-options "}, kBootstrap, "Unrecognized option to `Z`"},
        {{"--force-run-in-process"}, {}, unstable_flag("force-run-in-process")},
        {{"--exclude-should-panic"}, {}, unstable_flag("exclude-should-panic")},
        {{"--fail-fast"}, {}, unstable_flag("fail-fast")},
        {{"--report-time"}, {}, unstable_flag("report-time")},
        {{"--ensure-time"}, {}, unstable_flag("ensure-time")},
        {{"--shuffle"}, {{"ZELK_TEST_SHUFFLE", "1"}}, unstable_flag("shuffle")},
        {{"--shuffle-seed", "1"},
         {},
         "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z "
         "unstable-options"},
        {{"--format=json"},
         {},
         "The \"json\" format is only accepted on the nightly compiler with -Z unstable-options"},
        {{"--format", "junit"},
         {},
         "The \"junit\" format is only accepted on the nightly compiler with -Z "
         "unstable-options"},
        // Unstable options are still refused when the bootstrap variable is set but -Z is not
        // given.
        {{"--fail-fast"}, kBootstrap, unstable_flag("fail-fast")},
        // The order of the rules decides between several faults.
        {{"--shuffle", "--fail-fast", "--force-run-in-process"},
         {},
         unstable_flag("force-run-in-process")},
        {{"--exclude-should-panic", "--force-run-in-process"},
         {},
         unstable_flag("force-run-in-process")},
        {{"--fail-fast", "--exclude-should-panic"}, {}, unstable_flag("exclude-should-panic")},
        {{"--shuffle", "--fail-fast"}, {}, unstable_flag("fail-fast")},
        {{"--ensure-time", "--report-time"}, {}, unstable_flag("report-time")},
        {{"--shuffle-seed=1", "--shuffle", "--ensure-time"}, {}, unstable_flag("ensure-time")},
        {{"--shuffle-seed=1", "--shuffle"}, {}, unstable_flag("shuffle")},
        {{"--ignored", "--include-ignored", "--shuffle-seed=1"},
         {},
         "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z "
         "unstable-options"},
        {{"--ignored", "--include-ignored"},
         {},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--test-threads=0", "--include-ignored", "--ignored"},
         {},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--color=x", "--test-threads=0"}, {}, "argument for --test-threads must not be 0"},
        {{"--format=json", "--color=bad"},
         {},
         "argument for --color must be auto, always, or never (was bad)"},
        // Values.
        {{"--color=Always"},
         {},
         "argument for --color must be auto, always, or never (was Always)"},
        {{"--color="}, {}, "argument for --color must be auto, always, or never (was )"},
        {{"--format=xml"},
         {},
         "argument for --format must be pretty, terse, json or junit (was xml)"},
        {{"-q", "--format", "Terse"},
         {},
         "argument for --format must be pretty, terse, json or junit (was Terse)"},
        // Number syntax.
        {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads", "+0"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads", "-1"}, {}, threads_error(kInvalidDigit)},
        {{"--test-threads="}, {}, threads_error(kEmpty)},
        {{"--test-threads", "18446744073709551616"}, {}, threads_error(kTooLarge)},
        {{"--test-threads", "+"}, {}, threads_error(kInvalidDigit)},
        {{"--test-threads", "++4"}, {}, threads_error(kInvalidDigit)},
        {{"--test-threads", " 4"}, {}, threads_error(kInvalidDigit)},
        {{"--test-threads", "4x"}, {}, threads_error(kInvalidDigit)},
        {{"-Zunstable-options", "--shuffle-seed", "abc"},
         kBootstrap,
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        {{"-Zunstable-options", "--shuffle-seed="},
         kBootstrap,
         "argument for --shuffle-seed must be a number (error: " + kEmpty + ")"},
        {{"-Zunstable-options", "--shuffle-seed=99999999999999999999"},
         kBootstrap,
         "argument for --shuffle-seed must be a number (error: " + kTooLarge + ")"},
    };
    for (const RejectionCase& c : cases) {
        SCOPED_TRACE(describe(c.options));
        Parse parse(c.options, c.env);
        EXPECT_EQ(kind_name(parse.outcome.kind), "Rejected");
        EXPECT_EQ(parse.outcome.message, c.message);
        // The parser hands the message back and prints nothing itself. This also covers -h
        // followed by an unknown option, where no help text may appear before the fault is found.
        EXPECT_EQ(parse.out.bytes(), "");
        EXPECT_EQ(parse.err.bytes(), "");
    }
}

// ---------------------------------------------------------------------------
// Accepted command lines: each case states how its settings differ from the defaults.

struct AcceptCase {
    std::vector<std::string> options;
    Env env;
    // Receives settings in their default state and changes what the row's options should change.
    // An empty function body therefore states that the row leaves the defaults alone.
    std::function<void(RunSettings&)> expect;
};

// Compares field by field, so a failure names the setting that differs. A field added to
// RunSettings has to be added here too, or a wrong value in it goes unnoticed by the tests that
// use this function.
void expect_same_settings(const RunSettings& actual, const RunSettings& expected) {
    EXPECT_EQ(actual.list_only, expected.list_only);
    EXPECT_EQ(actual.filters, expected.filters);
    EXPECT_EQ(actual.exact_match, expected.exact_match);
    EXPECT_EQ(actual.exclude_should_panic, expected.exclude_should_panic);
    EXPECT_EQ(actual.ignored_selection, expected.ignored_selection);
    EXPECT_EQ(actual.run_tests, expected.run_tests);
    EXPECT_EQ(actual.run_benchmarks, expected.run_benchmarks);
    EXPECT_EQ(actual.log_file, expected.log_file);
    EXPECT_EQ(actual.no_capture, expected.no_capture);
    EXPECT_EQ(actual.colour, expected.colour);
    EXPECT_EQ(actual.format, expected.format);
    EXPECT_EQ(actual.shuffle, expected.shuffle);
    EXPECT_EQ(actual.shuffle_seed, expected.shuffle_seed);
    EXPECT_EQ(actual.thread_count, expected.thread_count);
    EXPECT_EQ(actual.skip, expected.skip);
    EXPECT_EQ(actual.fail_fast, expected.fail_fast);
    EXPECT_EQ(actual.show_output, expected.show_output);
    // Stops here when only one side has a shard. Past this line both have one or neither has, so
    // testing `actual` alone is enough before both are dereferenced.
    ASSERT_EQ(actual.shard.has_value(), expected.shard.has_value());
    if (actual.shard) {
        EXPECT_EQ(actual.shard->index, expected.shard->index);
        EXPECT_EQ(actual.shard->total, expected.shard->total);
    }
    // The same guard as for the shard: without it, the references below could be taken from an
    // empty optional.
    ASSERT_EQ(actual.time_limits.has_value(), expected.time_limits.has_value());
    if (actual.time_limits) {
        const zelk::detail::TestTimeLimits& a = *actual.time_limits;
        const zelk::detail::TestTimeLimits& e = *expected.time_limits;
        EXPECT_EQ(a.unit.warn, e.unit.warn);
        EXPECT_EQ(a.unit.critical, e.unit.critical);
        EXPECT_EQ(a.integration.warn, e.integration.warn);
        EXPECT_EQ(a.integration.critical, e.integration.critical);
        EXPECT_EQ(a.documentation.warn, e.documentation.warn);
        EXPECT_EQ(a.documentation.critical, e.documentation.critical);
        EXPECT_EQ(a.ensure_time, e.ensure_time);
    }
}

TEST(ParseCommandLine, BuildsSettings) {
    const std::vector<std::string> kUnstable = {"-Z", "unstable-options"};
    // Puts the two-argument spelling of -Z in front of a row's own options. It does not open the
    // gate alone: the row must also supply ZELKC_BOOTSTRAP in its variables.
    auto with_unstable = [&](std::vector<std::string> options) {
        options.insert(options.begin(), kUnstable.begin(), kUnstable.end());
        return options;
    };
    // Several rows pin how variables are read. ZELKC_BOOTSTRAP opens the gate by being set, even
    // to 0 or to nothing. ZELK_TEST_NOCAPTURE counts as off when it is 0, but as on when it is
    // empty or "false". An option beats its variable: --shuffle wins over ZELK_TEST_SHUFFLE=0, and
    // --shuffle-seed +42 is accepted although the seed variable holds text that is no number. In
    // the same way an explicit --format wins over -q, so -q with --format pretty gives the default
    // format.
    const AcceptCase cases[] = {
        {{}, {}, [](RunSettings&) {}},
        // Free arguments and "--".
        {{"a", "--exact", "b", "--", "-c", "--list", "--"},
         {},
         [](RunSettings& s) {
             // The first "--" ends the options and is dropped; what follows is a filter even if it
             // looks like an option, including the second "--". Before it, options and filters may
             // be mixed, so --exact between "a" and "b" still counts.
             s.filters = {"a", "b", "-c", "--list", "--"};
             s.exact_match = true;
         }},
        {{"-"}, {}, [](RunSettings& s) { s.filters = {"-"}; }},
        {{"--list", "x"},
         {},
         [](RunSettings& s) {
             s.list_only = true;
             s.filters = {"x"};
         }},
        // A value option takes the next argument whatever it looks like.
        {{"--skip", "x", "--skip=y", "--skip", "--list", "--skip="},
         {},
         [](RunSettings& s) {
             // The --list here is the value of the --skip before it, so list_only stays false. The
             // closing "--skip=" adds an empty text instead of failing for a missing argument.
             s.skip = {"x", "y", "--list", ""};
         }},
        // Report format and -q.
        {{"-q"}, {}, [](RunSettings& s) { s.format = ReportFormat::Terse; }},
        {{"--quiet"}, {}, [](RunSettings& s) { s.format = ReportFormat::Terse; }},
        {{"--q"}, {}, [](RunSettings& s) { s.format = ReportFormat::Terse; }},
        {{"-q", "--format", "pretty"}, {}, [](RunSettings&) {}},
        {{"--format=terse"}, {}, [](RunSettings& s) { s.format = ReportFormat::Terse; }},
        {with_unstable({"--format=json"}), kBootstrap,
         [](RunSettings& s) { s.format = ReportFormat::Json; }},
        {{"-Zunstable-options", "-q", "--format", "junit"},
         kBootstrap,
         [](RunSettings& s) { s.format = ReportFormat::Junit; }},
        // "-q" followed by -Z's value in the same argument.
        {{"-qZunstable-options", "--format=json"},
         kBootstrap,
         [](RunSettings& s) { s.format = ReportFormat::Json; }},
        {{"--Z=unstable-options", "--format=json"},
         {{"ZELKC_BOOTSTRAP", "0"}},
         [](RunSettings& s) { s.format = ReportFormat::Json; }},
        // Colour.
        {{"--color", "always"}, {}, [](RunSettings& s) { s.colour = ColourMode::Always; }},
        {{"--color=never"}, {}, [](RunSettings& s) { s.colour = ColourMode::Never; }},
        {{"--color=auto"}, {}, [](RunSettings&) {}},
        // Tests and benchmarks, ignored tests.
        {{"--bench"},
         {},
         [](RunSettings& s) {
             // --bench alone turns the tests off, which are on by default. The next row adds
             // --test and gets both, and --test alone changes nothing.
             s.run_benchmarks = true;
             s.run_tests = false;
         }},
        {{"--test", "--bench"}, {}, [](RunSettings& s) { s.run_benchmarks = true; }},
        {{"--test"}, {}, [](RunSettings&) {}},
        {{"--ignored"}, {}, [](RunSettings& s) { s.ignored_selection = IgnoredSelection::Only; }},
        {{"--include-ignored"},
         {},
         [](RunSettings& s) { s.ignored_selection = IgnoredSelection::Include; }},
        // Thread count.
        {{"--test-threads", "+4"}, {}, [](RunSettings& s) { s.thread_count = 4; }},
        {{"--test-threads=18446744073709551615"},
         {},
         [](RunSettings& s) { s.thread_count = 18446744073709551615ull; }},
        // Capture.
        {{"--nocapture"}, {}, [](RunSettings& s) { s.no_capture = true; }},
        {{"--no-capture"}, {}, [](RunSettings& s) { s.no_capture = true; }},
        {{"--nocapture", "--no-capture"}, {}, [](RunSettings& s) { s.no_capture = true; }},
        {{}, {{"ZELK_TEST_NOCAPTURE", "0"}}, [](RunSettings&) {}},
        {{}, {{"ZELK_TEST_NOCAPTURE", "false"}}, [](RunSettings& s) { s.no_capture = true; }},
        {{}, {{"ZELK_TEST_NOCAPTURE", ""}}, [](RunSettings& s) { s.no_capture = true; }},
        {{"--show-output"}, {}, [](RunSettings& s) { s.show_output = true; }},
        // Shuffling: the variables count only with unstable options allowed.
        {{}, {{"ZELK_TEST_SHUFFLE", "1"}, {"ZELK_TEST_SHUFFLE_SEED", "5"}}, [](RunSettings&) {}},
        {{"-Zunstable-options"},
         {{"ZELKC_BOOTSTRAP", ""}, {"ZELK_TEST_SHUFFLE", "yes"}},
         [](RunSettings& s) { s.shuffle = true; }},
        {{"-Zunstable-options"},
         {{"ZELKC_BOOTSTRAP", ""}, {"ZELK_TEST_SHUFFLE", "0"}},
         [](RunSettings&) {}},
        {with_unstable({"--shuffle"}),
         {{"ZELKC_BOOTSTRAP", "1"}, {"ZELK_TEST_SHUFFLE", "0"}},
         [](RunSettings& s) { s.shuffle = true; }},
        {with_unstable({"--shuffle-seed", "+42"}),
         {{"ZELKC_BOOTSTRAP", "1"}, {"ZELK_TEST_SHUFFLE_SEED", "not a number"}},
         [](RunSettings& s) { s.shuffle_seed = 42; }},
        {with_unstable({}),
         {{"ZELKC_BOOTSTRAP", "1"}, {"ZELK_TEST_SHUFFLE_SEED", "7"}},
         [](RunSettings& s) { s.shuffle_seed = 7; }},
        // The remaining unstable flags.
        {with_unstable({"--fail-fast", "--exclude-should-panic", "--force-run-in-process"}),
         kBootstrap,
         [](RunSettings& s) {
             // The row's third option, --force-run-in-process, is accepted but changes none of the
             // settings compared here.
             s.fail_fast = true;
             s.exclude_should_panic = true;
         }},
        // Sharding, from the variables build systems set.
        {{"--list"},
         {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "1"}},
         [](RunSettings& s) {
             s.list_only = true;
             // The index comes first and the total second: shard 1 of 3.
             s.shard = zelk::detail::ShardSpec{1, 3};
         }},
        // Time limits.
        {with_unstable({"--report-time"}), kBootstrap,
         [](RunSettings& s) { s.time_limits = zelk::detail::TestTimeLimits{}; }},
        {with_unstable({"--ensure-time"}),
         {{"ZELKC_BOOTSTRAP", "1"}, {"ZELK_TEST_TIME_UNIT", "5,7"}},
         [](RunSettings& s) {
             // --ensure-time brings in the time limits even without --report-time. The variable's
             // "5,7" gives a warning at 5 ms and the critical limit at 7 ms for unit tests; the
             // other two kinds keep their default limits.
             s.time_limits = zelk::detail::TestTimeLimits{};
             s.time_limits->unit = {zelk::Duration::from_millis(5), zelk::Duration::from_millis(7)};
             s.time_limits->ensure_time = true;
         }},
        {with_unstable({"--report-time", "--ensure-time"}), kBootstrap,
         [](RunSettings& s) {
             s.time_limits = zelk::detail::TestTimeLimits{};
             s.time_limits->ensure_time = true;
         }},
        // Malformed time variables are harmless without the time options.
        {{}, {{"ZELK_TEST_TIME_UNIT", "oops"}}, [](RunSettings&) {}},
        {with_unstable({}),
         {{"ZELKC_BOOTSTRAP", "1"}, {"ZELK_TEST_TIME_DOCTEST", "9,1"}},
         [](RunSettings&) {}},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(describe(c.options));
        Parse parse(c.options, c.env);
        // Prints the rejection text when a row is refused by mistake. As an ASSERT it also ends
        // the whole test, so rows after the failing one are not tried.
        ASSERT_EQ(kind_name(parse.outcome.kind), "Accepted") << parse.outcome.message;
        RunSettings expected;
        // The row's function edits a fresh default object, so a setting the parser changed without
        // being asked shows up as a difference as well.
        c.expect(expected);
        expect_same_settings(parse.outcome.configuration.settings, expected);
        EXPECT_EQ(parse.out.bytes(), "");
        EXPECT_EQ(parse.err.bytes(), "");
    }
}

TEST(ParseCommandLine, VariablesOfDisallowedFeaturesAreNotRead) {
    // Both values are malformed, so reading either as a number or a time would end the parse. The
    // lookup's record then shows directly that the names were not even asked for.
    Parse parse({}, {{"ZELK_TEST_SHUFFLE_SEED", "x"}, {"ZELK_TEST_TIME_UNIT", "x"}});
    EXPECT_EQ(kind_name(parse.outcome.kind), "Accepted");
    for (const char* name :
         {"ZELKC_BOOTSTRAP", "ZELK_TEST_SHUFFLE", "ZELK_TEST_SHUFFLE_SEED", "ZELK_TEST_TIME_UNIT",
          "ZELK_TEST_TIME_INTEGRATION", "ZELK_TEST_TIME_DOCTEST"}) {
        EXPECT_FALSE(parse.env.was_read(name)) << name;
    }
    // Shows that the record does fill up, without which the checks above would pass for a lookup
    // that was never called.
    EXPECT_TRUE(parse.env.was_read("ZELK_TEST_NOCAPTURE"));
}

TEST(ParseCommandLine, EmptyArgumentListGivesDefaults) {
    FakeEnvironment env;
    FakeOutput out;
    FakeOutput err;
    // The list lacks even a program name, so skipping the first argument must not run past the
    // end.
    ParseOutcome outcome = zelk::detail::parse_command_line({}, {env.lookup(), out, err});
    ASSERT_EQ(kind_name(outcome.kind), "Accepted");
    expect_same_settings(outcome.configuration.settings, RunSettings{});
}

TEST(ParseCommandLine, MalformedSeedVariableRaisesAFailure) {
    FakeEnvironment env{{"ZELKC_BOOTSTRAP", "1"}, {"ZELK_TEST_SHUFFLE_SEED", "12x"}};
    FakeOutput out;
    FakeOutput err;
    const ParseOutcome outcome =
        zelk::detail::parse_command_line({"prog", "-Zunstable-options"}, {env.lookup(), out, err});
    // The kind differs from that of a bad command line: the options here are fine, and the fault
    // lies in the variable.
    EXPECT_EQ(variable_rejection(outcome), "ZELK_TEST_SHUFFLE_SEED is `12x`, should be a number.");
    // Its report names the check's place, as the panic it once was did.
    EXPECT_STREQ(outcome.site.file_name(), "library/zelk/cli/src/command_line.cpp");
}

TEST(ParseCommandLine, MalformedTimeVariableRaisesOnlyWithTimeOptions) {
    // In the first row the text is split at the comma and the blank stays with the 1, so "1 " is
    // no number. In the second both numbers are valid, but a warning at 3 would come after the
    // critical limit of 2. The third has no comma at all and does no harm, because no time option
    // was given.
    const struct {
        std::vector<std::string> options;
        const char* variable;
        const char* value;
        std::optional<std::string> raised;
    } cases[] = {
        {{"prog", "-Zunstable-options", "--report-time"},
         "ZELK_TEST_TIME_INTEGRATION",
         "1 ,2",
         "Duration value in variable ZELK_TEST_TIME_INTEGRATION is expected to be a number, "
         "but got 1 "},
        {{"prog", "-Zunstable-options", "--ensure-time"},
         "ZELK_TEST_TIME_DOCTEST",
         "3,2",
         "Test execution warn time should be less or equal to the critical time"},
        {{"prog", "-Zunstable-options"}, "ZELK_TEST_TIME_UNIT", "3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.options));
        FakeEnvironment env{{"ZELKC_BOOTSTRAP", "1"}, {c.variable, c.value}};
        FakeOutput out;
        FakeOutput err;
        EXPECT_EQ(variable_rejection(
                      zelk::detail::parse_command_line(c.options, {env.lookup(), out, err})),
                  c.raised);
    }
}

TEST(ParseCommandLine, LogfileIsAcceptedWithADeprecationWarning) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--logfile", "out.log"},
          std::vector<std::string>{"--logfile=out.log"}}) {
        SCOPED_TRACE(describe(options));
        Parse parse(options);
        ASSERT_EQ(kind_name(parse.outcome.kind), "Accepted");
        EXPECT_EQ(parse.outcome.configuration.settings.log_file,
                  std::optional<std::string>("out.log"));
        // The expected text has no line break at its end, and it goes to the error stream only.
        EXPECT_EQ(parse.err.bytes(), "warning: `--logfile` is deprecated");
        EXPECT_EQ(parse.out.bytes(), "");
    }
}

TEST(ParseCommandLine, RejectedLogfileLineWritesNoWarning) {
    // The warning must wait until the whole line is accepted. Here the log file is read correctly,
    // but the bad colour turns the line down, and only the rejection may be reported.
    Parse parse({"--logfile", "out.log", "--color=bad"});
    EXPECT_EQ(kind_name(parse.outcome.kind), "Rejected");
    EXPECT_EQ(parse.err.bytes(), "");
}

// A program's permission (the GoogleTest front end's, for --gtest_shuffle) stands in
// for ZELKC_BOOTSTRAP at the -Z gate and nowhere else; the variable still opens the
// gate without it.
TEST(ParseCommandLine, ProgramPermissionOpensTheUnstableGate) {
    const std::string closed = "the option `Z` is only accepted on the nightly compiler";
    // The rows with -Zunstable-options cover the four combinations of variable and permission. The
    // gate stays shut only when both are missing, and having both is no conflict.
    const struct {
        std::vector<std::string> options;
        Env env;
        bool permitted;
        std::string rejection; // empty: accepted
    } cases[] = {
        {{"-Zunstable-options", "--shuffle-seed", "7"}, {}, true, ""},
        {{"-Zunstable-options", "--shuffle-seed", "7"}, {}, false, closed},
        {{"-Zunstable-options", "--shuffle-seed", "7"}, kBootstrap, false, ""},
        {{"-Zunstable-options", "--shuffle-seed", "7"}, kBootstrap, true, ""},
        // Without -Z the unstable options stay closed; -Z's value is still checked.
        {{"--shuffle-seed", "7"},
         {},
         true,
         "The \"shuffle-seed\" option is only accepted on "
         "the nightly compiler with -Z unstable-options"},
        {{"--fail-fast"}, {}, true, unstable_flag("fail-fast")},
        {{"-Zstable-options"}, {}, true, "Unrecognized option to `Z`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.options) + (c.permitted ? "permitted" : "not permitted"));
        FakeEnvironment env(c.env);
        FakeOutput out;
        FakeOutput err;
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.begin(), "prog");
        const ParseOutcome outcome = zelk::detail::parse_command_line(
            arguments, {env.lookup(), out, err, permission(c.permitted)});
        if (c.rejection.empty()) {
            ASSERT_EQ(kind_name(outcome.kind), "Accepted") << outcome.message;
            // The rows that are accepted all pass 7, so the seed shows that the unstable option
            // took effect and was not merely tolerated.
            EXPECT_EQ(outcome.configuration.settings.shuffle_seed, std::optional<std::uint64_t>(7));
        } else {
            ASSERT_EQ(kind_name(outcome.kind), "Rejected");
            EXPECT_EQ(outcome.message, c.rejection);
        }
    }
}

/// Removes a variable from the process environment for one scope.
class WithoutVariable {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; a string
    // literal does. The change applies to the whole process, so no other thread should be using
    // the environment while the object is created or destroyed.
    explicit WithoutVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            // Copied into a string before the removal, because the pointer from getenv may no
            // longer be valid once the environment changes.
            saved_ = value;
        }
        set(nullptr);
    }
    // A variable that was absent at the start is removed again; one that was set, even to an empty
    // text, gets its old value back.
    ~WithoutVariable() { set(saved_ ? saved_->c_str() : nullptr); }
    // A copy would put the old value back a second time, possibly after other code had changed the
    // variable.
    WithoutVariable(const WithoutVariable&) = delete;
    WithoutVariable& operator=(const WithoutVariable&) = delete;

private:
    void set(const char* value) {
#if defined(_WIN32)
        // On Windows, giving a variable an empty value removes it, so null and empty come to the
        // same thing here.
        _putenv_s(name_, value == nullptr ? "" : value);
#else
        // Elsewhere an empty value and an absent variable are different, and removal needs a call
        // of its own. The final 1 lets setenv replace a value that is already there.
        if (value == nullptr) {
            ::unsetenv(name_);
        } else {
            ::setenv(name_, value, 1);
        }
#endif
    }
    const char* name_;
    std::optional<std::string> saved_;
};

/// The process's own environment, as harness_main looks it up.
zelk::detail::EnvLookup process_environment() {
    // Captures nothing, so unlike the fake environment's lookup it does not depend on an object
    // staying alive.
    return [](const char* name) { return zelk::detail::platform::env_text(name); };
}

TEST(ParseCommandLine, ProgramPermissionOpensUnstableOptionsInTheRealEnvironment) {
    // Needs a name to last until the end of the test; an unnamed temporary would restore the
    // variable at the end of this statement. Without the removal, a ZELKC_BOOTSTRAP set by the
    // build would open the gate and the first parse would be accepted.
    const WithoutVariable bootstrap("ZELKC_BOOTSTRAP");
    const std::vector<std::string> arguments = {"prog", "-Zunstable-options", "--shuffle-seed",
                                                "7"};
    FakeOutput out;
    FakeOutput err;
    // The two parses get the same arguments and the same environment, so the permission alone can
    // explain the different outcomes.
    const ParseOutcome before =
        zelk::detail::parse_command_line(arguments, {process_environment(), out, err});
    const ParseOutcome after = zelk::detail::parse_command_line(
        arguments, {process_environment(), out, err, permission(true)});
    EXPECT_EQ(kind_name(before.kind), "Rejected");
    EXPECT_EQ(before.message, "the option `Z` is only accepted on the nightly compiler");
    ASSERT_EQ(kind_name(after.kind), "Accepted") << after.message;
    EXPECT_EQ(after.configuration.settings.shuffle_seed, std::optional<std::uint64_t>(7));
    // The program's defaults travel on with the accepted configuration, so later code can still
    // see the permission.
    EXPECT_TRUE(after.configuration.program.unstable_options_permitted);
}

TEST(ParseCommandLine, RealEnvironmentRejectsUnknownOptions) {
    FakeOutput out;
    FakeOutput err;
    ParseOutcome outcome =
        zelk::detail::parse_command_line({"prog", "--bogus"}, {process_environment(), out, err});
    EXPECT_EQ(kind_name(outcome.kind), "Rejected");
    EXPECT_EQ(outcome.message, "Unrecognized option: 'bogus'");
}

} // namespace

namespace {

TEST(HarnessOption, FrontEndsReadTheOptionTable) {
    using zelk::HarnessOption;
    // The lookup takes one option exactly as written, dashes included. A bare "skip", the bundle
    // "-qh" and the joined "--skip=x" are therefore unknown, although the parser accepts the last
    // two on a command line. A one-letter name also works with two dashes, as "--h" and "--Z"
    // show.
    const struct {
        const char* written;
        HarnessOption kind;
    } cases[] = {
        {"-q", HarnessOption::Flag},
        {"-h", HarnessOption::Flag},
        {"--quiet", HarnessOption::Flag},
        {"--h", HarnessOption::Flag},
        {"--nocapture", HarnessOption::Flag},
        {"-Z", HarnessOption::TakesValue},
        {"--Z", HarnessOption::TakesValue},
        {"--skip", HarnessOption::TakesValue},
        {"--test-threads", HarnessOption::TakesValue},
        {"--shuffle-seed", HarnessOption::TakesValue},
        {"--shuffle", HarnessOption::Flag},
        {"-x", HarnessOption::Unknown},
        {"--bogus", HarnessOption::Unknown},
        {"--", HarnessOption::Unknown},
        {"-", HarnessOption::Unknown},
        {"skip", HarnessOption::Unknown},
        {"-qh", HarnessOption::Unknown},
        {"--skip=x", HarnessOption::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zelk::harness_option(c.written), c.kind) << c.written;
    }
    // Every row of the table answers as the parser reads it.
    for (const zelk::detail::OptionSpec& spec : zelk::detail::option_table()) {
        // Anything that is not a plain flag takes a value, whether or not it may be repeated.
        const HarnessOption expected = spec.occurrence == zelk::detail::OptionOccurrence::Flag
                                           ? HarnessOption::Flag
                                           : HarnessOption::TakesValue;
        // An option may lack one of its names: an empty long name or a zero short name marks the
        // gap. Without the two tests, the loop would look up "--" or a dash followed by a zero
        // byte.
        if (!spec.long_name.empty()) {
            EXPECT_EQ(zelk::harness_option("--" + std::string(spec.long_name)), expected)
                << spec.long_name;
        }
        if (spec.short_name != '\0') {
            // The dash has to be a std::string: adding a char to a string literal would move a
            // pointer instead of appending a letter.
            EXPECT_EQ(zelk::harness_option(std::string("-") + spec.short_name), expected)
                << spec.short_name;
        }
    }
}

} // namespace
