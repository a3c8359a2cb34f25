#pragma once
/// Type-parameterised tests: ZELK_TYPED_TEST makes one test per type. Include
/// zelk/declare.hpp.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zelk/declare_test.hpp"

namespace zelk {

/// A list of types for ZELK_TYPED_TEST, for a list named once and used by several
/// tests: `using Integers = zelk::types<int, long>;`.
template <class... Types>
struct types {};

namespace detail {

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

/// How many types a list holds: none is a typed test that would run nothing.
template <class... Types>
constexpr std::size_t type_count(zelk::types<Types...> /*list*/) {
    return sizeof...(Types);
}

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

} // namespace detail
} // namespace zelk

#define ZELK_DETAIL_DECLARE_TYPED_TEST(name, macro_text, arguments_text, marks, type_parameter,    \
                                       ...)                                                        \
    ZELK_DETAIL_DECLARATION_CHECKS(name, macro_text)                                               \
    static_assert(::zelk::detail::type_count(::zelk::detail::type_list_t<__VA_ARGS__>{}) > 0,      \
                  macro_text " has no types: list the types to run the test with after its type "  \
                             "parameter (" #type_parameter ", int, long)");                        \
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
    ZELK_DETAIL_RECORD(name, ::zelk::TestBody{}, macro_text, arguments_text, marks,                \
                       &zelk_variants_##name)                                                      \
    template <class type_parameter>                                                                \
    auto name()

/// Declares a type-parameterised test: the body, a template over the parameter
/// `type_parameter`, is one test per listed type, named `name<type>` as the type is
/// written. The types may also be one `zelk::types<...>` list. Marks for every type
/// come in parentheses before the types:
/// `ZELK_TYPED_TEST(name, T, (zelk::should_fail("narrow")), char, short)`.
#define ZELK_TYPED_TEST(name, type_parameter, ...)                                                 \
    ZELK_DETAIL_CALL(ZELK_DETAIL_DECLARE_TYPED_TEST, name, "ZELK_TYPED_TEST",                      \
                     ZELK_DETAIL_STRINGIZE(name, type_parameter, __VA_ARGS__),                     \
                     ZELK_DETAIL_LIST_MARKS(__VA_ARGS__), type_parameter,                          \
                     ZELK_DETAIL_LIST_REST(__VA_ARGS__))

/// ZELK_TYPED_TEST(name, T, (zelk::ignore(reason)), types...): every test is reported as
/// ignored, with the reason ("" for none).
#define ZELK_IGNORE_TYPED_TEST(name, reason, type_parameter, ...)                                  \
    ZELK_DETAIL_DECLARE_TYPED_TEST(                                                                \
        name, "ZELK_IGNORE_TYPED_TEST",                                                            \
        ZELK_DETAIL_STRINGIZE(name, reason, type_parameter, __VA_ARGS__),                          \
        (::zelk::detail::ignore_mark(reason)), type_parameter, __VA_ARGS__)

/// ZELK_TYPED_TEST(name, T, (zelk::should_fail()), types...): every test passes only if
/// it fails.
#define ZELK_SHOULD_FAIL_TYPED_TEST(name, type_parameter, ...)                                     \
    ZELK_DETAIL_DECLARE_TYPED_TEST(name, "ZELK_SHOULD_FAIL_TYPED_TEST",                            \
                                   ZELK_DETAIL_STRINGIZE(name, type_parameter, __VA_ARGS__),       \
                                   (::zelk::should_fail()), type_parameter, __VA_ARGS__)

/// ZELK_TYPED_TEST(name, T, (zelk::should_fail(text)), types...): every test passes only
/// if it fails with a message that contains the text (string literals).
#define ZELK_SHOULD_FAIL_TYPED_TEST_WITH(name, text, type_parameter, ...)                          \
    ZELK_DETAIL_DECLARE_TYPED_TEST(name, "ZELK_SHOULD_FAIL_TYPED_TEST_WITH",                       \
                                   ZELK_DETAIL_STRINGIZE(name, text, type_parameter, __VA_ARGS__), \
                                   (::zelk::should_fail(text)), type_parameter, __VA_ARGS__)
