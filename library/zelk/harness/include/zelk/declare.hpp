#pragma once
/// Declaring tests and benchmarks where they are written.
///
///     namespace config::parser_tests {
///     ZELK_TEST(parses_empty) {
///         ZELK_ASSERT(config::parse("").empty());
///     }
///     } // namespace config::parser_tests
///
/// declares the test "config::parser_tests::parses_empty". The compiler registers
/// what it compiles: each macro defines the body and a record of the test that joins
/// the program's registry (zelk/registry.hpp) while the program starts. The full name
/// is the enclosing namespaces and the test's name joined with "::" (an anonymous
/// namespace adds nothing; a test in the global namespace is named by itself).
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
/// The macros may be used through macros of one's own, inside `#if`, in any namespace
/// and in a header that several files include (the test is registered once). They
/// belong at namespace scope; a second test of the same name in the same namespace
/// and file does not compile, and in another file it stops the program before any
/// test runs (and the build, through `zelk_add_test_executable`), naming both places.
/// Names beginning with `zelk_declared_`, `zelk_deferred_`, `zelk_scope_` and
/// `zelk_declaration_` belong to the macros.

#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "zelk/assertions.hpp"
#include "zelk/bencher.hpp"
#include "zelk/harness.hpp"
#include "zelk/registry.hpp"
#include "zelk/types.hpp"

namespace zelk {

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
// the body is known. `zelk_declared_<name>` is the plain function with the fixed
// signature of a test body. The type `zelk_scope_<name>` and the function
// `zelk_scope_text_<name>` exist for their names, which name the enclosing namespaces. The
// declaration record is constant-initialised in an anonymous namespace (one per file that sees it,
// so that the registry can tell a header's test seen twice from two tests of the same name) and
// linked into the registry by one call while the program starts.

// Where the enclosing namespaces are read from. With RTTI: the name of a type
// declared beside the test (as the ABI mangles it, or readable under MSVC's ABI),
// which names every namespace, inline ones included. Without: the signature text of
// a function declared beside it, in which Clang leaves inline namespaces out.
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
#define ZELK_DETAIL_SCOPE_TEXT(tag) typeid(tag).name()
#if defined(_MSC_VER)
#define ZELK_DETAIL_SCOPE_FORM ::zelk::detail::ScopeForm::TypeName
#else
#define ZELK_DETAIL_SCOPE_FORM ::zelk::detail::ScopeForm::MangledTypeName
#endif
#elif defined(_MSC_VER) && !defined(__clang__)
#define ZELK_DETAIL_SCOPE_TEXT(tag) __FUNCSIG__
#define ZELK_DETAIL_SCOPE_FORM ::zelk::detail::ScopeForm::Signature
#else
#define ZELK_DETAIL_SCOPE_TEXT(tag) __PRETTY_FUNCTION__
#define ZELK_DETAIL_SCOPE_FORM ::zelk::detail::ScopeForm::Signature
#endif
// Clang reports the position of a macro's use at its closing parenthesis, GCC and
// MSVC at its start.
#if defined(__clang__)
#define ZELK_DETAIL_POSITION_IS_END true
#else
#define ZELK_DETAIL_POSITION_IS_END false
#endif

#define ZELK_DETAIL_STRINGIZE(...) #__VA_ARGS__

// The folder the registry shows source paths relative to; zelk_add_test_executable
// defines it.
#ifdef ZELK_SOURCE_BASE_DIR
#define ZELK_DETAIL_BASE_DIR ZELK_SOURCE_BASE_DIR
#else
#define ZELK_DETAIL_BASE_DIR ""
#endif

// How a record joins the registry. On ELF targets a pointer to it is put in the
// section `zelk_declarations`, which the linker gathers from every file and the
// registry walks from `__start_` to `__stop_`: nothing runs while the program starts,
// and the compiler has no initialiser to build per test. Elsewhere one call per test
// links the record into a list while the program starts.
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#if __has_attribute(retain)
#define ZELK_DETAIL_RETAIN , gnu::retain
#else
#define ZELK_DETAIL_RETAIN
#endif
#define ZELK_DETAIL_LINK_DECLARATION(name)                                                         \
    [[                                                                                             \
        gnu::used ZELK_DETAIL_RETAIN, gnu::section("zelk_declarations")                            \
    ]] ::zelk::detail::Declaration* const zelk_declared_flag_##name = &zelk_declaration_##name;
#else
#define ZELK_DETAIL_LINK_DECLARATION(name)                                                         \
    [[maybe_unused]] const bool zelk_declared_flag_##name =                                        \
        ::zelk::detail::declare(zelk_declaration_##name);
#endif

#define ZELK_DETAIL_RECORD(name, body_value, macro_text, arguments_text, ...)                      \
    struct zelk_scope_##name {};                                                                   \
    inline const char* zelk_scope_text_##name() {                                                  \
        return ZELK_DETAIL_SCOPE_TEXT(zelk_scope_##name);                                          \
    }                                                                                              \
    namespace {                                                                                    \
    constinit ::zelk::detail::Declaration zelk_declaration_##name{                                 \
        body_value,                                                                                \
        &zelk_scope_text_##name,                                                                   \
        ZELK_DETAIL_SCOPE_FORM,                                                                    \
        #name,                                                                                     \
        ::zelk::SourceLocation::current(),                                                         \
        arguments_text,                                                                            \
        macro_text,                                                                                \
        ZELK_DETAIL_BASE_DIR,                                                                      \
        ZELK_DETAIL_POSITION_IS_END,                                                               \
        __VA_ARGS__};                                                                              \
    ZELK_DETAIL_LINK_DECLARATION(name)                                                             \
    }

#define ZELK_DETAIL_DECLARE_TEST(name, macro_text, arguments_text, ...)                            \
    template <class = void>                                                                        \
    auto name();                                                                                   \
    template <class ZelkDeferred = void>                                                           \
    ::zelk::TestResult zelk_deferred_##name() {                                                    \
        return ::zelk::detail::run_declared(name<ZelkDeferred>);                                   \
    }                                                                                              \
    inline ::zelk::TestResult zelk_declared_##name() {                                             \
        return zelk_deferred_##name<>();                                                           \
    }                                                                                              \
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody::test(&zelk_declared_##name), macro_text,            \
                       arguments_text, __VA_ARGS__)                                                \
    template <class>                                                                               \
    auto name()

/// Declares the test `name`; the function body follows the macro.
#define ZELK_TEST(name) ZELK_DETAIL_DECLARE_TEST(name, "ZELK_TEST", #name, false)
/// Declares a test that is marked as ignored.
#define ZELK_IGNORE(name) ZELK_DETAIL_DECLARE_TEST(name, "ZELK_IGNORE", #name, true)
/// Declares a test that is marked as ignored for the given reason (string literals).
#define ZELK_IGNORE_BECAUSE(name, reason)                                                          \
    ZELK_DETAIL_DECLARE_TEST(name, "ZELK_IGNORE_BECAUSE", ZELK_DETAIL_STRINGIZE(name, reason),     \
                             true, ::std::string_view(reason))
/// Declares a test that passes only if it panics.
#define ZELK_SHOULD_FAIL(name)                                                                     \
    ZELK_DETAIL_DECLARE_TEST(name, "ZELK_SHOULD_FAIL", #name, false, ::std::nullopt,               \
                             ::zelk::PanicExpectation::any())
/// Declares a test that passes only if it panics with a failure whose message contains
/// the given text (string literals).
#define ZELK_SHOULD_FAIL_WITH(name, text)                                                          \
    ZELK_DETAIL_DECLARE_TEST(name, "ZELK_SHOULD_FAIL_WITH", ZELK_DETAIL_STRINGIZE(name, text),     \
                             false, ::std::nullopt, ::zelk::PanicExpectation::with_message(text))
/// Declares a test of the given kind: Unit, Integration, Documentation or Unknown.
#define ZELK_TEST_KIND(name, kind)                                                                 \
    ZELK_DETAIL_DECLARE_TEST(name, "ZELK_TEST_KIND", ZELK_DETAIL_STRINGIZE(name, kind), false,     \
                             ::std::nullopt, ::zelk::PanicExpectation::none(),                     \
                             ::zelk::TestKind::kind)

/// Declares the benchmark `name`; the function body follows the macro and receives
/// the benchmark handle as `zelk::Bencher& bencher`.
#define ZELK_BENCH(name, bencher)                                                                  \
    template <class = void>                                                                        \
    auto name(::zelk::Bencher&);                                                                   \
    template <class ZelkDeferred = void>                                                           \
    ::zelk::TestResult zelk_deferred_##name(::zelk::Bencher& zelk_bencher) {                       \
        return ::zelk::detail::run_declared(name<ZelkDeferred>, zelk_bencher);                     \
    }                                                                                              \
    inline ::zelk::TestResult zelk_declared_##name(::zelk::Bencher& zelk_bencher) {                \
        return zelk_deferred_##name<>(zelk_bencher);                                               \
    }                                                                                              \
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody::bench(&zelk_declared_##name), "ZELK_BENCH",         \
                       ZELK_DETAIL_STRINGIZE(name, bencher), false)                                \
    template <class>                                                                               \
    auto name(::zelk::Bencher& bencher)
