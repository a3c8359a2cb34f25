/*
 * Checks functions that summarise lists of doubles: exact sums, percentiles, quartiles, median
 * absolute deviation, sorting and the combined summary. The inputs are small enough to work out by
 * hand, so many results are compared exactly, with EXPECT_DOUBLE_EQ where scaling or interpolation
 * may round. NaN and signed zeros are also checked by sign bit, since equality says too little
 * about them. Calls that break a precondition go through raised_message, which catches the panic
 * and hands back its text.
 */
#include "bench/stats.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/capture.hpp"
#include "zelk/panic.hpp"

namespace {

using zelk::detail::stats::exact_sum;
using zelk::detail::stats::median_abs_dev;
using zelk::detail::stats::percentile;
using zelk::detail::stats::percentile_of_sorted;
using zelk::detail::stats::quartiles;
using zelk::detail::stats::sorted_copy;
using zelk::detail::stats::summarise;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Summarise, OneTwoThreeFour) {
    const std::vector<double> samples = {1, 2, 3, 4};
    const zelk::SampleSummary s = summarise(samples);
    EXPECT_EQ(s.sum, 10.0);
    EXPECT_EQ(s.min, 1.0);
    EXPECT_EQ(s.max, 4.0);
    EXPECT_EQ(s.mean, 2.5);
    EXPECT_EQ(s.median, 2.5);
    // The squared deviations 2.25, 0.25, 0.25 and 2.25 add up to 5, which is divided by n - 1 = 3,
    // not by n.
    EXPECT_DOUBLE_EQ(s.var, 5.0 / 3.0);
    EXPECT_DOUBLE_EQ(s.std_dev, std::sqrt(5.0 / 3.0));
    EXPECT_DOUBLE_EQ(s.std_dev_pct, std::sqrt(5.0 / 3.0) / 2.5 * 100.0);
    // Deviations from the median 2.5 are 1.5, 0.5, 0.5 and 1.5; their median 1 is multiplied by
    // 1.4826.
    EXPECT_DOUBLE_EQ(s.median_abs_dev, 1.4826);
    EXPECT_DOUBLE_EQ(s.median_abs_dev_pct, 1.4826 / 2.5 * 100.0);
    // The rank is pct / 100 * (n - 1): 0.25 * 3 = 0.75 lies three quarters of the way from 1 to 2,
    // giving 1.75.
    EXPECT_EQ(s.quartiles[0], 1.75);
    EXPECT_EQ(s.quartiles[1], 2.5);
    EXPECT_EQ(s.quartiles[2], 3.25);
    EXPECT_EQ(s.iqr, 1.5);
}

TEST(Summarise, SingleZeroSample) {
    const std::vector<double> samples = {0.0};
    const zelk::SampleSummary s = summarise(samples);
    for (double value : {s.sum, s.min, s.max, s.mean, s.median, s.var, s.std_dev, s.median_abs_dev,
                         s.quartiles[0], s.quartiles[1], s.quartiles[2], s.iqr}) {
        EXPECT_EQ(value, 0.0);
    }
    // A zero spread over a zero centre is 0/0, so both percentages are NaN, which EXPECT_EQ could
    // not match.
    EXPECT_TRUE(std::isnan(s.std_dev_pct));
    EXPECT_TRUE(std::isnan(s.median_abs_dev_pct));
}

TEST(Summarise, MinAndMaxSkipNaN) {
    // With NaN in front, a running minimum seeded from the first sample and updated with < would
    // stay NaN.
    const std::vector<double> samples = {kNaN, 3, kNaN, 1};
    const zelk::SampleSummary s = summarise(samples);
    EXPECT_EQ(s.min, 1.0);
    EXPECT_EQ(s.max, 3.0);

    const std::vector<double> all_nan = {kNaN, kNaN};
    EXPECT_TRUE(std::isnan(summarise(all_nan).min));
    EXPECT_TRUE(std::isnan(summarise(all_nan).max));
}

TEST(Summarise, LeavesTheCallersSamplesInOrder) {
    const std::vector<double> original = {3, -1, kInf, 2, 0.5, -0.0};
    std::vector<double> samples = original;
    (void)summarise(samples);
    (void)percentile(samples, 50);
    (void)median_abs_dev(samples);
    (void)quartiles(samples);
    (void)sorted_copy(samples);
    ASSERT_EQ(samples.size(), original.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // -0.0 == 0.0 holds, so the sign is compared separately.
        EXPECT_EQ(std::signbit(samples[i]), std::signbit(original[i])) << i;
        EXPECT_EQ(samples[i], original[i]) << i;
    }
}

TEST(ExactSum, CancellationKeepsTheSmallTerm) {
    const std::vector<double> samples = {1e100, 1.0, -1e100};
    // Left-to-right addition would give 0.
    EXPECT_EQ(exact_sum(samples), 1.0);
}

TEST(ExactSum, RoundsOnlyOnce) {
    // Ten copies of the double nearest 0.1 add up to slightly more than 1; rounded
    // once that is 1.0, while left-to-right addition drifts to 0.9999999999999999.
    const std::vector<double> tenths(10, 0.1);
    EXPECT_EQ(exact_sum(tenths), 1.0);

    // Doubles near 1e16 are 2 apart, so each 1.0 would be rounded away in left-to-right addition
    // and only 0.5 would remain.
    const std::vector<double> mixed = {1e16, 1.0, 1.0, -1e16, 0.5};
    EXPECT_EQ(exact_sum(mixed), 2.5);
    EXPECT_EQ(exact_sum(std::vector<double>{}), 0.0);
}

TEST(PercentileOfSorted, InterpolatesBetweenNeighbours) {
    // For {1, 2, 3, 4, 5} at 90 the rank is 0.9 * 4 = 3.6, so the result is 4 + 0.6 * (5 - 4) =
    // 4.6.
    struct Case {
        std::vector<double> sorted;
        double pct;
        double expected;
    };
    const Case cases[] = {
        {{10, 20}, 0, 10},
        {{10, 20}, 50, 15},
        {{10, 20}, 100, 20},
        {{10, 20}, 25, 12.5},
        {{1, 2, 3, 4, 5}, 50, 3},
        {{1, 2, 3, 4, 5}, 90, 4.6},
        // One sample is the answer whatever pct is, even outside 0..100.
        {{7}, 250, 7},
        {{7}, -3, 7},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(percentile_of_sorted(c.sorted, c.pct), c.expected)
            << "pct " << c.pct << " of " << c.sorted.size() << " samples";
    }
}

TEST(PercentileOfSorted, JustBelowHundredStaysInBounds) {
    const std::vector<double> sorted = {1, 2, 3};
    // The rank falls a hair short of the last index 2, so rounding must not push the upper
    // neighbour to index 3.
    const double pct = std::nextafter(100.0, 0.0);
    EXPECT_DOUBLE_EQ(percentile_of_sorted(sorted, pct), 3.0);
}

/// Runs `f`, expecting a panic; returns its text payload. The failure report
/// is captured so it does not clutter the test output, and checked too.
std::string raised_message(const std::function<void()>& f) {
    auto capture = std::make_shared<zelk::detail::CaptureBuffer>();
    const zelk::detail::CaptureHandle previous = zelk::detail::set_current_capture(capture);
    // Both placeholders start with '<', which is how the check below tells them from a real panic
    // text.
    std::string message = "<no panic>";
    try {
        f();
    } catch (const zelk::Panic& panic) {
        message = std::string(panic.payload().text().value_or("<not text>"));
    }
    // Put the earlier capture back before any expectation runs, so that its failure output is not
    // swallowed by this buffer.
    zelk::detail::set_current_capture(previous);
    if (message.front() != '<') {
        EXPECT_NE(capture->copy().find(message), std::string::npos) << capture->copy();
    }
    return message;
}

TEST(ContractViolations, RaiseFailuresWithTheirMessages) {
    const std::vector<double> empty;
    const std::vector<double> two = {1, 2};
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // NaN fails the lower bound check because every ordered comparison with NaN is false, so it
    // reports the same text as -0.5.
    const Case cases[] = {
        {"empty sorted list", [&] { (void)percentile_of_sorted(empty, 50); },
         "assertion failed: !sorted_samples.is_empty()"},
        {"empty list to percentile", [&] { (void)percentile(empty, 50); },
         "assertion failed: !sorted_samples.is_empty()"},
        {"negative pct", [&] { (void)percentile_of_sorted(two, -0.5); },
         "assertion failed: zero <= pct"},
        {"NaN pct", [&] { (void)percentile_of_sorted(two, kNaN); },
         "assertion failed: zero <= pct"},
        {"pct above 100", [&] { (void)percentile_of_sorted(two, 100.5); },
         "assertion failed: pct <= hundred"},
        {"empty summary", [&] { (void)summarise(empty); }, "assertion failed: !self.is_empty()"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised_message(c.call), c.message) << c.what;
    }
}

TEST(SortedCopy, FollowsTheTotalOrder) {
    const double negative_nan = -kNaN;
    // The expected order is negative NaN, -inf, -1, -0.0, 0.0, 1, +inf, positive NaN; plain <
    // could not order the NaNs or separate the zeros.
    const std::vector<double> samples = {kNaN, 1.0, -kInf, 0.0, kInf, -0.0, negative_nan, -1.0};
    const std::vector<double> sorted = sorted_copy(samples);
    ASSERT_EQ(sorted.size(), samples.size());

    EXPECT_TRUE(std::isnan(sorted[0]) && std::signbit(sorted[0]));
    EXPECT_EQ(sorted[1], -kInf);
    EXPECT_EQ(sorted[2], -1.0);
    EXPECT_TRUE(sorted[3] == 0.0 && std::signbit(sorted[3]));
    EXPECT_TRUE(sorted[4] == 0.0 && !std::signbit(sorted[4]));
    EXPECT_EQ(sorted[5], 1.0);
    EXPECT_EQ(sorted[6], kInf);
    EXPECT_TRUE(std::isnan(sorted[7]) && !std::signbit(sorted[7]));
}

TEST(Percentile, PlacesNaNByItsSign) {
    // Positive NaN sorts last, negative NaN first: the median moves accordingly.
    EXPECT_EQ(percentile(std::vector<double>{kNaN, 4, 3, 1, 2}, 50), 3.0);
    EXPECT_EQ(percentile(std::vector<double>{-kNaN, 4, 3, 1, 2}, 50), 2.0);
    EXPECT_EQ(percentile(std::vector<double>{kInf, 6, 5, -kInf, 4}, 50), 5.0);
}

TEST(Quartiles, SingleSampleGivesItThrice) {
    const auto q = quartiles(std::vector<double>{42});
    EXPECT_EQ(q[0], 42.0);
    EXPECT_EQ(q[1], 42.0);
    EXPECT_EQ(q[2], 42.0);
}

TEST(MedianAbsDev, IgnoresOneWildSample) {
    // Deviations from the median 2 are 1, 0, 1, 998, 0, whose median is 1.
    EXPECT_DOUBLE_EQ(median_abs_dev(std::vector<double>{1, 2, 3, 1000, 2}), 1.4826 * 1.0);
}

} // namespace
