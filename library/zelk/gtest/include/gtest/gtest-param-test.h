/*
 * Collects test patterns and parameter sources separately during static initialisation and
 * multiplies them later. TEST_P and INSTANTIATE_TEST_SUITE_P both reach the one ParamSuite of
 * their fixture through param_suite and append a record to it, so either may come first. An
 * instantiation stores only function pointers; expand() calls them, and there Values and Combine
 * convert to a ParamGenerator of the fixture's ParamType. Each resulting test carries its
 * parameter as an untyped shared pointer, which GetParam() casts back to the fixture's type.
 */
#pragma once
/// Value-parameterised tests: the parameter generators (Values, ValuesIn, Range, Bool,
/// Combine), the names of the instances, TEST_P and INSTANTIATE_TEST_SUITE_P. A
/// parameterised suite's tests are made when the tests are run (RUN_ALL_TESTS), one
/// per pattern and parameter of each instantiation.

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "zelk/panic.hpp"
#include "gtest/gtest-printers.h"
#include "gtest/internal/gtest-internal.h"

namespace testing {

template <class T>
class WithParamInterface {
public:
    using ParamType = T;
    virtual ~WithParamInterface() = default;
    /// The parameter of the running test.
    static const ParamType& GetParam();
};

template <class T>
struct TestParamInfo {
    TestParamInfo(const T& a_param, std::size_t an_index) : param(a_param), index(an_index) {}
    T param;
    std::size_t index;
};

// Usable only where the printed value is itself a valid instance name: the integer 5 gives "5",
// but -1 has a hyphen and a std::string prints with quotes, so check_param_name refuses both.
struct PrintToStringParamName {
    template <class T>
    std::string operator()(const TestParamInfo<T>& info) const {
        return PrintToString(info.param);
    }
};

namespace internal {

// Parameter generators. A generator becomes the list of a fixture's parameters when
// the tests are expanded.
template <class T>
class ParamGenerator {
public:
    using value_type = T;
    ParamGenerator() = default;
    explicit ParamGenerator(std::vector<T> values) : values_(std::move(values)) {}
    typename std::vector<T>::const_iterator begin() const { return values_.begin(); }
    typename std::vector<T>::const_iterator end() const { return values_.end(); }
    const std::vector<T>& values() const { return values_; }

private:
    std::vector<T> values_;
};

// Holds the arguments of Values in their own types until the parameter type is known. Values("a",
// "b") stores two const char*, and the conversion to ParamGenerator<std::string> then builds the
// strings.
template <class... Ts>
class ValueArray {
public:
    explicit ValueArray(Ts... values) : values_(std::move(values)...) {}
    template <class T>
    operator ParamGenerator<T>() const { // NOLINT: converts to any parameter type
        std::vector<T> values;
        // The comma fold pushes in argument order, which fixes the index of each parameter. The
        // static_cast also lets explicit conversions to T through.
        std::apply([&values](const auto&... v) { (values.push_back(static_cast<T>(v)), ...); },
                   values_);
        return ParamGenerator<T>(std::move(values));
    }

private:
    std::tuple<Ts...> values_;
};

// Keeps the generators of Combine unconverted, because the element types come only from the tuple
// that the target ParamGenerator names.
template <class... Gs>
class CartesianProduct {
public:
    explicit CartesianProduct(Gs... generators) : generators_(std::move(generators)...) {}
    template <class... Ts>
    operator ParamGenerator<std::tuple<Ts...>>() const { // NOLINT
        static_assert(sizeof...(Ts) == sizeof...(Gs), "Combine: one generator per element");
        return product<Ts...>(std::index_sequence_for<Ts...>{});
    }

private:
    template <class... Ts, std::size_t... I>
    ParamGenerator<std::tuple<Ts...>> product(std::index_sequence<I...>) const {
        // Each converted generator is a temporary and values() refers into it, so the lists copy
        // the vectors before the temporaries die at the end of this statement.
        const std::tuple<std::vector<Ts>...> lists{
            static_cast<ParamGenerator<Ts>>(std::get<I>(generators_)).values()...};
        std::vector<std::tuple<Ts...>> out;
        // One empty list makes the total zero; the loop is then skipped and no remainder by a zero
        // size is taken.
        std::size_t total = (std::size_t{1} * ... * std::get<I>(lists).size());
        for (std::size_t n = 0; n < total; ++n) {
            // The last generator varies fastest.
            std::size_t indices[sizeof...(Ts)] = {};
            std::size_t rest = n;
            const std::size_t sizes[] = {std::get<I>(lists).size()...};
            // Reads n as a mixed-radix number whose last digit is the least significant. With
            // sizes 2 and 3, n = 4 gives 4 % 3 = 1 for the last index, leaves 4 / 3 = 1, and gives
            // 1 % 2 = 1 for the first.
            for (std::size_t k = sizeof...(Ts); k-- > 0;) {
                indices[k] = rest % sizes[k];
                rest /= sizes[k];
            }
            out.emplace_back(std::get<I>(lists)[indices[I]]...);
        }
        return ParamGenerator<std::tuple<Ts...>>(std::move(out));
    }

    std::tuple<Gs...> generators_;
};

struct DefaultParamName {
    template <class T>
    std::string operator()(const TestParamInfo<T>& info) const {
        return std::to_string(info.index);
    }
};

// Deducing Namer lets the instantiation macro accept a function, a lambda or a function object, as
// long as it can be called through a const reference.
template <class T, class Namer>
std::string param_name(const TestParamInfo<T>& info, const Namer& namer) {
    return namer(info);
}

/// Whether an instance's name is made of letters, digits and underscores; when it is
/// not, says so on stderr.
bool check_param_name(const std::string& name, const std::string& suite, const char* file,
                      int line);

// Gathers the patterns and instantiations of one fixture. The constructor hands its own address to
// the deferred suites, so the object must neither move nor die before they are expanded.
template <class Fixture>
class ParamSuite : public DeferredSuite {
public:
    using P = typename Fixture::ParamType;
    struct Pattern {
        std::string name;
        const char* file;
        int line;
        SuiteHooks hooks;
        std::function<Test*()> factory;
    };
    struct Instantiation {
        std::string prefix;
        // A plain function rather than a list, so the user's generator expression is not evaluated
        // during static initialisation.
        ParamGenerator<P> (*generator)();
        std::string (*namer)(const TestParamInfo<P>&);
        const char* file;
        int line;
    };

    explicit ParamSuite(const char* suite) : suite_(suite) { add_deferred_suite(this); }

    // Returns true only so that the call can initialise a namespace-scope constant, which is what
    // runs the registration; add_instantiation does the same.
    bool add_pattern(Pattern pattern) {
        patterns_.push_back(std::move(pattern));
        return true;
    }
    bool add_instantiation(Instantiation instantiation) {
        instantiations_.push_back(std::move(instantiation));
        return true;
    }

    // Gives false at the first refused name. Names are all checked before the first add_test, so a
    // refusal leaves none of this suite's tests added. Records are kept afterwards, so a second
    // call would add the same tests again.
    bool expand() override {
        // The values of every instantiation first (each generator runs once), then the
        // tests in GoogleTest's order: pattern by pattern, each across the instances.
        struct Instance {
            std::string suite;
            std::string name;
            std::shared_ptr<const P> param;
        };
        std::vector<Instance> instances;
        for (const Instantiation& instantiation : instantiations_) {
            const ParamGenerator<P> generator = instantiation.generator();
            // With prefix P, suite S, pattern N and the default namer, the first test is N/0 in
            // suite P/S; an empty prefix leaves the suite name as S.
            const std::string suite =
                instantiation.prefix.empty() ? suite_ : instantiation.prefix + "/" + suite_;
            // Restarts for each instantiation, so default names repeat between them and the prefix
            // tells the tests apart.
            std::size_t index = 0;
            for (const P& value : generator) {
                std::string name = instantiation.namer(TestParamInfo<P>(value, index));
                if (!check_param_name(name, suite, instantiation.file, instantiation.line)) {
                    return false;
                }
                // The parameter is copied once here and shared by every pattern: two patterns over
                // three values make six tests but three parameter objects.
                instances.push_back(
                    Instance{suite, std::move(name), std::make_shared<const P>(value)});
                ++index;
            }
        }
        for (const Pattern& pattern : patterns_) {
            for (const Instance& instance : instances) {
                add_test(TestDefinition{instance.suite, pattern.name + "/" + instance.name, "",
                                        PrintToString(*instance.param), instance.param,
                                        pattern.file, pattern.line, pattern.hooks,
                                        pattern.factory});
            }
        }
        return true;
    }

private:
    std::string suite_;
    std::vector<Pattern> patterns_;
    std::vector<Instantiation> instantiations_;
};

// One object per fixture type, made on first use so that registration works whichever static
// initialiser runs first. It is never deleted, which keeps the registered address valid, and later
// calls ignore their suite argument.
template <class Fixture>
ParamSuite<Fixture>& param_suite(const char* suite) {
    static ParamSuite<Fixture>* instance = new ParamSuite<Fixture>(suite);
    return *instance;
}

} // namespace internal

template <class T>
const T& WithParamInterface<T>::GetParam() {
    const void* param = internal::current_param();
    if (param == nullptr) {
        ::zelk::panic("GetParam() called outside a parameterised test");
    }
    // The cast is unchecked: T must be exactly the ParamType under which expand() stored the
    // value.
    return *static_cast<const T*>(param);
}

// An empty list is allowed: it yields no instances, and so no tests.
inline ::testing::internal::ValueArray<> Values() {
    return ::testing::internal::ValueArray<>();
}
template <class... Ts>
internal::ValueArray<Ts...> Values(Ts... values) {
    return internal::ValueArray<Ts...>(std::move(values)...);
}

template <class Iterator>
internal::ParamGenerator<typename std::iterator_traits<Iterator>::value_type>
ValuesIn(Iterator begin, Iterator end) {
    using T = typename std::iterator_traits<Iterator>::value_type;
    return internal::ParamGenerator<T>(std::vector<T>(begin, end));
}
// Takes every element of the array, so a string literal also contributes its terminating NUL.
template <class T, std::size_t N>
internal::ParamGenerator<T> ValuesIn(const T (&array)[N]) {
    return ValuesIn(array, array + N);
}
template <class Container>
internal::ParamGenerator<typename Container::value_type> ValuesIn(const Container& container) {
    return ValuesIn(container.begin(), container.end());
}

// The end is excluded: Range(0, 10, 3) gives 0, 3, 6, 9, and a start not below the end gives
// nothing. The step must move the value towards the end, or the loop does not finish. The cast
// brings the sum back to T where the addition promotes it, as short becomes int.
template <class T, class Step>
internal::ParamGenerator<T> Range(T start, T end, Step step) {
    std::vector<T> values;
    for (T value = start; value < end; value = static_cast<T>(value + step)) {
        values.push_back(value);
    }
    return internal::ParamGenerator<T>(std::move(values));
}
template <class T>
internal::ParamGenerator<T> Range(T start, T end) {
    return Range(start, end, 1);
}

inline internal::ParamGenerator<bool> Bool() {
    return internal::ParamGenerator<bool>(std::vector<bool>{false, true});
}

template <class... Gs>
internal::CartesianProduct<Gs...> Combine(const Gs&... generators) {
    return internal::CartesianProduct<Gs...>(generators...);
}

} // namespace testing

// NOLINTBEGIN(bugprone-macro-parentheses): the macros take names of suites and tests.

#define TEST_P(suite, name)                                                                        \
    ZELK_GTEST_TEST_CLASS(suite, name, suite);                                                     \
    const bool ZELK_GTEST_CLASS(suite, name)::zelk_gtest_registered =                              \
        ::testing::internal::param_suite<suite>(#suite).add_pattern(                               \
            {#name, __FILE__, __LINE__,                                                            \
             ::testing::internal::suite_hooks<ZELK_GTEST_CLASS(suite, name)>(),                    \
             []() -> ::testing::Test* { return new ZELK_GTEST_CLASS(suite, name)(); }});           \
    void ZELK_GTEST_CLASS(suite, name)::TestBody()

// These two pick the generator and the optional namer from the macro's trailing arguments. The
// caller appends the default namer after them, so it is second only when none was given; the final
// unused keeps the variadic part from being empty.
#define ZELK_GTEST_FIRST(first, ...) first
#define ZELK_GTEST_SECOND(first, second, ...) second

// Commas inside parentheses are protected, but those inside braces or template angle brackets
// alone split the argument, so a generator or namer containing them needs enclosing parentheses.
#define INSTANTIATE_TEST_SUITE_P(prefix, suite, ...)                                               \
    static ::testing::internal::ParamGenerator<suite::ParamType>                                   \
        zelk_gtest_generator_##prefix##_##suite() {                                                \
        return ZELK_GTEST_FIRST(__VA_ARGS__, unused);                                              \
    }                                                                                              \
    static std::string zelk_gtest_namer_##prefix##_##suite(                                        \
        const ::testing::TestParamInfo<suite::ParamType>& info) {                                  \
        return ::testing::internal::param_name(                                                    \
            info,                                                                                  \
            ZELK_GTEST_SECOND(__VA_ARGS__, ::testing::internal::DefaultParamName(), unused));      \
    }                                                                                              \
    [[maybe_unused]] static const bool zelk_gtest_instantiated_##prefix##_##suite =                \
        ::testing::internal::param_suite<suite>(#suite).add_instantiation(                         \
            {#prefix, &zelk_gtest_generator_##prefix##_##suite,                                    \
             &zelk_gtest_namer_##prefix##_##suite, __FILE__, __LINE__})
#define INSTANTIATE_TEST_CASE_P INSTANTIATE_TEST_SUITE_P
// Checks nothing and ignores the suite; the static_assert merely gives the caller's semicolon a
// declaration to end.
#define GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite) static_assert(true, "")
// NOLINTEND(bugprone-macro-parentheses)
