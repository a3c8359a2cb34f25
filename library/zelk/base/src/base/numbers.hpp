#pragma once
/// Conversions between numbers and their texts shared by every layer.

#include <cstdint>
#include <limits>

namespace zelk::detail {

/// A float as an unsigned 64-bit integer: the fraction is dropped, negative values
/// and NaN give 0, values beyond the range the maximum.
inline std::uint64_t saturating_u64(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    // 2^64 is exactly representable; every double below it converts without overflow.
    if (value >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

} // namespace zelk::detail
