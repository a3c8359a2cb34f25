#pragma once
/// The assertion vocabulary. Every check comes in two strengths with the same suffix:
///
/// - `ZELK_ASSERT_*` is fatal: a failure writes its report and raises, ending the test.
/// - `ZELK_CHECK_*` is non-fatal: a failure writes the same report, marks the test as
///   failed and lets it go on, so one run shows every broken expectation.
///
/// Both take an optional context message streamed after them,
/// `ZELK_CHECK_EQ(total, 12) << "order " << id;`, which is only built when the check
/// fails. ZELK_CONTEXT(...) adds scoped context to every failure reported inside its
/// scope. The functions below the macros (zelk::check_eq, zelk::assert_lt, ...) take
/// the location to report as a defaulted last argument, for helpers that pass their
/// own caller's location on. docs/WRITING_TESTS.md shows every form.

#include <string>
#include <string_view>
#include <utility>

#include "zelk/checks_core.hpp"
#include "zelk/panic_core.hpp"
#include "zelk/source_location.hpp"

namespace zelk {

/// Ends the running test here; it is reported as ignored, with `reason` as its ignore
/// message. A test that already recorded a non-fatal failure stays failed.
[[noreturn]] void skip(std::string reason = {});

// The function forms, for helpers: each reports at `where`, the caller's location by
// default. A helper that takes `zelk::SourceLocation where = zelk::SourceLocation::current()`
// and passes it on makes its failures point at the line that called the helper.
#define ZELK_DETAIL_COMPARISON_FUNCTIONS(suffix)                                                   \
    template <class L, class R>                                                                    \
    void check_##suffix(const L& left, const R& right,                                             \
                        zelk::SourceLocation where = zelk::SourceLocation::current()) {            \
        detail::settle(detail::compare_##suffix(left, right), detail::CheckSeverity::NonFatal,     \
                       where);                                                                     \
    }
ZELK_DETAIL_COMPARISON_FUNCTIONS(eq)
ZELK_DETAIL_COMPARISON_FUNCTIONS(ne)
ZELK_DETAIL_COMPARISON_FUNCTIONS(lt)
ZELK_DETAIL_COMPARISON_FUNCTIONS(le)
ZELK_DETAIL_COMPARISON_FUNCTIONS(gt)
ZELK_DETAIL_COMPARISON_FUNCTIONS(ge)
#undef ZELK_DETAIL_COMPARISON_FUNCTIONS

/// Raises "assertion failed: {expression}".
[[noreturn]] void assertion_failed(std::string_view expression,
                                   zelk::SourceLocation location = zelk::SourceLocation::current());

/// Raises the equality-assertion failure unless `left == right`, compared as the check
/// macros compare (two integers by value; no ZELK_CONTEXT: these two are older than
/// the checks).
template <class L, class R>
void assert_eq(const L& left, const R& right,
               zelk::SourceLocation location = zelk::SourceLocation::current()) {
    if (!detail::holds<detail::Comparison::Eq>(left, right)) {
        panic(std::move(detail::compare_failed<detail::Comparison::Eq>(left, right).message),
              location);
    }
}

/// Raises the inequality-assertion failure unless `left != right`.
template <class L, class R>
void assert_ne(const L& left, const R& right,
               zelk::SourceLocation location = zelk::SourceLocation::current()) {
    if (!detail::holds<detail::Comparison::Ne>(left, right)) {
        panic(std::move(detail::compare_failed<detail::Comparison::Ne>(left, right).message),
              location);
    }
}

// The ordering assertions, fatal forms of the checks above.
#define ZELK_DETAIL_FATAL_COMPARISON_FUNCTIONS(suffix)                                             \
    template <class L, class R>                                                                    \
    void assert_##suffix(const L& left, const R& right,                                            \
                         zelk::SourceLocation where = zelk::SourceLocation::current()) {           \
        detail::settle(detail::compare_##suffix(left, right), detail::CheckSeverity::Fatal,        \
                       where);                                                                     \
    }
ZELK_DETAIL_FATAL_COMPARISON_FUNCTIONS(lt)
ZELK_DETAIL_FATAL_COMPARISON_FUNCTIONS(le)
ZELK_DETAIL_FATAL_COMPARISON_FUNCTIONS(gt)
ZELK_DETAIL_FATAL_COMPARISON_FUNCTIONS(ge)
#undef ZELK_DETAIL_FATAL_COMPARISON_FUNCTIONS

/// Non-fatal "assertion failed: {expression}" unless `condition` holds.
inline void check(bool condition, std::string_view expression,
                  zelk::SourceLocation where = zelk::SourceLocation::current()) {
    detail::settle(detail::check_condition(condition, expression), detail::CheckSeverity::NonFatal,
                   where);
}

/// Records a non-fatal failure with `message` as its report.
inline void add_failure(std::string message,
                        zelk::SourceLocation where = zelk::SourceLocation::current()) {
    detail::report_check_failure(std::move(message), detail::CheckSeverity::NonFatal, where);
}

} // namespace zelk

#define ZELK_DETAIL_CAT2(a, b) a##b
#define ZELK_DETAIL_CAT(a, b) ZELK_DETAIL_CAT2(a, b)

#define ZELK_DETAIL_FATAL ::zelk::detail::CheckSeverity::Fatal
#define ZELK_DETAIL_NONFATAL ::zelk::detail::CheckSeverity::NonFatal

// The check statement. The switch keeps a caller's `if (...) ZELK_CHECK(...); else`
// pairing its else with its own if; the failing branch takes the caller's `<< ...`
// context message, which is evaluated only on failure.
// `failure_arguments` is the parenthesised argument list of the verdict's failure():
// the severity and the check's site, and for a comparison the source text of its
// operands as one literal, `#left "\0" #right` in the macro the test calls (there, so
// that a macro among the operands is shown as written): the two texts with a NUL
// between them (no stringised text holds one of its own). A comparison's failing
// branch gains one pointer, the passing path nothing. Each check macro expands to this
// one directly, through no more macros than before: GCC tracks every token through
// every expansion, which a file of thousands of checks pays for.
#define ZELK_DETAIL_CHECK_STATEMENT(failure_arguments, ...)                                        \
    switch (0)                                                                                     \
    case 0:                                                                                        \
    default:                                                                                       \
        if (auto zelk_check_verdict = __VA_ARGS__; zelk_check_verdict.passed()) {                  \
        } else                                                                                     \
            ::zelk::detail::CheckReport{} & zelk_check_verdict.failure failure_arguments
// A check that yields a CheckResult, turned into a verdict first.
#define ZELK_DETAIL_CHECK(severity, ...)                                                           \
    ZELK_DETAIL_CHECK_STATEMENT((severity, ZELK_DETAIL_CHECK_SITE),                                \
                                ::zelk::detail::verdict(__VA_ARGS__))
// The same for a comparison whose operands' source text its report names.
#define ZELK_DETAIL_CHECK_RESULT_OPERANDS(severity, operands, ...)                                 \
    ZELK_DETAIL_CHECK_STATEMENT((severity, ZELK_DETAIL_CHECK_SITE, operands),                      \
                                ::zelk::detail::verdict(__VA_ARGS__))

#define ZELK_DETAIL_RUN(expression) [&] { static_cast<void>(expression); }

/// Fatal: raises "assertion failed: <expression text>" when the condition is false.
#define ZELK_ASSERT(condition)                                                                     \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_FATAL, ZELK_DETAIL_CHECK_SITE),                                               \
        ::zelk::detail::condition_verdict(static_cast<bool>(condition), #condition))
#define ZELK_ASSERT_EQ(left, right)                                                                \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_FATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                            \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Eq>((left), (right)))
#define ZELK_ASSERT_NE(left, right)                                                                \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_FATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                            \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Ne>((left), (right)))
#define ZELK_ASSERT_LT(left, right)                                                                \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_FATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                            \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Lt>((left), (right)))
#define ZELK_ASSERT_LE(left, right)                                                                \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_FATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                            \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Le>((left), (right)))
#define ZELK_ASSERT_GT(left, right)                                                                \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_FATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                            \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Gt>((left), (right)))
#define ZELK_ASSERT_GE(left, right)                                                                \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_FATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                            \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Ge>((left), (right)))
#define ZELK_ASSERT_NEAR(left, right, tolerance)                                                   \
    ZELK_DETAIL_CHECK_RESULT_OPERANDS(ZELK_DETAIL_FATAL, #left "\0" #right,                        \
                                      ::zelk::detail::compare_near((left), (right), (tolerance)))
#define ZELK_ASSERT_ULPS(left, right, ulps)                                                        \
    ZELK_DETAIL_CHECK_RESULT_OPERANDS(ZELK_DETAIL_FATAL, #left "\0" #right,                        \
                                      ::zelk::detail::within_ulps((left), (right), (ulps)))
#define ZELK_ASSERT_FLOAT_EQ(left, right)                                                          \
    ZELK_DETAIL_CHECK_RESULT_OPERANDS(                                                             \
        ZELK_DETAIL_FATAL, #left "\0" #right,                                                      \
        ::zelk::detail::within_ulps(static_cast<float>(left), static_cast<float>(right), 4))
#define ZELK_ASSERT_DOUBLE_EQ(left, right)                                                         \
    ZELK_DETAIL_CHECK_RESULT_OPERANDS(                                                             \
        ZELK_DETAIL_FATAL, #left "\0" #right,                                                      \
        ::zelk::detail::within_ulps(static_cast<double>(left), static_cast<double>(right), 4))
#define ZELK_ASSERT_CONTAINS(text, part)                                                           \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_FATAL, ::zelk::detail::contains((text), (part)))
#define ZELK_ASSERT_STARTS_WITH(text, prefix)                                                      \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_FATAL, ::zelk::detail::starts_with((text), (prefix)))
#define ZELK_ASSERT_ENDS_WITH(text, suffix)                                                        \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_FATAL, ::zelk::detail::ends_with((text), (suffix)))
#define ZELK_ASSERT_THROWS(expression)                                                             \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_FATAL,                                                           \
                      ::zelk::detail::throws(ZELK_DETAIL_RUN(expression), #expression))
#define ZELK_ASSERT_THROWS_AS(expression, type)                                                    \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_FATAL, ::zelk::detail::throws_as<type>(                          \
                                             ZELK_DETAIL_RUN(expression), #expression, #type))
#define ZELK_ASSERT_THROWS_WITH(expression, text)                                                  \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_FATAL, ::zelk::detail::throws_with(ZELK_DETAIL_RUN(expression),  \
                                                                     #expression, (text)))
#define ZELK_ASSERT_NO_THROW(expression)                                                           \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_FATAL,                                                           \
                      ::zelk::detail::no_throw(ZELK_DETAIL_RUN(expression), #expression))
/// Fatal failure with the given message.
#define ZELK_FAIL(message)                                                                         \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_FATAL, ::zelk::detail::CheckResult::fail(std::string(message)))

/// Non-fatal: the test goes on and fails at its end.
#define ZELK_CHECK(condition)                                                                      \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_NONFATAL, ZELK_DETAIL_CHECK_SITE),                                            \
        ::zelk::detail::condition_verdict(static_cast<bool>(condition), #condition))
#define ZELK_CHECK_EQ(left, right)                                                                 \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_NONFATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                         \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Eq>((left), (right)))
#define ZELK_CHECK_NE(left, right)                                                                 \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_NONFATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                         \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Ne>((left), (right)))
#define ZELK_CHECK_LT(left, right)                                                                 \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_NONFATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                         \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Lt>((left), (right)))
#define ZELK_CHECK_LE(left, right)                                                                 \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_NONFATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                         \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Le>((left), (right)))
#define ZELK_CHECK_GT(left, right)                                                                 \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_NONFATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                         \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Gt>((left), (right)))
#define ZELK_CHECK_GE(left, right)                                                                 \
    ZELK_DETAIL_CHECK_STATEMENT(                                                                   \
        (ZELK_DETAIL_NONFATAL, ZELK_DETAIL_CHECK_SITE, #left "\0" #right),                         \
        ::zelk::detail::comparison_verdict<::zelk::detail::Comparison::Ge>((left), (right)))
#define ZELK_CHECK_NEAR(left, right, tolerance)                                                    \
    ZELK_DETAIL_CHECK_RESULT_OPERANDS(ZELK_DETAIL_NONFATAL, #left "\0" #right,                     \
                                      ::zelk::detail::compare_near((left), (right), (tolerance)))
#define ZELK_CHECK_ULPS(left, right, ulps)                                                         \
    ZELK_DETAIL_CHECK_RESULT_OPERANDS(ZELK_DETAIL_NONFATAL, #left "\0" #right,                     \
                                      ::zelk::detail::within_ulps((left), (right), (ulps)))
#define ZELK_CHECK_FLOAT_EQ(left, right)                                                           \
    ZELK_DETAIL_CHECK_RESULT_OPERANDS(                                                             \
        ZELK_DETAIL_NONFATAL, #left "\0" #right,                                                   \
        ::zelk::detail::within_ulps(static_cast<float>(left), static_cast<float>(right), 4))
#define ZELK_CHECK_DOUBLE_EQ(left, right)                                                          \
    ZELK_DETAIL_CHECK_RESULT_OPERANDS(                                                             \
        ZELK_DETAIL_NONFATAL, #left "\0" #right,                                                   \
        ::zelk::detail::within_ulps(static_cast<double>(left), static_cast<double>(right), 4))
#define ZELK_CHECK_CONTAINS(text, part)                                                            \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_NONFATAL, ::zelk::detail::contains((text), (part)))
#define ZELK_CHECK_STARTS_WITH(text, prefix)                                                       \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_NONFATAL, ::zelk::detail::starts_with((text), (prefix)))
#define ZELK_CHECK_ENDS_WITH(text, suffix)                                                         \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_NONFATAL, ::zelk::detail::ends_with((text), (suffix)))
#define ZELK_CHECK_THROWS(expression)                                                              \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_NONFATAL,                                                        \
                      ::zelk::detail::throws(ZELK_DETAIL_RUN(expression), #expression))
#define ZELK_CHECK_THROWS_AS(expression, type)                                                     \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_NONFATAL, ::zelk::detail::throws_as<type>(                       \
                                                ZELK_DETAIL_RUN(expression), #expression, #type))
#define ZELK_CHECK_THROWS_WITH(expression, text)                                                   \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_NONFATAL, ::zelk::detail::throws_with(                           \
                                                ZELK_DETAIL_RUN(expression), #expression, (text)))
#define ZELK_CHECK_NO_THROW(expression)                                                            \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_NONFATAL,                                                        \
                      ::zelk::detail::no_throw(ZELK_DETAIL_RUN(expression), #expression))
/// Non-fatal failure with the given message.
#define ZELK_CHECK_FAIL(message)                                                                   \
    ZELK_DETAIL_CHECK(ZELK_DETAIL_NONFATAL, ::zelk::detail::CheckResult::fail(std::string(message)))
#define ZELK_ADD_FAILURE(message) ZELK_CHECK_FAIL(message)

/// Adds context to every failure reported on this thread until the end of the
/// enclosing scope: ZELK_CONTEXT("row " << i);
#define ZELK_CONTEXT(...)                                                                          \
    const ::zelk::detail::ContextScope ZELK_DETAIL_CAT(zelk_context_, __LINE__)(                   \
        ::zelk::detail::Message() << __VA_ARGS__)

/// Ends the running test as ignored, with the reason as its ignore message.
#define ZELK_SKIP(reason) ::zelk::skip(reason)
