// The process-per-test mode's record from child to parent: whole records come back as
// they went, and a record cut short, damaged or followed by more bytes is an error in
// words, never a result. Then the parent's verdict from a record and the child's end,
// the child's command line, and ZELK_TEST_ISOLATION.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/child_protocol.hpp"
#include "engine/child_runner.hpp"
#include "zelk/panic.hpp"

#if !defined(_WIN32)
#include <csignal>
#endif

namespace zelk::detail {
namespace {

ChildResult result_of(TestOutcome outcome, std::optional<Duration> time, std::string output,
                      std::optional<std::string> skip = std::nullopt) {
    return ChildResult{std::move(outcome), time, std::move(output), std::move(skip)};
}

// Picks values an encoding could confuse: no time against a time, the largest nanosecond part
// below a full second, a missing skip reason against an empty one, and output from zero bytes up
// to 1 << 20 = 1048576.
std::vector<ChildResult> sample_results() {
    // The length is passed because the text holds a zero byte: built from the bare literal, the
    // string would stop after "a" and no longer test 0x00 and 0xff. Count again when changing it:
    // a, 0, b, 0xff and newline make 5.
    std::string binary("a\0b\xff\n", 5);
    return {
        result_of(TestOutcome::ok(), std::nullopt, ""),
        result_of(TestOutcome::ok(), Duration{3, 999999999}, "passed output\n"),
        result_of(TestOutcome::failed(), std::nullopt, binary),
        result_of(
            TestOutcome::failed_with_message("the test crashed: segmentation fault (SIGSEGV)"),
            std::nullopt, "printed before the fault"),
        result_of(TestOutcome::ignored(), std::nullopt, "", std::string("no network here")),
        result_of(TestOutcome::ignored(), std::nullopt, "", std::string()),
        result_of(TestOutcome::timed_out(), Duration{0, 1}, std::string(1 << 20, 'x')),
    };
}

// Feeds one reader once and ends it. The return has three states that callers must tell apart: an
// error, a value holding no result when nothing was written, and a value holding the result. So
// check the outer has_value() before the inner one.
Expected<std::optional<ChildResult>, std::string> read_back(std::string_view bytes) {
    ChildResultReader reader;
    reader.feed(bytes);
    return reader.finish();
}

void expect_same(const ChildResult& got, const ChildResult& want) {
    EXPECT_EQ(got.outcome.kind, want.outcome.kind);
    EXPECT_EQ(got.outcome.message, want.outcome.message);
    EXPECT_EQ(got.exec_time, want.exec_time);
    EXPECT_EQ(got.output, want.output);
    EXPECT_EQ(got.skip_reason, want.skip_reason);
}

TEST(ChildProtocol, RecordsComeBackAsTheyWent) {
    for (const ChildResult& want : sample_results()) {
        const std::string bytes = encode_child_result(want);
        auto got = read_back(bytes);
        ASSERT_TRUE(got.has_value()) << got.error();
        ASSERT_TRUE(got.value().has_value());
        expect_same(*got.value(), want);

        // The same bytes a few at a time, as a pipe may hand them over.
        ChildResultReader reader;
        // Steps of 7 do not divide the 24-byte header: the fourth piece covers bytes 21 to 27, so
        // it can hold the header's end and the payload's start. The last substr is cut to the
        // bytes that remain, so no length check is needed.
        for (std::size_t at = 0; at < bytes.size(); at += 7) {
            reader.feed(std::string_view(bytes).substr(at, 7));
        }
        auto pieces = reader.finish();
        ASSERT_TRUE(pieces.has_value()) << pieces.error();
        ASSERT_TRUE(pieces.value().has_value());
        expect_same(*pieces.value(), want);
    }
}

// The outer value is present and the inner one empty. The verdicts further down depend on this
// difference: without a record they name only how the process ended, with an error they quote the
// error too.
TEST(ChildProtocol, NothingWrittenIsNoRecordAndNoError) {
    auto got = read_back("");
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got.value().has_value());
}

TEST(ChildProtocol, EveryTruncationIsAnError) {
    const std::string bytes = encode_child_result(
        result_of(TestOutcome::failed_with_message("boom"), Duration{1, 2}, "out\n", "why"));
    // Starts at 1 because zero bytes count as no record rather than a cut one, and stops before
    // size() because the full length is valid.
    for (std::size_t length = 1; length < bytes.size(); ++length) {
        auto got = read_back(std::string_view(bytes).substr(0, length));
        ASSERT_FALSE(got.has_value()) << "a record cut at " << length << " bytes was accepted";
        // rfind with position 0 can match only at the start, so this asks whether the error begins
        // with the text.
        EXPECT_EQ(got.error().rfind("an incomplete result (", 0), 0U)
            << length << ": " << got.error();
    }
    // Past the header the message says how much came of how much.
    auto cut = read_back(std::string_view(bytes).substr(0, bytes.size() - 3));
    ASSERT_FALSE(cut.has_value());
    // The header takes 24 bytes and is not counted in the message. With a payload of 50 bytes the
    // record would be 74 long, the cut one 71, and the text would say 47 of 50. A change of header
    // size must be made here as well.
    const std::size_t payload = bytes.size() - 24;
    EXPECT_EQ(cut.error(), "an incomplete result (" + std::to_string(payload - 3) + " of " +
                               std::to_string(payload) + " bytes)");
}

TEST(ChildProtocol, EveryDamagedByteIsAnError) {
    const std::string bytes = encode_child_result(
        result_of(TestOutcome::ok(), Duration{0, 5}, "some output\n", std::nullopt));
    // Walks header and payload alike, so a byte that the reader ignored would show up as an
    // accepted record. Only the presence of an error is checked; its wording is left open.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Lowest bit, highest bit and all bits. None of the masks is zero, so the XOR always gives
        // a different byte: 0x41 becomes 0x40, 0xc1 or 0xbe.
        for (unsigned char flip : {0x01, 0x80, 0xff}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(static_cast<unsigned char>(damaged[at]) ^ flip);
            auto got = read_back(damaged);
            EXPECT_FALSE(got.has_value())
                << "byte " << at << " flipped by " << int(flip) << " was accepted";
        }
    }
}

TEST(ChildProtocol, GarbageAndExtraBytesAreErrors) {
    const std::string record = encode_child_result(result_of(TestOutcome::ok(), {}, "x"));
    struct Case {
        std::string bytes;
        std::string error;
    };
    // The first bytes decide between the two kinds of error. A lone "Z" can still be the start of
    // a record, so it is incomplete; "XELKRES1" is also shorter than a header but already differs,
    // so it is malformed. Bytes after a whole record are counted: a second copy gives
    // record.size(), a newline gives 1.
    const std::vector<Case> cases{
        {"hello, world: this is what a test printed by mistake\n",
         "a malformed result (no record header)"},
        {"Z", "an incomplete result (1 bytes, cut short in its header)"},
        {"XELKRES1", "a malformed result (no record header)"},
        {record + record,
         "a malformed result (" + std::to_string(record.size()) + " bytes after the record)"},
        {record + "\n", "a malformed result (1 bytes after the record)"},
    };
    for (const Case& c : cases) {
        auto got = read_back(c.bytes);
        ASSERT_FALSE(got.has_value()) << c.error;
        EXPECT_EQ(got.error(), c.error);
    }
}

TEST(ChildProtocol, AnOutcomeAChildCannotSendIsAnError) {
    // Benchmarks run in the parent; a child's record never holds one.
    TestOutcome bench = TestOutcome::bench_result({});
    // The encoder does write this outcome; it is the reader that turns it down. The record is
    // otherwise whole, so the error comes from the outcome and not from a lost or changed byte.
    auto got = read_back(encode_child_result(result_of(bench, {}, "")));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "a malformed result (unknown outcome 4)");
}

TestDescriptor named(const char* name) {
    TestDescriptor d;
    d.name = TestLabel::from_static(name);
    return d;
}

// record has the type ChildResultReader::finish() returns, so a case can stand for a read error,
// an absent record or a result. end gives the signal first and the exit status second: {0, 7} is
// an exit with status 7, {SIGKILL, 0} a death by signal.
struct VerdictCase {
    const char* title;
    Expected<std::optional<ChildResult>, std::string> record;
    platform::ChildEnd end;
    TestOutcome::Kind kind;
    std::string message;
    std::string output;
};

// A supervised run's worker frames: every kind comes back as it went, in order, however
// the pipe cuts the bytes; a frame not yet whole is no frame; a damaged one is an error.
std::string worker_frames() {
    // The first WorkerFrames test checks these appends by index, so a frame added or moved here
    // needs the same change in its kinds list, its count of 11 and its indices.
    std::string out;
    append_wait_frame(out, WorkerFrame::Kind::FilteredOut, 3);
    append_filtered_frame(out, 7, std::nullopt);
    // All eight bytes of the seed differ, so a swapped byte order or a lost half would change the
    // value.
    append_filtered_frame(out, 8, std::uint64_t{0xfedcba9876543210ULL});
    append_wait_frame(out, WorkerFrame::Kind::Wait, 5);
    append_output_frame(out, std::string("stray\0bytes\n", 12));
    FinishedTest result;
    result.id = 5;
    result.outcome = TestOutcome::failed_with_message("the test crashed: boom");
    result.exec_time = Duration{2, 999999999};
    // At 4096 bytes a feed, this output alone needs more than 24 feeds, so the reader must join
    // one frame from many.
    result.output = std::string(100000, 'o');
    append_result_frame(out, result);
    FinishedTest skipped;
    skipped.id = 6;
    skipped.outcome = TestOutcome::ignored();
    skipped.descriptor.ignore_message = "no network";
    append_result_frame(out, skipped);
    FinishedTest bench;
    bench.id = 7;
    bench.outcome = TestOutcome::bench_result(BenchMeasurement{{}, 42});
    bench.outcome.bench.summary.median = 1.5;
    append_result_frame(out, bench);
    append_wait_frame(out, WorkerFrame::Kind::Timeout, 9);
    append_idle_frame(out);
    WorkerRunEnd end;
    end.stopped_early = true;
    end.ending = true;
    append_end_frame(out, end);
    return out;
}

// Drains the reader after each feed: next() gives true for a whole frame, false when it needs more
// bytes, and an error for a damaged one. Bytes of an unfinished frame stay in the reader until the
// next feed. piece must not be 0, or the loop never moves on.
std::vector<WorkerFrame> read_frames(std::string_view bytes, std::size_t piece) {
    WorkerFrameReader reader;
    std::vector<WorkerFrame> frames;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.feed(bytes.substr(at, piece));
        WorkerFrame frame;
        while (true) {
            Expected<bool, std::string> next = reader.next(frame);
            // ASSERT macros work only in functions returning void, so the failure is noted with
            // EXPECT and the loop is left by hand. next itself has to be tested before
            // next.value(), as an error holds no value.
            EXPECT_TRUE(next.has_value()) << next.error();
            if (!next || !next.value()) {
                break;
            }
            frames.push_back(frame);
        }
    }
    EXPECT_EQ(reader.pending(), 0U);
    return frames;
}

TEST(WorkerFrames, EveryKindComesBackInOrderHoweverThePipeCutsIt) {
    const std::string bytes = worker_frames();
    // All bytes at once gives many frames from one feed; 1 and 7 split lengths and payloads; 4096
    // does both, with small frames sharing a piece and the large output spanning many.
    for (std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        const std::vector<WorkerFrame> frames = read_frames(bytes, piece);
        // Has to be an ASSERT, because the checks below index up to frames[10].
        ASSERT_EQ(frames.size(), 11U);
        using Kind = WorkerFrame::Kind;
        const Kind kinds[] = {Kind::FilteredOut, Kind::Filtered, Kind::Filtered, Kind::Wait,
                              Kind::Output,      Kind::Result,   Kind::Result,   Kind::Result,
                              Kind::Timeout,     Kind::Idle,     Kind::End};
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].kind, kinds[i]) << i;
        }
        EXPECT_EQ(frames[0].number, 3U);
        EXPECT_EQ(frames[1].number, 7U);
        EXPECT_FALSE(frames[1].seed.has_value());
        EXPECT_EQ(frames[2].seed, std::optional<std::uint64_t>(0xfedcba9876543210ULL));
        EXPECT_EQ(frames[3].number, 5U);
        EXPECT_EQ(frames[4].result.output, std::string("stray\0bytes\n", 12));
        EXPECT_EQ(frames[5].number, 5U);
        EXPECT_EQ(frames[5].result.outcome.kind, TestOutcome::Kind::FailedWithMessage);
        EXPECT_EQ(frames[5].result.outcome.message, "the test crashed: boom");
        EXPECT_EQ(frames[5].result.exec_time, (std::optional<Duration>(Duration{2, 999999999})));
        EXPECT_EQ(frames[5].result.output, std::string(100000, 'o'));
        EXPECT_FALSE(frames[5].skip_reason.has_value());
        EXPECT_EQ(frames[6].result.outcome.kind, TestOutcome::Kind::Ignored);
        EXPECT_EQ(frames[6].skip_reason, std::optional<std::string>("no network"));
        EXPECT_EQ(frames[7].result.outcome.kind, TestOutcome::Kind::Bench);
        EXPECT_EQ(frames[7].result.outcome.bench.megabytes_per_second, 42U);
        EXPECT_EQ(frames[7].result.outcome.bench.summary.median, 1.5);
        EXPECT_EQ(frames[8].number, 9U);
        EXPECT_TRUE(frames[10].end.stopped_early);
        EXPECT_FALSE(frames[10].end.crashed);
        EXPECT_TRUE(frames[10].end.ending);
        EXPECT_FALSE(frames[10].end.panicked);
    }
}

TEST(WorkerFrames, AFrameCutShortIsNoFrameYet) {
    std::string bytes;
    FinishedTest result;
    result.id = 1;
    result.output = "out";
    append_result_frame(bytes, result);
    // Every proper prefix, the empty one included, gives false rather than an error, since more
    // bytes may follow. pending() equal to length shows that next() took none of them, so a later
    // feed can complete the frame.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        WorkerFrameReader reader;
        reader.feed(std::string_view(bytes).substr(0, length));
        WorkerFrame frame;
        Expected<bool, std::string> next = reader.next(frame);
        ASSERT_TRUE(next.has_value()) << length;
        EXPECT_FALSE(next.value()) << "a frame cut at " << length << " bytes was read";
        EXPECT_EQ(reader.pending(), length);
    }
}

TEST(WorkerFrames, ADamagedFrameIsAnError) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Builds a frame by hand: a kind byte, the payload's length in eight bytes with the lowest
    // first, then the payload. A length of 9 gives 09 and seven zero bytes; 256 would give 00 01
    // and six zeros.
    const auto frame = [](char kind, std::string payload) {
        std::string out(1, kind);
        const std::uint64_t length = payload.size();
        for (int i = 0; i < 8; ++i) {
            out += static_cast<char>((length >> (8 * i)) & 0xff);
        }
        return out + payload;
    };
    // Each length matches its payload, so next() has a whole frame to judge and cannot just wait
    // for more. A wait needs exactly 8 bytes: 3 are too few and 9 are one too many. Both results
    // start with 8 zero bytes for the id; one goes on with the outcome byte 9, the other ends
    // after 10 bytes.
    const Case cases[] = {
        {"an unknown kind", frame('?', "")},
        {"a wait without its number", frame('W', "abc")},
        {"a wait with bytes after its number", frame('W', std::string(9, '\0'))},
        {"a result of an unknown outcome", frame('R', std::string(8, '\0') + "\x09" + '\0')},
        {"a result without its message", frame('R', std::string(8, '\0') + '\0' + '\0')},
        {"an end without its flags", frame('E', "")},
    };
    for (const Case& c : cases) {
        WorkerFrameReader reader;
        reader.feed(c.bytes);
        WorkerFrame got;
        Expected<bool, std::string> next = reader.next(got);
        EXPECT_FALSE(next.has_value()) << c.what;
    }
}

TEST(ChildOutcome, FromTheRecordAndTheEnd) {
    using Kind = TestOutcome::Kind;
    const std::optional<ChildResult> nothing;
    std::vector<VerdictCase> cases;
    cases.push_back({"a pass that exits", result_of(TestOutcome::ok(), {}, "out"),
                     platform::ChildEnd{0, 0}, Kind::Ok, "", "out"});
    cases.push_back({"a failure the child reported, whatever its status",
                     result_of(TestOutcome::failed(), {}, "panicked"), platform::ChildEnd{0, 101},
                     Kind::Failed, "", "panicked"});
    // The record says 3 while the process ended with 101, and the message keeps the 3: once a
    // failure was reported, the verdict must not be rebuilt from the status.
    cases.push_back(
        {"an exit the child reported",
         result_of(TestOutcome::failed_with_message("the test ended the process (exit status 3)"),
                   {}, "before exit"),
         platform::ChildEnd{0, 101}, Kind::FailedWithMessage,
         "the test ended the process (exit status 3)", "before exit"});
    cases.push_back({"no record and a status", nothing, platform::ChildEnd{0, 7},
                     Kind::FailedWithMessage, "the test ended the process (exit status 7)", ""});
    // Status 0 alone is not a pass: without a record nothing says that the test ran to its end.
    cases.push_back({"no record and status 0", nothing, platform::ChildEnd{0, 0},
                     Kind::FailedWithMessage, "the test ended the process (exit status 0)", ""});
    // Both halves are kept: the reader's error first, then the same words that a missing record
    // would give for this end. The status 0 does not rescue the damaged record.
    cases.push_back({"a damaged record",
                     Expected<std::optional<ChildResult>, std::string>(
                         unexpected(std::string("a malformed result (checksum mismatch)"))),
                     platform::ChildEnd{0, 0}, Kind::FailedWithMessage,
                     "the test's process sent a malformed result (checksum mismatch), and then "
                     "the test ended the process (exit status 0)",
                     ""});
#if !defined(_WIN32)
    cases.push_back({"a crash the child reported before it re-raised",
                     result_of(TestOutcome::failed_with_message(
                                   "the test crashed: segmentation fault (SIGSEGV)"),
                               {}, "before the fault"),
                     platform::ChildEnd{SIGSEGV, 0}, Kind::FailedWithMessage,
                     "the test crashed: segmentation fault (SIGSEGV)", "before the fault"});
    // SIGKILL cannot be caught, so a process killed by it has no chance to report; the message
    // comes from the signal alone.
    cases.push_back({"killed with no record", nothing, platform::ChildEnd{SIGKILL, 0},
                     Kind::FailedWithMessage, "the test crashed: killed (SIGKILL)", ""});
    // A reported pass does not outlive a signal, but the output sent with it does. In the reported
    // crash above, by contrast, the record's own message stands.
    cases.push_back({"a pass, then a crash", result_of(TestOutcome::ok(), {}, "kept"),
                     platform::ChildEnd{SIGABRT, 0}, Kind::FailedWithMessage,
                     "the test crashed: abort() called (SIGABRT)", "kept"});
    cases.push_back({"a record cut short by a kill",
                     Expected<std::optional<ChildResult>, std::string>(
                         unexpected(std::string("an incomplete result (3 of 40 bytes)"))),
                     platform::ChildEnd{SIGKILL, 0}, Kind::FailedWithMessage,
                     "the test's process sent an incomplete result (3 of 40 bytes), and then the "
                     "test crashed: killed (SIGKILL)",
                     ""});
#else
    cases.push_back({"an access violation with no record", nothing,
                     platform::ChildEnd{0, 0xC0000005U}, Kind::FailedWithMessage,
                     "the test crashed: access violation (0xC0000005)", ""});
#endif
    for (const VerdictCase& c : cases) {
        // The id and the descriptor come from the caller, since a ChildResult carries neither.
        FinishedTest finished = child_outcome(9, named("m::t"), c.record, c.end);
        EXPECT_EQ(finished.id, 9U) << c.title;
        EXPECT_EQ(finished.descriptor.name.text(), "m::t") << c.title;
        EXPECT_EQ(finished.outcome.kind, c.kind) << c.title;
        EXPECT_EQ(finished.outcome.message, c.message) << c.title;
        EXPECT_EQ(finished.output, c.output) << c.title;
    }
}

TEST(ChildOutcome, KeepsTheTimeAndTheSkipReason) {
    FinishedTest skipped = child_outcome(
        1, named("m::s"), result_of(TestOutcome::ignored(), Duration{0, 42}, "", "not today"),
        platform::ChildEnd{0, 0});
    EXPECT_EQ(skipped.outcome.kind, TestOutcome::Kind::Ignored);
    ASSERT_TRUE(skipped.exec_time.has_value());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(*skipped.exec_time, (Duration{0, 42}));
    ASSERT_TRUE(skipped.descriptor.ignore_message.has_value());
    EXPECT_EQ(*skipped.descriptor.ignore_message, "not today");
}

TEST(ChildArguments, RunExactlyTheOneTestWithTheParentsCaptureAndTimes) {
    TestTimeLimits ensure;
    ensure.ensure_time = true;
    struct Case {
        bool no_capture;
        std::optional<TestTimeLimits> limits;
        std::vector<std::string> tail;
    };
    // The "--" makes the name after it a plain argument; without it "--odd name" would look like
    // an option. Limits, when given, add one of two time options, chosen by ensure_time and placed
    // after -Zunstable-options.
    const std::vector<Case> cases{
        {false, std::nullopt, {"--", "--odd name"}},
        {true, std::nullopt, {"--no-capture", "--", "--odd name"}},
        {false, TestTimeLimits{}, {"-Zunstable-options", "--report-time", "--", "--odd name"}},
        {false, ensure, {"-Zunstable-options", "--ensure-time", "--", "--odd name"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> want{"/bin/prog", "--exact", "--include-ignored", "--test-threads",
                                      "1"};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(child_arguments("/bin/prog", "--odd name", c.no_capture, c.limits), want);
    }
}

TEST(ChildTestName, ReadBackFromEveryCommandLineAParentGivesAndNoOther) {
    TestTimeLimits ensure;
    ensure.ensure_time = true;
    // Two capture choices, three kinds of limits and five names make 30 command lines, and
    // child_test_name must undo child_arguments for each. The name "--" follows a separator
    // spelled the same, and the empty name must come back as a present but empty string, not as no
    // name.
    for (const bool no_capture : {false, true}) {
        for (const std::optional<TestTimeLimits>& limits :
             {std::optional<TestTimeLimits>(), std::optional<TestTimeLimits>(TestTimeLimits{}),
              std::optional<TestTimeLimits>(ensure)}) {
            for (const std::string name : {"m::t", "--", "--odd name", "rows::a<int>", ""}) {
                EXPECT_EQ(child_test_name(child_arguments("/bin/prog", name, no_capture, limits)),
                          std::optional<std::string>(name));
            }
        }
    }
    // Command lines a parent does not give: the child then builds its whole registry.
    const std::vector<std::vector<std::string>> others{
        {},
        {"/bin/prog"},
        {"/bin/prog", "m::t"},
        {"/bin/prog", "--exact", "m::t"},
        {"/bin/prog", "--exact", "--include-ignored", "--test-threads", "1", "m::t"},
        {"/bin/prog", "--exact", "--include-ignored", "--test-threads", "2", "--", "m::t"},
        {"/bin/prog", "--include-ignored", "--test-threads", "1", "--", "m::t"},
        {"/bin/prog", "--exact", "--include-ignored", "--test-threads", "1", "--", "m::t", "n::u"},
        {"/bin/prog", "--exact", "--include-ignored", "--test-threads", "1", "--skip", "x", "--",
         "m::t"},
        {"/bin/prog", "--exact", "--include-ignored", "--test-threads", "1", "--no-capture",
         "--no-capture", "--", "m::t"},
        {"/bin/prog", "--exact", "--include-ignored", "--test-threads", "1", "--report-time", "--",
         "m::t"},
    };
    // Each list breaks the form in some way, such as no separator, 2 threads, no --exact, two
    // names, a doubled --no-capture, or --report-time without -Zunstable-options. An option added
    // to child_arguments therefore has to be accepted by child_test_name too.
    for (const std::vector<std::string>& arguments : others) {
        EXPECT_FALSE(child_test_name(arguments).has_value())
            << (arguments.empty() ? std::string("(none)") : arguments.back());
    }
}

TEST(ChildRunSettings, DropTheRunWideChoices) {
    // Every field to be dropped gets a value that its check below would reject, so a field that
    // child_run_settings forgets to reset makes the test fail.
    RunSettings settings;
    settings.shard = ShardSpec{1, 3};
    settings.shuffle = true;
    settings.shuffle_seed = 5;
    settings.fail_fast = true;
    settings.log_file = "log.txt";
    settings.skip = {"name"};
    settings.exclude_should_panic = true;
    settings.isolate_processes = true;
    settings.no_capture = true;
    settings.filters = {"m::t"};
    settings.exact_match = true;
    const RunSettings child = child_run_settings(settings);
    EXPECT_FALSE(child.shard.has_value());
    EXPECT_FALSE(child.shuffle);
    EXPECT_FALSE(child.shuffle_seed.has_value());
    EXPECT_FALSE(child.fail_fast);
    EXPECT_FALSE(child.log_file.has_value());
    EXPECT_TRUE(child.skip.empty());
    EXPECT_FALSE(child.exclude_should_panic);
    EXPECT_FALSE(child.isolate_processes);
    // What it was asked to run, and how, stays.
    EXPECT_TRUE(child.no_capture);
    EXPECT_EQ(child.filters, std::vector<std::string>{"m::t"});
    EXPECT_TRUE(child.exact_match);
}

} // namespace
} // namespace zelk::detail
