#pragma once
/// Statistics over benchmark samples.

#include <array>
#include <span>
#include <vector>

#include "zelk/types.hpp"

namespace zelk::detail::stats {

/// Summarises a non-empty sample list (panics when it is empty).
SampleSummary summarise(std::span<const double> samples);
/// The exact sum (exact partial sums).
double exact_sum(std::span<const double> samples);
/// Interpolated percentile of an ascending, non-empty list; pct in 0..100.
double percentile_of_sorted(std::span<const double> sorted, double pct);
/// Copies, sorts by the IEEE 754 total order and applies percentile_of_sorted.
double percentile(std::span<const double> samples, double pct);
/// The median absolute deviation, scaled by 1.4826.
double median_abs_dev(std::span<const double> samples);
/// The 25th, 50th and 75th percentiles.
std::array<double, 3> quartiles(std::span<const double> samples);
/// A copy of the samples sorted ascending by the IEEE 754 total order (stable).
std::vector<double> sorted_copy(std::span<const double> samples);

} // namespace zelk::detail::stats
