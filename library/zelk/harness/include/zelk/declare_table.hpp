#pragma once
/// Table-driven tests: ZELK_TABLE and ZELK_TABLE_F make one test per zelk::row.
/// Include zelk/declare.hpp.

#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "zelk/declare_test.hpp"

namespace zelk {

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

/// False for every row's values: the condition of the misfit row's static_assert, which
/// only a row whose values do not fit the body instantiates.
template <class... Values>
inline constexpr bool row_misfit = false;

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

} // namespace detail
} // namespace zelk

// A row whose values the body cannot take (too many, too few, or one that does not
// convert to its parameter) stops the build here with this one error, in the branch
// the row's call takes instead of the body's: the types of the row's values are those
// of the instantiation, which the compiler shows with it.
#define ZELK_DETAIL_ROW_MISFIT(macro_text)                                                         \
    static_assert(::zelk::detail::row_misfit<ZelkValues...>,                                       \
                  macro_text ": a row's values do not fit the table's parameters: give each row "  \
                             "one value per parameter, in order, each convertible to its type");   \
    return ::zelk::TestResult::success()

// The list of a table's tests and its record; `zelk_invoke_<name>` runs one row.
#define ZELK_DETAIL_TABLE_RECORD(name, macro_text, arguments_text, marks, suite, ...)              \
    template <class ZelkDeferred = void>                                                           \
    ::std::span<const ::zelk::detail::Variant> zelk_deferred_##name() {                            \
        return ::zelk::detail::table_variants<zelk_invoke_##name<ZelkDeferred>>(__VA_ARGS__);      \
    }                                                                                              \
    inline ::std::span<const ::zelk::detail::Variant> zelk_variants_##name() {                     \
        return zelk_deferred_##name<>();                                                           \
    }                                                                                              \
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody{}, macro_text, arguments_text, marks,                \
                       &zelk_variants_##name, suite)

#define ZELK_DETAIL_DECLARE_TABLE(name, macro_text, arguments_text, marks, parameters, ...)        \
    ZELK_DETAIL_DECLARATION_CHECKS(name, macro_text)                                               \
    template <class = void>                                                                        \
    inline auto name parameters;                                                                   \
    template <class ZelkDeferred>                                                                  \
    struct zelk_invoke_##name {                                                                    \
        static ::zelk::SourceLocation where() { return ::zelk::SourceLocation::current(); }        \
        template <class... ZelkValues>                                                             \
        static ::zelk::TestResult call(const ZelkValues&... zelk_values) {                         \
            if constexpr (requires { name<ZelkDeferred>(zelk_values...); }) {                      \
                return ::zelk::detail::run_declared(name<ZelkDeferred>, zelk_values...);           \
            } else {                                                                               \
                ZELK_DETAIL_ROW_MISFIT(macro_text);                                                \
            }                                                                                      \
        }                                                                                          \
    };                                                                                             \
    ZELK_DETAIL_TABLE_RECORD(name, macro_text, arguments_text, marks, nullptr, __VA_ARGS__)        \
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
/// Marks for every row come in parentheses before the rows:
/// `ZELK_TABLE(counts, (...), (zelk::ignore("slow")), zelk::row(...), ...)`. A row may
/// be marked too: `zelk::row(...).ignore("reason")`, `.should_fail()`,
/// `.should_fail_with("text")`.
#define ZELK_TABLE(name, parameters, ...)                                                          \
    ZELK_DETAIL_DECLARE_TABLE(                                                                     \
        name, "ZELK_TABLE", ZELK_DETAIL_STRINGIZE(name, parameters, __VA_ARGS__),                  \
        ZELK_DETAIL_LIST_MARKS(__VA_ARGS__), parameters, ZELK_DETAIL_LIST_REST(__VA_ARGS__))

/// ZELK_TABLE(name, parameters, (zelk::ignore(reason)), rows...): every row is reported
/// as ignored, with the reason ("" for none).
#define ZELK_IGNORE_TABLE(name, reason, parameters, ...)                                           \
    ZELK_DETAIL_DECLARE_TABLE(name, "ZELK_IGNORE_TABLE",                                           \
                              ZELK_DETAIL_STRINGIZE(name, reason, parameters, __VA_ARGS__),        \
                              (::zelk::detail::ignore_mark(reason)), parameters, __VA_ARGS__)

/// A table whose rows run with a fresh `fixture` each (as ZELK_TEST_F): the body is
/// a member of a class derived from the fixture and takes the row's values. Marks come
/// as ZELK_TABLE's do, in parentheses before the rows.
// `fixture` names a base class: it cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZELK_TABLE_F(fixture, name, parameters, ...)                                               \
    ZELK_DETAIL_DECLARATION_CHECKS(name, "ZELK_TABLE_F")                                           \
    struct zelk_fixture_##name : fixture {                                                         \
        template <class = void>                                                                    \
        inline auto zelk_body parameters;                                                          \
    };                                                                                             \
    ZELK_DETAIL_FIXTURE_CHECK(fixture, name, "ZELK_TABLE_F")                                       \
    template <class ZelkDeferred>                                                                  \
    struct zelk_invoke_##name {                                                                    \
        static ::zelk::SourceLocation where() { return ::zelk::SourceLocation::current(); }        \
        template <class... ZelkValues>                                                             \
        static ::zelk::TestResult call(const ZelkValues&... zelk_values) {                         \
            if constexpr (requires(zelk_fixture_##name & zelk_f) {                                 \
                              zelk_f.template zelk_body<ZelkDeferred>(zelk_values...);             \
                          }) {                                                                     \
                return ::zelk::detail::run_fixture<zelk_fixture_##name>(                           \
                    #fixture, where(), [&](zelk_fixture_##name& zelk_f) {                          \
                        return zelk_f.template zelk_body<ZelkDeferred>(zelk_values...);            \
                    });                                                                            \
            } else {                                                                               \
                ZELK_DETAIL_ROW_MISFIT("ZELK_TABLE_F");                                            \
            }                                                                                      \
        }                                                                                          \
    };                                                                                             \
    ZELK_DETAIL_TABLE_RECORD(                                                                      \
        name, "ZELK_TABLE_F", ZELK_DETAIL_STRINGIZE(fixture, name, parameters, __VA_ARGS__),       \
        ZELK_DETAIL_LIST_MARKS(__VA_ARGS__),                                                       \
        ::zelk::detail::suite_group_of<zelk_fixture_##name>(), ZELK_DETAIL_LIST_REST(__VA_ARGS__)) \
    template <class>                                                                               \
    auto zelk_fixture_##name::zelk_body parameters
// NOLINTEND(bugprone-macro-parentheses)
