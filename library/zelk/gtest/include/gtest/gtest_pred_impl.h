#pragma once
/// The predicate checks: EXPECT_PREDn and EXPECT_PRED_FORMATn (n from 1 to 5) and
/// their ASSERT_ forms.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include "gtest/gtest-assertion-result.h"
#include "gtest/gtest-printers.h"
#include "gtest/internal/gtest-internal.h"

namespace testing::internal {

CheckResult from_assertion_result(const AssertionResult& result, const std::string& call_text);

/// EXPECT_PREDn: `pred(args...)`, with the call and each value in the message. `n`
/// is the number in the macro's name, which must match the number of values.
template <std::size_t n, class Pred, class... Args>
CheckResult check_predicate(const char* predicate, std::initializer_list<const char*> texts,
                            const Pred& pred, const Args&... args) {
    static_assert(sizeof...(Args) == n, "PREDn takes the predicate and n values");
    if (pred(args...)) {
        return CheckResult::pass();
    }
    std::string call = std::string(predicate) + "(";
    const char* const* text = texts.begin();
    std::string values;
    bool first = true;
    (
        [&](const auto& arg) {
            call += std::string(first ? "" : ", ") + *text;
            values += std::string("\n  ") + *text + " = " + PrintToString(arg);
            first = false;
            ++text;
        }(args),
        ...);
    return CheckResult::fail("assertion failed: " + call + ")" + values);
}

/// EXPECT_PRED_FORMATn: the formatter's AssertionResult for the argument texts and
/// values; `n` as for check_predicate.
template <std::size_t n, class Format, class... Args>
CheckResult check_predicate_format(const char* formatter, std::initializer_list<const char*> texts,
                                   const Format& format, const Args&... args) {
    static_assert(sizeof...(Args) == n, "PRED_FORMATn takes the formatter and n values");
    // The formatter takes the argument texts first, then the values.
    const AssertionResult result = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return format(texts.begin()[I]..., args...);
    }
    (std::index_sequence_for<Args...>{});
    if (result) {
        return CheckResult::pass();
    }
    std::string call = std::string(formatter) + "(";
    bool first = true;
    for (const char* t : texts) {
        call += std::string(first ? "" : ", ") + t;
        first = false;
    }
    return from_assertion_result(result, call + ")");
}

} // namespace testing::internal

// The predicate checks, one helper per family: `kind` is NONFATAL or FATAL (which of
// ZELK_GTEST_NONFATAL and ZELK_GTEST_FATAL records the failure), `n` the number in
// the macro's name (another number of values does not compile).
#define ZELK_GTEST_PRED(kind, n, pred, ...)                                                        \
    ZELK_GTEST_##kind(::testing::internal::check_predicate<n>(                                     \
        #pred, {ZELK_GTEST_TEXTS(__VA_ARGS__)}, pred, __VA_ARGS__))
#define ZELK_GTEST_PRED_FORMAT(kind, n, format, ...)                                               \
    ZELK_GTEST_##kind(::testing::internal::check_predicate_format<n>(                              \
        #format, {ZELK_GTEST_TEXTS(__VA_ARGS__)}, format, __VA_ARGS__))
// The argument texts of a predicate check, one to five.
#define ZELK_GTEST_TEXTS(...)                                                                      \
    ZELK_GTEST_TEXTS_PICK(__VA_ARGS__, ZELK_GTEST_TEXTS5, ZELK_GTEST_TEXTS4, ZELK_GTEST_TEXTS3,    \
                          ZELK_GTEST_TEXTS2, ZELK_GTEST_TEXTS1, unused)                            \
    (__VA_ARGS__)
#define ZELK_GTEST_TEXTS_PICK(a1, a2, a3, a4, a5, chosen, ...) chosen
#define ZELK_GTEST_TEXTS1(a) #a
#define ZELK_GTEST_TEXTS2(a, b) #a, #b
#define ZELK_GTEST_TEXTS3(a, b, c) #a, #b, #c
#define ZELK_GTEST_TEXTS4(a, b, c, d) #a, #b, #c, #d
#define ZELK_GTEST_TEXTS5(a, b, c, d, e) #a, #b, #c, #d, #e

#define EXPECT_PRED1(pred, ...) ZELK_GTEST_PRED(NONFATAL, 1, pred, __VA_ARGS__)
#define EXPECT_PRED2(pred, ...) ZELK_GTEST_PRED(NONFATAL, 2, pred, __VA_ARGS__)
#define EXPECT_PRED3(pred, ...) ZELK_GTEST_PRED(NONFATAL, 3, pred, __VA_ARGS__)
#define EXPECT_PRED4(pred, ...) ZELK_GTEST_PRED(NONFATAL, 4, pred, __VA_ARGS__)
#define EXPECT_PRED5(pred, ...) ZELK_GTEST_PRED(NONFATAL, 5, pred, __VA_ARGS__)
#define ASSERT_PRED1(pred, ...) ZELK_GTEST_PRED(FATAL, 1, pred, __VA_ARGS__)
#define ASSERT_PRED2(pred, ...) ZELK_GTEST_PRED(FATAL, 2, pred, __VA_ARGS__)
#define ASSERT_PRED3(pred, ...) ZELK_GTEST_PRED(FATAL, 3, pred, __VA_ARGS__)
#define ASSERT_PRED4(pred, ...) ZELK_GTEST_PRED(FATAL, 4, pred, __VA_ARGS__)
#define ASSERT_PRED5(pred, ...) ZELK_GTEST_PRED(FATAL, 5, pred, __VA_ARGS__)
#define EXPECT_PRED_FORMAT1(format, ...) ZELK_GTEST_PRED_FORMAT(NONFATAL, 1, format, __VA_ARGS__)
#define EXPECT_PRED_FORMAT2(format, ...) ZELK_GTEST_PRED_FORMAT(NONFATAL, 2, format, __VA_ARGS__)
#define EXPECT_PRED_FORMAT3(format, ...) ZELK_GTEST_PRED_FORMAT(NONFATAL, 3, format, __VA_ARGS__)
#define EXPECT_PRED_FORMAT4(format, ...) ZELK_GTEST_PRED_FORMAT(NONFATAL, 4, format, __VA_ARGS__)
#define EXPECT_PRED_FORMAT5(format, ...) ZELK_GTEST_PRED_FORMAT(NONFATAL, 5, format, __VA_ARGS__)
#define ASSERT_PRED_FORMAT1(format, ...) ZELK_GTEST_PRED_FORMAT(FATAL, 1, format, __VA_ARGS__)
#define ASSERT_PRED_FORMAT2(format, ...) ZELK_GTEST_PRED_FORMAT(FATAL, 2, format, __VA_ARGS__)
#define ASSERT_PRED_FORMAT3(format, ...) ZELK_GTEST_PRED_FORMAT(FATAL, 3, format, __VA_ARGS__)
#define ASSERT_PRED_FORMAT4(format, ...) ZELK_GTEST_PRED_FORMAT(FATAL, 4, format, __VA_ARGS__)
#define ASSERT_PRED_FORMAT5(format, ...) ZELK_GTEST_PRED_FORMAT(FATAL, 5, format, __VA_ARGS__)
