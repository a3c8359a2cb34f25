// The one decimal reader every option and variable goes through.

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <variant>

#include "base/numbers.hpp"

namespace {

using zelk::detail::DecimalError;
using zelk::detail::describe;
using zelk::detail::parse_decimal_u64;

// Runs the decimal parser over one table of texts, then pins the wording of its errors. A row's
// expected side is a variant, and the alternative it holds tells the loop whether the parse must
// give a value or an error. Accepted texts are digits with at most one leading plus; leading zeros
// change nothing, so 000123 gives 123.
struct DecimalCase {
    std::string_view text;
    std::variant<std::uint64_t, DecimalError> expected;
};

TEST(ParseDecimal, ValueOrTheFirstFault) {
    // The largest accepted value is 2^64 - 1, which ends in 615; the same number ending in 616 is
    // the smallest that is too large.
    const DecimalCase cases[] = {
        {"0", std::uint64_t{0}},
        {"7", std::uint64_t{7}},
        {"+42", std::uint64_t{42}},
        {"000123", std::uint64_t{123}},
        {"+0", std::uint64_t{0}},
        {"18446744073709551615", std::uint64_t{18446744073709551615u}},
        {"+18446744073709551615", std::uint64_t{18446744073709551615u}},
        {"", DecimalError::Empty},
        {"+", DecimalError::InvalidDigit},
        {"++1", DecimalError::InvalidDigit},
        {"-1", DecimalError::InvalidDigit},
        {"-0", DecimalError::InvalidDigit},
        {" 1", DecimalError::InvalidDigit},
        {"1 ", DecimalError::InvalidDigit},
        {"1_000", DecimalError::InvalidDigit},
        {"0x10", DecimalError::InvalidDigit},
        {"1e3", DecimalError::InvalidDigit},
        {"1+", DecimalError::InvalidDigit},
        {"18446744073709551616", DecimalError::TooLarge},
        {"99999999999999999999", DecimalError::TooLarge},
        // Left to right: the overflow comes before the bad character, and the other way.
        {"99999999999999999999x", DecimalError::TooLarge},
        {"9x9999999999999999999", DecimalError::InvalidDigit},
    };
    for (const DecimalCase& c : cases) {
        const auto parsed = parse_decimal_u64(c.text);
        // get_if gives null for a row that holds an error. The ASSERT in either branch stops the
        // test before value() or error() is called on a result holding the other side.
        if (const auto* value = std::get_if<std::uint64_t>(&c.expected)) {
            ASSERT_TRUE(parsed.has_value()) << '"' << c.text << '"';
            EXPECT_EQ(parsed.value(), *value) << '"' << c.text << '"';
        } else {
            ASSERT_FALSE(parsed.has_value()) << '"' << c.text << '"';
            EXPECT_EQ(parsed.error(), std::get<DecimalError>(c.expected)) << '"' << c.text << '"';
        }
    }
}

TEST(ParseDecimal, ErrorsAreWordedForTheCommandLine) {
    EXPECT_STREQ(describe(DecimalError::Empty), "cannot parse integer from empty string");
    EXPECT_STREQ(describe(DecimalError::InvalidDigit), "invalid digit found in string");
    EXPECT_STREQ(describe(DecimalError::TooLarge), "number too large to fit in target type");
}

} // namespace
