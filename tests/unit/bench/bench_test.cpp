/*
 * Checks benchmarks from the timing loop up to the printed result: number and result formatting,
 * the runner that reports over a channel, the run-once mode and Bencher itself. Runner tests hand
 * a plain function to run_measured, which passes it to run_benchmark and takes back the single
 * FinishedTest. Such functions receive nothing but the Bencher, so other values go in and out
 * through file globals that a test must set before the run. Tests that examine printed text
 * install the stream dispatch first.
 */
#include "bench/bench.hpp"
#include "report/bench_text.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/channel.hpp"
#include "bench/stats.hpp"
#include "output/capture.hpp"
#include "support/channel.hpp"
#include "zelk/bencher.hpp"
#include "zelk/panic.hpp"

namespace {

using namespace std::chrono_literals;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cases lie around the points where a group begins. In 1001.999 the last group, 1.999, rounds
// to 2.00 and is padded to 002.00.
TEST(FormatThousands, GroupsAndDecimals) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.00"},
        {5.5, "5.50"},
        {12.25, "12.25"},
        {999.994, "999.99"},
        {1000.0, "1,000.00"},
        {1001.999, "1,002.00"},
        {2000.0, "2,000.00"},
        {1000005.5, "1,000,005.50"},
        {1234567.5, "1,234,567.50"},
        {1000000000.0, "1,000,000,000.00"},
        {987654321012.5, "987,654,321,012.50"},
        // Digits above the billions all go into the first group.
        {1234567890123.25, "1234,567,890,123.25"},
        // Rounding happens in the last group only, after the grouping was decided.
        {999.999, "1000.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zelk::detail::format_thousands(c.value), c.text) << c.value;
    }
}

zelk::BenchMeasurement measurement(double median, double min, double max,
                                   std::uint64_t megabytes_per_second = 0) {
    zelk::BenchMeasurement m;
    m.summary.median = median;
    m.summary.min = min;
    m.summary.max = max;
    m.megabytes_per_second = megabytes_per_second;
    return m;
}

// The figure after +/- is max minus min: 1000 and 3000 give 2,000.00. The median is right-aligned
// in 14 characters, and the MB/s part appears only for a rate other than 0.
TEST(FormatBenchResult, ResultTexts) {
    zelk::BenchMeasurement never_measured;
    // A single sample of 0.0 stands for a benchmark that never called iter;
    // BodyThatNeverMeasuresGivesTheZeroSummary expects the same text from the runner.
    never_measured.summary = zelk::detail::stats::summarise(std::vector<double>{0.0});
    struct Case {
        zelk::BenchMeasurement measurement;
        const char* text;
    };
    const Case cases[] = {
        {never_measured, "          0.00 ns/iter (+/- 0.00)"},
        {measurement(1234567.5, 1000, 3000), "  1,234,567.50 ns/iter (+/- 2,000.00)"},
        {measurement(12.25, 12.25, 12.25), "         12.25 ns/iter (+/- 0.00)"},
        {measurement(1000005.5, 7, 7), "  1,000,005.50 ns/iter (+/- 0.00)"},
        {measurement(2048.4, 2000, 2100.5, 500), "      2,048.40 ns/iter (+/- 100.50) = 500 MB/s"},
        // A median wider than the field pushes the rest to the right, uncut.
        {measurement(1234567890123.25, 0, 1), "1234,567,890,123.25 ns/iter (+/- 1.00)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zelk::detail::format_bench_result(c.measurement), c.text);
    }
}

zelk::TestDescriptor descriptor_named(std::string_view name) {
    zelk::TestDescriptor d;
    d.name = zelk::TestLabel::from_static(name);
    return d;
}

/// Runs `body` through run_benchmark and returns the one FinishedTest it sent.
zelk::detail::FinishedTest run_measured(zelk::BenchFn body, bool no_capture = false,
                                        zelk::detail::TestId id = 7) {
    zelk::detail::Channel<zelk::detail::FinishedTest> channel;
    zelk::detail::run_benchmark(id, descriptor_named("benches::under_test"), body, no_capture,
                                channel.sender());
    // Looked for only after run_benchmark has returned, so the result must be in the channel by
    // then.
    std::optional<zelk::detail::FinishedTest> finished = test_support::try_receive(channel);
    EXPECT_TRUE(finished.has_value()) << "run_benchmark sent nothing";
    EXPECT_FALSE(test_support::try_receive(channel).has_value())
        << "run_benchmark sent more than once";
    // After a reported failure the caller gets a default result instead of reading an empty
    // optional.
    return finished.value_or(zelk::detail::FinishedTest{});
}

/// The median and bytes a body under test declares, for the megabytes rule.
struct DeclaredMeasurement {
    double median = 0;
    std::uint64_t bytes = 0;
};
// Set for each case before the run, since declaring_body can take no argument of its own.
DeclaredMeasurement g_declared;

// Fills in the summary itself instead of calling iter, so the median is exactly the declared value
// and no timing enters the result.
zelk::TestResult declaring_body(zelk::Bencher& b) {
    b.summary = zelk::detail::stats::summarise(std::vector<double>{g_declared.median});
    b.bytes_per_iteration = g_declared.bytes;
    return zelk::TestResult::success();
}

TEST(RunBenchmark, MegabytesPerSecondFromMedianAndBytes) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t bytes;
        double median;
        std::uint64_t expected;
    };
    // In the last case kMax / 1000 is the largest byte count whose product with 1000 still fits in
    // 64 bits, so the expected value is worked out without wrapping.
    const Case cases[] = {
        {1024, 2048.4, 500},   // 1024 * 1000 / 2048, truncated
        {1024, 0.4, 1024000},  // below 1 ns the divisor is 1
        {1024, 0.0, 1024000},  //
        {1024, -5.0, 1024000}, // negative converts to 0, then 1
        {1024, kNaN, 1024000}, // NaN converts to 0, then 1
        {0, 10.0, 0},          // no bytes declared
        {1000, 1e30, 0},       // beyond the range: the maximum divides to 0
        {kMax / 1000, 3.0, kMax / 1000 * 1000 / 3},
    };
    for (const Case& c : cases) {
        g_declared = {c.median, c.bytes};
        const zelk::detail::FinishedTest finished = run_measured(&declaring_body);
        ASSERT_EQ(finished.outcome.kind, zelk::detail::TestOutcome::Kind::Bench);
        EXPECT_EQ(finished.outcome.bench.megabytes_per_second, c.expected)
            << c.bytes << " bytes at " << c.median << " ns";
    }
}

// Counts runs of the body, not of the function given to iter: the body must run once however many
// iterations are measured.
int g_body_calls = 0;

std::uint64_t sum_bytes(const std::vector<unsigned char>& bytes) {
    std::uint64_t sum = 0;
    for (unsigned char byte : bytes) {
        sum += byte;
    }
    return sum;
}

// The sum runs over bytes known in advance; black_box on their address is there to keep the
// compiler from replacing the work with a constant.
zelk::TestResult measuring_body(zelk::Bencher& b) {
    ++g_body_calls;
    std::cout << "hello from the benchmark\n";
    const std::vector<unsigned char> data(4096, 3);
    b.bytes_per_iteration = data.size();
    b.set_time_budget(200ms);
    b.iter([&] { return sum_bytes(*zelk::black_box(&data)); });
    return zelk::TestResult::success();
}

TEST(RunBenchmark, MeasuringBodyGivesBenchWithItsSummaryAndOutput) {
    zelk::detail::install_standard_stream_dispatch();
    g_body_calls = 0;
    const zelk::detail::FinishedTest finished = run_measured(&measuring_body, false, 42);

    EXPECT_EQ(g_body_calls, 1);
    EXPECT_EQ(finished.id, 42u);
    EXPECT_EQ(finished.descriptor.name.text(), "benches::under_test");
    // A benchmark result carries no execution time; the failing bodies below are held to the same
    // rule.
    EXPECT_FALSE(finished.exec_time.has_value());
    EXPECT_EQ(finished.output, "hello from the benchmark\n");
    // The runner must take its capture off this thread, or later prints would still land in the
    // finished test's buffer.
    EXPECT_EQ(zelk::detail::current_capture(), nullptr);

    // The summary below has meaning only for a Bench outcome, so another kind ends the test here.
    ASSERT_EQ(finished.outcome.kind, zelk::detail::TestOutcome::Kind::Bench);
    const zelk::SampleSummary& s = finished.outcome.bench.summary;
    // Timings differ from run to run, so the checks cover only their order, sign and rough size.
    EXPECT_GT(s.median, 0.0);
    EXPECT_LE(s.min, s.median);
    EXPECT_LE(s.median, s.max);
    EXPECT_LE(s.quartiles[0], s.quartiles[2]);
    EXPECT_TRUE(std::isfinite(s.mean));
    // Summing 4 KiB takes far less than a millisecond even unoptimised.
    EXPECT_LT(s.median, 1e6);
    // Applies the rule of the megabytes table to the median just measured: a median of 2048.4 ns
    // would give 4096 * 1000 / 2048 = 2000.
    const std::uint64_t expected_mbps =
        4096 * 1000 / std::max<std::uint64_t>(static_cast<std::uint64_t>(s.median), 1);
    EXPECT_EQ(finished.outcome.bench.megabytes_per_second, expected_mbps);
}

// Declares bytes but never calls iter, which leaves the runner with a size and no measurement.
zelk::TestResult idle_body(zelk::Bencher& b) {
    b.bytes_per_iteration = 100;
    return zelk::TestResult::success();
}

TEST(RunBenchmark, BodyThatNeverMeasuresGivesTheZeroSummary) {
    const zelk::detail::FinishedTest finished = run_measured(&idle_body);
    ASSERT_EQ(finished.outcome.kind, zelk::detail::TestOutcome::Kind::Bench);
    const zelk::SampleSummary& s = finished.outcome.bench.summary;
    EXPECT_EQ(s.median, 0.0);
    EXPECT_EQ(s.min, 0.0);
    EXPECT_EQ(s.max, 0.0);
    EXPECT_EQ(s.sum, 0.0);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this value.
    EXPECT_TRUE(std::isnan(s.std_dev_pct));
    // With a divisor of 1 the 100 declared bytes would give 100000; the rate has to stay 0 because
    // nothing was measured.
    EXPECT_EQ(finished.outcome.bench.megabytes_per_second, 0u);
    EXPECT_EQ(zelk::detail::format_bench_result(finished.outcome.bench),
              "          0.00 ns/iter (+/- 0.00)");
}

zelk::TestResult panicking_body(zelk::Bencher&) {
    std::cout << "before the failure\n";
    zelk::panic("the benchmark body gave up");
}

// Measures before it fails, so a finished iter must not turn the returned error into a Bench
// outcome.
zelk::TestResult erring_body(zelk::Bencher& b) {
    b.iter([] { return 1; });
    return zelk::TestResult::failure("returned error text");
}

zelk::TestResult throwing_body(zelk::Bencher&) {
    throw std::runtime_error("thrown from the benchmark");
}

// The three bodies fail by panic, by returned error and by a standard exception. In each case the
// reason belongs in the captured output while the outcome's own message stays empty.
TEST(RunBenchmark, FailuresGiveFailedWithoutMessage) {
    zelk::detail::install_standard_stream_dispatch();
    struct Case {
        const char* what;
        zelk::BenchFn body;
        std::vector<std::string> output_contains;
    };
    const Case cases[] = {
        {"raised failure",
         &panicking_body,
         {"before the failure\n", "panicked at", "the benchmark body gave up"}},
        // A returned error is reported like a raised one, so the failures section
        // says why the benchmark failed.
        {"returned error", &erring_body, {"panicked at", "\nreturned error text\n"}},
        {"thrown exception", &throwing_body, {"thrown from the benchmark"}},
    };
    for (const Case& c : cases) {
        const zelk::detail::FinishedTest finished = run_measured(c.body);
        EXPECT_EQ(finished.outcome.kind, zelk::detail::TestOutcome::Kind::Failed) << c.what;
        EXPECT_EQ(finished.outcome.message, "") << c.what;
        EXPECT_FALSE(finished.exec_time.has_value()) << c.what;
        for (const std::string& piece : c.output_contains) {
            EXPECT_NE(finished.output.find(piece), std::string::npos)
                << c.what << ": " << finished.output;
        }
        // Checked for each way of failing, because an exception leaves the body early and must not
        // leave the capture installed.
        EXPECT_EQ(zelk::detail::current_capture(), nullptr) << c.what;
    }
}

zelk::TestResult printing_body(zelk::Bencher&) {
    std::cout << "printed without capture\n";
    return zelk::TestResult::success();
}

TEST(RunBenchmark, NoCaptureLeavesOutputToTheThreadAndRemovesRedirection) {
    zelk::detail::install_standard_stream_dispatch();
    // With no-capture the runner installs nothing, so the body prints wherever the
    // thread printed before; afterwards the thread has no redirection at all.
    auto outer = std::make_shared<zelk::detail::CaptureBuffer>();
    // Plays the part of wherever the thread printed before, so the text can be read back from it
    // at the end.
    zelk::detail::set_current_capture(outer);
    const zelk::detail::FinishedTest finished = run_measured(&printing_body, true);
    EXPECT_EQ(zelk::detail::current_capture(), nullptr);
    // Needed when the expectation above fails: it does not stop the test, and outer would
    // otherwise stay installed for later tests.
    zelk::detail::set_current_capture(nullptr);

    EXPECT_EQ(finished.outcome.kind, zelk::detail::TestOutcome::Kind::Bench);
    EXPECT_EQ(finished.output, "");
    EXPECT_EQ(outer->copy(), "printed without capture\n");
}

// Filled in by observing_body. Each starting value is the opposite of what the test expects, so
// the test cannot pass unless the body really ran.
struct OnceObservation {
    int function_calls = 0;
    bool mode_was_once = false;
    bool summary_after_iter = true;
};
OnceObservation g_once;

zelk::TestResult observing_body(zelk::Bencher& b) {
    g_once.mode_was_once = b.mode == zelk::Bencher::Mode::Once;
    b.iter([] { return ++g_once.function_calls; });
    // Read inside the body, right after iter, because the Bencher is not available to the test
    // afterwards.
    g_once.summary_after_iter = b.summary.has_value();
    return zelk::TestResult::success();
}

zelk::TestResult once_erring_body(zelk::Bencher& b) {
    b.iter([] {});
    return zelk::TestResult::failure("once failed");
}

TEST(RunBenchmarkOnce, RunsTheFunctionExactlyOnceAndMeasuresNothing) {
    g_once = {};
    const zelk::TestResult result = zelk::detail::run_benchmark_once(&observing_body);
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(g_once.mode_was_once);
    EXPECT_EQ(g_once.function_calls, 1);
    EXPECT_FALSE(g_once.summary_after_iter);

    // An error the body returns comes back as the result, with its text unchanged.
    const zelk::TestResult failed = zelk::detail::run_benchmark_once(&once_erring_body);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "once failed");
}

// Unlike run_benchmark, which turns a panic into a Failed outcome, the run-once mode lets it pass
// to the caller. The capture is only there while the body runs, and its contents are not checked.
TEST(RunBenchmarkOnce, RaisedFailureReachesTheCaller) {
    auto capture = std::make_shared<zelk::detail::CaptureBuffer>();
    zelk::detail::set_current_capture(capture);
    EXPECT_THROW((void)zelk::detail::run_benchmark_once(&panicking_body), zelk::Panic);
    zelk::detail::set_current_capture(nullptr);
}

// Exactly one call is allowed, so no extra warm-up call may be made either. With a single sample
// the minimum, median and maximum are the same number.
TEST(Bencher, ZeroBudgetStillGivesOneSample) {
    zelk::Bencher b;
    b.set_time_budget(0ns);
    int calls = 0;
    b.iter([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(b.summary.has_value());
    EXPECT_EQ(b.summary->min, b.summary->max);
    EXPECT_EQ(b.summary->median, b.summary->min);
}

// The callable is const and returns a reference, so iter has to accept both. It can still count
// because calls is captured by reference.
TEST(Bencher, MeasuresManyIterationsOfAConstCallable) {
    zelk::Bencher b;
    b.set_time_budget(50ms);
    int calls = 0;
    const std::string text = "abc";
    const auto f = [&]() -> const std::string& {
        ++calls;
        return text;
    };
    b.iter(f);
    ASSERT_TRUE(b.summary.has_value());
    // At least the first calibrated sample of 1 ms ran more than once.
    EXPECT_GT(calls, 1);
    EXPECT_GT(b.summary->min, 0.0);
    EXPECT_EQ(zelk::black_box(text), "abc");
}

/// A dependent chain of multiply-adds that the compiler cannot shorten.
std::uint64_t lcg_chain(std::uint64_t seed, std::uint64_t steps) {
    // Each step needs the seed from the one before, so the time grows with steps. Unsigned
    // overflow wraps modulo 2^64 and is well defined.
    for (std::uint64_t i = 0; i < steps; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    }
    return seed;
}

double median_of_chain(std::uint64_t steps) {
    zelk::Bencher b;
    b.set_time_budget(100ms);
    // Both arguments pass through black_box so that the chain cannot be computed ahead of time for
    // a known seed and length.
    b.iter([&] { return lcg_chain(zelk::black_box(std::uint64_t{1}), zelk::black_box(steps)); });
    // value() throws if iter left no summary, so a missing measurement cannot pass as a number.
    return b.summary.value().median;
}

TEST(Bencher, DoublingTheWorkRoughlyDoublesTheMedian) {
    // The best of a few alternating runs, so that a burst of load on a shared
    // machine does not decide the ratio.
    double single = std::numeric_limits<double>::infinity();
    double twice = std::numeric_limits<double>::infinity();
    // Alternating the two lengths exposes both to the same load, and the minimum keeps the least
    // disturbed run of each. Ten runs with a budget of 100 ms each come to about one second.
    for (int round = 0; round < 5; ++round) {
        single = std::min(single, median_of_chain(2000));
        twice = std::min(twice, median_of_chain(4000));
    }
    const double ratio = twice / single;
    // The ideal ratio is 2; the limits of 1.3 and 3.5 leave room for noise yet still catch a
    // median that ignores the amount of work.
    EXPECT_GT(ratio, 1.3) << single << " ns vs " << twice << " ns";
    EXPECT_LT(ratio, 3.5) << single << " ns vs " << twice << " ns";
}

} // namespace
