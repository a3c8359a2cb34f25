// The run tally (event handling and booking), the log writer's lines and file, the
// choice of report writer, and the listing.

#include "report_support.hpp"
#include "support/test_entry.hpp"

namespace report_test {
namespace {

/// A writer that records what it was called with, and can fail a result.
class RecordingWriter final : public ReportWriter {
public:
    // One recorded call. The two counters are copies of the tally as it stood while the writer was
    // being called, so they show whether booking had already happened. Calls other than results
    // leave them at 0 and the output empty.
    struct Seen {
        std::string call;
        std::string output;
        std::uint64_t passed_before = 0;
        std::uint64_t failed_before = 0;
    };
    // Kept in call order; the tests below index into it by position, so an extra or missing call
    // shifts what they check.
    std::vector<Seen> seen;
    // Makes on_test_result return an error, but only after the call has been recorded.
    bool fail_results = false;

    IoStatus on_discovery_start() override { return note("discovery_start"); }
    IoStatus on_test_discovered(const TestDescriptor& d, std::string_view kind) override {
        return note("discovered " + std::string(d.name.text()) + " " + std::string(kind));
    }
    IoStatus on_discovery_end(const DiscoveryTally&) override { return note("discovery_end"); }
    // A missing seed is written as "-", so a count of 7 with seed 42 gives "run_start 7 42" and
    // without a seed "run_start 7 -".
    IoStatus on_run_start(std::uint64_t count, std::optional<std::uint64_t> seed) override {
        return note("run_start " + std::to_string(count) + " " +
                    (seed ? std::to_string(*seed) : "-"));
    }
    IoStatus on_test_start(const TestDescriptor& d) override {
        return note("start " + std::string(d.name.text()));
    }
    IoStatus on_test_timeout(const TestDescriptor& d) override {
        return note("timeout " + std::string(d.name.text()));
    }
    // Takes owned copies of the name and output, because both arrive as views or references that
    // may not outlive the call, while the tests read them after the event is gone.
    IoStatus on_test_result(const TestDescriptor& d, const TestOutcome&,
                            const std::optional<Duration>&, std::string_view output,
                            const RunTally& tally) override {
        seen.push_back(Seen{"result " + std::string(d.name.text()), std::string(output),
                            tally.passed, tally.failed});
        // The check follows the push, so a refused result still shows up in `seen`.
        if (fail_results) {
            return IoError::custom(IoErrorKind::Other, "refused");
        }
        return {};
    }
    // Derives the verdict from the tally alone and leaves no entry in `seen`.
    IoResult<bool> on_run_end(const RunTally& tally) override { return tally.failed == 0; }

private:
    IoStatus note(std::string call) {
        seen.push_back(Seen{std::move(call), {}, 0, 0});
        return {};
    }
};

// Compares the full text of a log line: the outcome, the name, then the time in angle brackets if
// there is one.
TEST(LogLine, ResultTextsNameAndTime) {
    TestDescriptor slow = descriptor("a::b");
    // The ignore message travels on the descriptor and not on the outcome. This descriptor gives
    // "ignored: slow a::b", while the plain one of the same name with the same outcome gives
    // "ignored a::b".
    slow.ignore = true;
    slow.ignore_message = "slow";
    TestDescriptor padded = descriptor("bench_a");
    // Padding is a request to align names in a column; the expected lines show the bare name, so
    // the log must disregard it.
    padded.name = padded.name.with_padding(LabelPadding::OnRight);
    struct Case {
        FinishedTest test;
        std::string expected;
    };
    // A zero duration is not the same as no duration: Duration{} prints "<0.000s>", while an
    // absent time prints nothing. Duration{1, 500000000} is one second plus 500000000 ns, hence
    // "<1.500s>". A newline inside a failure message is kept, so that one result spans two lines.
    // The benchmark median is right-aligned to 14 characters, and since flat_bench sets min and
    // max to the median, the deviation is 0.00.
    Case cases[] = {
        {finished(descriptor("a"), TestOutcome::ok(), "", Duration::from_millis(15)),
         "ok a <0.015s>\n"},
        {finished(descriptor("a"), TestOutcome::failed()), "failed a\n"},
        {finished(descriptor("a"), TestOutcome::failed_with_message("boom\nmore")),
         "failed: boom\nmore a\n"},
        {finished(slow, TestOutcome::ignored()), "ignored: slow a::b\n"},
        {finished(descriptor("a::b"), TestOutcome::ignored()), "ignored a::b\n"},
        {finished(descriptor("a"), TestOutcome::timed_out(), "", Duration{1, 500000000}),
         "failed (time limit exceeded) a <1.500s>\n"},
        {finished(padded, TestOutcome::bench_result(flat_bench(12.25))),
         "         12.25 ns/iter (+/- 0.00) bench_a\n"},
        {finished(padded, TestOutcome::ok(), "", Duration{}), "ok bench_a <0.000s>\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(log_line(c.test.descriptor, c.test.outcome, c.test.exec_time), c.expected);
    }
}

TEST(RunTallyCreation, CopiesShowOutput) {
    // Default settings must give a tally with show_output off, because that flag decides whether
    // passed tests are kept.
    RunSettings settings;
    EXPECT_FALSE(make_run_tally(settings).show_output);
    settings.show_output = true;
    EXPECT_TRUE(make_run_tally(settings).show_output);
}

TEST(OpenLogWriter, LogFileIsCreatedOrTruncated) {
    RunSettings settings;
    // Without a log file the call succeeds and holds a null writer, so a caller has to check the
    // pointer as well as the status.
    IoResult<std::unique_ptr<ReportWriter>> plain = open_log_writer(settings);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.value(), nullptr);

    test_support::TempDir dir;
    // Old content is put there first, so that the empty file read below proves truncation and not
    // just creation.
    const std::string log = dir.write("truncate.log", "old content\n");
    settings.log_file = log;
    IoResult<std::unique_ptr<ReportWriter>> with_log = open_log_writer(settings);
    ASSERT_TRUE(with_log);
    EXPECT_NE(with_log.value(), nullptr);
    // Read while the writer is still open and before a line was logged: truncation happens on
    // opening.
    EXPECT_EQ(test_support::read_file(log), "");

    // The parent directory does not exist; opening reports NotFound instead of creating it.
    settings.log_file = "/nonexistent-dir-for-report-tests/log.txt";
    IoResult<std::unique_ptr<ReportWriter>> missing = open_log_writer(settings);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
}

/// The writers of a run with a log file, in the order a run puts them: the log writer
/// of `path`, then `console`.
std::unique_ptr<FanOutWriter> logged_run_writer(const std::string& path,
                                                std::unique_ptr<ReportWriter> console) {
    // The order of the two add calls matters: with the log writer first, a result reaches the log
    // even when the console writer then fails, which WriterErrorLeavesTheOutcomeUnbookedButLogged
    // relies on.
    RunSettings settings;
    settings.log_file = path;
    IoResult<std::unique_ptr<ReportWriter>> log = open_log_writer(settings);
    EXPECT_TRUE(log);
    auto writer = std::make_unique<FanOutWriter>();
    // EXPECT_TRUE does not stop the function, and ASSERT_TRUE cannot be used in one that returns a
    // value, so this guard keeps value() from being called on an error.
    if (log) {
        writer->add(std::move(log).value());
    }
    writer->add(std::move(console));
    return writer;
}

// Sends seven results covering the outcomes through apply_event, then checks the counters, the
// lists, what the writer saw and the log file.
TEST(ApplyEvent, BooksEveryOutcomeAfterTheWriterSawIt) {
    test_support::TempDir dir;
    const std::string log = dir / "booking.log";
    RunSettings settings;
    // Needed for the check of `successes` below; with the flag off that list stays empty.
    settings.show_output = true;
    RunTally tally = make_run_tally(settings);
    auto recording = std::make_unique<RecordingWriter>();
    // Taken before ownership moves into the fan-out, so the recorded calls can still be read. It
    // must not be used once run_writer is reset.
    RecordingWriter& writer = *recording;
    auto run_writer = logged_run_writer(log, std::move(recording));

    TestDescriptor ignored = descriptor("m::ig");
    ignored.ignore = true;
    ignored.ignore_message = "slow";
    std::vector<RunEvent> events;
    // Sets filtered_out to 3 without reaching the writer: the expected calls begin with run_start.
    events.emplace_back(FilteredOutEvent{3});
    events.emplace_back(FilteredEvent{7, 42});
    events.emplace_back(WaitEvent{descriptor("m::ok")});
    // A timeout event is only a notice about a test still running. It reaches the writer but
    // changes no counter; m::ok goes on to pass.
    events.emplace_back(TimeoutEvent{descriptor("m::ok")});
    events.emplace_back(ResultEvent{
        finished(descriptor("m::ok"), TestOutcome::ok(), "hi", Duration::from_millis(15))});
    events.emplace_back(ResultEvent{finished(descriptor("m::f"), TestOutcome::failed(), "f")});
    events.emplace_back(ResultEvent{
        finished(descriptor("m::msg"), TestOutcome::failed_with_message("boom"), "abc")});
    events.emplace_back(
        ResultEvent{finished(descriptor("m::msg2"), TestOutcome::failed_with_message("bang"), "")});
    events.emplace_back(ResultEvent{finished(ignored, TestOutcome::ignored())});
    events.emplace_back(
        ResultEvent{finished(descriptor("m::b"), TestOutcome::bench_result(flat_bench(1)))});
    events.emplace_back(
        ResultEvent{finished(descriptor("m::t"), TestOutcome::timed_out(), "late")});
    for (RunEvent& e : events) {
        // The events are moved from here, so the vector holds nothing useful after the loop.
        ASSERT_TRUE(apply_event(std::move(e), tally, *run_writer));
    }
    EXPECT_EQ(tally.total, 7u);
    EXPECT_EQ(tally.filtered_out, 3u);
    EXPECT_EQ(tally.passed, 1u);
    // The four are m::f, m::msg, m::msg2 and m::t: a timed-out test counts as failed although it
    // is kept in a list of its own.
    EXPECT_EQ(tally.failed, 4u);
    EXPECT_EQ(tally.ignored, 1u);
    EXPECT_EQ(tally.measured, 1u);
    // The sum of the booked outcomes, 1 + 4 + 1 + 1, which equals the announced total once the run
    // is complete.
    EXPECT_EQ(tally.current_test_count(), 7u);

    // Reduces tally entries to name and output pairs, so a whole list can be compared at once.
    auto names_outputs = [](const std::vector<TallyEntry>& list) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const TallyEntry& e : list) {
            out.emplace_back(std::string(e.descriptor.name.text()), e.output);
        }
        return out;
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(names_outputs(tally.successes), (Pairs{{"m::ok", "hi"}}));
    // The failure message is appended to the captured output with no separator: "abc" and "boom"
    // become "abcnote: boom", and an empty output leaves just "note: bang".
    EXPECT_EQ(names_outputs(tally.failures),
              (Pairs{{"m::f", "f"}, {"m::msg", "abcnote: boom"}, {"m::msg2", "note: bang"}}));
    EXPECT_EQ(names_outputs(tally.time_limit_failures), (Pairs{{"m::t", "late"}}));
    EXPECT_EQ(names_outputs(tally.ignored_tests), (Pairs{{"m::ig", ""}}));

    // The writer saw each event in order, the output without the note and the
    // counters without the test being reported.
    std::vector<std::string> calls;
    for (const auto& s : writer.seen) {
        calls.push_back(s.call);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"run_start 7 42", "start m::ok", "timeout m::ok",
                                               "result m::ok", "result m::f", "result m::msg",
                                               "result m::msg2", "result m::ig", "result m::b",
                                               "result m::t"}));
    // Entries 0 to 2 are run_start, start and timeout, so entry 3 is the result of m::ok, seen
    // with passed still 0. Entry 4, m::f, already sees it as 1.
    EXPECT_EQ(writer.seen[3].passed_before, 0u);
    EXPECT_EQ(writer.seen[4].passed_before, 1u);
    EXPECT_EQ(writer.seen[5].output, "abc");
    // Only m::f had been booked as failed when m::msg was reported.
    EXPECT_EQ(writer.seen[5].failed_before, 1u);
    EXPECT_EQ(writer.seen[6].output, "");

    // Destroys the writers before the log is read, so the comparison is made against a finished
    // file.
    run_writer.reset();
    // Only results are logged, not starts or timeout notices, and captured output such as "hi" or
    // "late" is left out. A time appears for m::ok alone, the one result given a duration.
    EXPECT_EQ(test_support::read_file(log), "ok m::ok <0.015s>\nfailed m::f\nfailed: boom m::msg\n"
                                            "failed: bang m::msg2\nignored: slow m::ig\n"
                                            "          1.00 ns/iter (+/- 0.00) m::b\n"
                                            "failed (time limit exceeded) m::t\n");
}

// Runs the same events with the flag off and on; the failed test must be kept in both cases, the
// passed one only with the flag.
TEST(ApplyEvent, PassedTestsAreKeptOnlyForTheShowOutputSection) {
    for (const bool show_output : {false, true}) {
        SCOPED_TRACE(show_output ? "--show-output" : "without --show-output");
        RunSettings settings;
        settings.show_output = show_output;
        RunTally tally = make_run_tally(settings);
        RecordingWriter writer;
        ASSERT_TRUE(apply_event(FilteredEvent{3, std::nullopt}, tally, writer));
        ASSERT_TRUE(apply_event(
            ResultEvent{finished(descriptor("m::ok"), TestOutcome::ok(), "said")}, tally, writer));
        ASSERT_TRUE(apply_event(
            ResultEvent{finished(descriptor("m::f"), TestOutcome::failed(), "f")}, tally, writer));
        // The writer saw the passed test's output either way.
        ASSERT_EQ(writer.seen.size(), 3u);
        // Entry 0 is run_start, so the passed test is entry 1.
        EXPECT_EQ(writer.seen[1].output, "said");
        EXPECT_EQ(tally.passed, 1u);
        EXPECT_EQ(tally.failed, 1u);
        ASSERT_EQ(tally.failures.size(), 1u);
        EXPECT_EQ(tally.failures[0].output, "f");
        if (show_output) {
            ASSERT_EQ(tally.successes.size(), 1u);
            EXPECT_EQ(tally.successes[0].descriptor.name.text(), "m::ok");
            EXPECT_EQ(tally.successes[0].output, "said");
        } else {
            EXPECT_TRUE(tally.successes.empty());
            // A vector keeps its capacity when cleared, so zero shows that the passed test was
            // never stored, not that it was stored and dropped.
            EXPECT_EQ(tally.successes.capacity(), 0u);
        }
    }
}

// apply_event calls the writer before it books, so an error from the writer returns early and
// leaves the tally as it was.
TEST(ApplyEvent, WriterErrorLeavesTheOutcomeUnbookedButLogged) {
    test_support::TempDir dir;
    const std::string log = dir / "error.log";
    RunTally tally = make_run_tally(RunSettings{});
    auto recording = std::make_unique<RecordingWriter>();
    // Set before the move, while the test still has a typed pointer to the writer.
    recording->fail_results = true;
    auto writer = logged_run_writer(log, std::move(recording));
    IoStatus status = apply_event(ResultEvent{finished(descriptor("m::a"), TestOutcome::failed())},
                                  tally, *writer);
    ASSERT_FALSE(status);
    // The writer's own error comes back unchanged through both the fan-out and apply_event.
    EXPECT_EQ(status.error().message, "refused");
    EXPECT_EQ(tally.failed, 0u);
    EXPECT_TRUE(tally.failures.empty());
    writer.reset();
    // The log writer ran before the refusing one, so the failure is on file though the tally does
    // not count it.
    EXPECT_EQ(test_support::read_file(log), "failed m::a\n");
}

// Reports one passing test per format and compares the text so far. The run is never ended, so no
// summary appears, and for JUnit only the XML header has been written.
TEST(MakeReportWriter, ChoosesTheFormat) {
    struct Case {
        ReportFormat format;
        bool time_limits;
        std::string expected;
    };
    const Case cases[] = {
        {ReportFormat::Pretty, false, "\nrunning 1 test\ntest a ... <fg 2>ok<reset>\n"},
        {ReportFormat::Pretty, true, "\nrunning 1 test\ntest a ... <fg 2>ok<reset> <0.015s>\n"},
        {ReportFormat::Terse, true, "\nrunning 1 test\n<fg 2>.<reset>"},
        {ReportFormat::Json, false,
         "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n"
         "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"a\" }\n"
         "{ \"type\": \"test\", \"name\": \"a\", \"event\": \"ok\", \"exec_time\": 0.015 }\n"},
        {ReportFormat::Junit, false, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        RunSettings settings;
        settings.format = c.format;
        // The mere presence of limits, even default ones, makes the pretty format print the time:
        // 15 ms becomes "<0.015s>". Terse shows no time despite them, and JSON gives exec_time
        // without them.
        if (c.time_limits) {
            settings.time_limits = TestTimeLimits{};
        }
        // The writer takes the terminal; the shared record stays with the test for reading what
        // was written.
        auto [terminal, record] = memory_terminal();
        Driver run(make_report_writer(run_format(settings, 0, false),
                                      terminal_output(std::move(terminal), true)));
        run.start(1);
        run.run(finished(descriptor("a"), TestOutcome::ok(), "", Duration::from_millis(15)));
        EXPECT_EQ(record->text(), c.expected);
    }
}

// One benchmark, one plain test and one ignored test, built afresh on each call because
// list_suite_to is handed the vector. The listings show them in this order.
std::vector<TestEntry> listing_entries() {
    using test_support::make_entry;
    return {make_entry("b::bench", test_support::passing_bench_body()), make_entry("t::a"),
            make_entry("t::ignored", test_support::passing_test_body(), {.ignore = true})};
}

TEST(ListSuite, EveryFormat) {
    struct Case {
        const char* what;
        ReportFormat format;
        std::vector<std::string> filters;
        IgnoredSelection selection;
        std::string expected;
    };
    // An ignored test is listed and counted like the others, which gives 2 tests.
    const std::string pretty_all =
        "b::bench: benchmark\nt::a: test\nt::ignored: test\n\n2 tests, 1 benchmark\n";
    // Filters match part of a name, and an entry is listed if one of several matches: "b::" and
    // "t::a" together select two entries. Selecting only ignored tests clears their mark, so the
    // JSON line says false and the ignored count is 0. The pretty summary uses the singular for 1
    // and the plural for 0, and drops the blank line before it when nothing is listed.
    const Case cases[] = {
        {"pretty", ReportFormat::Pretty, {}, IgnoredSelection::Exclude, pretty_all},
        {"junit lists like pretty", ReportFormat::Junit, {}, IgnoredSelection::Exclude, pretty_all},
        {"terse",
         ReportFormat::Terse,
         {},
         IgnoredSelection::Exclude,
         "b::bench: benchmark\nt::a: test\nt::ignored: test\n"},
        {"json",
         ReportFormat::Json,
         {"t::a"},
         IgnoredSelection::Exclude,
         "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
         "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"t::a\", \"ignore\": "
         "false, \"ignore_message\": \"\", \"source_path\": \"\", \"start_line\": 0, "
         "\"start_col\": 0, \"end_line\": 0, \"end_col\": 0 }\n"
         "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 1, \"benchmarks\": 0, "
         "\"total\": 1, \"ignored\": 0 }\n"},
        {"json counts the ignored entry",
         ReportFormat::Json,
         {"ignored"},
         IgnoredSelection::Exclude,
         "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
         "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"t::ignored\", \"ignore\": "
         "true, \"ignore_message\": \"\", \"source_path\": \"\", \"start_line\": 0, "
         "\"start_col\": 0, \"end_line\": 0, \"end_col\": 0 }\n"
         "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 1, \"benchmarks\": 0, "
         "\"total\": 1, \"ignored\": 1 }\n"},
        {"only-ignored selection clears the mark",
         ReportFormat::Json,
         {},
         IgnoredSelection::Only,
         "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
         "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"t::ignored\", \"ignore\": "
         "false, \"ignore_message\": \"\", \"source_path\": \"\", \"start_line\": 0, "
         "\"start_col\": 0, \"end_line\": 0, \"end_col\": 0 }\n"
         "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 1, \"benchmarks\": 0, "
         "\"total\": 1, \"ignored\": 0 }\n"},
        {"pretty, no match",
         ReportFormat::Pretty,
         {"zzz"},
         IgnoredSelection::Exclude,
         "0 tests, 0 benchmarks\n"},
        {"terse, no match", ReportFormat::Terse, {"zzz"}, IgnoredSelection::Exclude, ""},
        {"json, no match",
         ReportFormat::Json,
         {"zzz"},
         IgnoredSelection::Exclude,
         "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
         "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 0, \"benchmarks\": 0, "
         "\"total\": 0, \"ignored\": 0 }\n"},
        {"one test and one benchmark",
         ReportFormat::Pretty,
         {"b::", "t::a"},
         IgnoredSelection::Exclude,
         "b::bench: benchmark\nt::a: test\n\n1 test, 1 benchmark\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunSettings settings;
        settings.list_only = true;
        settings.format = c.format;
        settings.filters = c.filters;
        settings.ignored_selection = c.selection;
        // The setting most favourable to colour, so the zero colour calls checked below are due to
        // the listing itself.
        settings.colour = ColourMode::Always;
        auto [terminal, record] = memory_terminal();
        // The output offers colour, but a listing never uses it, whatever the settings say.
        ASSERT_TRUE(
            list_suite_to(settings, listing_entries(), terminal_output(std::move(terminal), true)));
        // The counter includes failed calls, so this rules out attempts at colour and not just
        // colour that was shown.
        EXPECT_EQ(record->colour_calls, 0u);
        EXPECT_EQ(record->text(), c.expected);
    }
}

TEST(ListSuite, LogFileGetsOneLinePerEntry) {
    test_support::TempDir dir;
    // Earlier content that must be gone afterwards: a listing truncates its log file just as a run
    // does.
    const std::string log = dir.write("listing.log", "previous\n");
    RunSettings settings;
    settings.list_only = true;
    settings.log_file = log;
    auto [terminal, record] = memory_terminal();
    ASSERT_TRUE(
        list_suite_to(settings, listing_entries(), terminal_output(std::move(terminal), true)));
    // The log puts the kind before the name, the reverse of the console's "t::a: test", and
    // carries no summary.
    EXPECT_EQ(test_support::read_file(log), "benchmark b::bench\ntest t::a\ntest t::ignored\n");

    settings.log_file = "/nonexistent-dir-for-report-tests/list.txt";
    auto [terminal2, record2] = memory_terminal();
    IoStatus status =
        list_suite_to(settings, listing_entries(), terminal_output(std::move(terminal2), true));
    ASSERT_FALSE(status);
    // The log file is opened before the first entry is printed, so a failure to open it leaves the
    // console untouched.
    EXPECT_EQ(record2->text(), "");
}

TEST(ListSuite, WriteErrorStopsTheListing) {
    RunSettings settings;
    auto [terminal, record] = memory_terminal();
    // Calls are counted from 0: the first entry's line goes out whole and the second write is
    // refused.
    record->out.fail_write_call(1);
    IoStatus status =
        list_suite_to(settings, listing_entries(), terminal_output(std::move(terminal), true));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
    // After the error neither the remaining entries nor the summary are written.
    EXPECT_EQ(record->text(), "b::bench: benchmark\n");
}

} // namespace
} // namespace report_test
