/*
 * Checks how the end of a test body becomes a TestOutcome. The DeriveOutcome tests hand a
 * descriptor, an optional panic payload and times straight to derive_outcome. The others, except
 * the RunBody test, go through start_test: a FinishedTest arrives in a ResultChannel, recv takes
 * it out, and join_test then waits for the thread and may still change the outcome. That order
 * matters, because a thread can fail after it has sent its result. An ignored test is answered
 * through the channel too, but has no thread to join. The RunBody test calls run_body directly to
 * follow the failure record from one body to the next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

#include "engine/run_test.hpp"
#include "failures/run_body.hpp"
#include "output/capture.hpp"
#include "zelk/assertions.hpp"
#include "zelk/harness.hpp"
#include "zelk/panic.hpp"
#include "zelk/thread.hpp"

namespace {

using zelk::Duration;
using zelk::PanicExpectation;
using zelk::PanicPayload;
using zelk::TestDescriptor;
using zelk::detail::TestOutcome;

// Line and column are fixed at 12 and 8 because expected messages spell out src/lib.cpp:12:8; a
// change here breaks those texts.
TestDescriptor descriptor(PanicExpectation expectation, std::string_view path = "src/lib.cpp") {
    TestDescriptor d;
    d.name = zelk::TestLabel::from_static("m::t");
    d.source_path = path;
    d.start_line = 12;
    d.start_col = 8;
    d.panic_expectation = expectation;
    return d;
}

struct OutcomeCase {
    const char* title;
    PanicExpectation expectation;
    std::optional<PanicPayload> payload;
    TestOutcome::Kind kind;
    std::string message;
};

TEST(DeriveOutcome, Table) {
    // The type's name is asked from the library instead of written out, so the expected message
    // matches whatever spelling it gives for int.
    const std::string type = zelk::type_identity_of<int>().to_string();
    // An absent payload means that the body did not panic. Expecting any panic accepts even a
    // payload that is not text, while expecting a message needs text that contains it: "xx abc yy"
    // passes, a text starting with "abd" does not. The failure message quotes the payload with its
    // tab and quotes escaped.
    const std::vector<OutcomeCase> cases = {
        {"none, no payload", PanicExpectation::none(), std::nullopt, TestOutcome::Kind::Ok, ""},
        {"none, payload", PanicExpectation::none(), PanicPayload::owned("x"),
         TestOutcome::Kind::Failed, ""},
        {"any, payload", PanicExpectation::any(), PanicPayload::other({}, {1, 2}),
         TestOutcome::Kind::Ok, ""},
        {"any, no payload", PanicExpectation::any(), std::nullopt,
         TestOutcome::Kind::FailedWithMessage,
         "test did not panic as expected at src/lib.cpp:12:8"},
        {"message, no payload", PanicExpectation::with_message("abc"), std::nullopt,
         TestOutcome::Kind::FailedWithMessage,
         "test did not panic as expected at src/lib.cpp:12:8"},
        {"message contained in owned text", PanicExpectation::with_message("abc"),
         PanicPayload::owned("xx abc yy"), TestOutcome::Kind::Ok, ""},
        {"message contained in static text", PanicExpectation::with_message("abc"),
         PanicPayload::static_text("abc"), TestOutcome::Kind::Ok, ""},
        {"empty expected text always contained", PanicExpectation::with_message(""),
         PanicPayload::owned(""), TestOutcome::Kind::Ok, ""},
        {"message not contained", PanicExpectation::with_message("abc"),
         PanicPayload::owned("abd\t\"q\""), TestOutcome::Kind::FailedWithMessage,
         "panic did not contain expected string\n      panic message: \"abd\\t\\\"q\\\"\"\n "
         "expected substring: \"abc\""},
        {"non-text payload", PanicExpectation::with_message("abc"),
         PanicPayload::other(7, zelk::type_identity_of<int>()),
         TestOutcome::Kind::FailedWithMessage,
         "expected panic with string value,\n found non-string value: `" + type +
             "`\n     expected substring: \"abc\""},
    };
    for (const OutcomeCase& c : cases) {
        // derive_outcome takes a null pointer for no panic, and the condition keeps an empty
        // optional from being dereferenced. Both time arguments are absent, so the panic alone
        // decides.
        TestOutcome outcome = zelk::detail::derive_outcome(descriptor(c.expectation),
                                                           c.payload ? &*c.payload : nullptr,
                                                           std::nullopt, std::nullopt);
        EXPECT_EQ(outcome.kind, c.kind) << c.title;
        EXPECT_EQ(outcome.message, c.message) << c.title;
    }
}

TEST(DeriveOutcome, MissingSourcePathLeavesOutTheLocation) {
    TestOutcome outcome =
        zelk::detail::derive_outcome(descriptor(PanicExpectation::any(), ""), nullptr, {}, {});
    EXPECT_EQ(outcome.message, "test did not panic as expected");
}

TEST(DeriveOutcome, EnsureTimeTurnsOnlyPassesAtTheCriticalTimeIntoTimedOut) {
    zelk::detail::TestTimeLimits limits;
    limits.ensure_time = true;
    const Duration critical = limits.unit.critical;
    // One nanosecond under the limit, but only as long as the default critical time is shorter
    // than a second and its nanos are not 0; other defaults need this value built differently.
    const Duration below{0, critical.nanos - 1};
    auto judge = [&](const PanicPayload* payload, Duration t, bool ensure) {
        zelk::detail::TestTimeLimits l = limits;
        l.ensure_time = ensure;
        return zelk::detail::derive_outcome(descriptor(PanicExpectation::none()), payload, l, t)
            .kind;
    };
    const PanicPayload failure = PanicPayload::owned("x");
    // The limit itself already counts as too slow, one nanosecond less does not. A panic at the
    // same time stays Failed, so the timeout does not hide it.
    EXPECT_EQ(judge(nullptr, critical, true), TestOutcome::Kind::TimedOut);
    EXPECT_EQ(judge(nullptr, below, true), TestOutcome::Kind::Ok);
    EXPECT_EQ(judge(nullptr, critical, false), TestOutcome::Kind::Ok);
    EXPECT_EQ(judge(&failure, critical, true), TestOutcome::Kind::Failed);
    // No time limits: never TimedOut.
    EXPECT_EQ(zelk::detail::derive_outcome(descriptor(PanicExpectation::none()), nullptr,
                                           std::nullopt, Duration{500, 0})
                  .kind,
              TestOutcome::Kind::Ok);
}

// A test thread fails after its result was sent when a callback registered with
// at_test_thread_exit panics: the callbacks run once the body has reported.
zelk::TestResult passes_then_fails_at_thread_exit() {
    // The callback runs on the test's own thread after the body has returned success, so its panic
    // comes too late for the result in the channel; join_test is what brings it to light.
    zelk::at_test_thread_exit([] {
        zelk::detail::CaptureHandle sink = std::make_shared<zelk::detail::CaptureBuffer>();
        zelk::detail::set_current_capture(sink); // keep the failure report off the console
        zelk::panic("late failure");
    });
    return {};
}
zelk::TestResult passes() {
    return {};
}

/// Starts a test of the body on its own thread; its handle and the result it sent.
std::pair<std::optional<zelk::detail::TestThread>, zelk::detail::FinishedTest>
start_on_thread(const char* name, zelk::TestResult (*body)()) {
    zelk::detail::ResultChannel channel;
    zelk::TestEntry entry;
    entry.descriptor.name = zelk::TestLabel::from_static(name);
    entry.body = zelk::TestBody::test(body);
    auto handle =
        zelk::detail::start_test(zelk::detail::RunSettings{}, false, 1, entry, channel.sender());
    // recv() returns once the result is sent, which may be before the thread's exit callbacks have
    // run. The caller therefore gets the handle as well and has to call join_test before the
    // outcome is final.
    zelk::detail::FinishedTest finished = channel.recv();
    return {std::move(handle), std::move(finished)};
}

TEST(JoinTest, FailureAfterReportingSuccessBecomesFailedWithMessage) {
    auto [handle, finished] = start_on_thread("late", &passes_then_fails_at_thread_exit);
    ASSERT_TRUE(handle.has_value());
    EXPECT_EQ(finished.outcome.kind, TestOutcome::Kind::Ok) << "reported before the failure";
    // Found without its namespace through the types of its arguments. It empties the handle and
    // rewrites the outcome in place; finished names the pair's own member, so the change is seen
    // below.
    join_test(handle, finished);
    EXPECT_EQ(finished.outcome.kind, TestOutcome::Kind::FailedWithMessage);
    EXPECT_EQ(finished.outcome.message, "panicked after reporting success");
    EXPECT_FALSE(handle.has_value());
}

TEST(JoinTest, FailedOutcomeStaysAndCleanThreadChangesNothing) {
    auto [handle, finished] = start_on_thread("late2", &passes_then_fails_at_thread_exit);
    ASSERT_TRUE(handle.has_value());
    // Stands for a test that had already failed. The same late panic must then leave Failed in
    // place instead of claiming that success was reported.
    finished.outcome = TestOutcome::failed();
    join_test(handle, finished);
    EXPECT_EQ(finished.outcome.kind, TestOutcome::Kind::Failed);

    auto [h2, ok] = start_on_thread("clean", &passes);
    ASSERT_TRUE(h2.has_value());
    join_test(h2, ok);
    EXPECT_EQ(ok.outcome.kind, TestOutcome::Kind::Ok);
}

// Atomic because a body started by start_test runs on another thread. The count has to stay 0: it
// is the proof that neither call in the ignored test ran the body.
std::atomic<int> ignored_body_calls{0};
zelk::TestResult counting_body() {
    ++ignored_body_calls;
    return {};
}

zelk::TestResult printing_failure() {
    std::cout << "captured line\n";
    zelk::panic("boom");
}

TEST(StartTest, IgnoredTestIsAnsweredWithoutRunning) {
    zelk::detail::ResultChannel channel;
    zelk::TestEntry entry;
    entry.descriptor.name = zelk::TestLabel::from_static("m::ignored");
    entry.descriptor.ignore = true;
    entry.body = zelk::TestBody::test(&counting_body);
    auto handle =
        zelk::detail::start_test(zelk::detail::RunSettings{}, false, 3, entry, channel.sender());
    EXPECT_FALSE(handle.has_value());
    // Does not wait for a thread, as none was started: the answer to an ignored test comes from
    // start_test itself.
    zelk::detail::FinishedTest finished = channel.recv();
    EXPECT_EQ(finished.id, 3u);
    EXPECT_EQ(finished.outcome.kind, TestOutcome::Kind::Ignored);
    EXPECT_TRUE(finished.output.empty());
    EXPECT_FALSE(finished.exec_time.has_value());

    // The descriptor no longer asks to be ignored; the second argument, now true, is enough by
    // itself. The channel can serve again because the first result has been taken out.
    entry.descriptor.ignore = false;
    auto forced =
        zelk::detail::start_test(zelk::detail::RunSettings{}, true, 4, entry, channel.sender());
    EXPECT_FALSE(forced.has_value());
    EXPECT_EQ(channel.recv().outcome.kind, TestOutcome::Kind::Ignored);
    EXPECT_EQ(ignored_body_calls.load(), 0);
}

TEST(StartTest, RunsOnANamedThreadWithCapturedOutputAndTime) {
    zelk::detail::ResultChannel channel;
    zelk::TestEntry entry;
    entry.descriptor.name = zelk::TestLabel::from_static("m::prints_then_fails");
    entry.body = zelk::TestBody::test(&printing_failure);
    zelk::detail::RunSettings settings;
    // Default limits have the run timed without making a slow test fail; they are why exec_time is
    // expected below.
    settings.time_limits = zelk::detail::TestTimeLimits{};
    auto handle = zelk::detail::start_test(settings, false, 9, entry, channel.sender());
    ASSERT_TRUE(handle.has_value());
    zelk::detail::FinishedTest finished = channel.recv();
    zelk::detail::join_test(handle, finished);
    EXPECT_EQ(finished.outcome.kind, TestOutcome::Kind::Failed);
    EXPECT_TRUE(finished.exec_time.has_value());
    // Printed text comes first, then the failure report. The match stops at the open parenthesis,
    // as the test does not fix what follows it.
    EXPECT_EQ(finished.output.rfind("captured line\n\nthread 'm::prints_then_fails' (", 0), 0u)
        << finished.output;
    EXPECT_NE(finished.output.find(":\nboom\n"), std::string::npos) << finished.output;
}

zelk::TestResult check_fails_then_returns() {
    // A failed check is recorded and the body goes on, so the next line is printed and success is
    // returned; the outcome must be Failed all the same.
    ZELK_CHECK_EQ(1, 2);
    std::cout << "went on\n";
    return zelk::TestResult::success();
}
zelk::TestResult skips_offline() {
    ZELK_SKIP("offline");
}
zelk::TestResult check_fails_then_skips() {
    ZELK_CHECK(false);
    ZELK_SKIP("offline");
}
zelk::TestResult skips_on_a_started_thread() {
    // The skip happens on the worker, and joining it carries the skip over to the test: the
    // expected outcome is Ignored with "no disk", although the last line returns success.
    zelk::thread worker([] { ZELK_SKIP("no disk"); });
    worker.join();
    return zelk::TestResult::success();
}
zelk::TestResult check_fails_then_panics() {
    ZELK_CHECK(false);
    zelk::panic("expected");
}

struct RunCase {
    const char* title;
    zelk::TestResult (*body)();
    PanicExpectation expectation;
    TestOutcome::Kind kind;
    std::string message;
    std::optional<std::string_view> ignore_message;
};

TEST(RunBody, RecordOfAnEarlierBodyIsClearedAndUsedAgainOnlyWhenNothingElseHoldsIt) {
    const TestDescriptor d = descriptor(PanicExpectation::none());
    auto failing_check = []() -> std::optional<PanicPayload> {
        ZELK_CHECK_EQ(1, 2);
        return std::nullopt;
    };
    auto passing = []() -> std::optional<PanicPayload> { return std::nullopt; };

    zelk::detail::BodyRun first = zelk::detail::run_body(d, false, false, failing_check);
    EXPECT_EQ(first.nonfatal_failures, 1u);
    ASSERT_NE(first.record, nullptr);
    const zelk::detail::FailureRecord* first_record = first.record.get();

    // Nothing else holds it: the next body runs with it, cleared.
    zelk::detail::BodyRun second =
        zelk::detail::run_body(d, false, false, passing, nullptr, std::move(first.record));
    EXPECT_EQ(second.nonfatal_failures, 0u);
    EXPECT_EQ(second.record.get(), first_record);

    // A thread of that body still holds it: the next body gets a record of its own, and
    // a late failure on the old one does not count against it.
    const std::shared_ptr<zelk::detail::FailureRecord> still_held = second.record;
    // still_held is a second owner, so the record moved in here is not free to be used again. It
    // also keeps the old record alive, so the new one cannot match its address by chance.
    zelk::detail::BodyRun third = zelk::detail::run_body(
        d, false, false,
        [&]() -> std::optional<PanicPayload> {
            still_held->mark();
            return std::nullopt;
        },
        nullptr, std::move(second.record));
    EXPECT_EQ(third.nonfatal_failures, 0u);
    EXPECT_NE(third.record.get(), first_record);
    // Exactly 1 shows the clearing as well: the record held one failure from the first body, so
    // had the second run not cleared it, mark() would have made it 2.
    EXPECT_EQ(still_held->count(), 1u);
}

TEST(RunInProcess, NonFatalFailuresAndRunTimeSkips) {
    // A failed check beats a later skip and also a panic that was expected, each time with an
    // empty message. When the expected panic is missing too, the message about the panic is the
    // one reported. A skip with no failed check gives Ignored, and its reason lands in the
    // descriptor.
    const RunCase cases[] = {
        {"a failed check fails a test that returns", &check_fails_then_returns,
         PanicExpectation::none(), TestOutcome::Kind::Failed, "", std::nullopt},
        {"a skip is an ignored outcome with its reason", &skips_offline, PanicExpectation::none(),
         TestOutcome::Kind::Ignored, "", "offline"},
        {"a failed check before a skip still fails", &check_fails_then_skips,
         PanicExpectation::none(), TestOutcome::Kind::Failed, "", std::nullopt},
        {"a skip on a zelk::thread skips the test that joins it", &skips_on_a_started_thread,
         PanicExpectation::none(), TestOutcome::Kind::Ignored, "", "no disk"},
        {"should panic, panicked, but a check failed", &check_fails_then_panics,
         PanicExpectation::any(), TestOutcome::Kind::Failed, "", std::nullopt},
        {"should panic, did not, and a check failed", &check_fails_then_returns,
         PanicExpectation::any(), TestOutcome::Kind::FailedWithMessage,
         "test did not panic as expected at src/lib.cpp:12:8", std::nullopt},
    };
    for (const RunCase& c : cases) {
        zelk::detail::ResultChannel channel;
        zelk::TestEntry entry;
        entry.descriptor = descriptor(c.expectation);
        entry.body = zelk::TestBody::test(c.body);
        auto handle = zelk::detail::start_test(zelk::detail::RunSettings{}, false, 1, entry,
                                               channel.sender());
        zelk::detail::FinishedTest finished = channel.recv();
        zelk::detail::join_test(handle, finished);
        EXPECT_EQ(finished.outcome.kind, c.kind) << c.title;
        EXPECT_EQ(finished.outcome.message, c.message) << c.title;
        EXPECT_EQ(finished.descriptor.ignore_message, c.ignore_message) << c.title;
    }
}

TEST(RunInProcess, FailedChecksAreInTheOutputInOrder) {
    zelk::detail::ResultChannel channel;
    zelk::TestEntry entry;
    entry.descriptor = descriptor(PanicExpectation::none());
    entry.body = zelk::TestBody::test(&check_fails_then_returns);
    auto handle =
        zelk::detail::start_test(zelk::detail::RunSettings{}, false, 1, entry, channel.sender());
    zelk::detail::FinishedTest finished = channel.recv();
    zelk::detail::join_test(handle, finished);
    // Starts at the colon that ends the report's first line, which leaves the location before it
    // unchecked.
    const std::size_t report =
        finished.output.find(":\nassertion `left == right` failed\n  left: 1\n right: 2\n");
    ASSERT_NE(report, std::string::npos) << finished.output;
    // The text printed after the check ends the output, and the report, as checked next, starts
    // it, so both reached the same output in the order they happened.
    EXPECT_TRUE(finished.output.ends_with("\nwent on\n")) << finished.output;
    EXPECT_EQ(finished.output.rfind("\nthread 'm::t' (", 0), 0u) << finished.output;
}

} // namespace
