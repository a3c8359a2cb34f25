// The GoogleTest front end (zelk::gtest), seen from outside: the fixture programs of
// tests/gtest/fixtures, compiled against it, are run and their reports compared
// whole. One table per family of checks gives each failing test's exact report; the
// structure fixture shows the order of set-up and tear-down, skipping in SetUp, the
// names of parameterised and typed tests and the mapping of GoogleTest's flags.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

// Runs the fixture programs as child processes and compares what they print and the status they
// return with the expected reports. The tables of failing checks share a single run of the checks
// fixture, whose JSON events become a map from test name to outcome. Before a comparison, captured
// texts lose the parts that vary between runs and machines, and the line of a check is found
// through a marker in the fixture's source. The later tests start runs of their own with chosen
// flags and variables and look at the status, the printed text or the files written. The fixtures
// have to be built before these tests run, and the checks fixture's source must be readable.
const std::string kFixtures = std::string(ZELK_BINARY_DIR) + "/tests/gtest/";
const std::string kChecksSource =
    std::string(ZELK_SOURCE_DIR) + "/tests/gtest/fixtures/gtest_checks.cpp";

struct ProgramRun {
    // Stays -1 when the program could not be started or did not exit normally, so it never equals
    // an expected 0 or 1.
    int status = -1;
    std::string out;
};

/// Runs a fixture program through the shell; `env` is put before it, stderr dropped
/// unless `with_stderr` (then it goes where stdout goes).
ProgramRun run_fixture(const std::string& program, const std::string& arguments,
                       const std::string& env = "", bool with_stderr = false) {
    // The parts are joined without quoting and read by the shell, so an argument with special
    // characters has to bring its own quotes. As env simply comes first, it can hold assignments
    // such as GTEST_REPEAT=2 or a command such as env -u NAME.
    const std::string command = env + " " + kFixtures + program + " " + arguments +
                                (with_stderr ? " 2>&1" : " 2>/dev/null");
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t got = 0;
    // The pipe is read to its end before it is closed; closing it earlier would lose output and
    // could end the child with a broken pipe.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, got);
    }
    const int status = pclose(pipe);
    // pclose gives a wait status, from which the exit code has to be extracted. A program ended by
    // a signal has no exit code and gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// The thread id and the folders of the path vary from run to run, and the column of
/// a check is where the compiler puts it in the macro's expansion (GCC: the macro's
/// name; Clang: further in), so only the line is compared.
std::string normalised(const std::string& text) {
    // Replaces the id and drops the path up to its last slash: "(4711) panicked at
    // /src/a/b.cpp:7:9:" becomes "(N) panicked at b.cpp:7:9:". The folder part is optional, so a
    // bare file name matches too.
    static const std::regex id_and_folder(R"(\(\d+\) panicked at (?:[^\n]*/)?)");
    // Keeps the line and puts C for the column, so "b.cpp:7:9:" at the end of a header becomes
    // "b.cpp:7:C:". marked_position writes the same C.
    static const std::regex column(R"((panicked at [^\n]*:\d+):\d+:\n)");
    // The context lines of a trace name a file as well, and they lose its folders in the same way.
    static const std::regex context_folder(R"(context: [^\n]*/)");
    return std::regex_replace(
        std::regex_replace(std::regex_replace(text, id_and_folder, "(N) panicked at "), column,
                           "$1:C:\n"),
        context_folder, "context: ");
}

std::string json_unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as an ordinary character.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'u':
            out += static_cast<char>(std::stoi(text.substr(i + 1, 4), nullptr, 16));
            i += 4;
            break;
        default:
            // A quote, a slash or a backslash after the backslash stands for itself.
            out += c;
        }
    }
    return out;
}

struct Outcome {
    // One of ok, failed and ignored, as the pattern in outcomes_of accepts no other word.
    std::string event;
    std::string text;    // the captured output
    std::string message; // the reason of an ignored test
};

/// Name -> outcome, from the JSON events of a run.
std::map<std::string, Outcome> outcomes_of(const std::string& json) {
    // Inside the quoted parts the pattern takes either an ordinary character or a backslash
    // together with the character after it, so an escaped quote does not end the text. The output
    // and the message are both optional and come out empty when absent. The raw string needs its
    // own delimiter because the pattern itself contains a closing parenthesis followed by a quote.
    static const std::regex event(
        R"re(\{ "type": "test", "name": "([^"]+)", "event": "(ok|failed|ignored)"(?:, "stdout": "((?:[^"\\]|\\.)*)")?(?:, "message": "((?:[^"\\]|\\.)*)")? \})re");
    std::map<std::string, Outcome> outcomes;
    std::istringstream lines(json);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        // The whole line has to match, so events of another shape are passed over.
        if (std::regex_match(line, match, event)) {
            // If a name occurs more than once, its last outcome is the one kept.
            outcomes[match[1]] =
                Outcome{match[2], json_unescaped(match[3]), json_unescaped(match[4])};
        }
    }
    return outcomes;
}

// Runs the checks fixture at the first call and keeps the outcomes until the process ends, so the
// many lookups cost one run. The exit status is not looked at, since the fixture contains tests
// meant to fail. If the program cannot be started the map is empty, and the lookups then report
// the missing names.
const std::map<std::string, Outcome>& checks_outcomes() {
    static const std::map<std::string, Outcome> outcomes = outcomes_of(
        run_fixture("gtest_checks", "-Z unstable-options --format json", "ZELKC_BOOTSTRAP=1").out);
    return outcomes;
}

/// "gtest_checks.cpp:LINE:C" of the check marked `// @marker` in the fixture.
std::string marked_position(const std::string& marker) {
    std::ifstream source(kChecksSource);
    std::string line;
    // Lines are counted from 1, as the reports count them.
    for (int number = 1; std::getline(source, line); ++number) {
        const std::size_t at = line.find("// @" + marker);
        // The name must end the line or be followed by a space, so that a search for
        // Flow.NonFatalGoesOn does not stop at Flow.NonFatalGoesOn#2. The 4 is the length of the
        // slashes, the space and the @ before the name.
        if (at != std::string::npos &&
            (at + 4 + marker.size() == line.size() || line[at + 4 + marker.size()] == ' ')) {
            return "gtest_checks.cpp:" + std::to_string(number) + ":C";
        }
    }
    // The test fails here with the marker's name; the empty position returned only lets the caller
    // go on.
    ADD_FAILURE() << "no marker " << marker;
    return "";
}

// Gives a report in the form normalised() leaves it. The test and the marker are separate because
// a check inside a helper fails under the name of the test that called it.
std::string report(const std::string& test, const std::string& marker, const std::string& message) {
    return "\nthread '" + test + "' (N) panicked at " + marked_position(marker) + ":\n" + message +
           "\n";
}

// The test's name is also the name of the marker at its failing check, so a row needs no position.
struct FailureCase {
    std::string test;
    std::string message;
};

// Compares the whole captured text, so a second report or stray output fails just as a missing
// report does. A name that is not found returns from this function at once and leaves the rows
// after it unchecked.
void expect_reports(const std::vector<FailureCase>& cases) {
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.test);
        const auto found = checks_outcomes().find(c.test);
        ASSERT_NE(found, checks_outcomes().end());
        EXPECT_EQ(found->second.event, "failed");
        EXPECT_EQ(normalised(found->second.text), report(c.test, c.test, c.message));
    }
}

// Looks at the event only; what a passing test printed is not compared.
void expect_passes(const std::string& test) {
    const auto found = checks_outcomes().find(test);
    ASSERT_NE(found, checks_outcomes().end()) << test;
    EXPECT_EQ(found->second.event, "ok") << test;
}

TEST(GtestFrontEnd, BooleanChecks) {
    expect_passes("Boolean.Passes");
    // A failed check for false shows the negated condition and the value it had, while a result
    // object adds its own explanation on a line of its own.
    expect_reports({
        {"Boolean.TrueFails", "assertion failed: value > 1"},
        {"Boolean.FalseFails", "assertion failed: !(value == 1): value 1"},
        {"Boolean.ResultFails", "assertion failed: IsEven(3)\n because: 3 is odd"},
    });
}

TEST(GtestFrontEnd, Comparisons) {
    expect_passes("Compare.Passes");
    expect_reports({
        {"Compare.EqFails", "assertion `left == right` failed: sum\n  left: 2\n right: 3"},
        {"Compare.NeFails", "assertion `left != right` failed\n  left: \"x\"\n right: \"x\""},
        {"Compare.LtFails", "assertion `left < right` failed\n  left: 2\n right: 1"},
        {"Compare.LeFails", "assertion `left <= right` failed\n  left: 3\n right: 2"},
        {"Compare.GtFails", "assertion `left > right` failed\n  left: 1.5\n right: 2.5"},
        // Integers compare by value whatever their signedness: -1 < 0u.
        {"Compare.GeFails", "assertion `left >= right` failed\n  left: -1\n right: 0"},
        // A type's own PrintTo is used to show it.
        {"Compare.PrintToFails",
         "assertion `left == right` failed\n  left: Point(1, 2)\n right: Point(1, 3)"},
        {"Compare.ContainerFails",
         "assertion `left == right` failed\n  left: { 1, 2 }\n right: { 1 }"},
        // A zelk::Printer wins over PrintTo; operator<< comes after both.
        {"Compare.PrinterFails",
         "assertion `left == right` failed\n  left: Ticket #1\n right: Ticket #2"},
        {"Compare.StreamedFails", "assertion `left == right` failed\n  left: 1.5 m\n right: 2 m"},
        // Elements are shown by the same rules.
        {"Compare.PrintToElementsFail",
         "assertion `left == right` failed\n  left: { Point(1, 2) }\n right: {}"},
        {"Compare.NativeCheckUsesPrintTo",
         // A front-end program is a user program: the native check names its operands.
         "assertion `left == right` failed\n  left: Point(1, 2)\n right: Point(1, 3)\n"
         " left expr: (Point{1, 2})\nright expr: (Point{1, 3})"},
    });
}

TEST(GtestFrontEnd, CStringChecks) {
    expect_passes("Strings.Passes");
    // A null pointer is shown as NULL without quotes, which keeps it apart from a text of those
    // letters. The checks that ignore case say so in the first line but show both texts as they
    // were written.
    expect_reports({
        {"Strings.StreqFails",
         "assertion `left == right` failed\n  left: \"abc\"\n right: \"abd\""},
        {"Strings.StrneFails",
         "assertion `left != right` failed\n  left: \"abc\"\n right: \"abc\""},
        {"Strings.StrcaseeqFails",
         "assertion `left == right` failed (ignoring case)\n  left: \"ABC\"\n right: \"abd\""},
        {"Strings.StrcaseneFails",
         "assertion `left != right` failed (ignoring case)\n  left: \"ABC\"\n right: \"abc\""},
        {"Strings.NullFails", "assertion `left == right` failed\n  left: NULL\n right: \"text\""},
    });
}

TEST(GtestFrontEnd, FloatingPointChecks) {
    expect_passes("Floating.Passes");
    // The ulps line counts the representable values between the two sides. Just above 1 a double
    // moves in steps of 2^-52, so 1.5 is 2^51 = 2251799813685248 steps away. A float moves in
    // steps of 2^-23, so 1.1 is about 0.1 * 2^23, rounded to 838861 steps, away. The float nearest
    // to 1.1 is slightly larger than it, hence the difference of -0.100000024.
    expect_reports({
        {"Floating.FloatEqFails", "assertion `left == right` (within 4 ULPs) failed\n"
                                  "  left: 1\n right: 1.1\n  diff: -0.100000024\n  ulps: 838861"},
        {"Floating.DoubleEqFails",
         "assertion `left == right` (within 4 ULPs) failed\n"
         "  left: 1\n right: 1.5\n  diff: -0.5\n  ulps: 2251799813685248"},
        {"Floating.NearFails", "assertion `|left - right| <= tolerance` failed\n"
                               "     left: 1\n    right: 2\n     diff: 1\ntolerance: 0.5"},
    });
}

TEST(GtestFrontEnd, ExceptionChecks) {
    expect_passes("Exceptions.Passes");
    // The reports keep two cases apart: nothing was thrown, or something of the wrong kind was. In
    // the second case both the type and the message of the exception must appear.
    expect_reports({
        {"Exceptions.ThrowNothingFails",
         "expected `IsEven(2)` to throw std::runtime_error\n threw: nothing"},
        {"Exceptions.ThrowOtherFails",
         "expected `throws_runtime_error()` to throw std::logic_error\n"
         " threw: std::runtime_error with message \"disk full\""},
        {"Exceptions.AnyThrowFails", "expected `IsEven(2)` to throw an exception\n threw: nothing"},
        {"Exceptions.NoThrowFails", "expected `throws_runtime_error()` not to throw\n"
                                    " threw: std::runtime_error with message \"disk full\""},
    });
}

TEST(GtestFrontEnd, PredicateChecks) {
    expect_passes("Predicates.Passes");
    // Each argument is listed with its source text before the equals sign and its value after it,
    // so the variable n shows as "n = -4" and the literal 1 as "1 = 1".
    expect_reports({
        {"Predicates.Pred1Fails", "assertion failed: Positive(n)\n  n = -4"},
        {"Predicates.Pred3Fails", "assertion failed: Ordered(1, 3, 2)\n  1 = 1\n  3 = 3\n  2 = 2"},
        {"Predicates.PredFormatFails",
         "assertion failed: SameParity(1, 2)\n because: 1 and 2 differ in parity (1, 2)"},
    });
}

TEST(GtestFrontEnd, ExplicitOutcomes) {
    expect_passes("Explicit.Passes");
    expect_reports({
        {"Explicit.FailFails", "failed: gave up"},
        {"Explicit.AddFailureFails", "failed: noted"},
    });
    EXPECT_EQ(normalised(checks_outcomes().at("Explicit.AddFailureAtFails").text),
              "\nthread 'Explicit.AddFailureAtFails' (N) panicked at elsewhere.cc:12:C:\n"
              "failed: there\n");
    const Outcome& skipped = checks_outcomes().at("Explicit.Skipped");
    EXPECT_EQ(skipped.event, "ignored");
    EXPECT_EQ(skipped.message, "not on this machine");
}

// RecordProperty with a key GoogleTest's reports write themselves fails the test, in
// GoogleTest's words, and records nothing.
TEST(GtestFrontEnd, ReservedPropertyKeyFails) {
    expect_reports({{"Flow.ReservedPropertyKey",
                     "Reserved key used in RecordProperty(): value_param ('classname', 'name', "
                     "'status', 'time', 'type_param', 'value_param', 'file', and 'line' are "
                     "reserved by Google Test)"}});
}

TEST(GtestFrontEnd, FatalFailuresReturnAndNonFatalOnesGoOn) {
    expect_reports({
        // The check after the failed ASSERT is never reached.
        {"Flow.FatalStopsTest", "assertion `left == right` failed\n  left: 1\n right: 2"},
        // The helper's ASSERT returned from the helper only; the test stopped itself.
        {"Flow.HelperReturns", "assertion failed: false"},
    });
    // One captured text holds both reports in the order of the checks, which shows that the first
    // failure did not end the test. The second check has a marker of its own, ending in #2.
    EXPECT_EQ(normalised(checks_outcomes().at("Flow.NonFatalGoesOn").text),
              report("Flow.NonFatalGoesOn", "Flow.NonFatalGoesOn",
                     "assertion `left == right` failed\n  left: 1\n right: 2") +
                  report("Flow.NonFatalGoesOn", "Flow.NonFatalGoesOn#2",
                         "assertion `left == right` failed\n  left: 3\n right: 4"));
    // The first report has the calling test's name but the position of the check inside the
    // helper, hence the marker Flow.HelperReturns. The second comes from the check placed around
    // the call.
    EXPECT_EQ(normalised(checks_outcomes().at("Flow.NoFatalFailureFails").text),
              report("Flow.NoFatalFailureFails", "Flow.HelperReturns", "assertion failed: false") +
                  report("Flow.NoFatalFailureFails", "Flow.NoFatalFailureFails",
                         "expected `FailsFatally()` to have no fatal failure"));
}

TEST(GtestFrontEnd, TracesExceptionsDeathTestsAndDisabledTests) {
    const std::string trace_line = marked_position("trace");
    // marked_position gives file, line and C, but a context line has no column, so the part from
    // the last colon on is cut off.
    const std::string trace_file_line = trace_line.substr(0, trace_line.rfind(':'));
    expect_reports({
        {"Flow.TraceFails", "assertion `left == right` failed\n  left: 1\n right: 2\ncontext: " +
                                trace_file_line + ": row 7"},
    });
    const Outcome& thrown = checks_outcomes().at("Flow.ExceptionFails");
    EXPECT_EQ(thrown.event, "failed");
    // Only this part of the report is compared, so the position in its header is left open.
    EXPECT_NE(normalised(thrown.text)
                  .find("unexpected exception thrown in the test body\n"
                        " threw: std::runtime_error with message \"disk full\"\n"),
              std::string::npos)
        << thrown.text;
    const Outcome& death = checks_outcomes().at("Flow.DeathIgnored");
    EXPECT_EQ(death.event, "ignored");
    EXPECT_EQ(death.message, "death tests need the process mode");
    // at() throws for an unknown name, so a disabled test must still appear among the events, as
    // ignored.
    EXPECT_EQ(checks_outcomes().at("Flow.DISABLED_NotRun").event, "ignored");
}

// ---------------------------------------------------------------------------------

TEST(GtestFrontEnd, FixtureAndSuiteSetUpAndTearDownOrder) {
    // One test thread keeps the order fixed. Both tests of Order are selected, so the suite's
    // tear-down belongs to the turn of Order.Second and appears in that test's output, just as the
    // suite's set-up appears in that of Order.First.
    const ProgramRun run =
        run_fixture("gtest_structure", "--test-threads 1 --format pretty --show-output --exact "
                                       "Order.First Order.Second OldOrder.Only");
    EXPECT_EQ(run.status, 0);
    // In GoogleTest's order: the suites and their tests as they were defined.
    const std::string expected = "---- Order.First stdout ----\n"
                                 "SetUpTestSuite\nconstructor\nSetUp\nbody First\nTearDown\n"
                                 "destructor\n\n"
                                 "---- Order.Second stdout ----\n"
                                 "constructor\nSetUp\nbody Second\nTearDown\ndestructor\n"
                                 "TearDownTestSuite\n\n"
                                 "---- OldOrder.Only stdout ----\n"
                                 "SetUpTestCase\nbody Only\nTearDownTestCase\n";
    // The blocks are searched for as one piece, so their order and the absence of anything between
    // them are checked too.
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    // The global environment around the whole run.
    EXPECT_EQ(run.out.rfind("environment SetUp\n", 0), 0u) << run.out;
    // 21 is the length of the expected text with its line break, so this compares the very end of
    // the output.
    EXPECT_EQ(run.out.substr(run.out.size() - 21), "environment TearDown\n") << run.out;
}

// A test given up as hung loses its suite's turn: the suite's other tests run after it
// as usual instead of waiting for it until they time out too.
TEST(GtestFrontEnd, AHungTestCostsOnlyItself) {
    // With one thread the other tests wait for the thread the hung test holds; with three they
    // wait for the suite's turn. Both ways of being held up have to end.
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        // Taken before the program starts, so the time measured below includes its start and its
        // end.
        const auto started = std::chrono::steady_clock::now();
        const ProgramRun run =
            run_fixture("gtest_hung_suite",
                        std::string("--format pretty --show-output --test-threads ") + threads,
                        "GTEST_HANG=1 ZELK_TEST_TIMEOUT=3");
        // The test given up as hung counts as a failure, so the run fails although the other two
        // pass.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("test Hung.Hangs ... FAILED"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("test Hung.Next ... ok"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("test Hung.Last ... ok"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("2 passed; 1 failed"), std::string::npos) << run.out;
        // The hung test's own limit only (3 s), not one for each test waiting behind it
        // (9 s with one thread); the limit leaves room for a test thread started late.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6)) << run.out;
    }
}

TEST(GtestFrontEnd, SuiteTornDownAfterTheRunWhenItsLastTestIsFilteredOut) {
    // Order.Second, the last test of its suite, is not selected, so no test's turn ends with the
    // suite's tear-down and it is left until after the run.
    const ProgramRun run =
        run_fixture("gtest_structure", "--test-threads 1 --format pretty --exact Order.First");
    EXPECT_EQ(run.status, 0);
    const std::size_t summary = run.out.find("test result: ok. 1 passed");
    const std::size_t torn_down = run.out.find("TearDownTestSuite\n");
    ASSERT_NE(summary, std::string::npos) << run.out;
    ASSERT_NE(torn_down, std::string::npos) << run.out;
    // The order is read from the places of the two texts in the output: the tear-down prints after
    // the summary line.
    EXPECT_GT(torn_down, summary);
}

TEST(GtestFrontEnd, SkipInSetUpSkipsTheBody) {
    const std::map<std::string, Outcome> outcomes = outcomes_of(
        run_fixture("gtest_structure", "-Z unstable-options --format json --exact SkipInSetUp.Body",
                    "ZELKC_BOOTSTRAP=1")
            .out);
    // Has to hold before the at() calls below, which would throw if the event were missing.
    ASSERT_EQ(outcomes.count("SkipInSetUp.Body"), 1u);
    EXPECT_EQ(outcomes.at("SkipInSetUp.Body").event, "ignored");
    EXPECT_EQ(outcomes.at("SkipInSetUp.Body").message, "not today");
    // TearDown still ran; the body, which would have failed, did not.
    EXPECT_EQ(outcomes.at("SkipInSetUp.Body").text, "TearDown after skip\n");
}

TEST(GtestFrontEnd, TestsOfOneSuiteNeverRunAtOnce) {
    // The name Serial. without --exact selects the suite's four tests, and four threads would give
    // each of them a thread to run on at the same time. Only the status and the summary are read
    // here, so an overlap shows only if the fixture's own tests fail on it.
    const ProgramRun run =
        run_fixture("gtest_structure", "--test-threads 4 --format pretty Serial.");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("test result: ok. 4 passed; 0 failed"), std::string::npos) << run.out;
}

TEST(GtestFrontEnd, ParameterisedAndTypedNames) {
    const ProgramRun run = run_fixture("gtest_structure", "--list --format terse");
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> names;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Keeps the lines that end in ": test", which is six characters, and cuts that ending off.
        // The size is compared first because the subtraction on an unsigned size would wrap around
        // for a shorter line.
        if (line.size() > 6 && line.compare(line.size() - 6, 6, ": test") == 0) {
            names.push_back(line.substr(0, line.size() - 6));
        }
    }
    // The harness lists the names in byte order, so capitals come before small letters, as in
    // Named/Param before Named/char. That differs from --gtest_list_tests, which keeps the order
    // of definition. The 26 names here are the total behind the filtered-out counts in the flag
    // tests.
    const std::vector<std::string> expected = {"All/Pairs.Known/0",
                                               "All/Pairs.Known/1",
                                               "All/Pairs.Known/2",
                                               "All/Pairs.Known/3",
                                               "Chars/Pattern/char.Copied",
                                               "Chars/Pattern/char.Sized",
                                               "Chars/Pattern/other1.Copied",
                                               "Chars/Pattern/other1.Sized",
                                               "Named/Param.Positive/n3",
                                               "Named/Param.Positive/n4",
                                               "Named/char.Default",
                                               "Named/other1.Default",
                                               "OldOrder.Only",
                                               "Order.First",
                                               "Order.Second",
                                               "Param.Positive/0",
                                               "Param.Positive/1",
                                               "Serial.A",
                                               "Serial.B",
                                               "Serial.C",
                                               "Serial.D",
                                               "SkipInSetUp.Body",
                                               "Small/Param.Positive/0",
                                               "Small/Param.Positive/1",
                                               "Typed/0.Zero",
                                               "Typed/1.Zero"};
    EXPECT_EQ(names, expected);
}

// GoogleTest's flags mapped onto the harness's command line.
struct FlagCase {
    std::string arguments;
    // Put in front of the command as it stands, so it may hold several assignments or a call of
    // env that removes a variable.
    std::string env;
    int status;
    // expect_flag_cases looks for each of these anywhere in the output, in no particular order,
    // whereas the listing test takes the first as the complete output.
    std::vector<std::string> present;
};

/// Whether a case asks for the brief report, which only the front end's own report (GoogleTest's
/// console report) gives; every other case reads the harness's pretty report.
bool asks_for_brief(const FlagCase& c) {
    // Has to come first: the flag set to 0 overrides GTEST_BRIEF=1, and its text also contains
    // --gtest_brief, which the search below would take for a yes.
    if (c.arguments.find("--gtest_brief=0") != std::string::npos) {
        return false;
    }
    // The search for -q also finds it at the head of a bundle such as -qZunstable-options.
    return c.arguments.find("-q") != std::string::npos ||
           c.arguments.find("--gtest_brief") != std::string::npos ||
           c.env.find("GTEST_BRIEF=1") != std::string::npos;
}

/// Runs the structure fixture with each case's arguments and variables, one thread.
void expect_flag_cases(const std::vector<FlagCase>& cases) {
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.env + " " + c.arguments);
        // The pretty format is requested only when the case does not ask for the brief report,
        // because that report comes from the front end and not from the harness. The case's own
        // arguments come last on the line.
        const ProgramRun run =
            run_fixture("gtest_structure",
                        std::string("--test-threads 1 ") +
                            (asks_for_brief(c) ? "" : "--format pretty ") + c.arguments,
                        c.env);
        EXPECT_EQ(run.status, c.status) << run.out;
        for (const std::string& text : c.present) {
            EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n--- in ---\n" << run.out;
        }
    }
}

// An instance name that cannot name a test ends the run before any test runs, and
// RUN_ALL_TESTS returns the failure status to main(), which goes on.
TEST(GtestFrontEnd, InvalidParameterNameFailsTheRunWithoutEndingTheProgram) {
    // The error stream is read together with the normal output, so a single text shows both the
    // error and the line that main() prints afterwards.
    const ProgramRun run = run_fixture("gtest_param_name", "", "", true);
    EXPECT_EQ(run.status, 1);
    // The pattern has to match the complete output, so any line from a running test would make it
    // fail. Only the folder and the line number of the position are left open.
    static const std::regex expected(
        "error: the parameter name `a-b` of Words/Word \\(instantiated at "
        "[^\n]*gtest_param_name\\.cpp:[0-9]+\\) is not made of letters, digits and "
        "underscores\n"
        "RUN_ALL_TESTS returned 1\n");
    EXPECT_TRUE(std::regex_match(run.out, expected)) << run.out;
}

TEST(GtestFrontEnd, GoogleTestFlags) {
    // In the first row the patterns before the dash select Order.First, Order.Second and Serial.A,
    // and the one after it removes Order.Second; two of the 26 tests run and 24 are filtered out.
    // A question mark stands for exactly one character: *.Positive/? finds the tests numbered 0
    // and 1 of Param and of Small/Param, four in all, but not Named/Param.Positive/n3, where two
    // characters follow the slash.
    const std::vector<FlagCase> cases = {
        // Globs, several positive patterns, negative ones; the rest are filtered out.
        {"--gtest_filter=Order.*:Serial.A-*Second",
         "",
         0,
         {"running 2 tests", "test Order.First ... ok", "test Serial.A ... ok",
          "2 passed; 0 failed; 0 ignored; 0 measured; 24 filtered out"}},
        {"--gtest_filter=Param.Positive/?",
         "",
         0,
         {"running 2 tests", "test Param.Positive/1 ... ok"}},
        {"--gtest_filter=*.Positive/?", "", 0, {"running 4 tests", "test Small/Param.Positive/1"}},
        // The harness's own name filters narrow a GoogleTest filter further.
        {"--gtest_filter=Serial.* Serial.B", "", 0, {"running 1 test", "test Serial.B ... ok"}},
        {"--gtest_filter=NoSuch.*", "", 0, {"running 0 tests", "26 filtered out"}},
        {"--gtest_filter=Order.First --gtest_repeat=2",
         "",
         0,
         {"Repeating all tests (iteration 2) . . .", "test Order.First ... ok"}},
        // The front end reaches the harness's unstable shuffle options by itself.
        {"--gtest_filter=Serial.* --gtest_shuffle --gtest_random_seed=7",
         "env -u ZELKC_BOOTSTRAP",
         0,
         {"shuffle seed: 7"}},
        {"--gtest_filter=Serial.* --gtest_shuffle --gtest_fail_fast",
         "env -u ZELKC_BOOTSTRAP",
         0,
         {"shuffle seed: ", "4 passed; 0 failed"}},
        // A GoogleTest program is a user program of the harness: -Z on the command line
        // needs no variable and changes nothing, beside the front end's flags or alone.
        {"--gtest_filter=Serial.* -Z unstable-options",
         "env -u ZELKC_BOOTSTRAP",
         0,
         {"running 4 tests\n", "4 passed; 0 failed"}},
        {"--gtest_filter=Serial.* --gtest_shuffle -Z unstable-options",
         "env -u ZELKC_BOOTSTRAP",
         0,
         {"shuffle seed: ", "4 passed; 0 failed"}},
        // A -Z of the user's own, in any spelling, serves the front end's flags too.
        {"--gtest_filter=Serial.* --gtest_shuffle --gtest_random_seed=7 -Z unstable-options",
         "ZELKC_BOOTSTRAP=1",
         0,
         {"shuffle seed: 7", "4 passed; 0 failed"}},
        {"--gtest_filter=Serial.* --gtest_fail_fast -qZunstable-options",
         "ZELKC_BOOTSTRAP=1",
         0,
         {"[==========] Running 4 tests from 1 test suite.", "[  PASSED  ] 4 tests."}},
        {"--gtest_filter=Order.First --gtest_brief",
         "",
         0,
         {"[==========] 1 test from 1 test suite ran. (", "[  PASSED  ] 1 test.\n"}},
        {"--gtest_list_tests --gtest_filter=Order.*", "", 0, {"Order.\n  First\n  Second\n"}},
        // A flag GoogleTest does not know shows the help and runs nothing, status 0, as
        // in GoogleTest; its internal flags are dropped.
        {"--gtest_unknown_flag", "", 0, {"This program contains tests written using Google Test."}},
        {"--gtest_filter=Order.First --gtest_internal_run_death_test=x",
         "",
         0,
         {"test Order.First ... ok"}},
    };
    expect_flag_cases(cases);
}

// Gives an empty string when the file cannot be opened, so a document that was never written shows
// up as a failed comparison.
std::string read_file(const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// GoogleTest's listing: suites in definition order (the parameterised ones after), the
// type and value parameters as comments; the filter applies, the disabled stay listed.
TEST(GtestFrontEnd, ListTestsInGoogleTestsLayout) {
    // The order of the patterns in a filter has no effect on the listing: Order.First is named
    // last but printed first, as its suite was defined first. In the second row the last member of
    // the pair changes fastest, giving (false, 7), (false, 8), (true, 7) and (true, 8).
    const std::vector<FlagCase> cases = {
        {"--gtest_list_tests --gtest_filter=Typed/*:Param.*:Chars/*:Order.First",
         "",
         0,
         {"Order.\n  First\nTyped/0.  # TypeParam = int\n  Zero\nTyped/1.  # TypeParam = "
          "double\n  Zero\nChars/Pattern/char.  # TypeParam = char\n  Sized\n  Copied\n"
          "Chars/Pattern/other1.  # TypeParam = long\n  Sized\n  Copied\nParam.\n"
          "  Positive/0  # GetParam() = 5\n  Positive/1  # GetParam() = 10\n"}},
        {"--gtest_list_tests --gtest_filter=All/*",
         "",
         0,
         {"All/Pairs.\n  Known/0  # GetParam() = (false, 7)\n  Known/1  # GetParam() = (false, "
          "8)\n  Known/2  # GetParam() = (true, 7)\n  Known/3  # GetParam() = (true, 8)\n"}},
    };
    // These cases do not go through expect_flag_cases, which adds arguments and searches for
    // parts; a listing has to match from its first to its last character.
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = run_fixture("gtest_structure", c.arguments, c.env);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.present.front());
    }
    // This needs the checks fixture, where the disabled test is. The listing shows it under its
    // full name without any note.
    const ProgramRun disabled =
        run_fixture("gtest_checks", "--gtest_list_tests --gtest_filter=Flow.DISABLED_*");
    EXPECT_EQ(disabled.out, "Flow.\n  DISABLED_NotRun\n");
}

TEST(GtestFrontEnd, ListingDocumentsForTools) {
    test_support::TempDir dir;
    const std::string xml = dir / "listing.xml";
    const std::string json = dir / "listing.json";
    const ProgramRun listed = run_fixture(
        "gtest_structure", "--gtest_list_tests --gtest_filter=Param.* --gtest_output=xml:" + xml);
    EXPECT_EQ(listed.status, 0);
    // The outer element counts all 26 tests although the filter leaves two, and suites that were
    // filtered out stay as empty elements with a count of 0. The repeated groups before and after
    // Param allow for them without fixing how many there are. Paths and line numbers are matched
    // by their form only, with a line number that cannot start with 0.
    static const std::regex xml_expected(
        "<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n<testsuites tests=\"26\" "
        "name=\"AllTests\">\n(  <testsuite name=\"[^\"]+\" tests=\"0\">\n  </testsuite>\n)*"
        "  <testsuite name=\"Param\" tests=\"2\">\n"
        "    <testcase name=\"Positive/0\" value_param=\"5\" file=\"[^\"]*gtest_structure.cpp\" "
        "line=\"[1-9][0-9]*\" />\n"
        "    <testcase name=\"Positive/1\" value_param=\"10\" file=\"[^\"]*gtest_structure.cpp\" "
        "line=\"[1-9][0-9]*\" />\n  </testsuite>\n"
        "(  <testsuite name=\"[^\"]+\" tests=\"0\">\n  </testsuite>\n)*</testsuites>\n");
    const std::string xml_text = read_file(xml);
    EXPECT_TRUE(std::regex_match(xml_text, xml_expected)) << xml_text;
    run_fixture("gtest_structure",
                "--gtest_list_tests --gtest_filter=Typed/0.* --gtest_output=json:" + json);
    const std::string json_text = read_file(json);
    // The JSON document writes a slash as \/, so the suite Typed/0 has to be searched for in that
    // form. The text ends just before the file's path, which depends on where the fixture was
    // compiled.
    EXPECT_NE(json_text.find("      \"name\": \"Typed\\/0\",\n      \"tests\": 1,\n      "
                             "\"testsuite\": [\n        {\n          \"name\": \"Zero\",\n"
                             "          \"type_param\": \"int\",\n          \"file\": "),
              std::string::npos)
        << json_text;
}

// The help words show GoogleTest's help, then the harness's; no test runs.
TEST(GtestFrontEnd, HelpScreen) {
    // A flag with GoogleTest's prefix that it does not know shows the help too.
    for (const std::string word :
         {"--help", "-h", "'-?'", "'/?'", "--gtest_help", "--gtest_no_such_flag",
          "-gtest_no_such_flag", "/gtest_no_such_flag", "--gtest-no-such-flag"}) {
        SCOPED_TRACE(word);
        // Two of the words carry single quotes because the shell would otherwise treat their
        // question mark as a file name pattern; the program receives them without the quotes.
        const ProgramRun run = run_fixture("gtest_structure", word);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("This program contains tests written using Google Test. You can "
                                "use the\nfollowing command line flags to control its behavior:\n",
                                0),
                  0u)
            << run.out;
        const std::size_t filter = run.out.find("\n  --gtest_filter=POSITIVE_PATTERNS");
        const std::size_t harness = run.out.find("\nUsage: ");
        // Both places have to be checked on their own: npos is the largest value of its type, so a
        // missing usage text would satisfy the comparison of the two.
        EXPECT_NE(filter, std::string::npos);
        EXPECT_NE(harness, std::string::npos);
        EXPECT_LT(filter, harness);
        // A run announces itself with a line starting with "running", so its absence shows that no
        // tests were started.
        EXPECT_EQ(run.out.find("\nrunning "), std::string::npos) << run.out;
    }
}

// The GTEST_ variables stand for their flags; the command line wins.
TEST(GtestFrontEnd, EnvironmentVariablesStandForFlags) {
    // A flag replaces its variable instead of being combined with it: Serial.A on the command line
    // runs one test although GTEST_FILTER names Order. Two shards share the four Serial tests, so
    // the shard with index 1 runs two of them, while a listing ignores shards and shows all four.
    // Where TEST_TOTAL_SHARDS=1 is set as well it takes precedence, and all four run. The output
    // goes to a pipe, not a terminal, so the colour sequence searched for has to come from
    // GTEST_COLOR=yes.
    const std::vector<FlagCase> cases = {
        {"", "GTEST_FILTER=Order.*", 0, {"running 2 tests", "test Order.Second ... ok"}},
        {"--gtest_filter=Serial.A", "GTEST_FILTER=Order.*", 0, {"running 1 test\n"}},
        {"--gtest_filter=Order.First",
         "GTEST_BRIEF=1",
         0,
         {"[==========] 1 test from 1 test suite ran. (", "[  PASSED  ] 1 test.\n"}},
        {"--gtest_filter=Order.First --gtest_brief=0",
         "GTEST_BRIEF=1",
         0,
         {"test Order.First ... ok"}},
        {"--gtest_filter=Order.First", "GTEST_REPEAT=2", 0, {"Repeating all tests (iteration 2)"}},
        {"--gtest_filter=Serial.*",
         "env -u ZELKC_BOOTSTRAP GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=7",
         0,
         {"shuffle seed: 7"}},
        {"--gtest_filter=Order.First", "GTEST_COLOR=yes", 0, {"\x1b["}},
        {"--gtest_filter=Serial.* --gtest_list_tests",
         "GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1",
         0,
         {"Serial.\n  A\n  B\n  C\n  D\n"}},
        {"--gtest_filter=Serial.*",
         "GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1",
         0,
         {"running 2 tests", "2 passed; 0 failed"}},
        {"--gtest_filter=Serial.*",
         "GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1 TEST_TOTAL_SHARDS=1 TEST_SHARD_INDEX=0",
         0,
         {"running 4 tests"}},
    };
    expect_flag_cases(cases);
}

// RUN_ALL_TESTS returns GoogleTest's statuses, and gtest_main exits with them.
TEST(GtestFrontEnd, StatusIsZeroOrOne) {
    EXPECT_EQ(run_fixture("gtest_structure", "--gtest_filter=Order.*").status, 0);
    // Several tests of this suite fail, yet the status is 1 and not their number.
    EXPECT_EQ(run_fixture("gtest_checks", "--gtest_filter=Boolean.*").status, 1);
    EXPECT_EQ(run_fixture("gtest_checks", "--gtest_filter=Boolean.Passes").status, 0);
}

// By the flag or by its variable.
TEST(GtestFrontEnd, DisabledTestsRunWhenAsked) {
    // Each round uses one of the two ways and leaves the other empty, so a way that does not work
    // cannot be hidden by the other.
    for (const auto& [flag, variable] : {std::pair{"--gtest_also_run_disabled_tests", ""},
                                         std::pair{"", "GTEST_ALSO_RUN_DISABLED_TESTS=1"}}) {
        SCOPED_TRACE(std::string(flag) + variable);
        const std::map<std::string, Outcome> outcomes =
            outcomes_of(run_fixture("gtest_checks",
                                    std::string("-Z unstable-options --format json ") + flag +
                                        " --gtest_filter=Flow.DISABLED_NotRun",
                                    std::string("ZELKC_BOOTSTRAP=1 ") + variable)
                            .out);
        ASSERT_EQ(outcomes.count("Flow.DISABLED_NotRun"), 1u);
        // The test fails when its body runs, so failed proves that it ran; left disabled it would
        // be reported as ignored.
        EXPECT_EQ(outcomes.at("Flow.DISABLED_NotRun").event, "failed");
    }
}

TEST(GtestFrontEnd, OutputFlagWritesTheReportFile) {
    struct OutputCase {
        // Used both as the format named in --gtest_output and as the extension of the file.
        std::string kind;
        std::vector<std::string> present;
    };
    const std::vector<OutputCase> cases = {
        // GoogleTest's documents (tests/gtest/reports compares them with GoogleTest's).
        {"xml",
         {"<testsuite name=\"Order\" tests=\"2\" failures=\"0\"",
          "<testcase name=\"First\" file=\"", "<testcase name=\"Second\" file=\"",
          "result=\"completed\""}},
        {"json",
         {"\"name\": \"Order\",\n      \"tests\": 2,\n      \"failures\": 0,",
          "\"name\": \"First\",\n          \"file\": ", "\"classname\": \"Order\""}},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.kind);
        test_support::TempDir dir;
        const std::string path = dir / ("report." + c.kind);
        const ProgramRun run = run_fixture(
            "gtest_structure", "--gtest_filter=Order.* --gtest_output=" + c.kind + ":" + path);
        EXPECT_EQ(run.status, 0);
        const std::string text = read_file(path);
        for (const std::string& expected : c.present) {
            // Only parts of the document are searched for, as its paths differ from machine to
            // machine.
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n--- in ---\n"
                                                              << text;
        }
    }
}

} // namespace
