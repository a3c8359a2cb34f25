#pragma once
/// The text of a benchmark's measurement.

#include <string>

#include "base/records.hpp"

namespace zelk::detail {

/// The number with thousands separators and two decimals.
std::string format_thousands(double value);

/// "{median:>14} ns/iter (+/- {max-min})" and, when not 0, " = {n} MB/s".
std::string format_bench_result(const BenchMeasurement& measurement);

} // namespace zelk::detail
