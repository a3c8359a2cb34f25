#pragma once
/// The benchmark runner and the benchmark result text.

#include <string>

#include "helpers/channel.hpp"
#include "test/types.hpp"

namespace test {

/// Runs a benchmark body on the calling thread with a measuring Bencher, its output
/// captured unless no_capture is set, and sends exactly one FinishedTest: Bench with
/// the measurement, or Failed when the body returned an error or raised a failure.
void run_benchmark(TestId id, const TestDescriptor& descriptor, BenchFn body, bool no_capture,
                   const Sender<FinishedTest>& sender);

/// Runs a benchmark body once as a test; its result is the body's result.
TestResult run_benchmark_once(BenchFn body);

/// The number with thousands separators and two decimals.
std::string format_thousands(double value);

/// "{median:>14} ns/iter (+/- {max-min})" and, when not 0, " = {n} MB/s".
std::string format_bench_result(const BenchMeasurement& measurement);

} // namespace test
