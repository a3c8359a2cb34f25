// The terse writer: short results wrapped at the progress mark, failure lines,
// benchmark lines and the final report.

#include "report_support.hpp"

namespace report_test {
namespace {

// Builds the closing line that the runs below share. One failure is enough for the word FAILED:
// summary(4, 1, 0) gives "FAILED. 4 passed; 1 failed; 0 ignored". Measured and filtered counts are
// fixed at zero, so it does not fit runs with benchmarks or filtered tests. The leading newline
// ends a row of dots, or leaves a blank line if the row is already ended.
std::string summary(std::uint64_t passed, std::uint64_t failed, std::uint64_t ignored) {
    return std::string("\ntest result: ") + (failed == 0 ? "ok" : "FAILED") + ". " +
           std::to_string(passed) + " passed; " + std::to_string(failed) + " failed; " +
           std::to_string(ignored) + " ignored; 0 measured; 0 filtered out\n\n";
}

/// Runs the outcomes in order through a terse writer without colour.
std::string terse_run(const std::vector<TestOutcome::Kind>& kinds, bool* success = nullptr) {
    auto [terminal, record] = memory_terminal();
    Driver run(make_terse_writer(terminal_output(std::move(terminal), false), 0, false));
    // The planned count must equal the number of results, as it is the second number in progress
    // marks such as " 87/100".
    run.start(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Only the kind is set, so a failure carries neither message nor output and the final
        // report has no "stdout" section for it.
        TestOutcome outcome;
        outcome.kind = kinds[i];
        run.run(finished(descriptor("t" + std::to_string(i)), outcome));
        // A dot has no newline to push it out of a buffer, so the writer must flush after each
        // result for progress to be seen while the run goes on.
        EXPECT_EQ(record->out.unflushed_bytes(), 0u);
    }
    const bool ok = run.end();
    if (success != nullptr) {
        *success = ok;
    }
    return record->text();
}

using K = TestOutcome::Kind;

// A row holds 87 results and is closed by the mark. With 100 tests, 87 dots and " 87/100" are
// followed by the 13 left over; with 175, two full rows (174) leave one dot. Exactly 87 ends with
// its mark and starts no further row.
TEST(TerseWriter, DotsWrapAtTheProgressMark) {
    struct Case {
        std::size_t passes;
        std::string expected_body;
    };
    const Case cases[] = {
        {3, "..."},
        {87, std::string(87, '.') + " 87/87\n"},
        {100, std::string(87, '.') + " 87/100\n" + std::string(13, '.')},
        {175, std::string(87, '.') + " 87/175\n" + std::string(87, '.') + " 174/175\n."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        bool success = false;
        const std::string out = terse_run(std::vector<K>(c.passes, K::Ok), &success);
        EXPECT_TRUE(success);
        EXPECT_EQ(out, "\nrunning " + std::to_string(c.passes) + " tests\n" + c.expected_body +
                           summary(c.passes, 0, 0));
    }
}

// A failure needs a line of its own. After two dots out of five, the open row is first closed with
// " 2/5", the count before the failure, and then "t2 --- FAILED" follows. At the start of the run
// or straight after another failure no row is open, so no mark is written. A timed-out test counts
// as failed and prints the header twice, but is not among the listed names.
TEST(TerseWriter, FailuresStartOnAFreshLine) {
    struct Case {
        const char* what;
        std::vector<K> kinds;
        std::string expected;
    };
    const Case cases[] = {
        {"two passes then a failure out of five",
         {K::Ok, K::Ok, K::Failed, K::Ok, K::Ok},
         "\nrunning 5 tests\n.. 2/5\nt2 --- FAILED\n..\nfailures:\n\nfailures:\n    t2\n" +
             summary(4, 1, 0)},
        {"failure first",
         {K::Failed, K::Ok},
         "\nrunning 2 tests\nt0 --- FAILED\n.\nfailures:\n\nfailures:\n    t0\n" +
             summary(1, 1, 0)},
        {"two failures in a row",
         {K::Failed, K::Failed},
         "\nrunning 2 tests\nt0 --- FAILED\nt1 --- FAILED\n\nfailures:\n\nfailures:\n    t0\n"
         "    t1\n" +
             summary(0, 2, 0)},
        {"ignored tests show i",
         {K::Ignored, K::Ok, K::Ignored},
         "\nrunning 3 tests\ni.i" + summary(1, 0, 2)},
        {"time-limit failure only: header twice, no names",
         {K::TimedOut},
         "\nrunning 1 test\nt0 --- FAILED\n\nfailures:\n\nfailures:\n" + summary(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool success = true;
        EXPECT_EQ(terse_run(c.kinds, &success), c.expected);
        // The expected text decides the expected verdict too: a run succeeds exactly when FAILED
        // appears nowhere in it.
        EXPECT_EQ(success, c.expected.find("FAILED") == std::string::npos);
    }
}

// Colour wraps just the dot, the "i" and the word FAILED, and leaves names and marks plain. The
// mark " 2/3" counts the ignored test as well as the passed one. The text "hidden" must not
// appear, because the output of passed tests is not asked for here.
TEST(TerseWriter, ColoursOfShortResultsAndFailureWord) {
    auto [terminal, record] = memory_terminal();
    Driver run(make_terse_writer(terminal_output(std::move(terminal), true), 0, false));
    run.start(3);
    run.run(finished(descriptor("a"), TestOutcome::ok(), "hidden"));
    run.run(finished(descriptor("b"), TestOutcome::ignored()));
    run.run(finished(descriptor("c"), TestOutcome::failed_with_message("why"), "out\n"));
    EXPECT_FALSE(run.end());
    EXPECT_EQ(record->text(), "\nrunning 3 tests\n<fg 2>.<reset><fg 3>i<reset> 2/3\n"
                              "c --- <fg 1>FAILED<reset>\n"
                              "\nfailures:\n\n---- c stdout ----\nout\nnote: why\n"
                              "\nfailures:\n    c\n"
                              "\ntest result: <fg 1>FAILED<reset>. 1 passed; 1 failed; 1 ignored; "
                              "0 measured; 0 filtered out\n\n");
}

// The extra line needs both a planned count of one and an ignore message. The other two cases each
// take away one of these conditions.
TEST(TerseWriter, SingleIgnoredTestWithMessageAddsALine) {
    struct Case {
        const char* what;
        std::uint64_t planned;
        std::optional<std::string_view> message;
        bool expect_line;
    };
    const Case cases[] = {
        {"one planned, with message", 1, "slow", true},
        {"one planned, no message", 1, std::nullopt, false},
        {"two planned", 2, "slow", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [terminal, record] = memory_terminal();
        Driver run(make_terse_writer(terminal_output(std::move(terminal), false), 0, false));
        run.start(c.planned);
        TestDescriptor d = descriptor("m::a");
        d.ignore = true;
        d.ignore_message = c.message;
        run.run(finished(d, TestOutcome::ignored()));
        // Supplies the second planned test, so this case differs from the first by its count and
        // not by an incomplete run.
        if (c.planned == 2) {
            run.run(finished(descriptor("m::b"), TestOutcome::ok()));
        }
        EXPECT_TRUE(run.end());
        const std::string tail = "ignored; 0 measured; 0 filtered out\n\n";
        const std::string line = "test: m::a, ignore_message: slow\n\n";
        const std::string& out = record->text();
        if (c.expect_line) {
            // Sizes are unsigned, so subtracting the line's length from a shorter output would
            // wrap round to a huge position and make substr throw.
            ASSERT_GE(out.size(), line.size());
            EXPECT_EQ(out.substr(out.size() - line.size()), line);
            // The line must come after the summary, as the last thing printed.
            EXPECT_EQ(out.substr(out.size() - line.size() - tail.size(), tail.size()), tail);
        } else {
            EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
        }
    }
}

TEST(TerseWriter, BenchmarkLinesDoNotAdvanceTheCounters) {
    TestDescriptor bench = descriptor("bench_a");
    // Right padding fills the name to the writer's width of 10: "bench_a" has 7 characters, so
    // three spaces are added before " ... ".
    bench.name = bench.name.with_padding(LabelPadding::OnRight);
    const std::string bench_line =
        "<fg 6>bench<reset>:          12.25 ns/iter (+/- 0.00) = 7 MB/s\n";
    for (bool multithreaded : {false, true}) {
        SCOPED_TRACE(multithreaded);
        auto [terminal, record] = memory_terminal();
        Driver run(
            make_terse_writer(terminal_output(std::move(terminal), true), 10, multithreaded));
        run.start(3);
        run.run(finished(descriptor("a"), TestOutcome::ok()));
        // Start and result are sent separately, so that the text can be examined while the
        // benchmark is still running.
        run.wait(bench);
        // Only a single-threaded run shows the measured benchmark's prefix at its start.
        EXPECT_EQ(record->text().size() >
                      std::string_view("\nrunning 3 tests\n<fg 2>.<reset>").size(),
                  !multithreaded);
        run.result(finished(bench, TestOutcome::bench_result(flat_bench(12.25, 7))));
        run.run(finished(descriptor("c"), TestOutcome::failed()));
        // The failure's progress mark counts one shown result: the benchmark is not one.
        EXPECT_EQ(record->text(), "\nrunning 3 tests\n<fg 2>.<reset>test bench_a    ... " +
                                      bench_line + " 1/3\nc --- <fg 1>FAILED<reset>\n");
    }
}

// The last Driver argument asks for the output of passed tests. The report then gains a
// "successes" section in two parts, first the captured output and then the names, ahead of the
// summary.
TEST(TerseWriter, ShowOutputListsSuccessesLikePretty) {
    auto [terminal, record] = memory_terminal();
    Driver run(make_terse_writer(terminal_output(std::move(terminal), false), 0, false), true);
    run.start(1);
    run.run(finished(descriptor("a"), TestOutcome::ok(), "said\n"));
    EXPECT_TRUE(run.end());
    EXPECT_EQ(record->text(), "\nrunning 1 test\n.\nsuccesses:\n\n---- a stdout ----\nsaid\n\n"
                              "\nsuccesses:\n    a\n" +
                                  summary(1, 0, 0));
}

// Calls the writer directly, since a listing has no run to drive. The tally holds one test, yet
// on_discovery_end must add nothing after the entry.
TEST(TerseWriter, ListingPrintsEntriesAndNoCountLine) {
    auto [terminal, record] = memory_terminal();
    auto writer = make_terse_writer(terminal_output(std::move(terminal), false), 0, false);
    ASSERT_TRUE(writer->on_discovery_start());
    ASSERT_TRUE(writer->on_test_discovered(descriptor("m::t"), "test"));
    DiscoveryTally tally;
    tally.tests = 1;
    ASSERT_TRUE(writer->on_discovery_end(tally));
    EXPECT_EQ(record->text(), "m::t: test\n");
}

} // namespace
} // namespace report_test
