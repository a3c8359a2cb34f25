// Writers put together: the fan-out writer, the log writer, and colour as an object
// (no colour writes nothing; a terminal's colour errors are reported).

#include <algorithm>

#include "report_support.hpp"

namespace report_test {
namespace {

/// A writer that notes each call as "NAME op" in a shared list, and can fail one kind
/// of call.
class NotingWriter final : public ReportWriter {
public:
    // Writers built with the same list add to it in turn, which makes the order between them
    // visible. An empty fail_on matches no operation, so by default every call succeeds.
    // run_succeeds is the answer on_run_end gives when it does not fail.
    NotingWriter(std::string name, std::shared_ptr<std::vector<std::string>> calls,
                 std::string fail_on = {}, bool run_succeeds = true)
        : name_(std::move(name)), calls_(std::move(calls)), fail_on_(std::move(fail_on)),
          run_succeeds_(run_succeeds) {}

    IoStatus on_discovery_start() override { return note("discovery_start"); }
    IoStatus on_test_discovered(const TestDescriptor&, std::string_view) override {
        return note("discovered");
    }
    IoStatus on_discovery_end(const DiscoveryTally&) override { return note("discovery_end"); }
    IoStatus on_run_start(std::uint64_t, std::optional<std::uint64_t>) override {
        return note("run_start");
    }
    IoStatus on_test_start(const TestDescriptor&) override { return note("start"); }
    IoStatus on_test_timeout(const TestDescriptor&) override { return note("timeout"); }
    IoStatus on_test_result(const TestDescriptor&, const TestOutcome&,
                            const std::optional<Duration>&, std::string_view,
                            const RunTally&) override {
        return note("result");
    }
    IoResult<bool> on_run_end(const RunTally&) override {
        // A failure asked for "run_end" is returned as an error and takes the place of the yes or
        // no answer.
        ZELK_TRY(note("run_end"));
        return run_succeeds_;
    }

private:
    // The call is noted before it can fail, so a failing writer still appears in the list. A
    // writer "second" told to fail "start" adds "second start" and returns the message "second
    // failed start".
    IoStatus note(const std::string& op) {
        calls_->push_back(name_ + " " + op);
        if (op == fail_on_) {
            return IoError::custom(IoErrorKind::Other, name_ + " failed " + op);
        }
        return {};
    }

    std::string name_;
    // Shared because a fan-out takes ownership of the writer while the test goes on reading the
    // list.
    std::shared_ptr<std::vector<std::string>> calls_;
    std::string fail_on_;
    bool run_succeeds_;
};

/// Every writer operation, by the name NotingWriter gives it.
struct Operation {
    // Must be the same word that the matching NotingWriter method passes to note(), because the
    // tests build their expected calls and failures from it.
    const char* name;
    // Takes the interface and not a concrete type, so one entry can drive a fan-out, a log writer
    // or any other writer.
    IoStatus (*call)(ReportWriter&);
};

// One object that lasts for the whole program, so the reference is good for as long as a writer
// may use it.
const RunTally& empty_tally() {
    static const RunTally tally;
    return tally;
}

const std::vector<Operation>& operations() {
    static const std::vector<Operation> all = {
        {"discovery_start", [](ReportWriter& w) { return w.on_discovery_start(); }},
        {"discovered",
         [](ReportWriter& w) { return w.on_test_discovered(descriptor("a"), "test"); }},
        {"discovery_end", [](ReportWriter& w) { return w.on_discovery_end(DiscoveryTally{}); }},
        {"run_start", [](ReportWriter& w) { return w.on_run_start(1, std::nullopt); }},
        {"start", [](ReportWriter& w) { return w.on_test_start(descriptor("a")); }},
        {"timeout", [](ReportWriter& w) { return w.on_test_timeout(descriptor("a")); }},
        {"result",
         [](ReportWriter& w) {
             return w.on_test_result(descriptor("a"), TestOutcome::ok(), std::nullopt, "",
                                     empty_tally());
         }},
        {"run_end",
         [](ReportWriter& w) -> IoStatus {
             // The end of a run gives a bool or an error, while the table needs a plain status.
             // The bool is dropped here and has a test of its own below.
             IoResult<bool> ended = w.on_run_end(empty_tally());
             if (!ended) {
                 return std::move(ended).error();
             }
             return {};
         }},
    };
    return all;
}

TEST(FanOutWriter, EveryEventReachesEachWriterInTheOrderAdded) {
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        auto calls = std::make_shared<std::vector<std::string>>();
        FanOutWriter fan;
        fan.add(std::make_unique<NotingWriter>("first", calls));
        fan.add(nullptr);
        fan.add(std::make_unique<NotingWriter>("second", calls));
        fan.add(std::make_unique<NotingWriter>("third", calls));
        // The null writer added above is left out: three are counted, not four, and no event tries
        // to reach it.
        EXPECT_EQ(fan.size(), 3u);
        ASSERT_TRUE(op.call(fan));
        const std::string name = op.name;
        // Each writer appears exactly once and in the order of the add calls, whatever the
        // operation.
        EXPECT_EQ(*calls,
                  (std::vector<std::string>{"first " + name, "second " + name, "third " + name}));
    }
}

TEST(FanOutWriter, StopsAtTheFirstErrorAndReturnsIt) {
    for (const Operation& op : operations()) {
        const std::string name = op.name;
        struct Case {
            const char* what;
            std::vector<std::string> failing;
            std::string expected_error;
            std::vector<std::string> expected_calls;
        };
        // Built anew for each operation because the expected texts contain its name. The calls end
        // with the writer that failed: when "second" fails, "third" is never asked, so its own
        // failure in the last row goes unseen.
        const Case cases[] = {
            {"first fails", {"first"}, "first failed " + name, {"first " + name}},
            {"middle fails",
             {"second"},
             "second failed " + name,
             {"first " + name, "second " + name}},
            {"two fail: the earlier one is reported",
             {"second", "third"},
             "second failed " + name,
             {"first " + name, "second " + name}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(name + ": " + c.what);
            auto calls = std::make_shared<std::vector<std::string>>();
            FanOutWriter fan;
            for (const char* writer : {"first", "second", "third"}) {
                const bool fails =
                    std::find(c.failing.begin(), c.failing.end(), writer) != c.failing.end();
                // Only the listed writers are told to fail this operation. The others get an empty
                // name and succeed.
                fan.add(std::make_unique<NotingWriter>(writer, calls, fails ? name : ""));
            }
            IoStatus status = op.call(fan);
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error().message, c.expected_error);
            EXPECT_EQ(*calls, c.expected_calls);
        }
    }
}

TEST(FanOutWriter, RunSucceedsOnlyWhenEveryWriterSaysSo) {
    struct Case {
        bool first;
        bool second;
        bool expected;
    };
    // All four combinations. The answers are joined with a logical and, so one "no" from either
    // writer decides the result.
    const Case cases[] = {
        {true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const Case& c : cases) {
        auto calls = std::make_shared<std::vector<std::string>>();
        FanOutWriter fan;
        fan.add(std::make_unique<NotingWriter>("first", calls, "", c.first));
        fan.add(std::make_unique<NotingWriter>("second", calls, "", c.second));
        IoResult<bool> ended = fan.on_run_end(empty_tally());
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended.value(), c.expected);
        // A writer that reports failed tests does not keep the others from ending.
        EXPECT_EQ(calls->size(), 2u);
    }
    FanOutWriter nobody;
    IoResult<bool> ended = nobody.on_run_end(empty_tally());
    ASSERT_TRUE(ended);
    // With no writers there is nobody to say no, so an empty fan-out reports success.
    EXPECT_TRUE(ended.value());
}

/// Runs the same events, with show-output on, through the writer.
bool drive_run(std::unique_ptr<ReportWriter> writer) {
    TestDescriptor ignored = descriptor("m::ig");
    ignored.ignore = true;
    ignored.ignore_message = "slow";
    // The driver owns the writer from here on, so callers look at the result through the record
    // they kept.
    Driver run(std::move(writer), true);
    run.start(4, 9);
    // The durations are fixed values and not measured ones, so two runs give the same bytes and
    // can be compared.
    run.run(finished(descriptor("m::ok"), TestOutcome::ok(), "hi\n", Duration::from_millis(15)));
    run.run(finished(descriptor("m::f"), TestOutcome::failed_with_message("boom"), "out"));
    // The warning for m::t comes while that test is still running, before its result.
    EXPECT_TRUE(run.writer().on_test_timeout(descriptor("m::t")));
    run.run(finished(descriptor("m::t"), TestOutcome::timed_out(), "", Duration::from_secs(2)));
    run.run(finished(ignored, TestOutcome::ignored()));
    // One test failed and one timed out, so the writers that callers pass in answer false.
    return run.end(Duration::from_millis(20));
}

TEST(FanOutWriter, EachDestinationGetsExactlyTheBytesOfItsWriterAlone) {
    // Alone: each writer over a destination of its own.
    auto [solo_terminal, solo_pretty] = memory_terminal();
    // The stream goes to the writer and the second part stays with the test, where it can still be
    // read after the writer is gone.
    auto [solo_json_stream, solo_json] = memory_stream();
    auto [solo_junit_stream, solo_junit] = memory_stream();
    EXPECT_FALSE(drive_run(make_pretty_writer(terminal_output(std::move(solo_terminal), true), 0,
                                              false, TestTimeLimits{})));
    EXPECT_FALSE(drive_run(make_json_writer(std::move(solo_json_stream))));
    EXPECT_FALSE(drive_run(make_junit_writer(std::move(solo_junit_stream))));

    // Together behind one fan-out, with a log writer too.
    auto [terminal, pretty] = memory_terminal();
    auto [json_stream, json] = memory_stream();
    auto [junit_stream, junit] = memory_stream();
    auto [log_stream, log] = memory_stream();
    auto fan = std::make_unique<FanOutWriter>();
    // The log writer has no run of its own to compare with, so its bytes are written out at the
    // end of the test.
    fan->add(make_log_writer(std::move(log_stream)));
    fan->add(
        make_pretty_writer(terminal_output(std::move(terminal), true), 0, false, TestTimeLimits{}));
    fan->add(make_json_writer(std::move(json_stream)));
    fan->add(make_junit_writer(std::move(junit_stream)));
    EXPECT_FALSE(drive_run(std::move(fan)));

    // Two empty records would be equal as well, so each comparison first makes sure that the lone
    // writer wrote something.
    ASSERT_FALSE(solo_pretty->text().empty());
    EXPECT_EQ(pretty->text(), solo_pretty->text());
    // Call counts are compared along with the bytes, so a fan-out that split, merged or added
    // calls would be noticed.
    EXPECT_EQ(pretty->out.flush_calls(), solo_pretty->out.flush_calls());
    ASSERT_FALSE(solo_json->bytes().empty());
    EXPECT_EQ(json->bytes(), solo_json->bytes());
    EXPECT_EQ(json->write_calls(), solo_json->write_calls());
    ASSERT_FALSE(solo_junit->bytes().empty());
    EXPECT_EQ(junit->bytes(), solo_junit->bytes());
    // 15 ms is shown as <0.015s> and 2 s as <2.000s>; a result without a duration has no brackets.
    // The captured output "hi" and "out" is missing, although the run was told to show output.
    EXPECT_EQ(log->bytes(), "ok m::ok <0.015s>\nfailed: boom m::f\n"
                            "failed (time limit exceeded) m::t <2.000s>\nignored: slow m::ig\n");
}

TEST(LogWriter, OneLinePerResultOfARun) {
    auto [stream, record] = memory_stream();
    Driver run(make_log_writer(std::move(stream)));
    run.start(3, 5);
    // Starts and the long-running warning leave no trace in the log.
    EXPECT_TRUE(run.writer().on_test_timeout(descriptor("a")));
    EXPECT_EQ(record->bytes(), "");
    run.run(finished(descriptor("a"), TestOutcome::ok(), "printed", Duration::from_millis(7)));
    run.run(finished(descriptor("b"), TestOutcome::failed(), "out"));
    run.run(finished(descriptor("c"), TestOutcome::bench_result(flat_bench(3.5))));
    // A benchmark result puts its figures where "ok" or "failed" would stand, and a flat 3.5 gives
    // 3.50 with a spread of 0.00. The captured texts "printed" and "out" do not appear.
    const std::string lines = "ok a <0.007s>\nfailed b\n          3.50 ns/iter (+/- 0.00) c\n";
    EXPECT_EQ(record->bytes(), lines);
    // Three results make three writes, so each line goes out whole in one call.
    EXPECT_EQ(record->write_calls(), 3u);
    // The end of the run writes nothing and answers like every writer.
    EXPECT_FALSE(run.end(Duration::from_millis(30)));
    EXPECT_EQ(record->bytes(), lines);
    // The log writer never asks for a flush, not even at the end of the run.
    EXPECT_EQ(record->flush_calls(), 0u);
}

TEST(LogWriter, OneLinePerEntryOfAListing) {
    auto [stream, record] = memory_stream();
    auto writer = make_log_writer(std::move(stream));
    ASSERT_TRUE(writer->on_discovery_start());
    ASSERT_TRUE(writer->on_test_discovered(descriptor("m::a"), "test"));
    ASSERT_TRUE(writer->on_test_discovered(descriptor("m::b"), "benchmark"));
    DiscoveryTally tally;
    tally.tests = 1;
    tally.benchmarks = 1;
    ASSERT_TRUE(writer->on_discovery_end(tally));
    // Each line is the kind and then the name. The totals passed to on_discovery_end leave no
    // line.
    EXPECT_EQ(record->bytes(), "test m::a\nbenchmark m::b\n");
    EXPECT_EQ(listing_log_line(descriptor("x y"), "test"), "test x y\n");
}

TEST(LogWriter, WriteErrorsAreReturned) {
    // Only these two events write to the log, so only they can meet a write error.
    const Operation writing[] = {
        {"discovered",
         [](ReportWriter& w) { return w.on_test_discovered(descriptor("a"), "test"); }},
        {"result",
         [](ReportWriter& w) {
             return w.on_test_result(descriptor("a"), TestOutcome::ok(), std::nullopt, "",
                                     empty_tally());
         }},
    };
    for (const Operation& op : writing) {
        SCOPED_TRACE(op.name);
        auto [stream, record] = memory_stream();
        // The index counts from 0, so the very first write fails.
        record->fail_write_call(0);
        auto writer = make_log_writer(std::move(stream));
        IoStatus status = op.call(*writer);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
    }
}

TEST(NoColour, ColourCallsDoNothing) {
    NoColour none;
    EXPECT_TRUE(none.set_foreground(term::RED));
    EXPECT_TRUE(none.reset());

    // A coloured word without colour is the same bytes and calls as a plain one.
    auto [plain_stream, plain] = memory_stream();
    PrettyOutput plain_out(ConsoleOutput{std::move(plain_stream), std::make_unique<NoColour>()});
    ASSERT_TRUE(plain_out.write_plain("ok"));
    auto [stream, coloured] = memory_stream();
    PrettyOutput out(ConsoleOutput{std::move(stream), std::make_unique<NoColour>()});
    ASSERT_TRUE(out.write_coloured("ok", term::GREEN));
    EXPECT_EQ(coloured->bytes(), "ok");
    // Equal counts show that asking for a colour costs no extra write or flush when there is none.
    EXPECT_EQ(coloured->write_calls(), plain->write_calls());
    EXPECT_EQ(coloured->flush_calls(), plain->flush_calls());

    // A missing colouring stands for no colour.
    auto [bare_stream, bare] = memory_stream();
    PrettyOutput bare_out(ConsoleOutput{std::move(bare_stream), nullptr});
    ASSERT_TRUE(bare_out.write_coloured("FAILED", term::RED));
    EXPECT_EQ(bare->bytes(), "FAILED");
}

TEST(TerminalOutput, ColourReachesTheTerminalOnlyWhenOn) {
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "plain");
        auto [terminal, record] = memory_terminal();
        Driver run(make_terse_writer(terminal_output(std::move(terminal), colour), 0, false));
        run.start(2);
        run.run(finished(descriptor("a"), TestOutcome::ok()));
        run.run(finished(descriptor("b"), TestOutcome::failed()));
        EXPECT_FALSE(run.end());
        // With colour off the terminal must not get a single colour call, not even a reset.
        EXPECT_EQ(record->colour_calls != 0, colour);
        // The record shows colour changes as markers such as <fg 2>, so one text serves both
        // rounds: strip_colour takes the markers out for the plain one. The failure of b first
        // ends the line of dots with the count 1/2 and then gets a line of its own.
        const std::string expected = "\nrunning 2 tests\n<fg 2>.<reset> 1/2\nb --- "
                                     "<fg 1>FAILED<reset>\n\nfailures:\n\nfailures:\n    b\n"
                                     "\ntest result: <fg 1>FAILED<reset>. 1 passed; 1 failed; "
                                     "0 ignored; 0 measured; 0 filtered out\n\n";
        EXPECT_EQ(record->text(), colour ? expected : strip_colour(expected));
    }
}

TEST(TerminalOutput, ColourErrorStopsTheWord) {
    auto [terminal, record] = memory_terminal();
    // Makes the terminal's colour calls fail while its writes would still work.
    record->fail_colour = true;
    PrettyOutput out(terminal_output(std::move(terminal), true));
    IoStatus status = out.write_coloured("ok", term::GREEN);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "Input/output error");
    EXPECT_EQ(record->text(), "");
    // The colour is set before the word. When that fails, the word is not written and nothing is
    // flushed, so no text appears in the wrong colour.
    EXPECT_EQ(record->out.write_calls(), 0u);
    EXPECT_EQ(record->out.flush_calls(), 0u);
}

TEST(MakeReportWriter, ListingGetsNoColourAndListsJunitAsPretty) {
    for (ReportFormat format : {ReportFormat::Pretty, ReportFormat::Junit}) {
        RunSettings settings;
        settings.format = format;
        auto [terminal, record] = memory_terminal();
        // The terminal is opened with colour on, yet no colour call may arrive: the choice made by
        // listing_format wins. It also turns Junit into the pretty listing, so both formats expect
        // the same text.
        auto writer = make_report_writer(listing_format(settings),
                                         terminal_output(std::move(terminal), true));
        ASSERT_TRUE(writer->on_test_discovered(descriptor("m::a"), "test"));
        DiscoveryTally tally;
        tally.tests = 1;
        ASSERT_TRUE(writer->on_discovery_end(tally));
        // The counts follow the number: "1 test" but "0 benchmarks".
        EXPECT_EQ(record->text(), "m::a: test\n\n1 test, 0 benchmarks\n");
        EXPECT_EQ(record->colour_calls, 0u);
    }
    // The run's junit writer lists nothing.
    RunSettings settings;
    settings.format = ReportFormat::Junit;
    auto [stream, record] = memory_stream();
    // run_format keeps Junit as it is, and that writer ignores discovered tests. This is why a
    // listing has to choose its format through listing_format.
    auto writer = make_report_writer(run_format(settings, 0, false),
                                     ConsoleOutput{std::move(stream), nullptr});
    ASSERT_TRUE(writer->on_test_discovered(descriptor("m::a"), "test"));
    EXPECT_EQ(record->bytes(), "");
}

} // namespace
} // namespace report_test
