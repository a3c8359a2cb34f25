// GoogleTest's console report: the suite of a name, the failure layout, and whole runs
// (one thread with suite lines, several without, brief, colour, failures' reasons).

#include "report/gtest_console.hpp"
#include "report/gtest_reports.hpp"
#include "report_support.hpp"

namespace report_test {
namespace {

using K = TestOutcome::Kind;

// Feeds finished test outcomes to the GoogleTest-style console writer and compares the text that
// reaches an in-memory terminal. A run goes through Driver in a fixed order: start, one call for
// each finished test, then end, after which the text holds the summary and the return value says
// whether the run passed. run_four plays one fixed run that several tests repeat with other
// settings. Suite sizes and totals come from the choice and its callbacks, not from the outcomes,
// so the two have to be kept in step by hand.
std::uint64_t two_per_suite(std::string_view) {
    return 2;
}

// Matches B::DISABLED_Off in run_four. The suite size of 2 leaves that test out: B's other two
// tests are Skips and Ends.
std::uint64_t one_disabled_in_b(std::string_view suite) {
    return suite == "B" ? 1 : 0;
}

// The totals describe run_four: 4 tests in 2 suites, with the disabled test not counted. A test
// that plays another run and checks the totals has to set them itself, as TimesAndSuiteEndLines
// does.
GtestConsoleChoice choice(bool brief = false, bool print_time = false) {
    GtestConsoleChoice c;
    c.chosen = true;
    c.brief = brief;
    c.print_time = print_time;
    c.tests = 4;
    c.suites = 2;
    c.suite_size = &two_per_suite;
    c.suite_disabled = &one_disabled_in_b;
    return c;
}

TestOutcome outcome(K kind, std::string message = {}) {
    TestOutcome o;
    o.kind = kind;
    o.message = std::move(message);
    return o;
}

// Has the shape that append_gtest_output rewrites: a line break, a thread line ending in file,
// line, column and colon, then the message. It appears in the report as "src/a.cc:12: Failure"
// followed by the message.
const std::string kReport = "\nthread 'A::Two' (77) panicked at src/a.cc:12:5:\nexpected 1 == 2\n";

/// Four tests of suites A and B, one of them failing with a report, one skipped and one
/// disabled test; returns the text and whether the run passed.
std::pair<std::string, bool> run_four(const GtestConsoleChoice& c, bool multithreaded,
                                      bool colour = false) {
    // The terminal is moved into the writer; record is what still gives access to the written text
    // afterwards.
    auto [terminal, record] = memory_terminal();
    Driver run(
        make_gtest_console_writer(terminal_output(std::move(terminal), colour), c, multithreaded));
    // Five outcomes follow, the disabled one included, while the report's opening line says 4, the
    // number in the choice.
    run.start(5);
    run.run(finished(descriptor("A::One"), outcome(K::Ok), "hello\n"));
    run.run(finished(descriptor("A::Two"), outcome(K::Failed), "before\n" + kReport));
    // This test and B::Skips both end as Ignored. What differs is the descriptor, with its ignore
    // flag and DISABLED_ name, and the report lists one as disabled and the other as skipped.
    TestDescriptor disabled = descriptor("B::DISABLED_Off");
    disabled.ignore = true;
    run.run(finished(disabled, outcome(K::Ignored)));
    run.run(finished(descriptor("B::Skips"), outcome(K::Ignored)));
    // This failure has no captured output; its reason is in the outcome's message, which the
    // report prints on a line of its own before the FAILED line.
    run.run(finished(descriptor("B::Ends"), outcome(K::FailedWithMessage, "timed out after 5 s")));
    const bool passed = run.end();
    return {record->text(), passed};
}

TEST(GtestConsole, SuiteOfAFullName) {
    struct Case {
        std::string_view name, suite, shown;
    };
    // The split is at the last separator: "ns::Suite::Name" gives suite "ns::Suite", and only that
    // last "::" is shown as a dot. Slashes stay where they are, and a name without a separator is
    // its own suite.
    const Case cases[] = {
        {"Suite.Name", "Suite", "Suite.Name"},
        {"Prefix/Suite.Name/0", "Prefix/Suite", "Prefix/Suite.Name/0"},
        {"Suite::Name", "Suite", "Suite.Name"},
        {"ns::Suite::Name", "ns::Suite", "ns::Suite.Name"},
        {"Prefix/Suite::Name/0", "Prefix/Suite", "Prefix/Suite.Name/0"},
        {"alone", "alone", "alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(gtest_suite_of(c.name), c.suite);
        EXPECT_EQ(gtest_display_name(c.name), c.shown);
    }
}

TEST(GtestConsole, FailureReportsInGoogleTestsLayout) {
    struct Case {
        std::string output, expected;
    };
    // The column is dropped, so "f.cc:3:9:" becomes "f.cc:3: Failure". The row with a drive letter
    // shows that line and column have to be found from the end, since the path has a colon itself.
    // The line break before a report disappears when the text is already at the start of a line,
    // and stays when it ends unfinished output such as "partial".
    const Case cases[] = {
        {"", ""},
        {"plain\nno end", "plain\nno end"},
        {"\nthread 'T' (1) panicked at f.cc:3:9:\nmsg\n", "f.cc:3: Failure\nmsg\n"},
        {"out\n\nthread 'T' (1) panicked at C:\\x\\f.cc:30:1:\nm\n",
         "out\nC:\\x\\f.cc:30: Failure\nm\n"},
        // The test's output had no line break of its own: the report's ends its line.
        {"partial\nthread 'T' (1) panicked at f.cc:3:9:\nm\n", "partial\nf.cc:3: Failure\nm\n"},
        {"\nthread 'T' (1) panicked at f.cc:3:9:\na\n\nthread 'T' (1) panicked at g.cc:4:1:\nb\n",
         "f.cc:3: Failure\na\ng.cc:4: Failure\nb\n"},
        // Only the harness's report line: no colon at the end, or no column.
        {"thread 'T' said hi\n", "thread 'T' said hi\n"},
        {"thread 'T' (1) panicked at nowhere:\n", "thread 'T' (1) panicked at nowhere:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // Starting with a complete line puts the output at the start of a line, as in a real
        // report, and shows that the function appends without touching what is there.
        std::string text = "[ RUN      ] T\n";
        append_gtest_output(text, c.output);
        EXPECT_EQ(text, "[ RUN      ] T\n" + c.expected);
    }
}

TEST(GtestConsole, OneThreadWritesSuiteLinesAndTheSummary) {
    const auto [text, passed] = run_four(choice(false, false), false);
    EXPECT_FALSE(passed);
    // The totals add up without the disabled test: 1 passed, 1 skipped and 2 failed make 4. The
    // disabled test gets a single line, with no RUN line before it, and a count at the end.
    // Without times there are no closing lines for the suites.
    EXPECT_EQ(text, "[==========] Running 4 tests from 2 test suites.\n"
                    "[----------] Global test environment set-up.\n"
                    "[----------] 2 tests from A\n"
                    "[ RUN      ] A.One\nhello\n[       OK ] A.One\n"
                    "[ RUN      ] A.Two\nbefore\nsrc/a.cc:12: Failure\nexpected 1 == 2\n"
                    "[  FAILED  ] A.Two\n"
                    "[----------] 2 tests from B\n"
                    "[ DISABLED ] B.DISABLED_Off\n"
                    "[ RUN      ] B.Skips\n[  SKIPPED ] B.Skips\n"
                    "[ RUN      ] B.Ends\ntimed out after 5 s\n[  FAILED  ] B.Ends\n"
                    "[----------] Global test environment tear-down\n"
                    "[==========] 4 tests from 2 test suites ran.\n"
                    "[  PASSED  ] 1 test.\n"
                    "[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] B.Skips\n"
                    "[  FAILED  ] 2 tests, listed below:\n[  FAILED  ] A.Two\n[  FAILED  ] B.Ends\n"
                    "\n 2 FAILED TESTS\n"
                    "  YOU HAVE 1 DISABLED TEST\n\n");
}

TEST(GtestConsole, TimesAndSuiteEndLines) {
    auto [terminal, record] = memory_terminal();
    // The counts are replaced because this run has two tests in one suite, which also brings out
    // the singular "1 test suite".
    GtestConsoleChoice c = choice(false, true);
    c.tests = 2;
    c.suites = 1;
    Driver run(make_gtest_console_writer(terminal_output(std::move(terminal), false), c, false));
    run.start(2);
    // 12.9 ms is shown as 12 ms: the time is cut to whole milliseconds, not rounded. The next
    // test's 2 s appear as 2000 ms.
    run.run(finished(descriptor("A.One"), outcome(K::Ok), {}, Duration{0, 12'900'000}));
    run.run(finished(descriptor("A.Two"), outcome(K::Ok), {}, Duration{2, 0}));
    EXPECT_TRUE(run.end());
    const std::string text = record->text();
    // Test times come from the durations given above, but the suite and run totals are not fixed
    // by this test. The searches therefore stop at the opening bracket and resume at " ms total)".
    EXPECT_NE(text.find("[       OK ] A.One (12 ms)\n[ RUN      ] A.Two\n[       OK ] A.Two "
                        "(2000 ms)\n[----------] 2 tests from A ("),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" ms total)\n\n[----------] Global test environment tear-down\n"
                        "[==========] 2 tests from 1 test suite ran. ("),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with(" ms total)\n[  PASSED  ] 2 tests.\n")) << text;
}

TEST(GtestConsole, SeveralThreadsWriteTheBlocksWithoutSuiteLines) {
    const auto [text, passed] = run_four(choice(false, false), true);
    EXPECT_FALSE(passed);
    EXPECT_EQ(text.find("tests from A"), std::string::npos) << text;
    // The first RUN line follows the set-up line directly, and each test's output stays between
    // its own RUN and result lines.
    EXPECT_NE(
        text.find("set-up.\n[ RUN      ] A.One\nhello\n[       OK ] A.One\n[ RUN      ] A.Two"),
        std::string::npos)
        << text;
}

TEST(GtestConsole, EachBlockLeavesInOneWrite) {
    auto [terminal, record] = memory_terminal();
    Driver run(make_gtest_console_writer(terminal_output(std::move(terminal), false),
                                         choice(false, false), true));
    run.start(1);
    // Counted after start, so that anything written at the start of the run is left out.
    const std::size_t before = record->out.write_calls();
    run.run(finished(descriptor("A::Two"), outcome(K::Failed), "x\n" + kReport));
    // The RUN line, output, rewritten report and result have to go out together. Written in
    // pieces, a block could be split by other output to the same terminal.
    EXPECT_EQ(record->out.write_calls(), before + 1);
    EXPECT_EQ(record->out.unflushed_bytes(), 0u);
}

TEST(GtestConsole, BriefShowsFailedTestsAndTheTotals) {
    const auto [text, passed] = run_four(choice(true, false), false);
    EXPECT_FALSE(passed);
    // Output of the passing test is kept, though its RUN and OK lines are gone. The summary loses
    // its lists of names, and the skipped count ends in a full stop instead of "listed below".
    EXPECT_EQ(text, "hello\n"
                    "before\nsrc/a.cc:12: Failure\nexpected 1 == 2\n[  FAILED  ] A.Two\n"
                    "timed out after 5 s\n[  FAILED  ] B.Ends\n"
                    "[==========] 4 tests from 2 test suites ran.\n"
                    "[  PASSED  ] 1 test.\n"
                    "[  SKIPPED ] 1 test.\n"
                    "  YOU HAVE 1 DISABLED TEST\n\n");
}

TEST(GtestConsole, ColourMarksOnlyTheTags) {
    const auto [text, passed] = run_four(choice(false, false), false, true);
    EXPECT_FALSE(passed);
    // The in-memory terminal records colour changes as marks such as <fg 2>, so their exact
    // position can be checked. The reset comes before the test's name, which leaves the name and
    // the output uncoloured.
    EXPECT_NE(
        text.find("<fg 2>[ RUN      ] <reset>A.One\nhello\n<fg 2>[       OK ] <reset>A.One\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("<fg 1>[  FAILED  ] <reset>A.Two\n"), std::string::npos) << text;
    // The note on disabled tests is the exception: it is coloured whole, line breaks included.
    EXPECT_NE(text.find("<fg 3>  YOU HAVE 1 DISABLED TEST\n\n<reset>"), std::string::npos) << text;
    // With the marks removed, the text has to equal the plain run, so colour may not add, drop or
    // move a character.
    EXPECT_EQ(strip_colour(text), run_four(choice(false, false), false).first);
}

// The program's order names the typed suites' types and the parameters of failed tests,
// and orders the summary's lists, whatever order the tests ended in.
TEST(GtestConsole, TheProgramsOrderGivesParametersAndTheSummarysOrder) {
    // An empty second or third field leaves out that half of the "where" part, and with both
    // filled they are joined by "and". The values are shown as they stand, so the quotes around x
    // are part of the string.
    const GtestTestOrder order = {
        {"Typed/0.Fails", "int", "", "t.cc", 3},    {"Typed/0.Passes", "int", "", "t.cc", 4},
        {"P/Values.Check/0", "", "4", "v.cc", 7},   {"P/Values.Check/1", "", "\"x\"", "v.cc", 7},
        {"Both/0.Mixed/0", "long", "1", "b.cc", 9},
    };
    struct Case {
        bool multithreaded;
        std::vector<std::string> present;
    };
    // Parameters follow the names of failed tests, while a passed test such as Typed/0.Passes ends
    // plain. The suite line names the type but not the value, so P/Values has nothing added.
    const Case cases[] = {
        {false,
         {"[----------] 2 tests from Typed/0, where TypeParam = int\n[ RUN      ] Typed/0.Fails\n",
          "[  FAILED  ] Typed/0.Fails, where TypeParam = int\n",
          "[       OK ] Typed/0.Passes\n[----------] 2 tests from P/Values\n",
          "[  FAILED  ] P/Values.Check/1, where GetParam() = \"x\"\n",
          "[  FAILED  ] Both/0.Mixed/0, where TypeParam = long and GetParam() = 1\n"}},
        {true,
         {"[ RUN      ] Both/0.Mixed/0\n[  FAILED  ] Both/0.Mixed/0, where TypeParam = long "
          "and GetParam() = 1\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multithreaded ? "several threads" : "one thread");
        auto [terminal, record] = memory_terminal();
        // The order is passed by address; being declared outside the loop, it outlives each run
        // that uses it.
        Driver run(make_gtest_console_writer(terminal_output(std::move(terminal), false),
                                             choice(false, false), c.multithreaded, &order));
        run.start(5);
        // Here the failures end in the reverse of the program's order, and the summary check below
        // is the same for both cases. A summary in order of completion would pass with one thread
        // and fail here.
        if (c.multithreaded) {
            run.run(finished(descriptor("Both/0.Mixed/0"), outcome(K::Failed)));
            run.run(finished(descriptor("P/Values.Check/1"), outcome(K::Failed)));
            run.run(finished(descriptor("Typed/0.Fails"), outcome(K::Failed)));
        } else {
            run.run(finished(descriptor("Typed/0.Fails"), outcome(K::Failed)));
            run.run(finished(descriptor("Typed/0.Passes"), outcome(K::Ok)));
            run.run(finished(descriptor("P/Values.Check/0"), outcome(K::Ok)));
            run.run(finished(descriptor("P/Values.Check/1"), outcome(K::Failed)));
            run.run(finished(descriptor("Both/0.Mixed/0"), outcome(K::Failed)));
        }
        EXPECT_FALSE(run.end());
        const std::string text = record->text();
        for (const std::string& piece : c.present) {
            EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
        }
        // GoogleTest's order in the summary, each name with its parameters.
        EXPECT_NE(text.find("[  FAILED  ] 3 tests, listed below:\n"
                            "[  FAILED  ] Typed/0.Fails, where TypeParam = int\n"
                            "[  FAILED  ] P/Values.Check/1, where GetParam() = \"x\"\n"
                            "[  FAILED  ] Both/0.Mixed/0, where TypeParam = long and GetParam() "
                            "= 1\n"),
                  std::string::npos)
            << text;
    }
}

TEST(GtestConsole, APassingRunPasses) {
    auto [terminal, record] = memory_terminal();
    Driver run(make_gtest_console_writer(terminal_output(std::move(terminal), false),
                                         choice(false, false), false));
    run.start(1);
    run.run(finished(descriptor("A::One"), outcome(K::Ok)));
    EXPECT_TRUE(run.end());
    // The choice still announces 4 tests, so the "1 test" here is counted from the outcomes.
    // Ending on this line also means no skipped, failed or disabled note follows it.
    EXPECT_TRUE(record->text().ends_with("[  PASSED  ] 1 test.\n")) << record->text();
}

} // namespace
} // namespace report_test
