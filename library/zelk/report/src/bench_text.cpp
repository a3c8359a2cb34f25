// The text of a benchmark's measurement, as the pretty and terse formats and the log
// file show it.

#include "report/bench_text.hpp"

#include "base/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace zelk::detail {

// Peels off groups from billions down to units, keeping the remainder in `n`. For 1234567.891 the
// billions are skipped, then come "1,", "234," and "567.89", giving "1,234,567.89". Nothing above
// billions is split, so 1e12 starts with "1000,".
std::string format_thousands(double value) {
    std::string out;
    bool trailing = false;
    double n = value;
    for (const std::uint64_t power : {1000000000ull, 1000000ull, 1000ull, 1ull}) {
        const auto p = static_cast<double>(power);
        char buffer[400];
        if (power == 1) {
            const auto [end, ec] =
                std::to_chars(buffer, buffer + sizeof buffer, n, std::chars_format::fixed, 2);
            std::string_view text =
                ec == std::errc{} ? std::string_view(buffer, end) : std::string_view("?");
            // Six characters are three digits, the point and two decimals: 1005.5 leaves "5.50",
            // padded to "005.50" for "1,005.50".
            if (trailing && text.size() < 6) {
                out.append(6 - text.size(), '0');
            }
            // Once a larger group is out, smaller ones must appear even when zero, or 1000000
            // would lose its thousands.
            out += text;
        } else if (trailing || n / p >= 1.0) {
            const std::uint64_t group = saturating_u64(n) / power;
            const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, group);
            const std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
            if (trailing && digits.size() < 3) {
                out.append(3 - digits.size(), '0');
            }
            out += digits;
            out += ',';
            trailing = true;
        }
        n = std::fmod(n, p);
    }
    return out;
}

// The deviation shown is the whole spread from smallest to largest sample, not a standard
// deviation.
std::string format_bench_result(const BenchMeasurement& measurement) {
    const std::string median = format_thousands(measurement.summary.median);
    const std::string deviation =
        format_thousands(measurement.summary.max - measurement.summary.min);
    std::string out;
    // Right-aligns the median in 14 columns, so "1,234.50" gets six spaces; a longer median is
    // kept whole and widens the line.
    if (median.size() < 14) {
        out.append(14 - median.size(), ' ');
    }
    out += median;
    out += " ns/iter (+/- ";
    out += deviation;
    out += ')';
    // A throughput of zero leaves the MB/s part out.
    if (measurement.megabytes_per_second != 0) {
        out += " = ";
        out += std::to_string(measurement.megabytes_per_second);
        out += " MB/s";
    }
    return out;
}

} // namespace zelk::detail
