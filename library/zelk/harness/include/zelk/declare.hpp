#pragma once
/// Declaring tests and benchmarks where they are written.
///
///     namespace config::parser_tests {
///     ZELK_TEST(parses_empty) {
///         ZELK_ASSERT(config::parse("").empty());
///     }
///     } // namespace config::parser_tests
///
/// declares the test "config::parser_tests::parses_empty". The build step
/// (`zelk_add_test_executable` in ZelkTest.cmake) reads the declarations from the
/// executable's sources and generates its registry: the full name (enclosing
/// namespaces and the function name joined with "::"), the position of the name in
/// the source, and the marks the macro states. The macros themselves only define the
/// functions that registry refers to.
///
/// | Macro | Declares |
/// |---|---|
/// | `ZELK_TEST(name)` | a test |
/// | `ZELK_IGNORE(name)` | a test that is reported as ignored instead of run |
/// | `ZELK_IGNORE_BECAUSE(name, "reason")` | the same, with a reason |
/// | `ZELK_SHOULD_FAIL(name)` | a test that passes only if it panics |
/// | `ZELK_SHOULD_FAIL_WITH(name, "text")` | one whose failure message must contain the text |
/// | `ZELK_TEST_KIND(name, Integration)` | a test of another `zelk::TestKind` (default `Unit`) |
/// | `ZELK_BENCH(name, b)` | a benchmark whose body uses the `zelk::Bencher& b` |
///
/// A body returns nothing, a `zelk::TestResult` (all its return statements must
/// have that type, e.g. `return zelk::TestResult::success();`), or an integer status
/// that `zelk::check_test_status` judges.
///
/// The build step reads the sources as written, without expanding macros or
/// evaluating `#if`: write these macros and the enclosing `namespace` blocks out, not
/// through macros of one's own. It rejects, naming the file and line, a test outside a
/// named namespace (in an anonymous or the global namespace, a class or a function),
/// a reason or text that is not a string literal, any other malformed declaration, and
/// a name that another test of the executable has. Names beginning with
/// `zelk_declared_` or `zelk_deferred_` belong to the macros.

#include <span>
#include <type_traits>

#include "zelk/assertions.hpp"
#include "zelk/bencher.hpp"
#include "zelk/harness.hpp"
#include "zelk/types.hpp"

namespace zelk {

/// The executable's registry of declared tests, in ascending byte order of their
/// names. Defined by the generated registry source; a program that writes its own
/// main() (NO_MAIN) passes it to run_main.
std::span<const TestEntry* const> declared_tests();

namespace detail {

/// Calls a declared body and turns what it returned into a test result: nothing is
/// success, a TestResult is kept, an integer status is judged by check_test_status.
template <class F, class... Args>
TestResult run_declared(F& body, Args&... args) {
    using Returned = std::remove_cvref_t<std::invoke_result_t<F&, Args&...>>;
    if constexpr (std::is_void_v<Returned>) {
        body(args...);
        return check_test_status(0);
    } else if constexpr (std::is_same_v<Returned, TestResult>) {
        return body(args...);
    } else {
        static_assert((std::is_integral_v<Returned> ||
                       std::is_enum_v<Returned>)&&!std::is_same_v<Returned, bool>,
                      "a declared test returns nothing, a zelk::TestResult or an integer status");
        return check_test_status(static_cast<int>(body(args...)));
    }
}

} // namespace detail
} // namespace zelk

// How the expansion works. The body's return type is deduced, so nothing can call it
// before its definition has been read, yet the macro stands in front of that
// definition. The body is therefore a function template (with a default argument, so
// `name()` still calls it), and `zelk_deferred_<name>` calls it through a dependent
// name: the compiler instantiates that call at the end of the translation unit, when
// the body is known. `zelk_declared_<name>` is the plain function with external
// linkage and the fixed signature of a test body that the generated registry names.

#define ZELK_DETAIL_DECLARE_TEST(name)                                                             \
    template <class = void>                                                                        \
    auto name();                                                                                   \
    template <class ZelkDeferred = void>                                                           \
    ::zelk::TestResult zelk_deferred_##name() {                                                    \
        return ::zelk::detail::run_declared(name<ZelkDeferred>);                                   \
    }                                                                                              \
    ::zelk::TestResult zelk_declared_##name();                                                     \
    ::zelk::TestResult zelk_declared_##name() {                                                    \
        return zelk_deferred_##name<>();                                                           \
    }                                                                                              \
    template <class>                                                                               \
    auto name()

/// Declares the test `name`; the function body follows the macro.
#define ZELK_TEST(name) ZELK_DETAIL_DECLARE_TEST(name)
/// Declares a test that is marked as ignored.
#define ZELK_IGNORE(name) ZELK_DETAIL_DECLARE_TEST(name)
/// Declares a test that is marked as ignored for the given reason (string literals).
#define ZELK_IGNORE_BECAUSE(name, reason) ZELK_DETAIL_DECLARE_TEST(name)
/// Declares a test that passes only if it panics.
#define ZELK_SHOULD_FAIL(name) ZELK_DETAIL_DECLARE_TEST(name)
/// Declares a test that passes only if it panics with a failure whose message contains
/// the given text (string literals).
#define ZELK_SHOULD_FAIL_WITH(name, text) ZELK_DETAIL_DECLARE_TEST(name)
/// Declares a test of the given kind: Unit, Integration, Documentation or Unknown.
#define ZELK_TEST_KIND(name, kind) ZELK_DETAIL_DECLARE_TEST(name)

/// Declares the benchmark `name`; the function body follows the macro and receives
/// the benchmark handle as `zelk::Bencher& bencher`.
#define ZELK_BENCH(name, bencher)                                                                  \
    template <class = void>                                                                        \
    auto name(::zelk::Bencher&);                                                                   \
    template <class ZelkDeferred = void>                                                           \
    ::zelk::TestResult zelk_deferred_##name(::zelk::Bencher& zelk_bencher) {                       \
        return ::zelk::detail::run_declared(name<ZelkDeferred>, zelk_bencher);                     \
    }                                                                                              \
    ::zelk::TestResult zelk_declared_##name(::zelk::Bencher& zelk_bencher);                        \
    ::zelk::TestResult zelk_declared_##name(::zelk::Bencher& zelk_bencher) {                       \
        return zelk_deferred_##name<>(zelk_bencher);                                               \
    }                                                                                              \
    template <class>                                                                               \
    auto name(::zelk::Bencher& bencher)
