/*
 * Turns a fixture template and a list of types into one registered test per type and test body.
 * The macros declare a class template for each body, and a namespace-scope bool whose initialiser
 * calls a registrar's add, so registration happens during static initialisation, before main. The
 * registrars unpack the type list with comma folds and pass a TestDefinition for each pairing to
 * add_test. For TYPED_TEST the suite's type list must be declared first and each test registers
 * itself; for patterns the order is TYPED_TEST_P, then REGISTER_TYPED_TEST_SUITE_P, then
 * INSTANTIATE_TYPED_TEST_SUITE_P, and only the last adds tests.
 */
#pragma once
/// Typed tests: TYPED_TEST over a list of types, and the type-parameterised patterns
/// (TYPED_TEST_P) registered once and instantiated for lists of types. Each type's
/// tests are added to the front end's list where the suite is instantiated.

#include <cstddef>
#include <string>
#include <vector>

#include "zelk/panic.hpp"
#include "gtest/internal/gtest-internal.h"

namespace testing {

// Carries a list of types in its template arguments and has no members. An empty list is valid:
// the registrars' folds then expand to nothing and no test is added.
template <class... Ts>
struct Types {};

namespace internal {

// Typed tests.
template <class T>
struct TypeList {
    using type = Types<T>;
};
// A list passes through unchanged, so Types<int, char> does not become Types<Types<int, char>>;
// the primary template wraps a single bare type, int becoming Types<int>.
template <class... Ts>
struct TypeList<Types<Ts...>> {
    using type = Types<Ts...>;
};

// The interface a custom namer must match: a static GetName<T>(int) whose result can be appended
// to a std::string.
struct DefaultTypeNames {
    template <class T>
    static std::string GetName(int index) {
        return std::to_string(index);
    }
};
// Picks the namer from a macro's optional last argument. Left out, the pack is empty and this
// primary template supplies the index names.
template <class... Namer>
struct TypeNamesSelect {
    using type = DefaultTypeNames;
};
template <class Namer>
struct TypeNamesSelect<Namer> {
    using type = Namer;
};

// The counterpart of Types for class templates: it holds a suite's patterns before any type is
// applied to them.
template <template <class> class... Tests>
struct Templates {};

std::vector<std::string> split_test_names(const char* names);

// Left undefined, so anything but a Types list fails to compile; TypeList in the macros makes sure
// a list arrives here.
template <template <class> class TestClass, class TypesList, class Names>
struct TypedRegistrar;

template <template <class> class TestClass, class... Ts, class Names>
struct TypedRegistrar<TestClass, Types<Ts...>, Names> {
    static bool add(const char* suite, const char* name, const char* file, int line) {
        // A comma fold runs left to right, so the index follows the order of the list: for
        // Types<int, char>, int gets 0 and char gets 1.
        int index = 0;
        (add_one<Ts>(index++, suite, name, file, line), ...);
        // The value carries no result; it exists so that a static bool can be initialised by this
        // call.
        return true;
    }
    template <class T>
    static void add_one(int index, const char* suite, const char* name, const char* file,
                        int line) {
        // Suite Q with int at index 0 and the default namer is registered as Q/0. The hooks come
        // from TestClass<T>, so each type has its own, and the lambda creates the test object only
        // when it is called.
        add_test(TestDefinition{std::string(suite) + "/" + Names::template GetName<T>(index), name,
                                ::zelk::type_name<T>(), "", nullptr, file, line,
                                suite_hooks<TestClass<T>>(),
                                []() -> Test* { return new TestClass<T>(); }});
    }
};

template <class TemplateList, class TypesList, class Names>
struct TypedPatternRegistrar;

// Crosses two packs: the outer fold goes over the types, the one in add_type over the patterns.
// Two types and three patterns give six tests, with all three for the first type added before the
// second type's.
template <template <class> class... Tests, class... Ts, class Names>
struct TypedPatternRegistrar<Templates<Tests...>, Types<Ts...>, Names> {
    /// `line` is the instantiation's; each test keeps its pattern's (zelk_gtest_line).
    static bool add(const char* prefix, const char* suite, const char* names, const char* file,
                    int /*line*/) {
        const std::vector<std::string> test_names = split_test_names(names);
        // An empty prefix must not leave a leading slash: prefix My and suite Q give My/Q, no
        // prefix gives Q. add_type then appends the type's name, as in My/Q/0.
        const std::string base =
            std::string(prefix).empty() ? std::string(suite) : std::string(prefix) + "/" + suite;
        int index = 0;
        (add_type<Ts>(index++, base, test_names, file), ...);
        return true;
    }
    template <class T>
    static void add_type(int index, const std::string& base, const std::vector<std::string>& names,
                         const char* file) {
        // Pairs names with patterns by position, as the fold visits Tests in order: with names
        // Push and Pop, the first pattern takes names[0] and the second names[1]. It restarts for
        // each type, and the bound check substitutes a question mark if the names run out.
        std::size_t k = 0;
        (add_test(TestDefinition{base + "/" + Names::template GetName<T>(index),
                                 k < names.size() ? names[k++] : std::string("?"),
                                 ::zelk::type_name<T>(), "", nullptr, file,
                                 Tests<T>::zelk_gtest_line, suite_hooks<Tests<T>>(),
                                 []() -> Test* { return new Tests<T>(); }}),
         ...);
    }
};

} // namespace internal
} // namespace testing

// NOLINTBEGIN(bugprone-macro-parentheses): the macros take names of suites and tests.

#define TYPED_TEST_SUITE(suite, types, ...)                                                        \
    using zelk_gtest_types_##suite = ::testing::internal::TypeList<types>::type;                   \
    using zelk_gtest_type_names_##suite = ::testing::internal::TypeNamesSelect<__VA_ARGS__>::type
#define TYPED_TEST_CASE TYPED_TEST_SUITE

// The class and its TestBody are declared before the registration uses them, and the body's
// signature comes last so that the braces after the macro become its definition. The fixture is a
// dependent base, so a body reaches inherited members through this-> or TestFixture::.
#define TYPED_TEST(suite, name)                                                                    \
    template <class gtest_TypeParam_>                                                              \
    class ZELK_GTEST_CLASS(suite, name) : public suite<gtest_TypeParam_> {                         \
        ZELK_GTEST_HOOKS(ZELK_GTEST_CLASS(suite, name))                                            \
                                                                                                   \
    private:                                                                                       \
        using TestFixture = suite<gtest_TypeParam_>;                                               \
        using TypeParam = gtest_TypeParam_;                                                        \
        void TestBody() override;                                                                  \
    };                                                                                             \
    [[maybe_unused]] static const bool zelk_gtest_typed_##suite##_##name =                         \
        ::testing::internal::TypedRegistrar<ZELK_GTEST_CLASS(suite, name),                         \
                                            zelk_gtest_types_##suite,                              \
                                            zelk_gtest_type_names_##suite>::add(#suite, #name,     \
                                                                                __FILE__,          \
                                                                                __LINE__);         \
    template <class gtest_TypeParam_>                                                              \
    void ZELK_GTEST_CLASS(suite, name)<gtest_TypeParam_>::TestBody()

// Nothing needs declaring, since patterns name the fixture template directly; the static_assert
// only absorbs the semicolon after the macro.
#define TYPED_TEST_SUITE_P(suite) static_assert(true, "")
#define TYPED_TEST_CASE_P TYPED_TEST_SUITE_P

// Each suite has its own namespace, so two suites can both have a pattern called Push.
// zelk_gtest_line is public because the registrar reads it from outside the class.
#define TYPED_TEST_P(suite, name)                                                                  \
    namespace zelk_gtest_suite_##suite {                                                           \
        template <class gtest_TypeParam_>                                                          \
        class name : public suite<gtest_TypeParam_> {                                              \
            ZELK_GTEST_HOOKS(name)                                                                 \
                                                                                                   \
        public:                                                                                    \
            /* Where the pattern is defined: its tests' line, as GoogleTest reports it. */         \
            static constexpr int zelk_gtest_line = __LINE__;                                       \
                                                                                                   \
        private:                                                                                   \
            using TestFixture = suite<gtest_TypeParam_>;                                           \
            using TypeParam = gtest_TypeParam_;                                                    \
            void TestBody() override;                                                              \
        };                                                                                         \
    }                                                                                              \
    template <class gtest_TypeParam_>                                                              \
    void zelk_gtest_suite_##suite::name<gtest_TypeParam_>::TestBody()

// Stores the same argument list twice, as templates and as text, which keeps the two in the same
// order for add_type. The listed patterns must already be defined, and one that is not listed gets
// no tests.
#define REGISTER_TYPED_TEST_SUITE_P(suite, ...)                                                    \
    namespace zelk_gtest_suite_##suite {                                                           \
        using zelk_gtest_all_tests = ::testing::internal::Templates<__VA_ARGS__>;                  \
        inline constexpr const char zelk_gtest_test_names[] = #__VA_ARGS__;                        \
    }                                                                                              \
    static_assert(true, "")
#define REGISTER_TYPED_TEST_CASE_P REGISTER_TYPED_TEST_SUITE_P

// The prefix and suite form the variable's name, so each pair can be used once per scope. A type
// list containing commas needs an alias first, because the preprocessor would split Types<int,
// char> into two arguments.
#define INSTANTIATE_TYPED_TEST_SUITE_P(prefix, suite, types, ...)                                  \
    [[maybe_unused]] static const bool zelk_gtest_typed_instance_##prefix##_##suite =              \
        ::testing::internal::TypedPatternRegistrar<                                                \
            zelk_gtest_suite_##suite::zelk_gtest_all_tests,                                        \
            ::testing::internal::TypeList<types>::type,                                            \
            ::testing::internal::TypeNamesSelect<__VA_ARGS__>::type>::                             \
            add(#prefix, #suite, zelk_gtest_suite_##suite::zelk_gtest_test_names, __FILE__,        \
                __LINE__)
#define INSTANTIATE_TYPED_TEST_CASE_P INSTANTIATE_TYPED_TEST_SUITE_P
// NOLINTEND(bugprone-macro-parentheses)
