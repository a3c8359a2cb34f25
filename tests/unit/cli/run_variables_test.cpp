// The variables a run reads, and their way into the configuration record: each
// variable and value against the field it sets or the message that rejects it, the
// order in which they are judged, the program's defaults for unset ones, and when a
// rejection shows.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/configuration.hpp"
#include "cli/run_variables.hpp"
#include "cli_support.hpp"
#include "harness/program_defaults.hpp"
#include "support/fake_output.hpp"
#include "zelk/runtime.hpp"

namespace {

using cli_support::FakeEnvironment;
using cli_support::rejection_of;
using test_support::FakeOutput;
using zelk::detail::FromEnvironment;
using zelk::detail::ParseOutcome;
using zelk::detail::ProgramDefaults;
using zelk::detail::RunSettings;
using zelk::detail::RunVariables;

// Compared as a whole string with the site of each rejection in the variable table, not just those
// of the thread count. The timeout, reuse and isolation checks must therefore report this same
// path, spelled exactly this way.
constexpr const char* kThreadCountSource = "library/zelk/cli/src/thread_count.cpp";

/// One variable set to one value: the resolved record, compared field by field with
/// the defaults changed by `expect`, or the rejection's message.
struct VariableCase {
    const char* variable;
    const char* value;
    /// Empty: accepted with `expected`.
    std::string rejection;
    // Rejection rows leave this out; it then keeps the defaults and is not compared.
    RunVariables expected{};
};

// Fields other than the count keep the defaults of `RunVariables`, so a row built from this also
// asserts that setting the thread count changes nothing else.
RunVariables with_threads(std::size_t threads) {
    RunVariables v;
    v.threads = threads;
    return v;
}

// The 4 is the processor count that the table test passes in: with ZELK_TEST_THREADS unset, the
// count falls back to it. Change one and the other has to follow.
RunVariables with_timeout(std::uint64_t seconds) {
    RunVariables v = with_threads(4);
    v.timeout_seconds = seconds;
    return v;
}

// Both modes are given, so a row for one variable also states that the other mode stayed false.
// The 4 is the table test's processor count, as in `with_timeout`.
RunVariables with_modes(bool reuse, bool isolate) {
    RunVariables v = with_threads(4);
    v.reuse_threads = reuse;
    v.isolate_processes = isolate;
    return v;
}

// The value is quoted exactly as it was set, with no trimming. An empty one gives
// "ZELK_TEST_THREADS is ``, should be a positive integer."
std::string threads_message(const std::string& value) {
    return "ZELK_TEST_THREADS is `" + value + "`, should be a positive integer.";
}

std::string timeout_message(const std::string& value) {
    return "ZELK_TEST_TIMEOUT is `" + value + "`, should be a positive integer.";
}

// The two mode variables take a fixed set of words and so have their own endings, where the thread
// count and the timeout share "a positive integer".
std::string reuse_message(const std::string& value) {
    return "ZELK_TEST_REUSE_THREADS is `" + value + "`, should be 0 or 1.";
}

std::string isolation_message(const std::string& value) {
    return "ZELK_TEST_ISOLATION is `" + value + "`, should be thread or process.";
}

// Accepted rows come first, then the rejected values per variable. Numbers may carry a plus sign
// and leading zeros and are read as decimal: "0600" is 600 seconds, not the octal 384. The largest
// timeout accepted here is 4294967296, which is 2 to the power 32, so the result needs a field
// wider than 32 bits.
std::vector<VariableCase> variable_cases() {
    std::vector<VariableCase> cases = {
        {"ZELK_TEST_THREADS", "1", "", with_threads(1)},
        {"ZELK_TEST_THREADS", "+8", "", with_threads(8)},
        {"ZELK_TEST_THREADS", "007", "", with_threads(7)},
        {"ZELK_TEST_TIMEOUT", "1", "", with_timeout(1)},
        {"ZELK_TEST_TIMEOUT", "+30", "", with_timeout(30)},
        {"ZELK_TEST_TIMEOUT", "0600", "", with_timeout(600)},
        {"ZELK_TEST_TIMEOUT", "4294967296", "", with_timeout(4294967296)},
        {"ZELK_TEST_REUSE_THREADS", "1", "", with_modes(true, false)},
        {"ZELK_TEST_REUSE_THREADS", "0", "", with_modes(false, false)},
        {"ZELK_TEST_ISOLATION", "process", "", with_modes(false, true)},
        {"ZELK_TEST_ISOLATION", "thread", "", with_modes(false, false)},
    };
    // An empty value counts as set and is rejected; it does not fall back to the processor count.
    // The last value is 2 to the power 64, one more than a 64-bit unsigned integer can hold, and
    // must be refused instead of wrapping round to 0.
    for (const char* bad : {"0", "-1", "", "8x", "+", "18446744073709551616"}) {
        cases.push_back({"ZELK_TEST_THREADS", bad, threads_message(bad)});
    }
    // 4294967297 is one past the accepted 4294967296, so the two rows together fix the upper
    // limit. Units, fractions and a leading space are refused as well.
    for (const char* bad : {"0", "-1", "", "1s", "1.5", "+", "4294967297", " 1"}) {
        cases.push_back({"ZELK_TEST_TIMEOUT", bad, timeout_message(bad)});
    }
    // The text has to match exactly: "01" is refused here although "007" is a valid thread count,
    // because this value is compared as a word and not read as a number.
    for (const char* bad : {"", "2", "yes", "true", " 1", "01", "1 "}) {
        cases.push_back({"ZELK_TEST_REUSE_THREADS", bad, reuse_message(bad)});
    }
    // Case, longer words and surrounding spaces all count, so nothing is folded or trimmed before
    // the comparison.
    for (const char* bad : {"", "Process", "processes", "fork", "1", " thread", "thread "}) {
        cases.push_back({"ZELK_TEST_ISOLATION", bad, isolation_message(bad)});
    }
    return cases;
}

// EXPECT and not ASSERT, so one wrong field does not hide the others. A field added to
// `RunVariables` needs a line here, or the table will not check it.
void expect_same_variables(const RunVariables& actual, const RunVariables& expected) {
    EXPECT_EQ(actual.threads, expected.threads);
    EXPECT_EQ(actual.timeout_seconds, expected.timeout_seconds);
    EXPECT_EQ(actual.reuse_threads, expected.reuse_threads);
    EXPECT_EQ(actual.isolate_processes, expected.isolate_processes);
}

TEST(RunVariables, EachVariableAndValueGivesItsFieldOrItsRejection) {
    for (const VariableCase& c : variable_cases()) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // A fresh environment holding a single variable: the other three are unset, so whatever
        // differs from the defaults comes from this row.
        FakeEnvironment env{{c.variable, c.value}};
        const FromEnvironment<RunVariables> read =
            zelk::detail::run_variables_with(RunSettings{}, env.lookup(), 4, ProgramDefaults{});
        if (c.rejection.empty()) {
            // This has to stop the test before `value()` is reached on a rejection. The streamed
            // `error()` is evaluated only when the assertion fails, that is, when there is an
            // error to read.
            ASSERT_TRUE(read.has_value()) << read.error().message;
            expect_same_variables(read.value(), c.expected);
        } else {
            ASSERT_EQ(rejection_of(read), c.rejection);
            // Its report names the place of the check, as the panic it replaces did.
            EXPECT_STREQ(read.error().site.file_name(), kThreadCountSource);
            // The line just has to be known. Its number is left open so that edits to the named
            // source do not break the table.
            EXPECT_GT(read.error().site.line(), 0U);
        }
    }
}

// The order of precedence, with three different numbers to tell the sources apart: the option's 3
// beats both the malformed variable and the 8 processors.
TEST(RunVariables, TheOptionThenTheVariableThenTheProcessors) {
    FakeEnvironment junk{{"ZELK_TEST_THREADS", "junk"}};
    EXPECT_EQ(zelk::detail::thread_count_with(3, junk.lookup(), 8).value(), 3U);
    // The variable is not even read when the option gives the count.
    EXPECT_FALSE(junk.was_read("ZELK_TEST_THREADS"));
    FakeEnvironment none;
    EXPECT_EQ(zelk::detail::thread_count_with(std::nullopt, none.lookup(), 8).value(), 8U);
    // A processor count of 0 still gives one thread, so a run is never left without any.
    EXPECT_EQ(zelk::detail::thread_count_with(std::nullopt, none.lookup(), 0).value(), 1U);
    FakeEnvironment eight{{"ZELK_TEST_THREADS", "+8"}};
    // The variable is not capped by the processors: 8 threads are granted on 2.
    EXPECT_EQ(zelk::detail::thread_count_with(std::nullopt, eight.lookup(), 2).value(), 8U);
    // The same environment that was harmless beside the option is now read, and the bad value is
    // rejected instead of giving way to the 2 processors. This call must stay below the `was_read`
    // check, since it reads the variable in that same object.
    EXPECT_EQ(rejection_of(zelk::detail::thread_count_with(std::nullopt, junk.lookup(), 2)),
              threads_message("junk"));
}

// Runs through all four pairs of program defaults, first with nothing set and then with both
// variables set to the opposite. With reuse true and isolation false, for example, the variables
// are "0" and "process" and the result is false and true.
TEST(RunVariables, UnsetModesAreTheProgramsOwnChoice) {
    for (const bool reuse : {false, true}) {
        for (const bool isolate : {false, true}) {
            SCOPED_TRACE(std::to_string(reuse) + std::to_string(isolate));
            ProgramDefaults program;
            program.reuse_threads = reuse;
            program.isolate_processes = isolate;
            FakeEnvironment none;
            const FromEnvironment<RunVariables> read =
                zelk::detail::run_variables_with(RunSettings{}, none.lookup(), 2, program);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read.value().reuse_threads, reuse);
            EXPECT_EQ(read.value().isolate_processes, isolate);
            // A variable overrides the program's choice either way.
            FakeEnvironment set{{"ZELK_TEST_REUSE_THREADS", reuse ? "0" : "1"},
                                {"ZELK_TEST_ISOLATION", isolate ? "thread" : "process"}};
            const FromEnvironment<RunVariables> overridden =
                zelk::detail::run_variables_with(RunSettings{}, set.lookup(), 2, program);
            ASSERT_TRUE(overridden.has_value());
            EXPECT_EQ(overridden.value().reuse_threads, !reuse);
            EXPECT_EQ(overridden.value().isolate_processes, !isolate);
        }
    }
}

// Threads are judged first, then timeout, reuse and isolation. Each row drops the variable that
// the row before it reported, so the next in order comes to light. The entries are listed in
// reverse, so a result that followed the order of setting would fail.
TEST(RunVariables, TheFirstMalformedInReadingOrderIsRejected) {
    const struct {
        std::vector<std::pair<const std::string, std::string>> variables;
        std::string rejection;
    } cases[] = {
        {{{"ZELK_TEST_ISOLATION", "fork"},
          {"ZELK_TEST_REUSE_THREADS", "2"},
          {"ZELK_TEST_TIMEOUT", "0"},
          {"ZELK_TEST_THREADS", "x"}},
         threads_message("x")},
        {{{"ZELK_TEST_ISOLATION", "fork"},
          {"ZELK_TEST_REUSE_THREADS", "2"},
          {"ZELK_TEST_TIMEOUT", "0"}},
         timeout_message("0")},
        {{{"ZELK_TEST_ISOLATION", "fork"}, {"ZELK_TEST_REUSE_THREADS", "2"}}, reuse_message("2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rejection);
        FakeEnvironment env;
        for (const auto& [name, value] : c.variables) {
            env.set(name, value);
        }
        EXPECT_EQ(rejection_of(zelk::detail::run_variables_with(RunSettings{}, env.lookup(), 2,
                                                                ProgramDefaults{})),
                  c.rejection);
    }
}

/// One parse with the program name "prog" in front of `options`.
ParseOutcome parse(FakeEnvironment& env, std::vector<std::string> options,
                   ProgramDefaults program = {}) {
    // `options` is the function's own copy, so the caller's list stays without the name.
    options.insert(options.begin(), "prog");
    FakeOutput out;
    FakeOutput err;
    // The 6 is the processor count of the context, which is the thread count to expect when
    // neither the option nor the variable gives one. Both outputs end with this call, so tests
    // judge a parse by its outcome and by what `env` recorded as read.
    return zelk::detail::parse_command_line(options, {env.lookup(), out, err, program, 6});
}

TEST(RunConfiguration, AMalformedRunVariableIsKeptForTheRunAndTheParseSucceeds) {
    // A listing (or a child of the process mode) never looks at these variables, so the
    // command line is accepted and the rejection waits in the record.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--list"}}) {
        FakeEnvironment env{{"ZELK_TEST_THREADS", "8x"}};
        const ParseOutcome outcome = parse(env, options);
        // Accepted does not mean that the run variables are good: whoever uses them must check
        // `run_variables` before taking its value.
        ASSERT_EQ(outcome.kind, ParseOutcome::Kind::Accepted) << outcome.message;
        EXPECT_EQ(rejection_of(outcome.configuration.run_variables), threads_message("8x"));
    }
}

// Each field draws on a different source: threads from the context's processors, timeout from the
// environment, reuse from the program's defaults. The watch period has no part in the resolving
// and arrives unchanged in the record's own `program`.
TEST(RunConfiguration, TheParseResolvesTheRunVariablesWithItsContext) {
    FakeEnvironment env{{"ZELK_TEST_TIMEOUT", "9"}};
    ProgramDefaults program;
    program.reuse_threads = true;
    program.watch_period = std::chrono::milliseconds(300);
    const ParseOutcome outcome = parse(env, {}, program);
    ASSERT_EQ(outcome.kind, ParseOutcome::Kind::Accepted);
    const zelk::detail::RunConfiguration& configuration = outcome.configuration;
    ASSERT_TRUE(configuration.run_variables.has_value());
    EXPECT_EQ(configuration.run_variables.value().threads, 6U); // the context's processors
    EXPECT_EQ(configuration.run_variables.value().timeout_seconds, 9U);
    EXPECT_TRUE(configuration.run_variables.value().reuse_threads);
    EXPECT_EQ(configuration.program.watch_period, std::chrono::milliseconds(300));

    FakeEnvironment threads{{"ZELK_TEST_THREADS", "5"}};
    // The option reaches the resolving through the parse: 2 wins over the variable's 5 and the
    // context's 6.
    const ParseOutcome given = parse(threads, {"--test-threads", "2"});
    ASSERT_EQ(given.kind, ParseOutcome::Kind::Accepted);
    EXPECT_EQ(given.configuration.run_variables.value().threads, 2U);
}

// Both values are malformed, but they would show differently. The shard total would end the parse,
// while the thread count would merely wait in the record, so the outcome's kind alone cannot prove
// that it was left unread. Hence the check of each name.
TEST(RunConfiguration, TheHelpScreenReadsNoVariable) {
    FakeEnvironment env{{"ZELK_TEST_THREADS", "8x"}, {"TEST_TOTAL_SHARDS", "0"}};
    const ParseOutcome outcome = parse(env, {"--help"});
    EXPECT_EQ(outcome.kind, ParseOutcome::Kind::HelpShown);
    for (const char* name : {"ZELK_TEST_THREADS", "ZELK_TEST_TIMEOUT", "ZELK_TEST_REUSE_THREADS",
                             "ZELK_TEST_ISOLATION", "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX"}) {
        EXPECT_FALSE(env.was_read(name)) << name;
    }
}

// Unlike the run variables, these end the parse at once, even for a listing, and the message and
// site stand in the outcome itself. In the first row the total of 0 is reported for its missing
// index, not for being zero.
TEST(RunConfiguration, VariablesReadWithTheOptionsEndTheParse) {
    const struct {
        std::vector<std::string> options;
        std::pair<const std::string, std::string> variable;
        std::string rejection;
        const char* source;
    } cases[] = {
        {{},
         {"TEST_TOTAL_SHARDS", "0"},
         "TEST_TOTAL_SHARDS is `0`, but TEST_SHARD_INDEX is not set.",
         "library/zelk/cli/src/shard_variables.cpp"},
        {{"--list"},
         {"TEST_SHARD_INDEX", "1"},
         "TEST_SHARD_INDEX is `1`, but TEST_TOTAL_SHARDS is not set.",
         "library/zelk/cli/src/shard_variables.cpp"},
        {{"-Zunstable-options"},
         {"ZELK_TEST_SHUFFLE_SEED", "-1"},
         "ZELK_TEST_SHUFFLE_SEED is `-1`, should be a number.",
         "library/zelk/cli/src/command_line.cpp"},
        {{"-Zunstable-options", "--report-time"},
         {"ZELK_TEST_TIME_UNIT", "500"},
         "Duration variable ZELK_TEST_TIME_UNIT expected to have 2 numbers separated by comma, "
         "but got 500",
         "library/zelk/cli/src/time_limits.cpp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rejection);
        FakeEnvironment env{{"ZELKC_BOOTSTRAP", "1"}, c.variable};
        const ParseOutcome outcome = parse(env, c.options);
        ASSERT_EQ(outcome.kind, ParseOutcome::Kind::VariableRejected);
        EXPECT_EQ(outcome.message, c.rejection);
        EXPECT_STREQ(outcome.site.file_name(), c.source);
    }
}

// `plan_run` joins two sources: fail-fast and the watch period come from the configuration, the
// rest from variables that have already been unwrapped. Isolation arrives with the variables but
// ends up in the plan's settings.
TEST(RunConfiguration, ThePlanTakesTheResolvedVariables) {
    zelk::detail::RunConfiguration configuration;
    configuration.settings.fail_fast = true;
    configuration.program.watch_period = std::chrono::seconds(2);
    RunVariables variables;
    variables.threads = 3;
    variables.timeout_seconds = 7;
    variables.reuse_threads = true;
    const zelk::detail::RunPlan plan = zelk::detail::plan_run(configuration, variables);
    EXPECT_TRUE(plan.settings.fail_fast);
    EXPECT_FALSE(plan.settings.isolate_processes);
    EXPECT_EQ(plan.threads, 3U);
    EXPECT_EQ(plan.timeout_seconds, 7U);
    EXPECT_TRUE(plan.reuse_threads);
    EXPECT_EQ(plan.watch_period, std::chrono::seconds(2));
    // Child processes take the place of reused threads.
    variables.isolate_processes = true;
    // `reuse_threads` is still true in the variables here, so the plan itself must turn it off
    // when isolation is on.
    const zelk::detail::RunPlan isolated = zelk::detail::plan_run(configuration, variables);
    EXPECT_TRUE(isolated.settings.isolate_processes);
    EXPECT_FALSE(isolated.reuse_threads);
}

} // namespace

namespace {

/// Puts the program's record back as the executable had it.
class ProgramDefaultsRestored {
public:
    // Takes a copy, because `program_defaults()` gives access to the very record that the setters
    // change.
    ProgramDefaultsRestored() : saved_(zelk::detail::program_defaults()) {}
    ~ProgramDefaultsRestored() {
        // Runs on every way out of the test's scope, a failed assertion included. The record is
        // restored through its setters, one call per field, so a field added to it needs its own
        // call here.
        zelk::set_test_thread_reuse_default(saved_.reuse_threads);
        zelk::set_test_process_isolation_default(saved_.isolate_processes);
        // The setter is given milliseconds, and the explicit cast also compiles if the record
        // keeps a finer unit. Any fraction of a millisecond would then be cut off.
        zelk::set_long_running_watch_period(
            std::chrono::duration_cast<std::chrono::milliseconds>(saved_.watch_period));
    }
    // A copy would restore the record a second time, at the end of its own lifetime. Deleting the
    // copy operations also leaves the class without implicit moves.
    ProgramDefaultsRestored(const ProgramDefaultsRestored&) = delete;
    ProgramDefaultsRestored& operator=(const ProgramDefaultsRestored&) = delete;

private:
    ProgramDefaults saved_;
};

TEST(ProgramDefaultsRecord, ThePublicSettersWriteTheOneRecord) {
    // Must come before the first setter, so that it saves the untouched values. Without it the
    // changes would leak into tests that run later in the same process.
    const ProgramDefaultsRestored restored;
    // Bound by reference on purpose: the expectations below see the setters' effect through it,
    // where a copy would go on showing the old values.
    const ProgramDefaults& program = zelk::detail::program_defaults();
    zelk::set_test_thread_reuse_default(true);
    zelk::set_test_process_isolation_default(true);
    zelk::set_long_running_watch_period(std::chrono::milliseconds(250));
    EXPECT_TRUE(program.reuse_threads);
    EXPECT_TRUE(program.isolate_processes);
    EXPECT_EQ(program.watch_period, std::chrono::milliseconds(250));
    // Setting both back to false shows that the setters write the value they are given. One
    // direction alone could pass merely because the executable had started with that value.
    zelk::set_test_thread_reuse_default(false);
    zelk::set_test_process_isolation_default(false);
    EXPECT_FALSE(program.reuse_threads);
    EXPECT_FALSE(program.isolate_processes);
}

} // namespace
