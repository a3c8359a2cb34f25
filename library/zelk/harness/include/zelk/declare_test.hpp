#pragma once
/// ZELK_TEST, ZELK_TEST_F, ZELK_BENCH and their marked spellings, and what every
/// declaration macro of zelk/declare.hpp shares: how a body is called and how its
/// record is made and joins the registry. Include zelk/declare.hpp.

#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "zelk/assertions.hpp"
#include "zelk/bencher.hpp"
#include "zelk/declaration.hpp"
#include "zelk/suite_fixture.hpp"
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

/// Calls a declared test body and writes what it returned into `result`: a body
/// that returns nothing leaves it as it is (success), so its wrapper is only the call.
template <class F>
void run_declared_into(TestResult& result, F& body) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        body();
    } else {
        result = run_declared(body);
    }
}

/// Whether a declaration stands outside every function: the name of the function
/// around it (__builtin_FUNCTION) is empty.
constexpr bool outside_functions(const char* enclosing_function) {
    return enclosing_function[0] == '\0';
}

/// The ignore mark of a reason written in a declaration: without a reason for "".
constexpr Mark ignore_mark(std::string_view reason) {
    return reason.empty() ? zelk::ignore() : zelk::ignore(reason);
}

/// Runs a fixture test: the fixture is made (its set-up), the body runs on it, and the
/// fixture is destroyed (its tear-down) whether the body passed or failed. A set-up
/// that fails ends the test there; as the fixture was never made, its tear-down does
/// not run. The tear-down runs after the body's failure has been caught, not while it
/// unwinds, so a destructor declared `noexcept(false)` may use fatal checks too. An
/// exception thrown by the set-up is reported as the set-up's failure, at `where`.
template <class Fixture, class Body>
TestResult run_fixture_alone(std::string_view fixture_name, zelk::SourceLocation where, Body body) {
    static_assert(std::is_default_constructible_v<Fixture>,
                  "a fixture is made by its default constructor");
    // On the heap, as a large fixture would not fit a test thread's stack; destroyed
    // by a plain delete, as a smart pointer's noexcept reset would end the program
    // when a noexcept(false) destructor raises.
    Fixture* fixture = nullptr;
    try {
        const ContextScope scope(Message() << "set-up of " << fixture_name);
        fixture = new Fixture();
    } catch (...) {
        if (current_exception_is_harness_signal()) {
            throw;
        }
        // An exception of the code under test: the report says where it came from.
        report_check_failure("set-up of " + std::string(fixture_name) +
                                 " failed\n threw: " + describe_current_exception(),
                             CheckSeverity::Fatal, where);
    }
    std::exception_ptr failure;
    TestResult result;
    try {
        result = run_declared(body, *fixture);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const ContextScope scope(Message() << "tear-down of " << fixture_name);
        if (failure) {
            // The body's failure is the test's; a tear-down failing as well has
            // written its own report.
            try {
                delete fixture;
            } catch (...) {
            }
            std::rethrow_exception(failure);
        }
        delete fixture;
    }
    return result;
}

/// Runs a fixture test (run_fixture_alone) inside its suite fixture's group, when the
/// fixture has one: the group's shared object exists before the fixture is made and,
/// after the last test of the group, is destroyed after the fixture.
template <class Fixture, class Body>
TestResult run_fixture(std::string_view fixture_name, zelk::SourceLocation where, Body body) {
    constexpr const SuiteGroup* group = suite_group_of<Fixture>();
    if constexpr (group == nullptr) {
        return run_fixture_alone<Fixture>(fixture_name, where, std::move(body));
    } else {
        enter_suite(*group, where);
        TestResult result;
        try {
            result = run_fixture_alone<Fixture>(fixture_name, where, std::move(body));
        } catch (...) {
            leave_suite(*group, where);
            throw;
        }
        leave_suite(*group, where);
        return result;
    }
}

} // namespace detail
} // namespace zelk

// How the expansion works. The body's return type is deduced, so nothing can call it
// before its definition has been read, yet the macro stands in front of that
// definition. The body is therefore a function template (with a default argument, so
// `name()` still calls it), and `zelk_deferred_<name>` calls it through a dependent
// name: the compiler instantiates that call at the end of the translation unit, when
// the body is known; its instantiation `zelk_deferred_<name><void>` has the fixed
// signature of a test body, and the record points at it. For ZELK_TEST and its kin
// that signature takes the result by reference and returns nothing
// (`zelk::SlotTestFn`), so the wrapper of a body that returns nothing is only the
// call, with no TestResult to build, return or destroy. The type
// `zelk_scope_<name>_declared_twice_in_this_file` (and, where the record cannot point
// at its type_info, the function `zelk_scope_text_<name>`) exists for its name, which
// names the enclosing namespaces. The declaration record is constant-initialised in an
// anonymous namespace (one per file that sees it, so that the registry can tell a
// header's test seen twice from two tests of the same name) and reaches the registry
// through a linker section (or one call while the program starts). The body is
// declared `inline`, which lets the optimiser fold a short body into its wrapper (it
// is called from nowhere else), so a small test costs the compiler one function and a
// record: a file of thousands of tests is mostly this, so nothing more is made per test.

// The type declared beside a test for its name (ZELK_DETAIL_DECLARATION_CHECKS).
#define ZELK_DETAIL_SCOPE_TYPE(name) zelk_scope_##name##_declared_twice_in_this_file

// Where the enclosing namespaces are read from. With RTTI: the name of a type
// declared beside the test (as the ABI mangles it, or readable under MSVC's ABI),
// which names every namespace, inline ones included; GCC and Clang take the type's
// `&typeid` as a constant, so the record points at it, and MSVC reads it through a
// function. Without RTTI: the signature text of a function declared beside it, in
// which Clang leaves inline namespaces out.
#if (defined(__GXX_RTTI) || defined(_CPPRTTI)) && !defined(_MSC_VER)
#define ZELK_DETAIL_SCOPE_FUNCTION(name)
#define ZELK_DETAIL_SCOPE_VALUE(name) nullptr, &typeid(ZELK_DETAIL_SCOPE_TYPE(name))
#define ZELK_DETAIL_SCOPE_FORM ::zelk::detail::ScopeForm::MangledTypeName
#else
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
#define ZELK_DETAIL_SCOPE_TEXT(tag) typeid(tag).name()
#define ZELK_DETAIL_SCOPE_FORM ::zelk::detail::ScopeForm::TypeName
#elif defined(_MSC_VER) && !defined(__clang__)
#define ZELK_DETAIL_SCOPE_TEXT(tag) __FUNCSIG__
#define ZELK_DETAIL_SCOPE_FORM ::zelk::detail::ScopeForm::Signature
#else
#define ZELK_DETAIL_SCOPE_TEXT(tag) __PRETTY_FUNCTION__
#define ZELK_DETAIL_SCOPE_FORM ::zelk::detail::ScopeForm::Signature
#endif
#define ZELK_DETAIL_SCOPE_FUNCTION(name)                                                           \
    inline const char* zelk_scope_text_##name() {                                                  \
        return ZELK_DETAIL_SCOPE_TEXT(ZELK_DETAIL_SCOPE_TYPE(name));                               \
    }
#define ZELK_DETAIL_SCOPE_VALUE(name) &zelk_scope_text_##name, nullptr
#endif
// Clang reports the position of a macro's use at its closing parenthesis, GCC and
// MSVC at its start.
#if defined(__clang__)
#define ZELK_DETAIL_POSITION_IS_END true
#else
#define ZELK_DETAIL_POSITION_IS_END false
#endif

#define ZELK_DETAIL_STRINGIZE(...) #__VA_ARGS__
// Rescans its arguments: a preprocessor that hands `__VA_ARGS__` on to another macro
// as one argument (MSVC's traditional one) splits it there.
#define ZELK_DETAIL_EXPAND(...) __VA_ARGS__
#define ZELK_DETAIL_UNPAREN(...) __VA_ARGS__
#define ZELK_DETAIL_CALL(macro, ...) macro(__VA_ARGS__)
// Calls `macro` with `...` split into its arguments. Only MSVC's traditional
// preprocessor needs the call rescanned for that: elsewhere the rescan would make the
// preprocessor read the whole expansion of every plain test twice.
#if defined(_MSC_VER) && !defined(__clang__) && (!defined(_MSVC_TRADITIONAL) || _MSVC_TRADITIONAL)
#define ZELK_DETAIL_CALL_SPLIT(macro, ...) ZELK_DETAIL_EXPAND(macro(__VA_ARGS__))
#else
#define ZELK_DETAIL_CALL_SPLIT(macro, ...) macro(__VA_ARGS__)
#endif

// The marks of a table or a typed test come in parentheses before its rows or types:
// whether the first of `...` is parenthesised picks the marks out of the list.
#define ZELK_DETAIL_FIRST(first, ...) first
#define ZELK_DETAIL_SECOND_(first, second, ...) second
#define ZELK_DETAIL_SECOND(...) ZELK_DETAIL_EXPAND(ZELK_DETAIL_SECOND_(__VA_ARGS__))
#define ZELK_DETAIL_PAREN_PROBE(...) ~, 1
#define ZELK_DETAIL_IS_PAREN(x) ZELK_DETAIL_SECOND(ZELK_DETAIL_PAREN_PROBE x, 0, ~)
#define ZELK_DETAIL_LIST_HAS_MARKS(...) ZELK_DETAIL_IS_PAREN(ZELK_DETAIL_FIRST(__VA_ARGS__, ~))
/// The parenthesised marks that begin a list, or `()`.
#define ZELK_DETAIL_LIST_MARKS(...)                                                                \
    ZELK_DETAIL_EXPAND(ZELK_DETAIL_CAT(ZELK_DETAIL_LIST_MARKS_,                                    \
                                       ZELK_DETAIL_LIST_HAS_MARKS(__VA_ARGS__))(__VA_ARGS__))
#define ZELK_DETAIL_LIST_MARKS_0(...) ()
#define ZELK_DETAIL_LIST_MARKS_1(marks, ...) marks
/// The list without its marks.
#define ZELK_DETAIL_LIST_REST(...)                                                                 \
    ZELK_DETAIL_EXPAND(ZELK_DETAIL_CAT(ZELK_DETAIL_LIST_REST_,                                     \
                                       ZELK_DETAIL_LIST_HAS_MARKS(__VA_ARGS__))(__VA_ARGS__))
#define ZELK_DETAIL_LIST_REST_0(...) __VA_ARGS__
#define ZELK_DETAIL_LIST_REST_1(marks, ...) __VA_ARGS__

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

// The checks every declaration starts with, before anything a misuse would break, so
// that the first error says what to do: a declaration inside a function (whose
// templates cannot be there; a static_assert), and a name declared twice in one file.
// For that one the language has no message of its own to give: the declaration's
// scope type, defined first, is then defined twice, and its name says why (the
// registry reads only the namespaces around it). Where the compiler cannot name the
// enclosing function, the first check is left out.
#if defined(__GNUC__) || defined(__clang__)
#define ZELK_DETAIL_ENCLOSING_FUNCTION __builtin_FUNCTION()
#else
#define ZELK_DETAIL_ENCLOSING_FUNCTION ""
#endif
#define ZELK_DETAIL_DECLARATION_CHECKS(name, macro_text)                                           \
    static_assert(::zelk::detail::outside_functions(ZELK_DETAIL_ENCLOSING_FUNCTION),               \
                  macro_text " declares a test: write it outside every function, at namespace "    \
                             "scope");                                                             \
    struct ZELK_DETAIL_SCOPE_TYPE(name) {};

// The fixture of `macro_text`'s test `name` can be made: the first error when it has no
// default constructor, said where the test is declared.
#define ZELK_DETAIL_FIXTURE_CHECK(fixture, name, macro_text)                                       \
    static_assert(::std::is_default_constructible_v<zelk_fixture_##name>,                          \
                  macro_text ": the fixture " #fixture " is made for each test by its default "    \
                             "constructor: give it a public one (no arguments)");

// `marks` is the parenthesised list of the declaration's marks; `...` the record's
// list of tests and suite fixture, when it has them.
#define ZELK_DETAIL_RECORD(name, body_value, macro_text, arguments_text, marks, ...)               \
    ZELK_DETAIL_SCOPE_FUNCTION(name)                                                               \
    namespace {                                                                                    \
    constinit ::zelk::detail::Declaration zelk_declaration_##name{                                 \
        body_value,                                                                                \
        ZELK_DETAIL_SCOPE_VALUE(name),                                                             \
        ZELK_DETAIL_SCOPE_FORM,                                                                    \
        #name,                                                                                     \
        ::zelk::SourceLocation::current(),                                                         \
        arguments_text,                                                                            \
        macro_text,                                                                                \
        ZELK_DETAIL_BASE_DIR,                                                                      \
        ZELK_DETAIL_POSITION_IS_END,                                                               \
        {ZELK_DETAIL_UNPAREN marks},                                                               \
        __VA_ARGS__};                                                                              \
    ZELK_DETAIL_LINK_DECLARATION(name)                                                             \
    }

// The record of a body that `zelk_deferred_<name>` runs: the record points at its
// instantiation, whose body the compiler makes at the end of the file.
#define ZELK_DETAIL_RECORD_DEFERRED(name, macro_text, arguments_text, ...)                         \
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody::test(&zelk_deferred_##name<>), macro_text,          \
                       arguments_text, __VA_ARGS__)

// `name<ZelkDeferred>` names a function template: it cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZELK_DETAIL_DECLARE_TEST(name, macro_text, arguments_text, marks)                          \
    ZELK_DETAIL_DECLARATION_CHECKS(name, macro_text)                                               \
    template <class = void>                                                                        \
    inline auto name();                                                                            \
    template <class ZelkDeferred = void>                                                           \
    void zelk_deferred_##name(::zelk::TestResult& zelk_result) {                                   \
        ::zelk::detail::run_declared_into(zelk_result, name<ZelkDeferred>);                        \
    }                                                                                              \
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody::test_into(&zelk_deferred_##name<>), macro_text,     \
                       arguments_text, marks)                                                      \
    template <class>                                                                               \
    auto name()
// NOLINTEND(bugprone-macro-parentheses)

/// Declares the test `name`; the function body follows the macro. Marks may follow
/// the name: `ZELK_TEST(name, zelk::ignore("slow"), zelk::kind("integration"))`.
#define ZELK_TEST(...) ZELK_DETAIL_CALL_SPLIT(ZELK_DETAIL_TEST, #__VA_ARGS__, __VA_ARGS__)
// The text of the arguments is that of `...` as written: for a test without marks the
// name's own text, one string literal for both.
#define ZELK_DETAIL_TEST(arguments_text, name, ...)                                                \
    ZELK_DETAIL_DECLARE_TEST(name, "ZELK_TEST", arguments_text, (__VA_ARGS__))
/// ZELK_TEST(name, zelk::ignore()): a test that is marked as ignored.
#define ZELK_IGNORE(name) ZELK_DETAIL_DECLARE_TEST(name, "ZELK_IGNORE", #name, (::zelk::ignore()))
/// ZELK_TEST(name, zelk::ignore(reason)): ignored for the given reason (string literals).
#define ZELK_IGNORE_BECAUSE(name, reason)                                                          \
    ZELK_DETAIL_DECLARE_TEST(name, "ZELK_IGNORE_BECAUSE", ZELK_DETAIL_STRINGIZE(name, reason),     \
                             (::zelk::ignore(reason)))
/// ZELK_TEST(name, zelk::should_fail()): a test that passes only if it panics.
#define ZELK_SHOULD_FAIL(name)                                                                     \
    ZELK_DETAIL_DECLARE_TEST(name, "ZELK_SHOULD_FAIL", #name, (::zelk::should_fail()))
/// ZELK_TEST(name, zelk::should_fail(text)): a test that passes only if it panics with a
/// failure whose message contains the given text (string literals).
#define ZELK_SHOULD_FAIL_WITH(name, text)                                                          \
    ZELK_DETAIL_DECLARE_TEST(name, "ZELK_SHOULD_FAIL_WITH", ZELK_DETAIL_STRINGIZE(name, text),     \
                             (::zelk::should_fail(text)))
/// ZELK_TEST(name, zelk::kind(zelk::TestKind::test_kind)): a test of the given kind:
/// Unit, Integration, Documentation or Unknown.
#define ZELK_TEST_KIND(name, test_kind)                                                            \
    ZELK_DETAIL_DECLARE_TEST(name, "ZELK_TEST_KIND", ZELK_DETAIL_STRINGIZE(name, test_kind),       \
                             (::zelk::kind(::zelk::TestKind::test_kind)))

/// Declares the benchmark `name`; the function body follows the macro and receives
/// the benchmark handle as `zelk::Bencher& bencher`. Marks may follow the handle's name.
#define ZELK_BENCH(...) ZELK_DETAIL_CALL_SPLIT(ZELK_DETAIL_BENCH, #__VA_ARGS__, __VA_ARGS__)
#define ZELK_DETAIL_BENCH(arguments_text, name, bencher, ...)                                      \
    ZELK_DETAIL_DECLARATION_CHECKS(name, "ZELK_BENCH")                                             \
    template <class = void>                                                                        \
    inline auto name(::zelk::Bencher&);                                                            \
    template <class ZelkDeferred = void>                                                           \
    ::zelk::TestResult zelk_deferred_##name(::zelk::Bencher& zelk_bencher) {                       \
        return ::zelk::detail::run_declared(name<ZelkDeferred>, zelk_bencher);                     \
    }                                                                                              \
    inline ::zelk::TestResult zelk_declared_##name(::zelk::Bencher& zelk_bencher) {                \
        return zelk_deferred_##name<>(zelk_bencher);                                               \
    }                                                                                              \
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody::bench(&zelk_declared_##name), "ZELK_BENCH",         \
                       arguments_text, (__VA_ARGS__))                                              \
    template <class>                                                                               \
    auto name(::zelk::Bencher& bencher)

// A fixture test's body is a member of a class derived from the fixture, so the body
// uses the fixture's (public and protected) members by their names. The class is
// made and destroyed by run_fixture. `fixture` names a base class: it cannot be
// parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZELK_DETAIL_DECLARE_FIXTURE_TEST(fixture, name, macro_text, arguments_text, marks)         \
    ZELK_DETAIL_DECLARATION_CHECKS(name, macro_text)                                               \
    struct zelk_fixture_##name : fixture {                                                         \
        template <class = void>                                                                    \
        inline auto zelk_body();                                                                   \
    };                                                                                             \
    ZELK_DETAIL_FIXTURE_CHECK(fixture, name, macro_text)                                           \
    template <class ZelkDeferred = void>                                                           \
    ::zelk::TestResult zelk_deferred_##name() {                                                    \
        return ::zelk::detail::run_fixture<zelk_fixture_##name>(                                   \
            #fixture, ::zelk::SourceLocation::current(), [](zelk_fixture_##name& zelk_f) {         \
                return zelk_f.template zelk_body<ZelkDeferred>();                                  \
            });                                                                                    \
    }                                                                                              \
    ZELK_DETAIL_RECORD_DEFERRED(name, macro_text, arguments_text, marks, nullptr,                  \
                                ::zelk::detail::suite_group_of<zelk_fixture_##name>())             \
    template <class>                                                                               \
    auto zelk_fixture_##name::zelk_body()
// NOLINTEND(bugprone-macro-parentheses)

/// Declares the test `name` with the fixture type `fixture`: the fixture's
/// constructor is the test's set-up, its destructor the tear-down, and the body that
/// follows uses its members. Marks may follow the name.
#define ZELK_TEST_F(...) ZELK_DETAIL_CALL_SPLIT(ZELK_DETAIL_TEST_F, #__VA_ARGS__, __VA_ARGS__)
#define ZELK_DETAIL_TEST_F(arguments_text, fixture, name, ...)                                     \
    ZELK_DETAIL_DECLARE_FIXTURE_TEST(fixture, name, "ZELK_TEST_F", arguments_text, (__VA_ARGS__))
