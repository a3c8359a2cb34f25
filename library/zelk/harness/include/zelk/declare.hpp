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
/// | `ZELK_TEST_F(Fixture, name)` | a test whose body uses a fresh `Fixture` |
/// | `ZELK_TABLE(name, (parameters), rows...)` | one test per `zelk::row`, `name::row` |
/// | `ZELK_IGNORE_TABLE(name, "reason", (parameters), rows...)` | the same, every row ignored |
/// | `ZELK_TABLE_F(Fixture, name, (parameters), rows...)` | a table with a fresh `Fixture` per row
/// | | `ZELK_TYPED_TEST(name, T, types...)` | one test per type, `name<type>` | |
/// `ZELK_IGNORE_TYPED_TEST(name, "reason", T, types...)` | the same, every type ignored | |
/// `ZELK_SHOULD_FAIL_TYPED_TEST(name, T, types...)` | one per type, each must fail | |
/// `ZELK_SHOULD_FAIL_TYPED_TEST_WITH(name, "text", T, types...)` | each must fail with the text |
///
/// A row is marked with `zelk::row(...).ignore()`, `.ignore("reason")`,
/// `.should_fail()` or `.should_fail_with("text")`. A fixture derived from
/// `zelk::SuiteFixture<Shared>` gives its tests one `Shared` object (`suite()`), made
/// before the first of them runs and destroyed after the last: a suite-wide set-up
/// and tear-down.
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
/// Names beginning with `zelk_declared_`, `zelk_deferred_`, `zelk_scope_`,
/// `zelk_declaration_`, `zelk_fixture_`, `zelk_invoke_` and `zelk_variants_` belong to
/// the macros. docs/WRITING_TESTS.md shows every form.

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

} // namespace detail

/// A row of a table-driven test (ZELK_TABLE): its name and its values, handed to the
/// table's body in order.
template <class... Values>
struct Row {
    std::string name;
    std::tuple<Values...> values;
    /// What ignore(), should_fail() and should_fail_with() marked the row's test with.
    detail::TestMarks marks{};

    /// The row's test is reported as ignored instead of run (with the reason, when one
    /// is given): `zelk::row("huge", big_input()).ignore("takes a minute")`.
    Row ignore(std::string reason = {}) && {
        marks.ignore = true;
        if (!reason.empty()) {
            marks.ignore_message = std::move(reason);
        }
        return std::move(*this);
    }
    /// The row's test passes only if it fails.
    Row should_fail() && {
        marks.panic = PanicExpectation::Kind::Any;
        return std::move(*this);
    }
    /// The row's test passes only if it fails with a message that contains `text`.
    Row should_fail_with(std::string text) && {
        marks.panic = PanicExpectation::Kind::WithMessage;
        marks.panic_text = std::move(text);
        return std::move(*this);
    }
};

/// The row `name` of a table: `zelk::row("two_words", "one two", 2)`. The values are
/// kept as given (a string literal as `const char*`, a `std::string` as itself) and
/// converted to the body's parameters when the row runs.
template <class... Values>
Row<std::decay_t<Values>...> row(std::string name, Values&&... values) {
    return Row<std::decay_t<Values>...>{
        std::move(name), std::tuple<std::decay_t<Values>...>(std::forward<Values>(values)...)};
}

/// A list of types for ZELK_TYPED_TEST, for a list named once and used by several
/// tests: `using Integers = zelk::types<int, long>;`.
template <class... Types>
struct types {};

namespace detail {

/// The text of a row's value in its failure reports: one value as itself, several as
/// a tuple.
template <class... Values>
std::string row_value_text(const std::tuple<Values...>& values) {
    if constexpr (sizeof...(Values) == 1) {
        return debug_form(std::get<0>(values));
    } else {
        return debug_form(values);
    }
}

/// Runs one row: every failure reported while it runs names the row and its value,
/// an exception of the code under test escaping the body included (reported at the
/// table's position).
template <class Invoke, class R>
TestResult run_row(const void* context) {
    const R& row = *static_cast<const R*>(context);
    const ContextScope scope(Message()
                             << "row " << row.name << " = " << row_value_text(row.values));
    try {
        return std::apply([](const auto&... values) { return Invoke::call(values...); },
                          row.values);
    } catch (...) {
        if (current_exception_is_harness_signal()) {
            throw;
        }
        report_check_failure("unexpected exception\n threw: " + describe_current_exception(),
                             CheckSeverity::Fatal, Invoke::where());
    }
    return TestResult::success(); // not reached: the report above raises
}

/// The tests of a table, one per row, made once and kept until the process ends.
template <class Invoke, class... Rows>
std::span<const Variant> table_variants(Rows&&... rows) {
    // Kept in a static (one per table: Invoke is the table's own type), so that it is
    // made once and stays reachable until the process ends.
    static std::vector<Variant>* list = nullptr;
    if (list != nullptr) {
        return *list;
    }
    list = new std::vector<Variant>();
    list->reserve(sizeof...(Rows));
    const auto add = [](auto&& row) {
        using R = std::remove_cvref_t<decltype(row)>;
        Variant variant{"::" + row.name, TestBody{}, row.marks};
        variant.body =
            TestBody::with_context(&run_row<Invoke, R>, new R(std::forward<decltype(row)>(row)));
        list->push_back(std::move(variant));
    };
    (add(std::forward<Rows>(rows)), ...);
    return *list;
}

/// The ignore message of a reason written in a declaration: none for "".
constexpr std::optional<std::string_view> ignore_reason(std::string_view reason) {
    if (reason.empty()) {
        return std::nullopt;
    }
    return reason;
}

template <class... Types>
struct type_list {
    using type = zelk::types<Types...>;
};
template <class... Types>
struct type_list<zelk::types<Types...>> {
    using type = zelk::types<Types...>;
};
/// The types of ZELK_TYPED_TEST: the ones written, or those of one zelk::types list.
template <class... Types>
using type_list_t = typename type_list<Types...>::type;

/// The written list of types split at its top-level commas, each part trimmed.
std::vector<std::string> split_type_list(std::string_view written);

/// The tests of a typed test, one per type, named `<type>` as written in the
/// declaration (or by the type's readable name when the types come from a list).
template <class... Types, class Make>
std::span<const Variant> typed_variants(zelk::types<Types...>, std::string_view written,
                                        Make make) {
    // Kept as a table's list is (Make is the declaration's own type).
    static std::vector<Variant>* list = nullptr;
    if (list != nullptr) {
        return *list;
    }
    std::vector<std::string> spelled = split_type_list(written);
    if (spelled.size() != sizeof...(Types)) {
        spelled = {type_name<Types>()...};
    }
    list = new std::vector<Variant>();
    list->reserve(sizeof...(Types));
    std::size_t i = 0;
    ((list->push_back(Variant{"<" + spelled[i] + ">", make(std::type_identity<Types>{})}), ++i),
     ...);
    return *list;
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

template <class Shared>
void* make_suite_object() {
    return new Shared();
}
template <class Shared>
void destroy_suite_object(void* object) {
    delete static_cast<Shared*>(object);
}
template <class Shared>
const char* suite_type_name() {
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
    return typeid(Shared).name();
#else
    return signature_type_name<Shared>().c_str();
#endif
}
/// The group of the tests that share a `Shared` (zelk::SuiteFixture<Shared>).
template <class Shared>
inline constexpr SuiteGroup suite_group{&make_suite_object<Shared>, &destroy_suite_object<Shared>,
                                        &suite_type_name<Shared>};

/// The suite fixture group of a test's fixture type: that of the zelk::SuiteFixture it
/// derives from, or null.
template <class Fixture>
constexpr const SuiteGroup* suite_group_of() {
    if constexpr (requires { typename Fixture::zelk_suite_type; }) {
        return &suite_group<typename Fixture::zelk_suite_type>;
    } else {
        return nullptr;
    }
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

/// The base of a fixture whose tests share one `Shared` object: a suite-wide set-up
/// (its constructor) and tear-down (its destructor). The object is made before the
/// first test of the group runs and destroyed after the last one the run selected;
/// the group is every test whose fixture derives from `SuiteFixture<Shared>`:
///
///     struct Server { Server(); ~Server(); int port; };
///     struct Client : zelk::SuiteFixture<Server> {
///         Connection connection{suite().port};   // a fresh connection per test
///     };
///     ZELK_TEST_F(Client, answers_ping) { ZELK_CHECK(connection.ping()); }
///
/// A set-up that fails fails every test of the group with its report.
template <class Shared>
class SuiteFixture {
public:
    using zelk_suite_type = Shared;

protected:
    SuiteFixture()
        : suite_(static_cast<Shared*>(detail::suite_object(detail::suite_group<Shared>))) {}
    /// The object the group's tests share.
    Shared& suite() const { return *suite_; }

private:
    Shared* suite_;
};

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
// call, with no TestResult to build, return or destroy. The type `zelk_scope_<name>`
// (and, where the record cannot point at its type_info, the function
// `zelk_scope_text_<name>`) exists for its name, which names the enclosing namespaces.
// The declaration record is constant-initialised in an anonymous namespace (one per file
// that sees it, so that the registry can tell a header's test seen twice from two tests
// of the same name) and reaches the registry through a linker section (or one call
// while the program starts). The body is declared `inline`, which lets the optimiser
// fold a short body into its wrapper (it is called from nowhere else), so a small test
// costs the compiler one function and a record: a file of thousands of tests is mostly
// this, so nothing more is made per test.

// Where the enclosing namespaces are read from. With RTTI: the name of a type
// declared beside the test (as the ABI mangles it, or readable under MSVC's ABI),
// which names every namespace, inline ones included; GCC and Clang take the type's
// `&typeid` as a constant, so the record points at it, and MSVC reads it through a
// function. Without RTTI: the signature text of a function declared beside it, in
// which Clang leaves inline namespaces out.
#if (defined(__GXX_RTTI) || defined(_CPPRTTI)) && !defined(_MSC_VER)
#define ZELK_DETAIL_SCOPE_FUNCTION(name)
#define ZELK_DETAIL_SCOPE_VALUE(name) nullptr, &typeid(zelk_scope_##name)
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
        return ZELK_DETAIL_SCOPE_TEXT(zelk_scope_##name);                                          \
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
        __VA_ARGS__};                                                                              \
    ZELK_DETAIL_LINK_DECLARATION(name)                                                             \
    }

// The record of a body that `zelk_deferred_<name>` runs: the record points at its
// instantiation, whose body the compiler makes at the end of the file.
#define ZELK_DETAIL_RECORD_DEFERRED(name, macro_text, arguments_text, ...)                         \
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody::test(&zelk_deferred_##name<>), macro_text,          \
                       arguments_text, __VA_ARGS__)

#define ZELK_DETAIL_DECLARE_TEST(name, macro_text, arguments_text, ...)                            \
    template <class = void>                                                                        \
    inline auto name();                                                                            \
    template <class ZelkDeferred = void>                                                           \
    void zelk_deferred_##name(::zelk::TestResult& zelk_result) {                                   \
        ::zelk::detail::run_declared_into(zelk_result, name<ZelkDeferred>);                        \
    }                                                                                              \
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody::test_into(&zelk_deferred_##name<>), macro_text,     \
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
    inline auto name(::zelk::Bencher&);                                                            \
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

// A fixture test's body is a member of a class derived from the fixture, so the body
// uses the fixture's (public and protected) members by their names. The class is
// made and destroyed by run_fixture.
#define ZELK_DETAIL_DECLARE_FIXTURE_TEST(fixture, name, macro_text, arguments_text, ...)           \
    struct zelk_fixture_##name : fixture {                                                         \
        template <class = void>                                                                    \
        inline auto zelk_body();                                                                   \
    };                                                                                             \
    template <class ZelkDeferred = void>                                                           \
    ::zelk::TestResult zelk_deferred_##name() {                                                    \
        return ::zelk::detail::run_fixture<zelk_fixture_##name>(                                   \
            #fixture, ::zelk::SourceLocation::current(), [](zelk_fixture_##name& zelk_f) {         \
                return zelk_f.template zelk_body<ZelkDeferred>();                                  \
            });                                                                                    \
    }                                                                                              \
    ZELK_DETAIL_RECORD_DEFERRED(name, macro_text, arguments_text, __VA_ARGS__,                     \
                                ::zelk::detail::suite_group_of<zelk_fixture_##name>())             \
    template <class>                                                                               \
    auto zelk_fixture_##name::zelk_body()

/// Declares the test `name` with the fixture type `fixture`: the fixture's
/// constructor is the test's set-up, its destructor the tear-down, and the body that
/// follows uses its members.
#define ZELK_TEST_F(fixture, name)                                                                 \
    ZELK_DETAIL_DECLARE_FIXTURE_TEST(                                                              \
        fixture, name, "ZELK_TEST_F", ZELK_DETAIL_STRINGIZE(fixture, name), false, ::std::nullopt, \
        ::zelk::PanicExpectation::none(), ::zelk::TestKind::Unit, nullptr)

// The list of a table's tests and its record; `zelk_invoke_<name>` runs one row.
#define ZELK_DETAIL_TABLE_RECORD(name, macro_text, arguments_text, ignore, ignore_message, suite,  \
                                 ...)                                                              \
    template <class ZelkDeferred = void>                                                           \
    ::std::span<const ::zelk::detail::Variant> zelk_deferred_##name() {                            \
        return ::zelk::detail::table_variants<zelk_invoke_##name<ZelkDeferred>>(__VA_ARGS__);      \
    }                                                                                              \
    inline ::std::span<const ::zelk::detail::Variant> zelk_variants_##name() {                     \
        return zelk_deferred_##name<>();                                                           \
    }                                                                                              \
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody{}, macro_text, arguments_text, ignore,               \
                       ignore_message, ::zelk::PanicExpectation::none(), ::zelk::TestKind::Unit,   \
                       &zelk_variants_##name, suite)

#define ZELK_DETAIL_DECLARE_TABLE(name, macro_text, arguments_text, ignore, ignore_message,        \
                                  parameters, ...)                                                 \
    template <class = void>                                                                        \
    inline auto name parameters;                                                                   \
    template <class ZelkDeferred>                                                                  \
    struct zelk_invoke_##name {                                                                    \
        static ::zelk::SourceLocation where() { return ::zelk::SourceLocation::current(); }        \
        template <class... ZelkValues>                                                             \
        static ::zelk::TestResult call(const ZelkValues&... zelk_values) {                         \
            return ::zelk::detail::run_declared(name<ZelkDeferred>, zelk_values...);               \
        }                                                                                          \
    };                                                                                             \
    ZELK_DETAIL_TABLE_RECORD(name, macro_text, arguments_text, ignore, ignore_message, nullptr,    \
                             __VA_ARGS__)                                                          \
    template <class>                                                                               \
    auto name parameters

/// Declares a table-driven test: one test per row, named `name::row_name`. The second
/// argument is the body's parameter list in parentheses, the rest the rows:
///
///     ZELK_TABLE(counts, (std::string_view text, std::size_t words),
///                zelk::row("empty", "", 0), zelk::row("two", "a b", 2)) {
///         ZELK_CHECK_EQ(count_words(text), words);
///     }
///
/// A row may be marked: `zelk::row(...).ignore("reason")`, `.should_fail()`,
/// `.should_fail_with("text")`.
#define ZELK_TABLE(name, parameters, ...)                                                          \
    ZELK_DETAIL_DECLARE_TABLE(name, "ZELK_TABLE",                                                  \
                              ZELK_DETAIL_STRINGIZE(name, parameters, __VA_ARGS__), false,         \
                              ::std::nullopt, parameters, __VA_ARGS__)

/// A table whose every row is reported as ignored, with the reason ("" for none).
#define ZELK_IGNORE_TABLE(name, reason, parameters, ...)                                           \
    ZELK_DETAIL_DECLARE_TABLE(name, "ZELK_IGNORE_TABLE",                                           \
                              ZELK_DETAIL_STRINGIZE(name, reason, parameters, __VA_ARGS__), true,  \
                              ::zelk::detail::ignore_reason(reason), parameters, __VA_ARGS__)

/// A table whose rows run with a fresh `fixture` each (as ZELK_TEST_F): the body is
/// a member of a class derived from the fixture and takes the row's values.
#define ZELK_TABLE_F(fixture, name, parameters, ...)                                               \
    struct zelk_fixture_##name : fixture {                                                         \
        template <class = void>                                                                    \
        inline auto zelk_body parameters;                                                          \
    };                                                                                             \
    template <class ZelkDeferred>                                                                  \
    struct zelk_invoke_##name {                                                                    \
        static ::zelk::SourceLocation where() { return ::zelk::SourceLocation::current(); }        \
        template <class... ZelkValues>                                                             \
        static ::zelk::TestResult call(const ZelkValues&... zelk_values) {                         \
            return ::zelk::detail::run_fixture<zelk_fixture_##name>(                               \
                #fixture, where(), [&](zelk_fixture_##name& zelk_f) {                              \
                    return zelk_f.template zelk_body<ZelkDeferred>(zelk_values...);                \
                });                                                                                \
        }                                                                                          \
    };                                                                                             \
    ZELK_DETAIL_TABLE_RECORD(                                                                      \
        name, "ZELK_TABLE_F", ZELK_DETAIL_STRINGIZE(fixture, name, parameters, __VA_ARGS__),       \
        false, ::std::nullopt, ::zelk::detail::suite_group_of<zelk_fixture_##name>(), __VA_ARGS__) \
    template <class>                                                                               \
    auto zelk_fixture_##name::zelk_body parameters

#define ZELK_DETAIL_DECLARE_TYPED_TEST(name, macro_text, arguments_text, ignore, ignore_message,   \
                                       panic, type_parameter, ...)                                 \
    template <class type_parameter>                                                                \
    inline auto name();                                                                            \
    template <class ZelkType>                                                                      \
    ::zelk::TestResult zelk_declared_##name() {                                                    \
        return ::zelk::detail::run_declared(name<ZelkType>);                                       \
    }                                                                                              \
    inline ::std::span<const ::zelk::detail::Variant> zelk_variants_##name() {                     \
        return ::zelk::detail::typed_variants(                                                     \
            ::zelk::detail::type_list_t<__VA_ARGS__>{}, #__VA_ARGS__,                              \
            []<class ZelkType>(::std::type_identity<ZelkType>) {                                   \
                return ::zelk::TestBody::test(&zelk_declared_##name<ZelkType>);                    \
            });                                                                                    \
    }                                                                                              \
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody{}, macro_text, arguments_text, ignore,               \
                       ignore_message, panic, ::zelk::TestKind::Unit, &zelk_variants_##name)       \
    template <class type_parameter>                                                                \
    auto name()

/// Declares a type-parameterised test: the body, a template over the parameter
/// `type_parameter`, is one test per listed type, named `name<type>` as the type is
/// written. The types may also be one `zelk::types<...>` list.
#define ZELK_TYPED_TEST(name, type_parameter, ...)                                                 \
    ZELK_DETAIL_DECLARE_TYPED_TEST(                                                                \
        name, "ZELK_TYPED_TEST", ZELK_DETAIL_STRINGIZE(name, type_parameter, __VA_ARGS__), false,  \
        ::std::nullopt, ::zelk::PanicExpectation::none(), type_parameter, __VA_ARGS__)

/// A typed test whose every test is reported as ignored, with the reason ("" for none).
#define ZELK_IGNORE_TYPED_TEST(name, reason, type_parameter, ...)                                  \
    ZELK_DETAIL_DECLARE_TYPED_TEST(                                                                \
        name, "ZELK_IGNORE_TYPED_TEST",                                                            \
        ZELK_DETAIL_STRINGIZE(name, reason, type_parameter, __VA_ARGS__), true,                    \
        ::zelk::detail::ignore_reason(reason), ::zelk::PanicExpectation::none(), type_parameter,   \
        __VA_ARGS__)

/// A typed test whose every test passes only if it fails.
#define ZELK_SHOULD_FAIL_TYPED_TEST(name, type_parameter, ...)                                     \
    ZELK_DETAIL_DECLARE_TYPED_TEST(name, "ZELK_SHOULD_FAIL_TYPED_TEST",                            \
                                   ZELK_DETAIL_STRINGIZE(name, type_parameter, __VA_ARGS__),       \
                                   false, ::std::nullopt, ::zelk::PanicExpectation::any(),         \
                                   type_parameter, __VA_ARGS__)

/// A typed test whose every test passes only if it fails with a message that contains
/// the text (string literals).
#define ZELK_SHOULD_FAIL_TYPED_TEST_WITH(name, text, type_parameter, ...)                          \
    ZELK_DETAIL_DECLARE_TYPED_TEST(                                                                \
        name, "ZELK_SHOULD_FAIL_TYPED_TEST_WITH",                                                  \
        ZELK_DETAIL_STRINGIZE(name, text, type_parameter, __VA_ARGS__), false, ::std::nullopt,     \
        ::zelk::PanicExpectation::with_message(text), type_parameter, __VA_ARGS__)
