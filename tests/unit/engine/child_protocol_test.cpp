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

std::vector<ChildResult> sample_results() {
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
        for (std::size_t at = 0; at < bytes.size(); at += 7) {
            reader.feed(std::string_view(bytes).substr(at, 7));
        }
        auto pieces = reader.finish();
        ASSERT_TRUE(pieces.has_value()) << pieces.error();
        ASSERT_TRUE(pieces.value().has_value());
        expect_same(*pieces.value(), want);
    }
}

TEST(ChildProtocol, NothingWrittenIsNoRecordAndNoError) {
    auto got = read_back("");
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got.value().has_value());
}

TEST(ChildProtocol, EveryTruncationIsAnError) {
    const std::string bytes = encode_child_result(
        result_of(TestOutcome::failed_with_message("boom"), Duration{1, 2}, "out\n", "why"));
    for (std::size_t length = 1; length < bytes.size(); ++length) {
        auto got = read_back(std::string_view(bytes).substr(0, length));
        ASSERT_FALSE(got.has_value()) << "a record cut at " << length << " bytes was accepted";
        EXPECT_EQ(got.error().rfind("an incomplete result (", 0), 0U)
            << length << ": " << got.error();
    }
    // Past the header the message says how much came of how much.
    auto cut = read_back(std::string_view(bytes).substr(0, bytes.size() - 3));
    ASSERT_FALSE(cut.has_value());
    const std::size_t payload = bytes.size() - 24;
    EXPECT_EQ(cut.error(), "an incomplete result (" + std::to_string(payload - 3) + " of " +
                               std::to_string(payload) + " bytes)");
}

TEST(ChildProtocol, EveryDamagedByteIsAnError) {
    const std::string bytes = encode_child_result(
        result_of(TestOutcome::ok(), Duration{0, 5}, "some output\n", std::nullopt));
    for (std::size_t at = 0; at < bytes.size(); ++at) {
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
    auto got = read_back(encode_child_result(result_of(bench, {}, "")));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "a malformed result (unknown outcome 4)");
}

TestDescriptor named(const char* name) {
    TestDescriptor d;
    d.name = TestLabel::from_static(name);
    return d;
}

struct VerdictCase {
    const char* title;
    Expected<std::optional<ChildResult>, std::string> record;
    platform::ChildEnd end;
    TestOutcome::Kind kind;
    std::string message;
    std::string output;
};

TEST(ChildOutcome, FromTheRecordAndTheEnd) {
    using Kind = TestOutcome::Kind;
    const std::optional<ChildResult> nothing;
    std::vector<VerdictCase> cases;
    cases.push_back({"a pass that exits", result_of(TestOutcome::ok(), {}, "out"),
                     platform::ChildEnd{0, 0}, Kind::Ok, "", "out"});
    cases.push_back({"a failure the child reported, whatever its status",
                     result_of(TestOutcome::failed(), {}, "panicked"), platform::ChildEnd{0, 101},
                     Kind::Failed, "", "panicked"});
    cases.push_back(
        {"an exit the child reported",
         result_of(TestOutcome::failed_with_message("the test ended the process (exit status 3)"),
                   {}, "before exit"),
         platform::ChildEnd{0, 101}, Kind::FailedWithMessage,
         "the test ended the process (exit status 3)", "before exit"});
    cases.push_back({"no record and a status", nothing, platform::ChildEnd{0, 7},
                     Kind::FailedWithMessage, "the test ended the process (exit status 7)", ""});
    cases.push_back({"no record and status 0", nothing, platform::ChildEnd{0, 0},
                     Kind::FailedWithMessage, "the test ended the process (exit status 0)", ""});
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
    cases.push_back({"killed with no record", nothing, platform::ChildEnd{SIGKILL, 0},
                     Kind::FailedWithMessage, "the test crashed: killed (SIGKILL)", ""});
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
    for (const std::vector<std::string>& arguments : others) {
        EXPECT_FALSE(child_test_name(arguments).has_value())
            << (arguments.empty() ? std::string("(none)") : arguments.back());
    }
}

TEST(ChildRunSettings, DropTheRunWideChoices) {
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
