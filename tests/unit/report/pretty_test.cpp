// The pretty writer over an in-memory terminal: result lines, execution times,
// sections, summary, listing lines, flushing and error propagation.

#include "report_support.hpp"

namespace report_test {
namespace {

// Checks the pretty writer by comparing the exact text that reaches an in-memory terminal, where
// colour changes are recorded as tokens in call order. Most expectations are written once with
// colour tokens, and the plain variant is derived by stripping them. Early tests call single
// writer events, later ones run whole sequences through a driver with a real tally, and the
// section and summary tests use the output layer directly. The terminal moves into the writer, so
// the shared record is what the tests inspect, including write boundaries and whether everything
// was flushed.
TestDescriptor with(TestDescriptor d, void (*tweak)(TestDescriptor&)) {
    tweak(d);
    return d;
}

struct OutcomeCase {
    const char* what;
    TestDescriptor descriptor;
    TestOutcome outcome;
    // Width handed to the writer for aligning names. It affects only labels padded on the right:
    // at 10, the seven characters of "bench_a" gain three spaces before the usual separating one.
    std::size_t name_width;
    /// The line with colour on; colour off must give the same bytes minus the tokens.
    std::string expected;
};

// Captureless lambdas adjust the descriptors, since the helper takes a plain function pointer.
// Mode suffixes such as "- should panic" belong to tests that run; an ignored test drops them.
std::vector<OutcomeCase> outcome_cases() {
    TestDescriptor bench_label = descriptor("bench_a");
    // with_padding returns a new label, so it has to be assigned back. The last case uses the same
    // width of 10 without this setting and must show no fill.
    bench_label.name = bench_label.name.with_padding(LabelPadding::OnRight);
    return {
        {"ok", descriptor("a::b"), TestOutcome::ok(), 0, "test a::b ... <fg 2>ok<reset>\n"},
        {"failed", descriptor("a"), TestOutcome::failed(), 0, "test a ... <fg 1>FAILED<reset>\n"},
        {"failed with message", descriptor("a"), TestOutcome::failed_with_message("boom"), 0,
         "test a ... <fg 1>FAILED<reset>\n"},
        {"ignored", with(descriptor("a"), [](TestDescriptor& d) { d.ignore = true; }),
         TestOutcome::ignored(), 0, "test a ... <fg 3>ignored<reset>\n"},
        {"ignored with message",
         with(descriptor("a"),
              [](TestDescriptor& d) {
                  d.ignore = true;
                  d.ignore_message = "slow";
              }),
         TestOutcome::ignored(), 0, "test a ... <fg 3>ignored, slow<reset>\n"},
        {"bench, filled on the right", bench_label, TestOutcome::bench_result(flat_bench(12.25)),
         10, "test bench_a    ... <fg 6>bench<reset>:          12.25 ns/iter (+/- 0.00)\n"},
        {"time limit", descriptor("a"), TestOutcome::timed_out(), 0,
         "test a ... <fg 1>FAILED (time limit exceeded)<reset>\n"},
        {"should panic",
         with(descriptor("a"),
              [](TestDescriptor& d) { d.panic_expectation = PanicExpectation::any(); }),
         TestOutcome::ok(), 0, "test a - should panic ... <fg 2>ok<reset>\n"},
        {"ignored never shows a mode",
         with(descriptor("a"),
              [](TestDescriptor& d) {
                  d.ignore = true;
                  d.panic_expectation = PanicExpectation::any();
              }),
         TestOutcome::ignored(), 0, "test a ... <fg 3>ignored<reset>\n"},
        {"compile fail", with(descriptor("a"), [](TestDescriptor& d) { d.compile_fail = true; }),
         TestOutcome::ok(), 0, "test a - compile fail ... <fg 2>ok<reset>\n"},
        {"compile", with(descriptor("a"), [](TestDescriptor& d) { d.build_only = true; }),
         TestOutcome::ok(), 0, "test a - compile ... <fg 2>ok<reset>\n"},
        {"no fill without OnRight", descriptor("a"), TestOutcome::ok(), 10,
         "test a ... <fg 2>ok<reset>\n"},
    };
}

// Runs each case with and without colour and with one or several threads. The finished line must
// be identical in both thread modes, so a prefix shown early must not be written again with the
// result.
TEST(PrettyWriter, ResultLinesForEveryOutcomeWithAndWithoutColourAndThreads) {
    RunTally tally;
    for (const OutcomeCase& c : outcome_cases()) {
        for (bool colour : {true, false}) {
            for (bool multithreaded : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (colour ? ", colour" : ", plain") +
                             (multithreaded ? ", multithreaded" : ", single"));
                // A fresh terminal for each combination, because the record accumulates everything
                // written to it.
                auto [terminal, record] = memory_terminal();
                auto writer = make_pretty_writer(terminal_output(std::move(terminal), colour),
                                                 c.name_width, multithreaded, std::nullopt);
                ASSERT_TRUE(writer->on_test_start(c.descriptor));
                // Single-threaded runs show the prefix while the test runs.
                EXPECT_EQ(record->text().empty(), multithreaded);
                // The prefix has no line break yet, so it must be flushed explicitly to be visible
                // while the test runs.
                EXPECT_EQ(record->out.unflushed_bytes(), 0u);
                // Neither the captured "printed" nor a failure message may appear on the result
                // line; they belong to the final report.
                ASSERT_TRUE(writer->on_test_result(c.descriptor, c.outcome, std::nullopt, "printed",
                                                   tally));
                EXPECT_EQ(record->out.unflushed_bytes(), 0u);
                if (colour) {
                    EXPECT_EQ(record->text(), c.expected);
                } else {
                    EXPECT_EQ(record->text(), strip_colour(c.expected));
                }
            }
        }
    }
}

// Compares the event log and not just the text, so splitting the passed line into several writes
// would fail here even though the terminal showed the same characters. The start event must leave
// no trace in the log, as the run is multithreaded.
TEST(PrettyWriter, PlainPassedLineOfAMultithreadedRunIsOneWrite) {
    struct Case {
        const char* what;
        TestOutcome outcome;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"passed", TestOutcome::ok(), {"write:test m::a ... ok\n", "flush"}},
        // Any other outcome (and colour) writes and flushes the prefix, the word and the
        // line break one after another.
        {"failed",
         TestOutcome::failed(),
         {"write:test m::a ... ", "flush", "write:FAILED", "flush", "write:\n", "flush"}},
    };
    RunTally tally;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [terminal, record] = memory_terminal();
        auto writer =
            make_pretty_writer(terminal_output(std::move(terminal), false), 0, true, std::nullopt);
        ASSERT_TRUE(writer->on_test_start(descriptor("m::a")));
        ASSERT_TRUE(writer->on_test_result(descriptor("m::a"), c.outcome, std::nullopt, "", tally));
        EXPECT_EQ(record->out.events(), c.events);
    }
}

// Limits are inclusive and depend on the test kind. For unit tests 49 ms is uncoloured, 50 ms
// turns to colour 3 and 100 ms to colour 1; the unknown kind changes at 60 and 120 seconds.
TEST(PrettyWriter, ExecutionTimeColouredByThresholds) {
    struct Case {
        TestKind kind;
        Duration time;
        std::string expected_tail;
    };
    // A coloured time includes its leading space inside the coloured span, while an uncoloured one
    // follows the reset directly. Duration{59, 999000000} is seconds and nanoseconds, just short
    // of the minute.
    const Case cases[] = {
        {TestKind::Unit, Duration::from_millis(15), "<fg 2>ok<reset> <0.015s>\n"},
        {TestKind::Unit, Duration::from_millis(49), "<fg 2>ok<reset> <0.049s>\n"},
        {TestKind::Unit, Duration::from_millis(50), "<fg 2>ok<reset><fg 3> <0.050s><reset>\n"},
        {TestKind::Unit, Duration::from_millis(100), "<fg 2>ok<reset><fg 1> <0.100s><reset>\n"},
        {TestKind::Integration, Duration::from_millis(600),
         "<fg 2>ok<reset><fg 3> <0.600s><reset>\n"},
        {TestKind::Documentation, Duration::from_millis(1000),
         "<fg 2>ok<reset><fg 1> <1.000s><reset>\n"},
        {TestKind::Unknown, Duration{59, 999000000}, "<fg 2>ok<reset> <59.999s>\n"},
        {TestKind::Unknown, Duration::from_secs(60), "<fg 2>ok<reset><fg 3> <60.000s><reset>\n"},
        {TestKind::Unknown, Duration::from_secs(120), "<fg 2>ok<reset><fg 1> <120.000s><reset>\n"},
    };
    RunTally tally;
    for (const Case& c : cases) {
        for (bool colour : {true, false}) {
            SCOPED_TRACE(c.expected_tail + (colour ? " colour" : " plain"));
            auto [terminal, record] = memory_terminal();
            // Passing limits, even default ones, is what makes the time appear. No start event is
            // needed because a multithreaded writer prints the name together with the result.
            auto writer = make_pretty_writer(terminal_output(std::move(terminal), colour), 0, true,
                                             TestTimeLimits{});
            ASSERT_TRUE(writer->on_test_result(descriptor("t", c.kind), TestOutcome::ok(), c.time,
                                               "", tally));
            const std::string expected = "test t ... " + c.expected_tail;
            // Stripping leaves "<0.050s>" intact, since the pattern matches only the colour and
            // reset tokens.
            EXPECT_EQ(record->text(), colour ? expected : strip_colour(expected));
        }
    }
}

// The 500 ms would be past the unit limits, yet without any limits the time is left out
// altogether.
TEST(PrettyWriter, ExecutionTimeHiddenWithoutTimeLimits) {
    RunTally tally;
    auto [terminal, record] = memory_terminal();
    auto writer =
        make_pretty_writer(terminal_output(std::move(terminal), false), 0, true, std::nullopt);
    ASSERT_TRUE(writer->on_test_result(descriptor("t"), TestOutcome::ok(),
                                       Duration::from_millis(500), "", tally));
    EXPECT_EQ(record->text(), "test t ... ok\n");
}

TEST(PrettyWriter, RunStartLine) {
    struct Case {
        std::uint64_t count;
        std::optional<std::uint64_t> seed;
        const char* expected;
    };
    // The seed is shown whenever one is present, so a seed of 0 must still be printed. Only a
    // count of exactly 1 takes the singular.
    const Case cases[] = {
        {0, std::nullopt, "\nrunning 0 tests\n"},
        {1, std::nullopt, "\nrunning 1 test\n"},
        {2, 7, "\nrunning 2 tests (shuffle seed: 7)\n"},
        {1, 0, "\nrunning 1 test (shuffle seed: 0)\n"},
    };
    for (const Case& c : cases) {
        auto [terminal, record] = memory_terminal();
        auto writer =
            make_pretty_writer(terminal_output(std::move(terminal), true), 0, false, std::nullopt);
        ASSERT_TRUE(writer->on_run_start(c.count, c.seed));
        EXPECT_EQ(record->text(), c.expected);
        EXPECT_EQ(record->out.unflushed_bytes(), 0u);
    }
}

// The event carries just the descriptor, so the 60 seconds are fixed wording and not a measured
// time. The warning stays uncoloured even with colour on.
TEST(PrettyWriter, LongRunningWarning) {
    auto [terminal, record] = memory_terminal();
    auto writer =
        make_pretty_writer(terminal_output(std::move(terminal), true), 20, false, std::nullopt);
    ASSERT_TRUE(writer->on_test_timeout(descriptor("slow::one")));
    EXPECT_EQ(record->text(), "test slow::one has been running for over 60 seconds\n");
}

// The title appears twice: first above the output blocks, then above the names. Entries without
// output get no block but are still listed by name.
TEST(PrettyResultsSection, OutputBlockHeaderTwiceAndSortedNames) {
    struct Case {
        const char* what;
        std::vector<TallyEntry> entries;
        std::string expected;
    };
    // Each output is followed by one added line feed, so "x\n" leaves an empty line after it while
    // "ok" merely ends its line. Names sort by unsigned byte value: "B" (0x42) precedes "a"
    // (0x61), and the accented letter, starting with 0xc3, comes last. The invalid byte 0xff is
    // shown as U+FFFD.
    const Case cases[] = {
        {"one failure with output",
         {{descriptor("t::a"), "x\n"}},
         "\nfailures:\n\n---- t::a stdout ----\nx\n\n\nfailures:\n    t::a\n"},
        {"no output", {{descriptor("t::a"), ""}}, "\nfailures:\n\nfailures:\n    t::a\n"},
        {"empty list", {}, "\nfailures:\n\nfailures:\n"},
        {"several: list order for output, byte order for names, lossy output",
         {{descriptor("b::z"), "out\xff!"},
          {descriptor("B"), ""},
          {descriptor("\xc3\xa9"), "ok"},
          {descriptor("a"), ""}},
         "\nfailures:\n\n---- b::z stdout ----\nout\xef\xbf\xbd!\n"
         "---- \xc3\xa9 stdout ----\nok\n\nfailures:\n    B\n    a\n    b::z\n    \xc3\xa9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [terminal, record] = memory_terminal();
        PrettyOutput out(terminal_output(std::move(terminal), true));
        ASSERT_TRUE(out.write_results_section(c.entries, "failures"));
        EXPECT_EQ(record->text(), c.expected);
        EXPECT_EQ(record->out.unflushed_bytes(), 0u);
    }
}

// The verdict follows the failed count alone; ignored, measured and filtered tests do not affect
// it. The suite time has two decimals and is omitted when the tally has none.
TEST(PrettySummary, CountsColourAndSuiteTime) {
    RunTally clean;
    clean.passed = 2;
    clean.exec_time = Duration::from_millis(4);
    RunTally failing;
    failing.passed = 3;
    failing.failed = 1;
    failing.ignored = 2;
    failing.measured = 4;
    failing.filtered_out = 5;
    // This is 1.236 seconds and must print as 1.24, which shows rounding and not truncation; the 4
    // ms of the clean tally round down to 0.00.
    failing.exec_time = Duration{1, 236000000};
    RunTally untimed;

    struct Case {
        // Points at the tallies declared above, which outlive the loop that reads them.
        const RunTally* tally;
        const char* expected;
    };
    const Case cases[] = {
        {&clean, "\ntest result: <fg 2>ok<reset>. 2 passed; 0 failed; 0 ignored; 0 measured; 0 "
                 "filtered out; finished in 0.00s\n\n"},
        {&failing, "\ntest result: <fg 1>FAILED<reset>. 3 passed; 1 failed; 2 ignored; 4 "
                   "measured; 5 filtered out; finished in 1.24s\n\n"},
        {&untimed, "\ntest result: <fg 2>ok<reset>. 0 passed; 0 failed; 0 ignored; 0 measured; "
                   "0 filtered out\n\n"},
    };
    for (const Case& c : cases) {
        auto [terminal, record] = memory_terminal();
        PrettyOutput out(terminal_output(std::move(terminal), true));
        ASSERT_TRUE(out.write_summary(*c.tally));
        EXPECT_EQ(record->text(), c.expected);
    }
}

// Fixes the order of the closing report: successes, ordinary failures, time limit failures, then
// the summary. The successes section appears because the driver is told to show output.
TEST(PrettyWriter, FinalReportSectionsInOrder) {
    auto [terminal, record] = memory_terminal();
    Driver run(
        make_pretty_writer(terminal_output(std::move(terminal), false), 0, false, std::nullopt),
        true);
    run.start(4);
    run.run(finished(descriptor("pass"), TestOutcome::ok(), "hello\n"));
    run.run(finished(descriptor("fail"), TestOutcome::failed_with_message("why"), "abc"));
    run.run(finished(descriptor("slow"), TestOutcome::timed_out(), "late\n"));
    run.run(finished(descriptor("quiet"), TestOutcome::ok()));
    EXPECT_FALSE(run.end(Duration::from_millis(10)));
    // The failure message is appended straight to the captured output as a note, so "abc", which
    // lacks a line break, gives "abcnote: why". "quiet" printed nothing and therefore shows up
    // only among the success names. The summary's 2 failed counts the timed-out test too.
    EXPECT_EQ(record->text(), "\nrunning 4 tests\n"
                              "test pass ... ok\n"
                              "test fail ... FAILED\n"
                              "test slow ... FAILED (time limit exceeded)\n"
                              "test quiet ... ok\n"
                              "\nsuccesses:\n\n---- pass stdout ----\nhello\n\n"
                              "\nsuccesses:\n    pass\n    quiet\n"
                              "\nfailures:\n\n---- fail stdout ----\nabcnote: why\n"
                              "\nfailures:\n    fail\n"
                              "\nfailures (time limit exceeded):\n\n---- slow stdout ----\nlate\n\n"
                              "\nfailures (time limit exceeded):\n    slow\n"
                              "\ntest result: FAILED. 2 passed; 2 failed; 0 ignored; 0 measured; "
                              "0 filtered out; finished in 0.01s\n\n");
}

// The summary says 1 failed although there is no plain failures section, so that section depends
// on its own list of tests and not on the failed count. With output display off, "hidden" must not
// appear.
TEST(PrettyWriter, TimeLimitFailureOnlyHasNoFailuresSection) {
    auto [terminal, record] = memory_terminal();
    Driver run(
        make_pretty_writer(terminal_output(std::move(terminal), false), 0, false, std::nullopt));
    run.start(2);
    run.run(finished(descriptor("pass"), TestOutcome::ok(), "hidden"));
    run.run(finished(descriptor("slow"), TestOutcome::timed_out()));
    EXPECT_FALSE(run.end());
    EXPECT_EQ(record->text(), "\nrunning 2 tests\ntest pass ... ok\ntest slow ... FAILED (time "
                              "limit exceeded)\n"
                              "\nfailures (time limit exceeded):\n"
                              "\nfailures (time limit exceeded):\n    slow\n"
                              "\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; "
                              "0 filtered out\n\n");
}

// An ignored test does not stop the run from succeeding. The second descriptor never sets its
// ignore flag, so the word on its line comes from the outcome.
TEST(PrettyWriter, CleanRunSucceedsWithoutSections) {
    auto [terminal, record] = memory_terminal();
    Driver run(
        make_pretty_writer(terminal_output(std::move(terminal), true), 0, false, std::nullopt));
    run.start(2);
    run.run(finished(descriptor("a"), TestOutcome::ok(), "printed"));
    run.run(finished(descriptor("b"), TestOutcome::ignored()));
    EXPECT_TRUE(run.end(Duration::from_millis(4)));
    EXPECT_EQ(record->text(),
              "\nrunning 2 tests\ntest a ... <fg 2>ok<reset>\ntest b ... <fg 3>ignored<reset>\n"
              "\ntest result: <fg 2>ok<reset>. 1 passed; 0 failed; 1 ignored; 0 measured; 0 "
              "filtered out; finished in 0.00s\n\n");
}

TEST(PrettyWriter, ListingLinesAndCountLine) {
    struct Case {
        std::uint64_t tests;
        std::uint64_t benchmarks;
        const char* expected_end;
    };
    // The empty line before the totals separates them from listed tests, so it disappears only
    // when both counts are zero. The 0 tests and 3 benchmarks case shows that benchmarks alone are
    // enough to bring it in.
    const Case cases[] = {
        {0, 0, "0 tests, 0 benchmarks\n"},
        {1, 1, "\n1 test, 1 benchmark\n"},
        {2, 0, "\n2 tests, 0 benchmarks\n"},
        {0, 3, "\n0 tests, 3 benchmarks\n"},
    };
    for (const Case& c : cases) {
        auto [terminal, record] = memory_terminal();
        auto writer =
            make_pretty_writer(terminal_output(std::move(terminal), true), 0, false, std::nullopt);
        ASSERT_TRUE(writer->on_discovery_start());
        EXPECT_EQ(record->text(), "");
        DiscoveryTally tally;
        tally.tests = c.tests;
        tally.benchmarks = c.benchmarks;
        ASSERT_TRUE(writer->on_discovery_end(tally));
        EXPECT_EQ(record->text(), c.expected_end);
        EXPECT_EQ(record->out.unflushed_bytes(), 0u);
    }
    // The count line itself carries no leading empty line; the discovery end adds that.
    EXPECT_EQ(count_line(1, 0), "1 test, 0 benchmarks\n");

    auto [terminal, record] = memory_terminal();
    auto writer =
        make_pretty_writer(terminal_output(std::move(terminal), true), 0, false, std::nullopt);
    // The kind word is printed as passed in: the descriptor here is a unit test, yet the line says
    // "benchmark".
    ASSERT_TRUE(writer->on_test_discovered(descriptor("m::t"), "benchmark"));
    EXPECT_EQ(record->text(), "m::t: benchmark\n");
}

TEST(PrettyWriter, WriteErrorsAreReturned) {
    auto [terminal, record] = memory_terminal();
    // The run-start line gets through and the next write fails. The writer must be single-threaded
    // for this, because a multithreaded one writes nothing when a test starts.
    record->out.fail_write_call(1);
    auto writer =
        make_pretty_writer(terminal_output(std::move(terminal), true), 0, false, std::nullopt);
    ASSERT_TRUE(writer->on_run_start(1, std::nullopt));
    IoStatus status = writer->on_test_start(descriptor("a"));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);

    RunTally tally;
    tally.failed = 1;
    // Arms a second failure relative to the writes already made, so that it falls inside the final
    // report.
    record->out.fail_write_call(record->out.write_calls() + 1);
    IoResult<bool> end = writer->on_run_end(tally);
    ASSERT_FALSE(end);
    // With a failed test in the tally, a completed report would also give a negative verdict;
    // checking the error kind shows that the write failure itself came back.
    EXPECT_EQ(end.error().kind, IoErrorKind::BrokenPipe);
}

} // namespace
} // namespace report_test
