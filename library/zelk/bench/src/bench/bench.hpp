#pragma once
/// The benchmark runner (the result text is the report layer's: report/bench_text.hpp).

#include <string>

#include "base/channel.hpp"
#include "base/records.hpp"

namespace zelk::detail {

/// Runs a benchmark body on the calling thread with a measuring Bencher, its output
/// captured unless no_capture is set, and sends exactly one FinishedTest: Bench with
/// the measurement, or Failed when the body returned an error or raised a failure.
void run_benchmark(TestId id, const TestDescriptor& descriptor, BenchFn body, bool no_capture,
                   const Sender<FinishedTest>& sender);

/// Runs a benchmark body once as a test; its result is the body's result.
TestResult run_benchmark_once(BenchFn body);

} // namespace zelk::detail
