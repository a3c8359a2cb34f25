#include "bench/stats.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "zelk/panic.hpp"

namespace zelk::detail::stats {

namespace {

/// A key whose signed integer order is the IEEE 754 total order of the doubles:
/// for negative values (sign bit set) every bit but the sign is flipped, so larger
/// magnitudes compare smaller, and -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
std::int64_t total_order_key(double value) {
    auto bits = std::bit_cast<std::int64_t>(value);
    if (bits < 0) {
        bits ^= INT64_MAX;
    }
    return bits;
}

} // namespace

std::vector<double> sorted_copy(std::span<const double> samples) {
    std::vector<double> sorted(samples.begin(), samples.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](double a, double b) { return total_order_key(a) < total_order_key(b); });
    return sorted;
}

double exact_sum(std::span<const double> samples) {
    // Shewchuk's algorithm: `partials` holds non-overlapping values whose exact sum
    // is the exact sum of the samples seen so far.
    std::vector<double> partials;
    for (double x : samples) {
        std::size_t written = 0;
        for (std::size_t i = 0; i < partials.size(); ++i) {
            const double y = partials[i];
            const double hi = x + y;
            const double lo = std::fabs(y) > std::fabs(x) ? x - (hi - y) : y - (hi - x);
            if (!(lo == 0.0)) {
                partials[written++] = lo;
            }
            x = hi;
        }
        partials.resize(written);
        partials.push_back(x);
    }
    double sum = 0.0;
    for (double p : partials) {
        sum += p;
    }
    return sum;
}

double percentile_of_sorted(std::span<const double> sorted, double pct) {
    if (sorted.empty()) {
        panic_static("assertion failed: !sorted_samples.is_empty()");
    }
    if (sorted.size() == 1) {
        return sorted[0];
    }
    if (!(0.0 <= pct)) {
        panic_static("assertion failed: zero <= pct");
    }
    if (!(pct <= 100.0)) {
        panic_static("assertion failed: pct <= hundred");
    }
    const std::size_t last = sorted.size() - 1;
    if (pct == 100.0) {
        return sorted[last];
    }
    const double pos = pct / 100.0 * static_cast<double>(last);
    // A pct just below 100 can round pos up to `last`; interpolating from the
    // next-to-last sample with a fraction of 1 then still yields the last one.
    const auto index = std::min(static_cast<std::size_t>(std::floor(pos)), last - 1);
    const double fraction = pos - static_cast<double>(index);
    return (sorted[index + 1] - sorted[index]) * fraction + sorted[index];
}

double percentile(std::span<const double> samples, double pct) {
    const std::vector<double> sorted = sorted_copy(samples);
    return percentile_of_sorted(sorted, pct);
}

double median_abs_dev(std::span<const double> samples) {
    const double median = percentile(samples, 50.0);
    std::vector<double> deviations;
    deviations.reserve(samples.size());
    for (double x : samples) {
        deviations.push_back(std::fabs(median - x));
    }
    // Scaled so that it estimates the standard deviation of normally distributed data.
    return percentile(deviations, 50.0) * 1.4826;
}

std::array<double, 3> quartiles(std::span<const double> samples) {
    const std::vector<double> sorted = sorted_copy(samples);
    return {percentile_of_sorted(sorted, 25.0), percentile_of_sorted(sorted, 50.0),
            percentile_of_sorted(sorted, 75.0)};
}

SampleSummary summarise(std::span<const double> samples) {
    if (samples.empty()) {
        panic_static("assertion failed: !self.is_empty()");
    }
    const auto n = static_cast<double>(samples.size());

    SampleSummary s;
    s.sum = exact_sum(samples);
    // fmin/fmax return the other operand when one is NaN.
    s.min = samples[0];
    s.max = samples[0];
    for (double x : samples.subspan(1)) {
        s.min = std::fmin(s.min, x);
        s.max = std::fmax(s.max, x);
    }
    s.mean = s.sum / n;
    s.median = percentile(samples, 50.0);
    if (samples.size() > 1) {
        double squares = 0.0;
        for (double x : samples) {
            const double d = x - s.mean;
            squares += d * d;
        }
        s.var = squares / (n - 1.0);
    } else {
        s.var = 0.0;
    }
    s.std_dev = std::sqrt(s.var);
    s.std_dev_pct = s.std_dev / s.mean * 100.0;
    s.median_abs_dev = median_abs_dev(samples);
    s.median_abs_dev_pct = s.median_abs_dev / s.median * 100.0;
    const std::array<double, 3> q = quartiles(samples);
    s.quartiles[0] = q[0];
    s.quartiles[1] = q[1];
    s.quartiles[2] = q[2];
    s.iqr = q[2] - q[0];
    return s;
}

} // namespace zelk::detail::stats
