#include "bench/bench.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "base/numbers.hpp"
#include "bench/stats.hpp"
#include "failures/run_body.hpp"
#include "zelk/bencher.hpp"

namespace zelk::detail {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

/// One sample should last at least this long, so the clock's resolution and the cost
/// of reading it stay far below a percent of what is measured.
constexpr nanoseconds kSampleTarget = std::chrono::milliseconds(1);
/// Samples are taken in rounds; the statistics are judged after each round.
constexpr std::size_t kSamplesPerRound = 50;
/// At least this many rounds before the statistics may count as settled.
constexpr std::size_t kMinRounds = 2;
/// Settled: the median's estimated standard error is at most this percentage of the
/// median (noisy samples therefore need more of them)...
constexpr double kSettledErrorPct = 1.0;
/// ...and the median moved by at most this percentage during the last round.
constexpr double kSettledDriftPct = 1.0;
/// The standard error of a sample median is about sqrt(pi / 2) standard deviations
/// divided by sqrt(n); the scaled median absolute deviation estimates the standard
/// deviation without being thrown by a few preempted samples.
constexpr double kMedianErrorFactor = 1.2533;
/// An upper bound on the samples kept, whatever the budget.
constexpr std::size_t kMaxSamples = 100000;
/// Calibration never asks for more iterations per sample than this.
constexpr std::uint64_t kMaxIterations = std::uint64_t{1} << 40;

nanoseconds time_batch(const detail::Batch& batch, std::uint64_t iterations) {
    const Clock::time_point start = Clock::now();
    batch.run(batch.context, iterations);
    return std::chrono::duration_cast<nanoseconds>(Clock::now() - start);
}

double nanos_per_iteration(nanoseconds elapsed, std::uint64_t iterations) {
    return static_cast<double>(elapsed.count()) / static_cast<double>(iterations);
}

/// The iteration count for the next calibration try after `iterations` took `elapsed`:
/// aimed a little past the sample target, growing at most tenfold per step (a clock
/// reading of zero says nothing about the speed).
std::uint64_t next_iteration_count(std::uint64_t iterations, nanoseconds elapsed) {
    double scale = 10.0;
    if (elapsed.count() > 0) {
        scale = std::min(scale, 1.2 * static_cast<double>(kSampleTarget.count()) /
                                    static_cast<double>(elapsed.count()));
    }
    const double wanted = std::ceil(static_cast<double>(iterations) * scale);
    return std::clamp(saturating_u64(wanted), iterations + 1, kMaxIterations);
}

/// Measures the batch: calibrates the iterations per sample, then samples in rounds
/// until the median has settled or the budget is spent. Returns nanoseconds per
/// iteration, at least one sample.
std::vector<double> collect_samples(const detail::Batch& batch, nanoseconds budget) {
    const Clock::time_point start = Clock::now();
    auto out_of_time = [&] { return Clock::now() - start >= budget; };

    // Calibration doubles as warm-up: its timings are not kept, except when the
    // budget runs out before real sampling begins.
    std::uint64_t iterations = 1;
    nanoseconds elapsed = time_batch(batch, iterations);
    while (elapsed < kSampleTarget && iterations < kMaxIterations) {
        if (out_of_time()) {
            return {nanos_per_iteration(elapsed, iterations)};
        }
        iterations = next_iteration_count(iterations, elapsed);
        elapsed = time_batch(batch, iterations);
    }
    if (out_of_time()) {
        return {nanos_per_iteration(elapsed, iterations)};
    }

    std::vector<double> samples;
    double previous_median = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t round = 1;; ++round) {
        for (std::size_t i = 0; i < kSamplesPerRound; ++i) {
            samples.push_back(nanos_per_iteration(time_batch(batch, iterations), iterations));
            if (out_of_time()) {
                return samples;
            }
        }
        if (samples.size() >= kMaxSamples) {
            return samples;
        }
        const SampleSummary so_far = stats::summarise(samples);
        const double typical_sample_ns = so_far.median * static_cast<double>(iterations);
        if (typical_sample_ns < 0.5 * static_cast<double>(kSampleTarget.count()) &&
            iterations < kMaxIterations) {
            // Calibration ran slow (the thread was preempted), so the samples came out
            // too short to time reliably: start over with a count from the typical speed.
            const double wanted =
                std::ceil(1.2 * static_cast<double>(kSampleTarget.count()) / so_far.median);
            iterations = std::clamp(saturating_u64(wanted), iterations + 1, kMaxIterations);
            samples.clear();
            previous_median = std::numeric_limits<double>::quiet_NaN();
            round = 0;
            continue;
        }
        const double error_pct = kMedianErrorFactor * so_far.median_abs_dev_pct /
                                 std::sqrt(static_cast<double>(samples.size()));
        const bool tight = error_pct <= kSettledErrorPct;
        const bool steady =
            std::fabs(so_far.median - previous_median) <= so_far.median * kSettledDriftPct / 100.0;
        if (round >= kMinRounds && tight && steady) {
            return samples;
        }
        previous_median = so_far.median;
    }
}

} // namespace

/// Where escape_fallback leaves the address; being an external volatile object, the
/// store can be neither dropped nor reordered.
extern const volatile void* volatile g_escape_sink;
const volatile void* volatile g_escape_sink = nullptr;

void escape_fallback(const volatile void* address) {
    // Out of line, so the compiler cannot see that nothing else happens here.
    g_escape_sink = address;
}

} // namespace zelk::detail

namespace zelk {

using namespace detail;

void Bencher::run_batches(detail::Batch batch) {
    if (mode == Mode::Once) {
        batch.run(batch.context, 1);
        return;
    }
    const std::vector<double> samples = collect_samples(batch, nanoseconds(time_budget_));
    summary = stats::summarise(samples);
}

} // namespace zelk

namespace zelk::detail {

void run_benchmark(TestId id, const TestDescriptor& descriptor, BenchFn body, bool no_capture,
                   const Sender<FinishedTest>& sender) {
    Bencher bencher(Bencher::Mode::Measure);
    BodyRun run = run_body(descriptor, no_capture, false, [&]() -> std::optional<PanicPayload> {
        return failure_from_result(descriptor, body(bencher));
    });

    TestOutcome outcome = TestOutcome::failed();
    if (!run.failure && run.nonfatal_failures == 0) {
        BenchMeasurement measurement;
        if (bencher.summary.has_value()) {
            measurement.summary = *bencher.summary;
            const std::uint64_t median = saturating_u64(measurement.summary.median);
            // Bytes per nanosecond times 1000 is 10^6 bytes per second.
            measurement.megabytes_per_second =
                bencher.bytes_per_iteration * 1000 / std::max<std::uint64_t>(median, 1);
        } else {
            const double zero[] = {0.0};
            measurement.summary = stats::summarise(zero);
            measurement.megabytes_per_second = 0;
        }
        outcome = TestOutcome::bench_result(measurement);
    }

    FinishedTest finished;
    finished.id = id;
    finished.descriptor = descriptor;
    finished.outcome = std::move(outcome);
    finished.exec_time = std::nullopt;
    finished.output = run.take_output();
    // A closed channel means the run is over; nobody is left to tell.
    static_cast<void>(sender.send(std::move(finished)));
}

TestResult run_benchmark_once(BenchFn body) {
    Bencher bencher(Bencher::Mode::Once);
    return body(bencher);
}

} // namespace zelk::detail
