#pragma once
/// MOCK_METHOD(ReturnType, Name, (Args...), (Specs...)), the older MOCK_METHODn /
/// MOCK_CONST_METHODn, and MockFunction<F>. A target gets this header as
/// <gmock/gmock-function-mocker.h> only by linking zelk::gmock.
///
/// A type with a comma at its top level (std::map<int, int>) is written in
/// parentheses, as gMock asks; the parentheses are taken off here.

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "gmock/gmock-spec-builders.h"

namespace testing::internal {

/// The parts of a function type.
template <class F>
struct Function;
template <class R, class... A>
struct Function<R(A...)> {
    using Result = R;
    using ArgumentTuple = std::tuple<A...>;
    using ArgumentMatcherTuple = std::tuple<Matcher<A>...>;
    using MakeResultVoid = void(A...);
    static constexpr std::size_t ArgumentCount = sizeof...(A);
    template <std::size_t I>
    using Arg = std::tuple_element<I, std::tuple<A...>>;
};

template <std::size_t I, class F>
using mock_arg_t = typename Function<F>::template Arg<I>::type;
template <class F>
using mock_result_t = typename Function<F>::Result;

} // namespace testing::internal

// The preprocessor's tools: counting, taking parentheses off, repeating.
#define ZELK_PP_CAT(a, b) ZELK_PP_CAT_I(a, b)
#define ZELK_PP_CAT_I(a, b) a##b
#define ZELK_PP_UNPAREN(...) __VA_ARGS__
#define ZELK_PP_NARG(...) ZELK_PP_NARG_X(__VA_ARGS__)
#define ZELK_PP_NARG_X(...)                                                                        \
    ZELK_PP_NARG_I(__VA_ARGS__ __VA_OPT__(, ) 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define ZELK_PP_NARG_I(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, n, ...) n
// Whether x starts with parentheses; x without them.
#define ZELK_PP_IS_PAREN(x) ZELK_PP_IS_PAREN_CHECK(ZELK_PP_IS_PAREN_PROBE x)
#define ZELK_PP_IS_PAREN_PROBE(...) ~, 1,
#define ZELK_PP_IS_PAREN_CHECK(...) ZELK_PP_IS_PAREN_SECOND(__VA_ARGS__, 0, )
#define ZELK_PP_IS_PAREN_SECOND(a, b, ...) b
#define ZELK_PP_STRIP(x) ZELK_PP_CAT(ZELK_PP_STRIP_, ZELK_PP_IS_PAREN(x)) x
#define ZELK_PP_STRIP_1(...) __VA_ARGS__
#define ZELK_PP_STRIP_0
// m(x) for each argument, sep() between them.
#define ZELK_PP_EMPTY()
#define ZELK_PP_COMMA() ,
#define ZELK_PP_FOR_EACH(m, sep, ...)                                                              \
    ZELK_PP_CAT(ZELK_PP_FE_, ZELK_PP_NARG(__VA_ARGS__))(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_0(m, sep, ...)
#define ZELK_PP_FE_1(m, sep, x) m(x)
#define ZELK_PP_FE_2(m, sep, x, ...) m(x) sep() ZELK_PP_FE_1(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_3(m, sep, x, ...) m(x) sep() ZELK_PP_FE_2(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_4(m, sep, x, ...) m(x) sep() ZELK_PP_FE_3(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_5(m, sep, x, ...) m(x) sep() ZELK_PP_FE_4(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_6(m, sep, x, ...) m(x) sep() ZELK_PP_FE_5(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_7(m, sep, x, ...) m(x) sep() ZELK_PP_FE_6(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_8(m, sep, x, ...) m(x) sep() ZELK_PP_FE_7(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_9(m, sep, x, ...) m(x) sep() ZELK_PP_FE_8(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_10(m, sep, x, ...) m(x) sep() ZELK_PP_FE_9(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_11(m, sep, x, ...) m(x) sep() ZELK_PP_FE_10(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_12(m, sep, x, ...) m(x) sep() ZELK_PP_FE_11(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_13(m, sep, x, ...) m(x) sep() ZELK_PP_FE_12(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_14(m, sep, x, ...) m(x) sep() ZELK_PP_FE_13(m, sep, __VA_ARGS__)
#define ZELK_PP_FE_15(m, sep, x, ...) m(x) sep() ZELK_PP_FE_14(m, sep, __VA_ARGS__)
// m(0, d) ... m(n - 1, d).
#define ZELK_PP_REPEAT(n, m, d) ZELK_PP_CAT(ZELK_PP_RP_, n)(m, d)
#define ZELK_PP_RP_0(m, d)
#define ZELK_PP_RP_1(m, d) m(0, d)
#define ZELK_PP_RP_2(m, d) ZELK_PP_RP_1(m, d), m(1, d)
#define ZELK_PP_RP_3(m, d) ZELK_PP_RP_2(m, d), m(2, d)
#define ZELK_PP_RP_4(m, d) ZELK_PP_RP_3(m, d), m(3, d)
#define ZELK_PP_RP_5(m, d) ZELK_PP_RP_4(m, d), m(4, d)
#define ZELK_PP_RP_6(m, d) ZELK_PP_RP_5(m, d), m(5, d)
#define ZELK_PP_RP_7(m, d) ZELK_PP_RP_6(m, d), m(6, d)
#define ZELK_PP_RP_8(m, d) ZELK_PP_RP_7(m, d), m(7, d)
#define ZELK_PP_RP_9(m, d) ZELK_PP_RP_8(m, d), m(8, d)
#define ZELK_PP_RP_10(m, d) ZELK_PP_RP_9(m, d), m(9, d)
#define ZELK_PP_RP_11(m, d) ZELK_PP_RP_10(m, d), m(10, d)
#define ZELK_PP_RP_12(m, d) ZELK_PP_RP_11(m, d), m(11, d)
#define ZELK_PP_RP_13(m, d) ZELK_PP_RP_12(m, d), m(12, d)
#define ZELK_PP_RP_14(m, d) ZELK_PP_RP_13(m, d), m(13, d)
#define ZELK_PP_RP_15(m, d) ZELK_PP_RP_14(m, d), m(14, d)

// The specifiers, each in the place C++ gives it. `noexcept` may have an operand,
// so it is told from the others by what it leaves when pasted to a prefix (a comma).
#define ZELK_PP_HAS_COMMA(...) ZELK_PP_HAS_COMMA_I(__VA_ARGS__, 1, 0, ~)
#define ZELK_PP_HAS_COMMA_I(a, b, c, ...) c
#define ZELK_GMOCK_NOEXCEPT_DETECT_noexcept ,
#define ZELK_GMOCK_IS_NOEXCEPT(spec)                                                               \
    ZELK_PP_HAS_COMMA(ZELK_PP_CAT(ZELK_GMOCK_NOEXCEPT_DETECT_, spec))
#define ZELK_GMOCK_SPEC_PART(kind, spec)                                                           \
    ZELK_PP_CAT(ZELK_GMOCK_SPEC_PART_, ZELK_GMOCK_IS_NOEXCEPT(spec))(kind, spec)
#define ZELK_GMOCK_SPEC_PART_1(kind, spec) ZELK_PP_CAT(ZELK_GMOCK_NOEXCEPT_PART_, kind)(spec)
#define ZELK_GMOCK_SPEC_PART_0(kind, spec) ZELK_PP_CAT(ZELK_GMOCK_##kind##_OF_, spec)
#define ZELK_GMOCK_NOEXCEPT_PART_CONST(spec)
#define ZELK_GMOCK_NOEXCEPT_PART_CONSTID(spec)
#define ZELK_GMOCK_NOEXCEPT_PART_REF(spec)
#define ZELK_GMOCK_NOEXCEPT_PART_NOEXCEPT(spec) spec
#define ZELK_GMOCK_NOEXCEPT_PART_OVERRIDE(spec)
#define ZELK_GMOCK_CONST_OF(spec) ZELK_GMOCK_SPEC_PART(CONST, spec)
#define ZELK_GMOCK_CONSTID_OF(spec) ZELK_GMOCK_SPEC_PART(CONSTID, spec)
#define ZELK_GMOCK_CONSTID_OF_const c
#define ZELK_GMOCK_CONSTID_OF_override
#define ZELK_GMOCK_CONSTID_OF_final
#define ZELK_GMOCK_CONSTID_OF_ref(r)
#define ZELK_GMOCK_CONSTID_OF_Calltype(c)
#define ZELK_GMOCK_REF_OF(spec) ZELK_GMOCK_SPEC_PART(REF, spec)
#define ZELK_GMOCK_NOEXCEPT_OF(spec) ZELK_GMOCK_SPEC_PART(NOEXCEPT, spec)
#define ZELK_GMOCK_OVERRIDE_OF(spec) ZELK_GMOCK_SPEC_PART(OVERRIDE, spec)
#define ZELK_GMOCK_CONST_OF_const const
#define ZELK_GMOCK_CONST_OF_override
#define ZELK_GMOCK_CONST_OF_final
#define ZELK_GMOCK_CONST_OF_ref(r)
#define ZELK_GMOCK_CONST_OF_Calltype(c)
#define ZELK_GMOCK_REF_OF_const
#define ZELK_GMOCK_REF_OF_override
#define ZELK_GMOCK_REF_OF_final
#define ZELK_GMOCK_REF_OF_ref(r) r
#define ZELK_GMOCK_REF_OF_Calltype(c)
#define ZELK_GMOCK_NOEXCEPT_OF_const
#define ZELK_GMOCK_NOEXCEPT_OF_override
#define ZELK_GMOCK_NOEXCEPT_OF_final
#define ZELK_GMOCK_NOEXCEPT_OF_ref(r)
#define ZELK_GMOCK_NOEXCEPT_OF_Calltype(c)
#define ZELK_GMOCK_OVERRIDE_OF_const
#define ZELK_GMOCK_OVERRIDE_OF_override override
#define ZELK_GMOCK_OVERRIDE_OF_final final
#define ZELK_GMOCK_OVERRIDE_OF_ref(r)
#define ZELK_GMOCK_OVERRIDE_OF_Calltype(c)

#define ZELK_GMOCK_PARAM(i, sig) ::testing::internal::mock_arg_t<i, ZELK_PP_UNPAREN sig> gmock_a##i
#define ZELK_GMOCK_FORWARD(i, sig)                                                                 \
    ::std::forward<::testing::internal::mock_arg_t<i, ZELK_PP_UNPAREN sig>>(gmock_a##i)
#define ZELK_GMOCK_MATCHER_PARAM(i, sig)                                                           \
    const ::testing::Matcher<::testing::internal::mock_arg_t<i, ZELK_PP_UNPAREN sig>>& gmock_a##i
#define ZELK_GMOCK_MATCHER_ARG(i, sig) gmock_a##i
#define ZELK_GMOCK_ANY_ARG(i, sig)                                                                 \
    ::testing::A<::testing::internal::mock_arg_t<i, ZELK_PP_UNPAREN sig>>()

// The mock function, the spec function EXPECT_CALL calls (with matchers, or with none
// for any arguments) and the bookkeeping `mocker`, named after the arity, the
// constness and the line (one macro may define several overloads on one line).
#define ZELK_GMOCK_MOCKER_NAME(name, n, constid)                                                   \
    ZELK_PP_CAT(ZELK_PP_CAT(ZELK_PP_CAT(gmock_##name##_, n), constid), ZELK_PP_CAT(_, __LINE__))
// `name` and `mocker` name members and cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZELK_GMOCK_METHOD_IMPL(name, n, sig, constness, ref, noexcept_spec, override_spec, mocker) \
    ::testing::internal::mock_result_t<ZELK_PP_UNPAREN sig> name(                                  \
        ZELK_PP_REPEAT(n, ZELK_GMOCK_PARAM, sig)) constness ref noexcept_spec override_spec {      \
        mocker.SetOwnerAndName(this, #name);                                                       \
        return mocker.Invoke(ZELK_PP_REPEAT(n, ZELK_GMOCK_FORWARD, sig));                          \
    }                                                                                              \
    ::testing::internal::MockSpec<ZELK_PP_UNPAREN sig> gmock_##name(                               \
        ZELK_PP_REPEAT(n, ZELK_GMOCK_MATCHER_PARAM, sig)) constness ref {                          \
        mocker.RegisterOwner(this);                                                                \
        return mocker.With(ZELK_PP_REPEAT(n, ZELK_GMOCK_MATCHER_ARG, sig));                        \
    }                                                                                              \
    ::testing::internal::MockSpec<ZELK_PP_UNPAREN sig> gmock_##name(                               \
        const ::testing::internal::WithoutMatchers&,                                               \
        const ::testing::internal::Function<ZELK_PP_UNPAREN sig>*) constness ref {                 \
        mocker.RegisterOwner(this);                                                                \
        return mocker.With(ZELK_PP_REPEAT(n, ZELK_GMOCK_ANY_ARG, sig));                            \
    }                                                                                              \
    mutable ::testing::internal::FunctionMocker<ZELK_PP_UNPAREN sig> mocker
// NOLINTEND(bugprone-macro-parentheses)

#define ZELK_GMOCK_METHOD_4(result, name, args, specs)                                             \
    ZELK_GMOCK_METHOD_IMPL(                                                                        \
        name, ZELK_PP_NARG(ZELK_PP_UNPAREN args),                                                  \
        (::std::type_identity_t<ZELK_PP_STRIP(result)>(                                            \
            ZELK_PP_FOR_EACH(ZELK_PP_STRIP, ZELK_PP_COMMA, ZELK_PP_UNPAREN args))),                \
        ZELK_PP_FOR_EACH(ZELK_GMOCK_CONST_OF, ZELK_PP_EMPTY, ZELK_PP_UNPAREN specs),               \
        ZELK_PP_FOR_EACH(ZELK_GMOCK_REF_OF, ZELK_PP_EMPTY, ZELK_PP_UNPAREN specs),                 \
        ZELK_PP_FOR_EACH(ZELK_GMOCK_NOEXCEPT_OF, ZELK_PP_EMPTY, ZELK_PP_UNPAREN specs),            \
        ZELK_PP_FOR_EACH(ZELK_GMOCK_OVERRIDE_OF, ZELK_PP_EMPTY, ZELK_PP_UNPAREN specs),            \
        ZELK_GMOCK_MOCKER_NAME(                                                                    \
            name, ZELK_PP_NARG(ZELK_PP_UNPAREN args),                                              \
            ZELK_PP_FOR_EACH(ZELK_GMOCK_CONSTID_OF, ZELK_PP_EMPTY, ZELK_PP_UNPAREN specs)))
#define ZELK_GMOCK_METHOD_3(result, name, args) ZELK_GMOCK_METHOD_4(result, name, args, ())
#define MOCK_METHOD(...) ZELK_PP_CAT(ZELK_GMOCK_METHOD_, ZELK_PP_NARG(__VA_ARGS__))(__VA_ARGS__)

// MOCK_METHODn(Name, Signature) and its const and template forms.
#define ZELK_GMOCK_LEGACY(n, constness, name, ...)                                                 \
    ZELK_GMOCK_METHOD_IMPL(                                                                        \
        name, n, (__VA_ARGS__), constness, , , ,                                                   \
        ZELK_GMOCK_MOCKER_NAME(name, n, ZELK_PP_CAT(ZELK_GMOCK_LEGACY_ID_, constness)))
#define ZELK_GMOCK_LEGACY_ID_
#define ZELK_GMOCK_LEGACY_ID_const c
#define MOCK_METHOD0(m, ...) ZELK_GMOCK_LEGACY(0, , m, __VA_ARGS__)
#define MOCK_METHOD1(m, ...) ZELK_GMOCK_LEGACY(1, , m, __VA_ARGS__)
#define MOCK_METHOD2(m, ...) ZELK_GMOCK_LEGACY(2, , m, __VA_ARGS__)
#define MOCK_METHOD3(m, ...) ZELK_GMOCK_LEGACY(3, , m, __VA_ARGS__)
#define MOCK_METHOD4(m, ...) ZELK_GMOCK_LEGACY(4, , m, __VA_ARGS__)
#define MOCK_METHOD5(m, ...) ZELK_GMOCK_LEGACY(5, , m, __VA_ARGS__)
#define MOCK_METHOD6(m, ...) ZELK_GMOCK_LEGACY(6, , m, __VA_ARGS__)
#define MOCK_METHOD7(m, ...) ZELK_GMOCK_LEGACY(7, , m, __VA_ARGS__)
#define MOCK_METHOD8(m, ...) ZELK_GMOCK_LEGACY(8, , m, __VA_ARGS__)
#define MOCK_METHOD9(m, ...) ZELK_GMOCK_LEGACY(9, , m, __VA_ARGS__)
#define MOCK_METHOD10(m, ...) ZELK_GMOCK_LEGACY(10, , m, __VA_ARGS__)
#define MOCK_CONST_METHOD0(m, ...) ZELK_GMOCK_LEGACY(0, const, m, __VA_ARGS__)
#define MOCK_CONST_METHOD1(m, ...) ZELK_GMOCK_LEGACY(1, const, m, __VA_ARGS__)
#define MOCK_CONST_METHOD2(m, ...) ZELK_GMOCK_LEGACY(2, const, m, __VA_ARGS__)
#define MOCK_CONST_METHOD3(m, ...) ZELK_GMOCK_LEGACY(3, const, m, __VA_ARGS__)
#define MOCK_CONST_METHOD4(m, ...) ZELK_GMOCK_LEGACY(4, const, m, __VA_ARGS__)
#define MOCK_CONST_METHOD5(m, ...) ZELK_GMOCK_LEGACY(5, const, m, __VA_ARGS__)
#define MOCK_CONST_METHOD6(m, ...) ZELK_GMOCK_LEGACY(6, const, m, __VA_ARGS__)
#define MOCK_CONST_METHOD7(m, ...) ZELK_GMOCK_LEGACY(7, const, m, __VA_ARGS__)
#define MOCK_CONST_METHOD8(m, ...) ZELK_GMOCK_LEGACY(8, const, m, __VA_ARGS__)
#define MOCK_CONST_METHOD9(m, ...) ZELK_GMOCK_LEGACY(9, const, m, __VA_ARGS__)
#define MOCK_CONST_METHOD10(m, ...) ZELK_GMOCK_LEGACY(10, const, m, __VA_ARGS__)
#define MOCK_METHOD0_T MOCK_METHOD0
#define MOCK_METHOD1_T MOCK_METHOD1
#define MOCK_METHOD2_T MOCK_METHOD2
#define MOCK_METHOD3_T MOCK_METHOD3
#define MOCK_METHOD4_T MOCK_METHOD4
#define MOCK_METHOD5_T MOCK_METHOD5
#define MOCK_CONST_METHOD0_T MOCK_CONST_METHOD0
#define MOCK_CONST_METHOD1_T MOCK_CONST_METHOD1
#define MOCK_CONST_METHOD2_T MOCK_CONST_METHOD2
#define MOCK_CONST_METHOD3_T MOCK_CONST_METHOD3
#define MOCK_CONST_METHOD4_T MOCK_CONST_METHOD4
#define MOCK_CONST_METHOD5_T MOCK_CONST_METHOD5

namespace testing {

namespace internal {

template <class F>
class MockFunction;

/// A mock of a free function: Call(), and AsStdFunction() for the code under test.
template <class R, class... Args>
class MockFunction<R(Args...)> {
public:
    MockFunction() = default;
    MockFunction(const MockFunction&) = delete;
    MockFunction& operator=(const MockFunction&) = delete;

    std::function<R(Args...)> AsStdFunction() {
        return [this](Args... args) -> R { return this->Call(std::forward<Args>(args)...); };
    }
    R Call(Args... args) {
        mocker_.SetOwnerAndName(this, "Call");
        return mocker_.Invoke(std::forward<Args>(args)...);
    }
    MockSpec<R(Args...)> gmock_Call(const Matcher<Args>&... m) {
        mocker_.RegisterOwner(this);
        return mocker_.With(m...);
    }
    MockSpec<R(Args...)> gmock_Call(const WithoutMatchers& /*unused*/, R (* /*unused*/)(Args...)) {
        return gmock_Call(A<Args>()...);
    }

private:
    FunctionMocker<R(Args...)> mocker_;
};

/// The function type a MockFunction is given: R(Args...) itself, or a callable
/// wrapper of one (std::function<R(Args...)>).
template <class F>
struct SignatureOf;
template <class R, class... Args>
struct SignatureOf<R(Args...)> {
    using type = R(Args...);
};
template <template <class> class C, class F>
struct SignatureOf<C<F>> : SignatureOf<F> {};

} // namespace internal

template <class F>
class MockFunction : public internal::MockFunction<typename internal::SignatureOf<F>::type> {
    using internal::MockFunction<typename internal::SignatureOf<F>::type>::MockFunction;
};

/// Const(x): x as a const reference, to pick a const overload in EXPECT_CALL.
template <class T>
const T& Const(const T& x) {
    return x;
}

} // namespace testing
