#pragma once
/// Conversions between numbers and their texts shared by every layer.

#include <cstdint>
#include <limits>
#include <string_view>

#include "base/expected.hpp"

namespace zelk::detail {

/// Why a text is not an unsigned decimal number.
enum class DecimalError : std::uint8_t {
    /// Nothing at all.
    Empty,
    /// A character other than a digit (or a lone "+", or a sign other than one leading "+").
    InvalidDigit,
    /// More than 2^64 - 1.
    TooLarge,
};

/// The reason as the command line words it: "cannot parse integer from empty string",
/// "invalid digit found in string" or "number too large to fit in target type".
inline const char* describe(DecimalError error) {
    switch (error) {
    case DecimalError::Empty:
        return "cannot parse integer from empty string";
    case DecimalError::InvalidDigit:
        return "invalid digit found in string";
    case DecimalError::TooLarge:
        break;
    }
    return "number too large to fit in target type";
}

/// Reads an unsigned 64-bit decimal number: an optional single "+" followed by one or
/// more digits, nothing else. Read left to right, the first fault found (a bad
/// character or the overflow) decides the error.
inline Expected<std::uint64_t, DecimalError> parse_decimal_u64(std::string_view text) {
    if (text.empty()) {
        return DecimalError::Empty;
    }
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return DecimalError::InvalidDigit; // a lone "+"
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return DecimalError::InvalidDigit;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - digit) / 10) {
            return DecimalError::TooLarge;
        }
        value = value * 10 + digit;
    }
    return value;
}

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
