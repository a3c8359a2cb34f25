#pragma once
/// gMock's matchers over the GoogleTest front end: Matcher<T> and the interfaces a
/// matcher implements, the matchers themselves (gMock's names, descriptions and
/// explanations), EXPECT_THAT and ASSERT_THAT. A target gets this header as
/// <gmock/gmock-matchers.h> only by linking zelk::gmock (docs/GOOGLETEST.md).
///
/// A matcher is used through Matcher<T>, which shares one immutable implementation
/// (a MatcherInterface<const T&>) between its copies. The polymorphic matchers
/// (Eq(5), ElementsAre(...), a MATCHER) are small value classes that become a
/// Matcher<T> once the type they are matched against is known: in EXPECT_THAT, or
/// where they are converted to a typed matcher (MatcherCast, SafeMatcherCast).
/// Values in descriptions and explanations are shown by the front end's printers
/// (gtest/gtest-printers.h).

#include <algorithm>
#include <any>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "gtest/gtest.h"

namespace testing {

template <class T>
class Matcher;

/// Where a matcher writes why a value did or did not match; a listener without a
/// stream is not interested, and matchers may skip building the explanation.
class MatchResultListener {
public:
    explicit MatchResultListener(std::ostream* os) : stream_(os) {}
    MatchResultListener(const MatchResultListener&) = delete;
    MatchResultListener& operator=(const MatchResultListener&) = delete;
    virtual ~MatchResultListener() = default;

    template <class T>
    MatchResultListener& operator<<(const T& x) {
        if (stream_ != nullptr) {
            *stream_ << x;
        }
        return *this;
    }
    std::ostream* stream() { return stream_; }
    bool IsInterested() const { return stream_ != nullptr; }

private:
    std::ostream* stream_;
};

/// A listener that keeps the explanation as a text.
class StringMatchResultListener : public MatchResultListener {
public:
    StringMatchResultListener() : MatchResultListener(&text_) {}
    std::string str() const { return text_.str(); }
    void Clear() { text_.str(""); }

private:
    std::stringstream text_;
};

/// A listener that writes to a stream of the caller's.
class StreamMatchResultListener : public MatchResultListener {
public:
    explicit StreamMatchResultListener(std::ostream* os) : MatchResultListener(os) {}
};

namespace internal {

/// A listener that is not interested in explanations.
class DummyMatchResultListener : public MatchResultListener {
public:
    DummyMatchResultListener() : MatchResultListener(nullptr) {}
};

} // namespace internal

/// What every matcher can say about itself.
class MatcherDescriberInterface {
public:
    virtual ~MatcherDescriberInterface() = default;
    /// "is greater than 7": completes "the value ...".
    virtual void DescribeTo(std::ostream* os) const = 0;
    /// What a value that does not match is: by default "not (" the description ")".
    virtual void DescribeNegationTo(std::ostream* os) const {
        *os << "not (";
        DescribeTo(os);
        *os << ")";
    }
};

/// A matcher of values of type T (usually `const U&`).
template <class T>
class MatcherInterface : public MatcherDescriberInterface {
public:
    /// Whether x matches; what the listener is given explains why, or why not.
    virtual bool MatchAndExplain(T x, MatchResultListener* listener) const = 0;
};

namespace internal {

template <class T>
struct is_matcher : std::false_type {};
template <class T>
struct is_matcher<Matcher<T>> : std::true_type {
    using type = T;
};

/// A matcher class written in GoogleTest's newer style: `using is_gtest_matcher = void`
/// and MatchAndExplain taking a value and a std::ostream* (or a listener).
template <class M>
concept GtestStyleMatcher = requires {
    typename M::is_gtest_matcher;
};

/// The text types whose matchers are built from a C string or any text.
template <class V>
inline constexpr bool is_text_value =
    std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>;

/// A value kept by a matcher: a view of a text is kept as a text of its own.
template <class V>
using kept_value_t = std::conditional_t<std::is_same_v<std::decay_t<V>, std::string_view>,
                                        std::string, std::decay_t<V>>;

/// How a matcher argument is kept: a C text literal as a `const char*`.
template <class M>
using stored_t = std::decay_t<const M>;

/// Prints a value as the reports show it.
template <class T>
void print_into(const T& value, std::ostream* os) {
    *os << print_value(value);
}

/// A type's name as gMock writes it: the standard library's inline namespaces left
/// out ("std::basic_string<char, ...>", not "std::__cxx11::basic_string<...>").
std::string without_library_versions(std::string name);

template <class T>
std::string GetTypeName() {
    return without_library_versions(::zelk::type_name<T>());
}

/// Writes ", " and the explanation when there is one.
inline void PrintIfNotEmpty(const std::string& explanation, std::ostream* os) {
    if (!explanation.empty() && os != nullptr) {
        *os << ", " << explanation;
    }
}

/// Whether a type name is short or plain enough to be worth showing.
inline bool IsReadableTypeName(const std::string& type_name) {
    return type_name.length() <= 20 || type_name.find_first_of("<(") == std::string::npos;
}

/// Calls a matcher written in any of the styles: a listener, or an ostream*.
template <class Impl, class V>
bool call_match(const Impl& impl, V&& value, MatchResultListener* listener) {
    if constexpr (requires(const Impl& i, V&& v, MatchResultListener* l) {
                      i.MatchAndExplain(std::forward<V>(v), l);
                  }) {
        return impl.MatchAndExplain(std::forward<V>(value), listener);
    } else {
        return impl.MatchAndExplain(std::forward<V>(value), listener->stream());
    }
}

template <class Impl>
void call_describe_negation(const Impl& impl, std::ostream* os) {
    if constexpr (requires(const Impl& i) { i.DescribeNegationTo(os); }) {
        impl.DescribeNegationTo(os);
    } else {
        *os << "not (";
        impl.DescribeTo(os);
        *os << ")";
    }
}

/// The typed implementation of a polymorphic matcher class.
template <class Arg, class Impl>
class PolymorphicImpl : public MatcherInterface<Arg> {
public:
    explicit PolymorphicImpl(const Impl& impl) : impl_(impl) {}
    void DescribeTo(std::ostream* os) const override { impl_.DescribeTo(os); }
    void DescribeNegationTo(std::ostream* os) const override { call_describe_negation(impl_, os); }
    bool MatchAndExplain(Arg x, MatchResultListener* listener) const override {
        return call_match(impl_, x, listener);
    }

private:
    Impl impl_;
};

/// A MatcherInterface<U> with U a plain type (taking its argument by value), seen as
/// the MatcherInterface<const U&> that Matcher<U> holds.
template <class U>
class ByValueInterface : public MatcherInterface<const U&> {
public:
    explicit ByValueInterface(const MatcherInterface<U>* impl) : impl_(impl) {}
    void DescribeTo(std::ostream* os) const override { impl_->DescribeTo(os); }
    void DescribeNegationTo(std::ostream* os) const override { impl_->DescribeNegationTo(os); }
    bool MatchAndExplain(const U& x, MatchResultListener* listener) const override {
        return impl_->MatchAndExplain(x, listener);
    }

private:
    std::unique_ptr<const MatcherInterface<U>> impl_;
};

/// The operators the comparison matchers apply.
enum class Relation : std::uint8_t { Eq, Ne, Lt, Gt, Le, Ge };

// The operators as the operands' types define them: a signed and an unsigned integer
// compare as C++ compares them, as in gMock (the warning is gMock's users' to have).
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#elif defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4018 4389)
#endif
template <Relation R, class L, class Rhs>
bool relation_holds(const L& lhs, const Rhs& rhs) {
    if constexpr (R == Relation::Eq) {
        return lhs == rhs;
    } else if constexpr (R == Relation::Ne) {
        return lhs != rhs;
    } else if constexpr (R == Relation::Lt) {
        return lhs < rhs;
    } else if constexpr (R == Relation::Gt) {
        return lhs > rhs;
    } else if constexpr (R == Relation::Le) {
        return lhs <= rhs;
    } else {
        return lhs >= rhs;
    }
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

const char* relation_text(Relation relation, bool negated);

template <class T>
const T& unwrap(const T& v) {
    return v;
}
template <class T>
const T& unwrap(std::reference_wrapper<T> v) {
    return v.get();
}

template <Relation R, class Rhs>
class ComparisonMatcher {
public:
    using is_gtest_matcher = void;
    explicit ComparisonMatcher(Rhs rhs) : rhs_(std::move(rhs)) {}
    template <class L>
    bool MatchAndExplain(const L& lhs, std::ostream* /*os*/) const {
        return relation_holds<R>(lhs, unwrap(rhs_));
    }
    void DescribeTo(std::ostream* os) const {
        *os << relation_text(R, false) << " ";
        print_into(unwrap(rhs_), os);
    }
    void DescribeNegationTo(std::ostream* os) const {
        *os << relation_text(R, true) << " ";
        print_into(unwrap(rhs_), os);
    }

private:
    Rhs rhs_;
};

template <class V>
auto make_equality(V value) {
    return ComparisonMatcher<Relation::Eq, kept_value_t<V>>(kept_value_t<V>(std::move(value)));
}

} // namespace internal

/// A matcher of values of type T: copies share one implementation.
template <class T>
class Matcher {
public:
    /// The type MatchAndExplain takes: `const T&`, or T itself when it is a reference.
    using Arg = const T&;
    using Value = std::remove_cvref_t<T>;

    /// A matcher that is not set up yet (for containers of matchers).
    Matcher() = default;
    explicit Matcher(const MatcherInterface<Arg>* impl) : impl_(impl) {}
    template <class U>
    requires(!std::is_same_v<U, Arg> && !std::is_reference_v<U> &&
             std::is_same_v<U, Value>) explicit Matcher(const MatcherInterface<U>* impl)
        : impl_(std::make_shared<internal::ByValueInterface<U>>(impl)) {}
    /// The value itself: a matcher of values equal to it.
    Matcher(Value value) // NOLINT(google-explicit-constructor): GoogleTest's conversion
        requires(!std::is_abstract_v<Value>)
        : Matcher(internal::make_equality(std::move(value))) {}
    Matcher(const char* text) // NOLINT(google-explicit-constructor)
        requires internal::is_text_value<Value>
        : Matcher(internal::make_equality(std::string(text))) {}
    Matcher(const std::string& text) // NOLINT(google-explicit-constructor)
        requires std::is_same_v<Value, std::string_view> : Matcher(internal::make_equality(text)) {}
    Matcher(std::string_view text) // NOLINT(google-explicit-constructor)
        requires std::is_same_v<Value, std::string>
        : Matcher(internal::make_equality(std::string(text))) {}
    /// A matcher class in GoogleTest's newer style.
    template <class M>
    requires(internal::GtestStyleMatcher<std::decay_t<M>> &&
             !internal::is_matcher<std::decay_t<M>>::value)
        Matcher(M&& m) // NOLINT(google-explicit-constructor,bugprone-forwarding-reference-overload)
        : impl_(std::make_shared<internal::PolymorphicImpl<Arg, std::decay_t<M>>>(
              std::forward<M>(m))) {}

    bool Matches(Arg x) const {
        internal::DummyMatchResultListener dummy;
        return impl_->MatchAndExplain(x, &dummy);
    }
    bool MatchAndExplain(Arg x, MatchResultListener* listener) const {
        return impl_->MatchAndExplain(x, listener);
    }
    void DescribeTo(std::ostream* os) const { impl_->DescribeTo(os); }
    void DescribeNegationTo(std::ostream* os) const { impl_->DescribeNegationTo(os); }
    void ExplainMatchResultTo(Arg x, std::ostream* os) const {
        StreamMatchResultListener listener(os);
        MatchAndExplain(x, &listener);
    }
    const MatcherDescriberInterface* GetDescriber() const { return impl_.get(); }

    /// The shared implementation (for the casts between matcher types).
    const std::shared_ptr<const MatcherInterface<Arg>>& zelk_impl() const { return impl_; }
    explicit Matcher(std::shared_ptr<const MatcherInterface<Arg>> impl) : impl_(std::move(impl)) {}

private:
    template <class Impl>
    explicit Matcher(const Impl& polymorphic, int /*tag*/)
        : impl_(std::make_shared<internal::PolymorphicImpl<Arg, Impl>>(polymorphic)) {}
    template <class Impl>
    friend class PolymorphicMatcher;

    std::shared_ptr<const MatcherInterface<Arg>> impl_;
};

/// A matcher for values of several types: Impl has DescribeTo, DescribeNegationTo and
/// a MatchAndExplain template.
template <class Impl>
class PolymorphicMatcher {
public:
    explicit PolymorphicMatcher(const Impl& impl) : impl_(impl) {}
    Impl& mutable_impl() { return impl_; }
    const Impl& impl() const { return impl_; }

    template <class T>
    operator Matcher<T>() const { // NOLINT(google-explicit-constructor)
        return Matcher<T>(impl_, 0);
    }

private:
    Impl impl_;
};

namespace internal {

/// A matcher that becomes a typed one when the matched type T is known: Impl<T> (a
/// MatcherInterface<const T&>) built from the arguments kept here.
template <template <class> class Impl, class... A>
class LazyMatcher {
public:
    explicit LazyMatcher(A... args) : args_(std::move(args)...) {}
    template <class T>
    operator Matcher<T>() const { // NOLINT(google-explicit-constructor)
        return std::apply(
            [](const A&... args) {
                return Matcher<T>(std::shared_ptr<const MatcherInterface<const T&>>(
                    std::make_shared<Impl<std::remove_cvref_t<T>>>(args...)));
            },
            args_);
    }

private:
    std::tuple<A...> args_;
};

} // namespace internal

template <class T>
Matcher<T> MakeMatcher(const MatcherInterface<T>* impl) {
    return Matcher<T>(impl);
}

template <class T>
Matcher<std::remove_cvref_t<T>> MakeMatcher(const MatcherInterface<T>* impl) requires
    std::is_reference_v<T> && std::is_const_v<std::remove_reference_t<T>> {
    return Matcher<std::remove_cvref_t<T>>(std::shared_ptr<const MatcherInterface<T>>(impl));
}

template <class Impl>
PolymorphicMatcher<Impl> MakePolymorphicMatcher(const Impl& impl) {
    return PolymorphicMatcher<Impl>(impl);
}

namespace internal {

/// A Matcher<U> used as a Matcher<T>: the value is converted to U's argument type.
template <class T, class U>
class CastInterface : public MatcherInterface<const T&> {
public:
    explicit CastInterface(Matcher<U> source) : source_(std::move(source)) {}
    void DescribeTo(std::ostream* os) const override { source_.DescribeTo(os); }
    void DescribeNegationTo(std::ostream* os) const override { source_.DescribeNegationTo(os); }
    bool MatchAndExplain(const T& x, MatchResultListener* listener) const override {
        if constexpr (std::is_convertible_v<const T&, typename Matcher<U>::Arg>) {
            return source_.MatchAndExplain(x, listener);
        } else {
            return source_.MatchAndExplain(static_cast<typename Matcher<U>::Arg>(x), listener);
        }
    }

private:
    Matcher<U> source_;
};

template <class T, class M>
Matcher<T> cast_matcher(const M& m) {
    if constexpr (is_matcher<M>::value) {
        using Source = typename is_matcher<M>::type;
        if constexpr (std::is_same_v<typename M::Arg, typename Matcher<T>::Arg>) {
            return Matcher<T>(m.zelk_impl());
        } else {
            return Matcher<T>(std::shared_ptr<const MatcherInterface<typename Matcher<T>::Arg>>(
                std::make_shared<CastInterface<std::remove_cvref_t<T>, Source>>(m)));
        }
    } else if constexpr (std::is_convertible_v<const M&, Matcher<T>>) {
        return m;
    } else {
        return Matcher<T>(make_equality(m));
    }
}

} // namespace internal

/// m as a matcher of T: a matcher of another type converts T to its argument, a
/// polymorphic matcher is made for T, and any other value matches what equals it.
template <class T, class M>
Matcher<T> MatcherCast(const M& m) {
    return internal::cast_matcher<T>(m);
}

/// MatcherCast, for the conversions that lose nothing.
template <class T, class M>
Matcher<T> SafeMatcherCast(const M& m) {
    return internal::cast_matcher<T>(m);
}

// ---------------------------------------------------------------------------------
// Matching a value outside EXPECT_THAT.

namespace internal {

/// Matches the value, writes it (with its type when that reads well) and the inner
/// explanation to the listener, as the member and pointer matchers explain.
template <class V, class T>
bool MatchPrintAndExplain(V& value, const Matcher<T>& matcher, MatchResultListener* listener) {
    if (!listener->IsInterested()) {
        return matcher.Matches(value);
    }
    StringMatchResultListener inner;
    const bool match = matcher.MatchAndExplain(value, &inner);
    print_into(value, listener->stream());
    const std::string type_name = GetTypeName<std::remove_cvref_t<V>>();
    if (IsReadableTypeName(type_name)) {
        *listener->stream() << " (of type " << type_name << ")";
    }
    PrintIfNotEmpty(inner.str(), listener->stream());
    return match;
}

/// `Matches(m)`: a predicate.
template <class M>
class MatcherAsPredicate {
public:
    explicit MatcherAsPredicate(M matcher) : matcher_(std::move(matcher)) {}
    template <class T>
    bool operator()(const T& x) const {
        return MatcherCast<const T&>(matcher_).Matches(x);
    }

private:
    M matcher_;
};

/// The failure text of EXPECT_THAT, as gMock writes it.
template <class T>
std::string that_failure(const char* value_text, const T& x, const Matcher<const T&>& matcher) {
    std::stringstream ss;
    ss << "Value of: " << value_text << "\nExpected: ";
    matcher.DescribeTo(&ss);
    StringMatchResultListener listener;
    if (MatchPrintAndExplain(x, matcher, &listener)) {
        ss << "\n  The matcher failed on the initial attempt; but passed when rerun to "
              "generate the explanation.";
    }
    ss << "\n  Actual: " << listener.str();
    return ss.str();
}

/// EXPECT_THAT's check: the value against the matcher made for its type.
template <class T, class M>
CheckResult check_that(const char* value_text, const T& x, const M& matcher) {
    const Matcher<const T&> typed = SafeMatcherCast<const T&>(matcher);
    if (typed.Matches(x)) {
        return CheckResult::pass();
    }
    return CheckResult::fail(that_failure(value_text, x, typed));
}

/// As a predicate-formatter (EXPECT_PRED_FORMAT1).
template <class M>
class PredicateFormatterFromMatcher {
public:
    explicit PredicateFormatterFromMatcher(M m) : matcher_(std::move(m)) {}
    template <class T>
    AssertionResult operator()(const char* value_text, const T& x) const {
        const Matcher<const T&> typed = SafeMatcherCast<const T&>(matcher_);
        if (typed.Matches(x)) {
            return AssertionSuccess();
        }
        return AssertionFailure() << that_failure(value_text, x, typed);
    }

private:
    M matcher_;
};

template <class M>
PredicateFormatterFromMatcher<M> MakePredicateFormatterFromMatcher(M matcher) {
    return PredicateFormatterFromMatcher<M>(std::move(matcher));
}

} // namespace internal

/// A predicate that holds for the values the matcher matches.
template <class M>
internal::MatcherAsPredicate<M> Matches(M matcher) {
    return internal::MatcherAsPredicate<M>(std::move(matcher));
}

/// Whether the value matches.
template <class T, class M>
bool Value(const T& value, M matcher) {
    return Matches(std::move(matcher))(value);
}

/// Matches the value and explains the result to the listener (inside a MATCHER).
template <class T, class M>
bool ExplainMatchResult(M matcher, const T& value, MatchResultListener* listener) {
    return SafeMatcherCast<const T&>(matcher).MatchAndExplain(value, listener);
}

/// The description of a matcher of T, or of its negation.
template <class T, class M>
std::string DescribeMatcher(const M& matcher, bool negation = false) {
    std::stringstream ss;
    const Matcher<T> typed = MatcherCast<T>(matcher);
    if (negation) {
        typed.DescribeNegationTo(&ss);
    } else {
        typed.DescribeTo(&ss);
    }
    return ss.str();
}

// ---------------------------------------------------------------------------------
// The wildcards and comparisons.

namespace internal {

class AnythingMatcher {
public:
    using is_gtest_matcher = void;
    template <class T>
    bool MatchAndExplain(const T& /*x*/, std::ostream* /*os*/) const {
        return true;
    }
    void DescribeTo(std::ostream* os) const { *os << "is anything"; }
    void DescribeNegationTo(std::ostream* os) const { *os << "never matches"; }
};

class IsNullMatcher {
public:
    template <class P>
    bool MatchAndExplain(const P& p, MatchResultListener* /*listener*/) const {
        return p == nullptr;
    }
    void DescribeTo(std::ostream* os) const { *os << "is NULL"; }
    void DescribeNegationTo(std::ostream* os) const { *os << "isn't NULL"; }
};

class NotNullMatcher {
public:
    template <class P>
    bool MatchAndExplain(const P& p, MatchResultListener* /*listener*/) const {
        return p != nullptr;
    }
    void DescribeTo(std::ostream* os) const { *os << "isn't NULL"; }
    void DescribeNegationTo(std::ostream* os) const { *os << "is NULL"; }
};

template <class T>
class RefMatcher {
public:
    explicit RefMatcher(T& object) : object_(object) {}
    template <class Super>
    operator Matcher<Super&>() const { // NOLINT(google-explicit-constructor)
        return Matcher<Super&>(new Impl<Super>(object_));
    }

private:
    template <class Super>
    class Impl : public MatcherInterface<Super&> {
    public:
        explicit Impl(Super& object) : object_(object) {}
        bool MatchAndExplain(Super& x, MatchResultListener* listener) const override {
            *listener << "which is located @" << static_cast<const void*>(&x);
            return &x == &object_;
        }
        void DescribeTo(std::ostream* os) const override {
            *os << "references the variable ";
            print_reference(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "does not reference the variable ";
            print_reference(os);
        }

    private:
        void print_reference(std::ostream* os) const {
            *os << "@" << static_cast<const void*>(&object_) << " ";
            print_into(object_, os);
        }
        const Super& object_;
    };
    T& object_;
};

} // namespace internal

/// Matches anything of any type.
inline constexpr internal::AnythingMatcher _{};

template <class T>
Matcher<T> A() {
    return Matcher<T>(internal::AnythingMatcher());
}
template <class T>
Matcher<T> An() {
    return A<T>();
}

template <class T>
auto Eq(T x) {
    return internal::make_equality(std::move(x));
}
template <class T>
auto Ne(T x) {
    return internal::ComparisonMatcher<internal::Relation::Ne, internal::kept_value_t<T>>(
        internal::kept_value_t<T>(std::move(x)));
}
template <class T>
auto Lt(T x) {
    return internal::ComparisonMatcher<internal::Relation::Lt, T>(std::move(x));
}
template <class T>
auto Gt(T x) {
    return internal::ComparisonMatcher<internal::Relation::Gt, T>(std::move(x));
}
template <class T>
auto Le(T x) {
    return internal::ComparisonMatcher<internal::Relation::Le, T>(std::move(x));
}
template <class T>
auto Ge(T x) {
    return internal::ComparisonMatcher<internal::Relation::Ge, T>(std::move(x));
}

/// Eq for a value of type Lhs exactly.
template <class Lhs, class Rhs>
Matcher<Lhs> TypedEq(const Rhs& rhs) {
    return Eq(rhs);
}

inline PolymorphicMatcher<internal::IsNullMatcher> IsNull() {
    return MakePolymorphicMatcher(internal::IsNullMatcher());
}
inline PolymorphicMatcher<internal::NotNullMatcher> NotNull() {
    return MakePolymorphicMatcher(internal::NotNullMatcher());
}

template <class T>
internal::RefMatcher<T> Ref(T& x) { // NOLINT(runtime/references)
    return internal::RefMatcher<T>(x);
}

// ---------------------------------------------------------------------------------
// Floating-point numbers.

namespace internal {

/// Whether two numbers are within 4 units in the last place, as GoogleTest counts
/// them (the largest finite number and the infinity next to each other).
bool almost_equal(float a, float b);
bool almost_equal(double a, double b);

class IsNanMatcher {
public:
    template <class F>
    bool MatchAndExplain(const F& f, MatchResultListener* /*listener*/) const {
        return std::isnan(f);
    }
    void DescribeTo(std::ostream* os) const { *os << "is NaN"; }
    void DescribeNegationTo(std::ostream* os) const { *os << "isn't NaN"; }
};

template <class F>
class FloatingEqMatcher {
public:
    FloatingEqMatcher(F expected, bool nan_eq_nan, F max_abs_error = F(-1))
        : expected_(expected), nan_eq_nan_(nan_eq_nan), max_abs_error_(max_abs_error) {}

    template <class T>
    bool MatchAndExplain(const T& actual, MatchResultListener* listener) const {
        const F value = static_cast<F>(actual);
        if (std::isnan(value) || std::isnan(expected_)) {
            return std::isnan(value) && std::isnan(expected_) && nan_eq_nan_;
        }
        if (max_abs_error_ >= 0) {
            if (value == expected_) {
                return true;
            }
            const F diff = value - expected_;
            if (std::fabs(diff) <= max_abs_error_) {
                return true;
            }
            if (listener->IsInterested()) {
                *listener << "which is " << diff << " from " << expected_;
            }
            return false;
        }
        return almost_equal(value, expected_);
    }
    void DescribeTo(std::ostream* os) const { describe(os, false); }
    void DescribeNegationTo(std::ostream* os) const { describe(os, true); }

private:
    void describe(std::ostream* os, bool negation) const {
        const std::streamsize old_precision = os->precision(std::numeric_limits<F>::digits10 + 2);
        if (std::isnan(expected_)) {
            if (nan_eq_nan_) {
                *os << (negation ? "isn't NaN" : "is NaN");
            } else {
                *os << (negation ? "is anything" : "never matches");
            }
        } else {
            *os << (negation ? "isn't approximately " : "is approximately ") << expected_;
            if (max_abs_error_ >= 0) {
                *os << (negation ? " (absolute error > " : " (absolute error <= ") << max_abs_error_
                    << ")";
            }
        }
        os->precision(old_precision);
    }

    F expected_;
    bool nan_eq_nan_;
    F max_abs_error_;
};

} // namespace internal

inline PolymorphicMatcher<internal::IsNanMatcher> IsNan() {
    return MakePolymorphicMatcher(internal::IsNanMatcher());
}
inline PolymorphicMatcher<internal::FloatingEqMatcher<double>> DoubleEq(double rhs) {
    return MakePolymorphicMatcher(internal::FloatingEqMatcher<double>(rhs, false));
}
inline PolymorphicMatcher<internal::FloatingEqMatcher<double>> NanSensitiveDoubleEq(double rhs) {
    return MakePolymorphicMatcher(internal::FloatingEqMatcher<double>(rhs, true));
}
inline PolymorphicMatcher<internal::FloatingEqMatcher<double>> DoubleNear(double rhs,
                                                                          double max_abs_error) {
    return MakePolymorphicMatcher(internal::FloatingEqMatcher<double>(rhs, false, max_abs_error));
}
inline PolymorphicMatcher<internal::FloatingEqMatcher<double>>
NanSensitiveDoubleNear(double rhs, double max_abs_error) {
    return MakePolymorphicMatcher(internal::FloatingEqMatcher<double>(rhs, true, max_abs_error));
}
inline PolymorphicMatcher<internal::FloatingEqMatcher<float>> FloatEq(float rhs) {
    return MakePolymorphicMatcher(internal::FloatingEqMatcher<float>(rhs, false));
}
inline PolymorphicMatcher<internal::FloatingEqMatcher<float>> NanSensitiveFloatEq(float rhs) {
    return MakePolymorphicMatcher(internal::FloatingEqMatcher<float>(rhs, true));
}
inline PolymorphicMatcher<internal::FloatingEqMatcher<float>> FloatNear(float rhs,
                                                                        float max_abs_error) {
    return MakePolymorphicMatcher(internal::FloatingEqMatcher<float>(rhs, false, max_abs_error));
}
inline PolymorphicMatcher<internal::FloatingEqMatcher<float>>
NanSensitiveFloatNear(float rhs, float max_abs_error) {
    return MakePolymorphicMatcher(internal::FloatingEqMatcher<float>(rhs, true, max_abs_error));
}

// ---------------------------------------------------------------------------------
// Texts.

namespace internal {

/// The text a matched value stands for; null for a null C string.
template <class S>
std::optional<std::string> text_of(const S& s) {
    if constexpr (std::is_pointer_v<S>) {
        if (s == nullptr) {
            return std::nullopt;
        }
        return std::string(s);
    } else {
        return std::string(std::string_view(s));
    }
}

/// Equal ignoring the case of ASCII letters (GoogleTest's rule); a NUL inside ends
/// neither text early.
bool equal_ignoring_case(std::string_view a, std::string_view b);

/// The kinds of text matchers.
enum class TextTest : std::uint8_t { Equal, Substring, Prefix, Suffix };

bool text_test_holds(TextTest test, const std::string& text, const std::string& operand);

class TextMatcher {
public:
    TextMatcher(TextTest test, std::string operand, bool expect = true, bool case_sensitive = true)
        : test_(test), operand_(std::move(operand)), expect_(expect),
          case_sensitive_(case_sensitive) {}

    template <class S>
    bool MatchAndExplain(const S& s, MatchResultListener* /*listener*/) const {
        const std::optional<std::string> text = text_of(s);
        if (!text) {
            return test_ == TextTest::Equal && !expect_;
        }
        if (test_ == TextTest::Equal) {
            const bool eq =
                case_sensitive_ ? *text == operand_ : equal_ignoring_case(*text, operand_);
            return eq == expect_;
        }
        return text_test_holds(test_, *text, operand_);
    }
    void DescribeTo(std::ostream* os) const { describe(os, false); }
    void DescribeNegationTo(std::ostream* os) const { describe(os, true); }

private:
    void describe(std::ostream* os, bool negation) const;

    TextTest test_;
    std::string operand_;
    bool expect_;
    bool case_sensitive_;
};

/// A regular expression, POSIX extended as GoogleTest's on Linux.
class RE;

class RegexMatcher {
public:
    RegexMatcher(const std::string& pattern, bool full_match);

    template <class S>
    bool MatchAndExplain(const S& s, MatchResultListener* /*listener*/) const {
        const std::optional<std::string> text = text_of(s);
        return text && matches(*text);
    }
    void DescribeTo(std::ostream* os) const;
    void DescribeNegationTo(std::ostream* os) const;

private:
    bool matches(const std::string& text) const;
    std::shared_ptr<const RE> regex_;
    std::string pattern_;
    bool full_match_;
};

} // namespace internal

inline PolymorphicMatcher<internal::TextMatcher> StrEq(const std::string& str) {
    return MakePolymorphicMatcher(internal::TextMatcher(internal::TextTest::Equal, str));
}
inline PolymorphicMatcher<internal::TextMatcher> StrNe(const std::string& str) {
    return MakePolymorphicMatcher(internal::TextMatcher(internal::TextTest::Equal, str, false));
}
inline PolymorphicMatcher<internal::TextMatcher> StrCaseEq(const std::string& str) {
    return MakePolymorphicMatcher(
        internal::TextMatcher(internal::TextTest::Equal, str, true, false));
}
inline PolymorphicMatcher<internal::TextMatcher> StrCaseNe(const std::string& str) {
    return MakePolymorphicMatcher(
        internal::TextMatcher(internal::TextTest::Equal, str, false, false));
}
inline PolymorphicMatcher<internal::TextMatcher> HasSubstr(const std::string& substring) {
    return MakePolymorphicMatcher(internal::TextMatcher(internal::TextTest::Substring, substring));
}
inline PolymorphicMatcher<internal::TextMatcher> StartsWith(const std::string& prefix) {
    return MakePolymorphicMatcher(internal::TextMatcher(internal::TextTest::Prefix, prefix));
}
inline PolymorphicMatcher<internal::TextMatcher> EndsWith(const std::string& suffix) {
    return MakePolymorphicMatcher(internal::TextMatcher(internal::TextTest::Suffix, suffix));
}
inline PolymorphicMatcher<internal::RegexMatcher> MatchesRegex(const std::string& regex) {
    return MakePolymorphicMatcher(internal::RegexMatcher(regex, true));
}
inline PolymorphicMatcher<internal::RegexMatcher> ContainsRegex(const std::string& regex) {
    return MakePolymorphicMatcher(internal::RegexMatcher(regex, false));
}

// ---------------------------------------------------------------------------------
// Composites.

namespace internal {

template <class T>
class NotImpl : public MatcherInterface<const T&> {
public:
    explicit NotImpl(Matcher<T> matcher) : matcher_(std::move(matcher)) {}
    bool MatchAndExplain(const T& x, MatchResultListener* listener) const override {
        return !matcher_.MatchAndExplain(x, listener);
    }
    void DescribeTo(std::ostream* os) const override { matcher_.DescribeNegationTo(os); }
    void DescribeNegationTo(std::ostream* os) const override { matcher_.DescribeTo(os); }

private:
    Matcher<T> matcher_;
};

template <class M>
class NotMatcher {
public:
    explicit NotMatcher(M matcher) : matcher_(std::move(matcher)) {}
    template <class T>
    operator Matcher<T>() const { // NOLINT(google-explicit-constructor)
        using V = std::remove_cvref_t<T>;
        return Matcher<T>(std::shared_ptr<const MatcherInterface<const T&>>(
            std::make_shared<NotImpl<V>>(SafeMatcherCast<V>(matcher_))));
    }

private:
    M matcher_;
};

/// AllOf (all) or AnyOf (any) over matchers of one type.
template <class T>
class JunctionImpl : public MatcherInterface<const T&> {
public:
    JunctionImpl(std::vector<Matcher<T>> matchers, bool all)
        : matchers_(std::move(matchers)), all_(all) {}

    void DescribeTo(std::ostream* os) const override { describe(os, all_, false); }
    void DescribeNegationTo(std::ostream* os) const override { describe(os, !all_, true); }

    bool MatchAndExplain(const T& x, MatchResultListener* listener) const override {
        std::string collected;
        for (const Matcher<T>& matcher : matchers_) {
            StringMatchResultListener inner;
            const bool match = matcher.MatchAndExplain(x, &inner);
            if (match != all_) {
                // The first that decides: its explanation alone.
                *listener << inner.str();
                return match;
            }
            const std::string text = inner.str();
            if (collected.empty()) {
                collected = text;
            } else if (!text.empty()) {
                collected += ", and ";
                collected += text;
            }
        }
        *listener << collected;
        return all_;
    }

private:
    void describe(std::ostream* os, bool conjunction, bool negation) const {
        *os << "(";
        for (std::size_t i = 0; i < matchers_.size(); ++i) {
            if (i != 0) {
                *os << (conjunction ? ") and (" : ") or (");
            }
            if (negation) {
                matchers_[i].DescribeNegationTo(os);
            } else {
                matchers_[i].DescribeTo(os);
            }
        }
        *os << ")";
    }

    std::vector<Matcher<T>> matchers_;
    bool all_;
};

template <class T>
Matcher<T> junction(std::vector<Matcher<std::remove_cvref_t<T>>> matchers, bool all) {
    using V = std::remove_cvref_t<T>;
    return Matcher<T>(std::shared_ptr<const MatcherInterface<const T&>>(
        std::make_shared<JunctionImpl<V>>(std::move(matchers), all)));
}

template <bool All, class... M>
class VariadicJunction {
public:
    explicit VariadicJunction(const M&... matchers) : matchers_(matchers...) {}
    template <class T>
    operator Matcher<T>() const { // NOLINT(google-explicit-constructor)
        using V = std::remove_cvref_t<T>;
        std::vector<Matcher<V>> typed;
        std::apply([&](const auto&... m) { (typed.push_back(SafeMatcherCast<V>(m)), ...); },
                   matchers_);
        return junction<T>(std::move(typed), All);
    }

private:
    std::tuple<M...> matchers_;
};

template <bool All, class M>
class ArrayJunction {
public:
    template <class Iter>
    ArrayJunction(Iter first, Iter last) : matchers_(first, last) {}
    template <class T>
    operator Matcher<T>() const { // NOLINT(google-explicit-constructor)
        using V = std::remove_cvref_t<T>;
        std::vector<Matcher<V>> typed;
        for (const M& m : matchers_) {
            typed.push_back(MatcherCast<V>(m));
        }
        return junction<T>(std::move(typed), All);
    }

private:
    std::vector<M> matchers_;
};

template <class TrueM, class FalseM>
class ConditionalMatcher {
public:
    ConditionalMatcher(bool condition, TrueM on_true, FalseM on_false)
        : condition_(condition), on_true_(std::move(on_true)), on_false_(std::move(on_false)) {}
    template <class T>
    operator Matcher<T>() const { // NOLINT(google-explicit-constructor)
        return condition_ ? SafeMatcherCast<T>(on_true_) : SafeMatcherCast<T>(on_false_);
    }

private:
    bool condition_;
    TrueM on_true_;
    FalseM on_false_;
};

template <class Predicate>
class TrulyMatcher {
public:
    explicit TrulyMatcher(Predicate predicate) : predicate_(std::move(predicate)) {}
    template <class T>
    bool MatchAndExplain(T& x, MatchResultListener* listener) const {
        if (predicate_(x)) {
            return true;
        }
        *listener << "didn't satisfy the given predicate";
        return false;
    }
    void DescribeTo(std::ostream* os) const { *os << "satisfies the given predicate"; }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "doesn't satisfy the given predicate";
    }

private:
    Predicate predicate_;
};

/// The matcher a description and a value are given by ResultOf.
template <class Callable, class M>
struct ResultOfCall {
    template <class T>
    class Impl : public MatcherInterface<const T&> {
        using Arg = const T&;
        using Result = std::invoke_result_t<const Callable&, Arg>;

    public:
        Impl(std::string description, Callable callable, const M& matcher)
            : description_(std::move(description)), callable_(std::move(callable)),
              matcher_(MatcherCast<Result>(matcher)) {}
        void DescribeTo(std::ostream* os) const override {
            lead(os);
            matcher_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            lead(os);
            matcher_.DescribeNegationTo(os);
        }
        bool MatchAndExplain(Arg x, MatchResultListener* listener) const override {
            if (description_.empty()) {
                *listener << "which is mapped by the given callable to ";
            } else {
                *listener << "whose " << description_ << " is ";
            }
            Result result = std::invoke(callable_, x);
            return MatchPrintAndExplain(result, matcher_, listener);
        }

    private:
        void lead(std::ostream* os) const {
            if (description_.empty()) {
                *os << "is mapped by the given callable to a value that ";
            } else {
                *os << "whose " << description_ << " ";
            }
        }
        std::string description_;
        Callable callable_;
        Matcher<Result> matcher_;
    };
};
template <class Callable, class M>
using ResultOfMatcher =
    LazyMatcher<ResultOfCall<Callable, M>::template Impl, std::string, Callable, M>;

} // namespace internal

template <class M>
internal::NotMatcher<M> Not(M m) {
    return internal::NotMatcher<M>(std::move(m));
}

template <class... M>
internal::VariadicJunction<true, internal::stored_t<M>...> AllOf(const M&... matchers) {
    static_assert(sizeof...(M) > 0, "AllOf needs at least one matcher");
    return internal::VariadicJunction<true, internal::stored_t<M>...>(matchers...);
}
template <class... M>
internal::VariadicJunction<false, internal::stored_t<M>...> AnyOf(const M&... matchers) {
    static_assert(sizeof...(M) > 0, "AnyOf needs at least one matcher");
    return internal::VariadicJunction<false, internal::stored_t<M>...>(matchers...);
}

template <class Iter>
auto AllOfArray(Iter first, Iter last) {
    return internal::ArrayJunction<true, typename std::iterator_traits<Iter>::value_type>(first,
                                                                                          last);
}
template <class Iter>
auto AnyOfArray(Iter first, Iter last) {
    return internal::ArrayJunction<false, typename std::iterator_traits<Iter>::value_type>(first,
                                                                                           last);
}
template <class Container>
auto AllOfArray(const Container& matchers) {
    return AllOfArray(std::begin(matchers), std::end(matchers));
}
template <class Container>
auto AnyOfArray(const Container& matchers) {
    return AnyOfArray(std::begin(matchers), std::end(matchers));
}
template <class T>
auto AllOfArray(std::initializer_list<T> matchers) {
    return AllOfArray(matchers.begin(), matchers.end());
}
template <class T>
auto AnyOfArray(std::initializer_list<T> matchers) {
    return AnyOfArray(matchers.begin(), matchers.end());
}

template <class TrueM, class FalseM>
internal::ConditionalMatcher<TrueM, FalseM> Conditional(bool condition, TrueM on_true,
                                                        FalseM on_false) {
    return internal::ConditionalMatcher<TrueM, FalseM>(condition, std::move(on_true),
                                                       std::move(on_false));
}

template <class Predicate>
PolymorphicMatcher<internal::TrulyMatcher<std::decay_t<Predicate>>> Truly(Predicate predicate) {
    return MakePolymorphicMatcher(internal::TrulyMatcher<std::decay_t<Predicate>>(predicate));
}

template <class Callable, class M>
internal::ResultOfMatcher<std::decay_t<Callable>, M> ResultOf(Callable callable, M matcher) {
    return internal::ResultOfMatcher<std::decay_t<Callable>, M>("", std::move(callable),
                                                                std::move(matcher));
}
template <class Callable, class M>
internal::ResultOfMatcher<std::decay_t<Callable>, M> ResultOf(const std::string& description,
                                                              Callable callable, M matcher) {
    return internal::ResultOfMatcher<std::decay_t<Callable>, M>(description, std::move(callable),
                                                                std::move(matcher));
}

// ---------------------------------------------------------------------------------
// Members and pointers.

namespace internal {

template <class P>
auto raw_pointer(const P& p) {
    if constexpr (std::is_pointer_v<P>) {
        return p;
    } else {
        return p.get();
    }
}

template <class M>
struct PointeeOf {
    template <class P>
    class Impl : public MatcherInterface<const P&> {
        using Pointee = std::remove_cvref_t<decltype(*std::declval<const P&>())>;

    public:
        explicit Impl(const M& matcher) : matcher_(MatcherCast<const Pointee&>(matcher)) {}
        void DescribeTo(std::ostream* os) const override {
            *os << "points to a value that ";
            matcher_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "does not point to a value that ";
            matcher_.DescribeTo(os);
        }
        bool MatchAndExplain(const P& pointer, MatchResultListener* listener) const override {
            if (raw_pointer(pointer) == nullptr) {
                return false;
            }
            *listener << "which points to ";
            return MatchPrintAndExplain(*pointer, matcher_, listener);
        }

    private:
        Matcher<const Pointee&> matcher_;
    };
};
template <class M>
using PointeeMatcher = LazyMatcher<PointeeOf<M>::template Impl, M>;

template <class M>
struct PointerOf {
    template <class P>
    class Impl : public MatcherInterface<const P&> {
        using Raw = const std::remove_cvref_t<decltype(*std::declval<const P&>())>*;

    public:
        explicit Impl(const M& matcher) : matcher_(MatcherCast<Raw>(matcher)) {}
        void DescribeTo(std::ostream* os) const override {
            *os << "is a pointer that ";
            matcher_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "is not a pointer that ";
            matcher_.DescribeTo(os);
        }
        bool MatchAndExplain(const P& pointer, MatchResultListener* listener) const override {
            *listener << "which is a pointer that ";
            Raw raw = raw_pointer(pointer);
            return MatchPrintAndExplain(raw, matcher_, listener);
        }

    private:
        Matcher<Raw> matcher_;
    };
};
template <class M>
using PointerMatcher = LazyMatcher<PointerOf<M>::template Impl, M>;

template <class M>
struct AddressOf {
    template <class T>
    class Impl : public MatcherInterface<const T&> {
        using Address = const T*;

    public:
        explicit Impl(const M& matcher) : matcher_(MatcherCast<Address>(matcher)) {}
        void DescribeTo(std::ostream* os) const override {
            *os << "has address that ";
            matcher_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "does not have address that ";
            matcher_.DescribeTo(os);
        }
        bool MatchAndExplain(const T& object, MatchResultListener* listener) const override {
            *listener << "which has address ";
            Address address = std::addressof(object);
            return MatchPrintAndExplain(address, matcher_, listener);
        }

    private:
        Matcher<Address> matcher_;
    };
};
template <class M>
using AddressMatcher = LazyMatcher<AddressOf<M>::template Impl, M>;

/// Field and Property: a member of the object (or of the object a pointer points to).
template <class Class, class Member, class Getter>
class MemberMatcher {
public:
    MemberMatcher(std::string whose, Getter getter, Matcher<const Member&> m)
        : whose_(std::move(whose)), getter_(std::move(getter)), matcher_(std::move(m)) {}

    void DescribeTo(std::ostream* os) const {
        *os << "is an object " << whose_;
        matcher_.DescribeTo(os);
    }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "is an object " << whose_;
        matcher_.DescribeNegationTo(os);
    }
    template <class T>
    bool MatchAndExplain(const T& value, MatchResultListener* listener) const {
        if constexpr (std::is_pointer_v<T>) {
            if (value == nullptr) {
                return false;
            }
            *listener << "which points to an object ";
            return explain(*value, listener);
        } else {
            return explain(value, listener);
        }
    }

private:
    bool explain(const Class& object, MatchResultListener* listener) const {
        *listener << whose_ << "is ";
        const Member& member = std::invoke(getter_, object);
        return MatchPrintAndExplain(member, matcher_, listener);
    }

    std::string whose_;
    Getter getter_;
    Matcher<const Member&> matcher_;
};

template <class Class, class Member, class Getter, class M>
PolymorphicMatcher<MemberMatcher<Class, Member, Getter>>
member_matcher(std::string whose, Getter getter, const M& matcher) {
    return MakePolymorphicMatcher(MemberMatcher<Class, Member, Getter>(
        std::move(whose), std::move(getter), MatcherCast<const Member&>(matcher)));
}

template <class M>
struct OptionalOf {
    template <class O>
    class Impl : public MatcherInterface<const O&> {
        using ValueType = typename O::value_type;

    public:
        explicit Impl(const M& matcher) : matcher_(MatcherCast<ValueType>(matcher)) {}
        void DescribeTo(std::ostream* os) const override {
            *os << "value ";
            matcher_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "value ";
            matcher_.DescribeNegationTo(os);
        }
        bool MatchAndExplain(const O& optional, MatchResultListener* listener) const override {
            if (!optional) {
                *listener << "which is not engaged";
                return false;
            }
            const ValueType& value = *optional;
            StringMatchResultListener inner;
            const bool match = matcher_.MatchAndExplain(value, &inner);
            *listener << "whose value " << PrintToString(value)
                      << (match ? " matches" : " doesn't match");
            PrintIfNotEmpty(inner.str(), listener->stream());
            return match;
        }

    private:
        Matcher<ValueType> matcher_;
    };
};
template <class M>
using OptionalMatcher = LazyMatcher<OptionalOf<M>::template Impl, M>;

template <class To>
class WhenDynamicCastToMatcher {
public:
    explicit WhenDynamicCastToMatcher(Matcher<To> matcher) : matcher_(std::move(matcher)) {}
    void DescribeTo(std::ostream* os) const {
        *os << "when dynamic_cast to " << GetTypeName<To>() << ", ";
        matcher_.DescribeTo(os);
    }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "when dynamic_cast to " << GetTypeName<To>() << ", ";
        matcher_.DescribeNegationTo(os);
    }
    template <class From>
    bool MatchAndExplain(From& from, MatchResultListener* listener) const {
        if constexpr (std::is_reference_v<To>) {
            auto* to = dynamic_cast<std::remove_reference_t<To>*>(&from);
            if (to == nullptr) {
                *listener << "which cannot be dynamic_cast to " << GetTypeName<To>();
                return false;
            }
            return MatchPrintAndExplain(*to, matcher_, listener);
        } else {
            To to = dynamic_cast<To>(from);
            return MatchPrintAndExplain(to, matcher_, listener);
        }
    }

private:
    Matcher<To> matcher_;
};

} // namespace internal

template <class M>
internal::PointeeMatcher<M> Pointee(M matcher) {
    return internal::PointeeMatcher<M>(std::move(matcher));
}
template <class M>
internal::PointerMatcher<M> Pointer(M matcher) {
    return internal::PointerMatcher<M>(std::move(matcher));
}
template <class M>
internal::AddressMatcher<M> Address(M matcher) {
    return internal::AddressMatcher<M>(std::move(matcher));
}
template <class M>
internal::OptionalMatcher<M> Optional(M matcher) {
    return internal::OptionalMatcher<M>(std::move(matcher));
}
template <class To, class M>
PolymorphicMatcher<internal::WhenDynamicCastToMatcher<To>> WhenDynamicCastTo(const M& matcher) {
    return MakePolymorphicMatcher(internal::WhenDynamicCastToMatcher<To>(MatcherCast<To>(matcher)));
}

template <class Class, class FieldType, class M>
auto Field(FieldType Class::*field, const M& matcher) {
    return internal::member_matcher<Class, FieldType>("whose given field ", field, matcher);
}
template <class Class, class FieldType, class M>
auto Field(const std::string& name, FieldType Class::*field, const M& matcher) {
    return internal::member_matcher<Class, FieldType>("whose field `" + name + "` ", field,
                                                      matcher);
}

// The getters a Property can name: const, and const& qualified.
template <class Class, class R, class M>
auto Property(R (Class::*property)() const, const M& matcher) {
    return internal::member_matcher<Class, std::remove_cvref_t<R>>("whose given property ",
                                                                   property, matcher);
}
template <class Class, class R, class M>
auto Property(const std::string& name, R (Class::*property)() const, const M& matcher) {
    return internal::member_matcher<Class, std::remove_cvref_t<R>>("whose property `" + name + "` ",
                                                                   property, matcher);
}
template <class Class, class R, class M>
auto Property(R (Class::*property)() const&, const M& matcher) {
    return internal::member_matcher<Class, std::remove_cvref_t<R>>("whose given property ",
                                                                   property, matcher);
}
template <class Class, class R, class M>
auto Property(const std::string& name, R (Class::*property)() const&, const M& matcher) {
    return internal::member_matcher<Class, std::remove_cvref_t<R>>("whose property `" + name + "` ",
                                                                   property, matcher);
}

// ---------------------------------------------------------------------------------
// Containers.

namespace internal {

template <class C>
using element_t = std::remove_cvref_t<decltype(*std::begin(std::declval<const C&>()))>;

/// "1 element", "2 elements".
std::string elements_text(std::size_t count);

template <class M>
struct SizeIsOf {
    template <class C>
    class Impl : public MatcherInterface<const C&> {
        using SizeType = decltype(std::declval<const C&>().size());

    public:
        explicit Impl(const M& matcher) : matcher_(MatcherCast<SizeType>(matcher)) {}
        void DescribeTo(std::ostream* os) const override {
            *os << "size ";
            matcher_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "size ";
            matcher_.DescribeNegationTo(os);
        }
        bool MatchAndExplain(const C& container, MatchResultListener* listener) const override {
            const SizeType size = container.size();
            StringMatchResultListener inner;
            const bool result = matcher_.MatchAndExplain(size, &inner);
            *listener << "whose size " << size << (result ? " matches" : " doesn't match");
            PrintIfNotEmpty(inner.str(), listener->stream());
            return result;
        }

    private:
        Matcher<SizeType> matcher_;
    };
};
template <class M>
using SizeIsMatcher = LazyMatcher<SizeIsOf<M>::template Impl, M>;

template <class M>
struct DistanceOf {
    template <class C>
    class Impl : public MatcherInterface<const C&> {
        using Distance = std::ptrdiff_t;

    public:
        explicit Impl(const M& matcher) : matcher_(MatcherCast<Distance>(matcher)) {}
        void DescribeTo(std::ostream* os) const override {
            *os << "distance between begin() and end() ";
            matcher_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "distance between begin() and end() ";
            matcher_.DescribeNegationTo(os);
        }
        bool MatchAndExplain(const C& container, MatchResultListener* listener) const override {
            const Distance distance = std::distance(std::begin(container), std::end(container));
            StringMatchResultListener inner;
            const bool result = matcher_.MatchAndExplain(distance, &inner);
            *listener << "whose distance between begin() and end() " << distance
                      << (result ? " matches" : " doesn't match");
            PrintIfNotEmpty(inner.str(), listener->stream());
            return result;
        }

    private:
        Matcher<Distance> matcher_;
    };
};
template <class M>
using DistanceMatcher = LazyMatcher<DistanceOf<M>::template Impl, M>;

template <class A, class B>
bool ranges_equal(const A& a, const B& b) {
    if constexpr (requires(const A& x, const B& y) { x == y; } && !std::is_array_v<A> &&
                  !std::is_array_v<B>) {
        return a == b;
    } else {
        return std::equal(std::begin(a), std::end(a), std::begin(b), std::end(b));
    }
}

template <class A, class B>
bool ranges_equal_value(const A& a, const B& b) {
    if constexpr (std::is_array_v<A>) {
        return ranges_equal(a, b);
    } else {
        return a == b;
    }
}

template <class Range, class V>
bool range_has(const Range& range, const V& value) {
    for (const auto& element : range) {
        if (ranges_equal_value(element, value)) {
            return true;
        }
    }
    return false;
}

template <class Container>
class ContainerEqMatcher {
public:
    explicit ContainerEqMatcher(const Container& expected) : expected_(expected) {}
    void DescribeTo(std::ostream* os) const {
        *os << "equals ";
        print_into(expected_, os);
    }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "does not equal ";
        print_into(expected_, os);
    }
    template <class Lhs>
    bool MatchAndExplain(const Lhs& lhs, MatchResultListener* listener) const {
        if (ranges_equal(lhs, expected_)) {
            return true;
        }
        std::ostream* const os = listener->stream();
        if (os == nullptr) {
            return false;
        }
        bool printed_header = false;
        for (const auto& element : lhs) {
            if (!range_has(expected_, element)) {
                *os << (printed_header ? ", " : "which has these unexpected elements: ");
                printed_header = true;
                print_into(element, os);
            }
        }
        bool printed_header2 = false;
        for (const auto& element : expected_) {
            if (!range_has(lhs, element)) {
                if (printed_header2) {
                    *os << ", ";
                } else {
                    *os << (printed_header ? ",\nand" : "which")
                        << " doesn't have these expected elements: ";
                    printed_header2 = true;
                }
                print_into(element, os);
            }
        }
        return false;
    }

private:
    Container expected_;
};

template <class K, class V>
struct unconst_key {
    using type = V;
};
template <class K, class V>
struct unconst_key<K, std::pair<const K, V>> {
    using type = std::pair<K, V>;
};
template <class E>
struct without_const_key {
    using type = E;
};
template <class K, class V>
struct without_const_key<std::pair<const K, V>> {
    using type = std::pair<K, V>;
};

template <class Comparator, class M>
struct WhenSortedByOf {
    template <class C>
    class Impl : public MatcherInterface<const C&> {
        using Element = typename without_const_key<element_t<C>>::type;
        using Sorted = std::vector<Element>;

    public:
        Impl(Comparator comparator, const M& matcher)
            : comparator_(std::move(comparator)), matcher_(MatcherCast<const Sorted&>(matcher)) {}
        void DescribeTo(std::ostream* os) const override {
            *os << "(when sorted) ";
            matcher_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "(when sorted) ";
            matcher_.DescribeNegationTo(os);
        }
        bool MatchAndExplain(const C& lhs, MatchResultListener* listener) const override {
            Sorted sorted(std::begin(lhs), std::end(lhs));
            std::sort(sorted.begin(), sorted.end(), comparator_);
            if (!listener->IsInterested()) {
                return matcher_.Matches(sorted);
            }
            *listener << "which is ";
            print_into(sorted, listener->stream());
            *listener << " when sorted";
            StringMatchResultListener inner;
            const bool match = matcher_.MatchAndExplain(sorted, &inner);
            PrintIfNotEmpty(inner.str(), listener->stream());
            return match;
        }

    private:
        Comparator comparator_;
        Matcher<const Sorted&> matcher_;
    };
};
template <class Comparator, class M>
using WhenSortedByMatcher =
    LazyMatcher<WhenSortedByOf<Comparator, M>::template Impl, Comparator, M>;

struct LessComparator {
    template <class T, class U>
    bool operator()(const T& lhs, const U& rhs) const {
        return lhs < rhs;
    }
};

/// Contains (at least one element), Each (every element), Contains(...).Times(n).
enum class Quantifier : std::uint8_t { Some, Each, Count };

template <class C>
class QuantifierImpl : public MatcherInterface<const C&> {
    using Element = element_t<C>;

public:
    template <class M>
    QuantifierImpl(Quantifier kind, const M& matcher, std::optional<Matcher<std::size_t>> count)
        : kind_(kind), matcher_(SafeMatcherCast<const Element&>(matcher)),
          count_(std::move(count)) {}

    void DescribeTo(std::ostream* os) const override {
        if (kind_ == Quantifier::Some) {
            *os << "contains at least one element that ";
            matcher_.DescribeTo(os);
        } else if (kind_ == Quantifier::Each) {
            *os << "only contains elements that ";
            matcher_.DescribeTo(os);
        } else {
            *os << "quantity of elements that match ";
            matcher_.DescribeTo(os);
            *os << " ";
            count_->DescribeTo(os);
        }
    }
    void DescribeNegationTo(std::ostream* os) const override {
        if (kind_ == Quantifier::Some) {
            *os << "doesn't contain any element that ";
            matcher_.DescribeTo(os);
        } else if (kind_ == Quantifier::Each) {
            *os << "contains some element that ";
            matcher_.DescribeNegationTo(os);
        } else {
            *os << "quantity of elements that match ";
            matcher_.DescribeTo(os);
            *os << " ";
            count_->DescribeNegationTo(os);
        }
    }
    bool MatchAndExplain(const C& container, MatchResultListener* listener) const override {
        if (kind_ == Quantifier::Count) {
            return explain_count(container, listener);
        }
        const bool all = kind_ == Quantifier::Each;
        std::size_t i = 0;
        for (const auto& element : container) {
            StringMatchResultListener inner;
            const bool matches = matcher_.MatchAndExplain(element, &inner);
            if (matches != all) {
                *listener << "whose element #" << i << (matches ? " matches" : " doesn't match");
                PrintIfNotEmpty(inner.str(), listener->stream());
                return !all;
            }
            ++i;
        }
        return all;
    }

private:
    bool explain_count(const C& container, MatchResultListener* listener) const {
        std::vector<std::size_t> matched;
        std::size_t i = 0;
        for (const auto& element : container) {
            StringMatchResultListener inner;
            if (matcher_.MatchAndExplain(element, &inner)) {
                matched.push_back(i);
            }
            ++i;
        }
        if (listener->IsInterested()) {
            if (matched.empty()) {
                *listener << "has no element that matches";
            } else if (matched.size() == 1) {
                *listener << "whose element #" << matched[0] << " matches";
            } else {
                *listener << "whose elements (";
                const char* sep = "";
                for (const std::size_t e : matched) {
                    *listener << sep << e;
                    sep = ", ";
                }
                *listener << ") match";
            }
        }
        StringMatchResultListener count_listener;
        if (count_->MatchAndExplain(matched.size(), &count_listener)) {
            *listener << " and whose match quantity of " << matched.size() << " matches";
            PrintIfNotEmpty(count_listener.str(), listener->stream());
            return true;
        }
        *listener << (matched.empty() ? " and" : " but") << " whose match quantity of "
                  << matched.size() << " does not match";
        PrintIfNotEmpty(count_listener.str(), listener->stream());
        return false;
    }

    Quantifier kind_;
    Matcher<const Element&> matcher_;
    std::optional<Matcher<std::size_t>> count_;
};

template <class M>
class QuantifierMatcher {
public:
    QuantifierMatcher(Quantifier kind, M matcher, std::optional<Matcher<std::size_t>> count = {})
        : kind_(kind), matcher_(std::move(matcher)), count_(std::move(count)) {}
    template <class C>
    operator Matcher<C>() const { // NOLINT(google-explicit-constructor)
        return Matcher<C>(std::shared_ptr<const MatcherInterface<const C&>>(
            std::make_shared<QuantifierImpl<std::remove_cvref_t<C>>>(kind_, matcher_, count_)));
    }
    /// Contains(m).Times(n): how many elements match.
    QuantifierMatcher Times(Matcher<std::size_t> count) const {
        return QuantifierMatcher(Quantifier::Count, matcher_, std::move(count));
    }

private:
    Quantifier kind_;
    M matcher_;
    std::optional<Matcher<std::size_t>> count_;
};

template <class C>
class ElementsAreImpl : public MatcherInterface<const C&> {
    using Element = element_t<C>;

public:
    template <class Iter>
    ElementsAreImpl(Iter first, Iter last) {
        for (; first != last; ++first) {
            matchers_.push_back(MatcherCast<const Element&>(*first));
        }
    }

    void DescribeTo(std::ostream* os) const override {
        if (matchers_.empty()) {
            *os << "is empty";
        } else if (matchers_.size() == 1) {
            *os << "has 1 element that ";
            matchers_[0].DescribeTo(os);
        } else {
            *os << "has " << elements_text(matchers_.size()) << " where\n";
            for (std::size_t i = 0; i != matchers_.size(); ++i) {
                *os << "element #" << i << " ";
                matchers_[i].DescribeTo(os);
                if (i + 1 < matchers_.size()) {
                    *os << ",\n";
                }
            }
        }
    }
    void DescribeNegationTo(std::ostream* os) const override {
        if (matchers_.empty()) {
            *os << "isn't empty";
            return;
        }
        *os << "doesn't have " << elements_text(matchers_.size()) << ", or\n";
        for (std::size_t i = 0; i != matchers_.size(); ++i) {
            *os << "element #" << i << " ";
            matchers_[i].DescribeNegationTo(os);
            if (i + 1 < matchers_.size()) {
                *os << ", or\n";
            }
        }
    }
    bool MatchAndExplain(const C& container, MatchResultListener* listener) const override {
        const bool interested = listener->IsInterested();
        std::vector<std::string> explanations(matchers_.size());
        auto it = std::begin(container);
        const auto end = std::end(container);
        std::size_t position = 0;
        bool mismatch = false;
        for (; it != end && position != matchers_.size(); ++it, ++position) {
            bool match = false;
            if (interested) {
                StringMatchResultListener inner;
                match = matchers_[position].MatchAndExplain(*it, &inner);
                explanations[position] = inner.str();
            } else {
                match = matchers_[position].Matches(*it);
            }
            if (!match) {
                mismatch = true;
                break;
            }
        }
        std::size_t actual = position;
        for (; it != end; ++it) {
            ++actual;
        }
        if (actual != matchers_.size()) {
            if (interested && actual != 0) {
                *listener << "which has " << elements_text(actual);
            }
            return false;
        }
        if (mismatch) {
            if (interested) {
                *listener << "whose element #" << position << " doesn't match";
                PrintIfNotEmpty(explanations[position], listener->stream());
            }
            return false;
        }
        if (interested) {
            bool printed = false;
            for (std::size_t i = 0; i != matchers_.size(); ++i) {
                if (!explanations[i].empty()) {
                    if (printed) {
                        *listener << ",\nand ";
                    }
                    *listener << "whose element #" << i << " matches, " << explanations[i];
                    printed = true;
                }
            }
        }
        return true;
    }

private:
    std::vector<Matcher<const Element&>> matchers_;
};

/// Which side of an unordered comparison every member must find a partner on.
enum class UnorderedRequire : std::uint8_t { Superset = 1, Subset = 2, ExactMatch = 3 };

/// Which element matched which matcher, as rows of elements.
class MatchMatrix {
public:
    MatchMatrix(std::size_t elements, std::size_t matchers)
        : elements_(elements), matchers_(matchers), edges_(elements * matchers, 0) {}
    std::size_t LhsSize() const { return elements_; }
    std::size_t RhsSize() const { return matchers_; }
    bool HasEdge(std::size_t element, std::size_t matcher) const {
        return edges_[element * matchers_ + matcher] == 1;
    }
    void SetEdge(std::size_t element, std::size_t matcher, bool edge) {
        edges_[element * matchers_ + matcher] = edge ? 1 : 0;
    }

private:
    std::size_t elements_;
    std::size_t matchers_;
    std::vector<char> edges_;
};

/// The part of an unordered match that does not depend on the element type.
class UnorderedBase {
protected:
    explicit UnorderedBase(UnorderedRequire require) : require_(require) {}
    void describe(std::ostream* os, bool negation) const;
    /// Every element and matcher has a partner where required, and a full pairing
    /// exists; otherwise false, explained.
    bool verify(const std::vector<std::string>& printed, const MatchMatrix& matrix,
                MatchResultListener* listener) const;
    UnorderedRequire require() const { return require_; }
    std::vector<const MatcherDescriberInterface*> describers_;

private:
    bool find_pairing(const MatchMatrix& matrix, MatchResultListener* listener) const;
    UnorderedRequire require_;
};

template <class C>
class UnorderedImpl : public MatcherInterface<const C&>, public UnorderedBase {
    using Element = element_t<C>;

public:
    template <class Iter>
    UnorderedImpl(UnorderedRequire require, Iter first, Iter last) : UnorderedBase(require) {
        for (; first != last; ++first) {
            matchers_.push_back(MatcherCast<const Element&>(*first));
        }
        for (const auto& m : matchers_) {
            describers_.push_back(m.GetDescriber());
        }
    }
    void DescribeTo(std::ostream* os) const override { describe(os, false); }
    void DescribeNegationTo(std::ostream* os) const override { describe(os, true); }
    bool MatchAndExplain(const C& container, MatchResultListener* listener) const override {
        std::vector<std::string> printed;
        std::vector<char> edges;
        std::size_t elements = 0;
        DummyMatchResultListener dummy;
        for (const auto& element : container) {
            if (listener->IsInterested()) {
                printed.push_back(PrintToString(element));
            }
            for (const auto& m : matchers_) {
                edges.push_back(m.MatchAndExplain(element, &dummy) ? 1 : 0);
            }
            ++elements;
        }
        MatchMatrix matrix(elements, matchers_.size());
        std::size_t k = 0;
        for (std::size_t e = 0; e != elements; ++e) {
            for (std::size_t m = 0; m != matchers_.size(); ++m) {
                matrix.SetEdge(e, m, edges[k++] != 0);
            }
        }
        if (elements == 0 && matchers_.empty()) {
            return true;
        }
        if (require() == UnorderedRequire::ExactMatch && elements != matchers_.size()) {
            if (elements != 0 && listener->IsInterested()) {
                *listener << "which has " << elements_text(elements);
            }
            return false;
        }
        return verify(printed, matrix, listener);
    }

private:
    std::vector<Matcher<const Element&>> matchers_;
};

/// ElementsAre and its kin, with the element matchers given one by one.
template <bool Ordered, UnorderedRequire Require, class... M>
class ElementsMatcher {
public:
    explicit ElementsMatcher(const M&... matchers) : matchers_(matchers...) {}
    template <class C>
    operator Matcher<C>() const { // NOLINT(google-explicit-constructor)
        using Raw = std::remove_cvref_t<C>;
        using Element = element_t<Raw>;
        std::vector<Matcher<const Element&>> typed;
        std::apply(
            [&](const auto&... m) { (typed.push_back(MatcherCast<const Element&>(m)), ...); },
            matchers_);
        std::shared_ptr<const MatcherInterface<const C&>> impl;
        if constexpr (Ordered) {
            impl = std::make_shared<ElementsAreImpl<Raw>>(typed.begin(), typed.end());
        } else {
            impl = std::make_shared<UnorderedImpl<Raw>>(Require, typed.begin(), typed.end());
        }
        return Matcher<C>(std::move(impl));
    }

private:
    std::tuple<M...> matchers_;
};

/// The same, with the element matchers (or values) in a range.
template <bool Ordered, class T>
class ElementsArrayMatcher {
public:
    template <class Iter>
    ElementsArrayMatcher(UnorderedRequire require, Iter first, Iter last)
        : require_(require), matchers_(first, last) {}
    template <class C>
    operator Matcher<C>() const { // NOLINT(google-explicit-constructor)
        using Raw = std::remove_cvref_t<C>;
        std::shared_ptr<const MatcherInterface<const C&>> impl;
        if constexpr (Ordered) {
            impl = std::make_shared<ElementsAreImpl<Raw>>(matchers_.begin(), matchers_.end());
        } else {
            impl =
                std::make_shared<UnorderedImpl<Raw>>(require_, matchers_.begin(), matchers_.end());
        }
        return Matcher<C>(std::move(impl));
    }

private:
    UnorderedRequire require_;
    std::vector<T> matchers_;
};

template <class C>
using range_value_t = std::remove_cvref_t<decltype(*std::begin(std::declval<const C&>()))>;

} // namespace internal

template <class M>
internal::SizeIsMatcher<M> SizeIs(const M& matcher) {
    return internal::SizeIsMatcher<M>(matcher);
}
template <class M>
internal::DistanceMatcher<M> BeginEndDistanceIs(const M& matcher) {
    return internal::DistanceMatcher<M>(matcher);
}
template <class Container>
PolymorphicMatcher<internal::ContainerEqMatcher<std::remove_const_t<Container>>>
ContainerEq(const Container& rhs) {
    return MakePolymorphicMatcher(
        internal::ContainerEqMatcher<std::remove_const_t<Container>>(rhs));
}
template <class Comparator, class M>
internal::WhenSortedByMatcher<Comparator, M> WhenSortedBy(const Comparator& comparator,
                                                          const M& matcher) {
    return internal::WhenSortedByMatcher<Comparator, M>(comparator, matcher);
}
template <class M>
internal::WhenSortedByMatcher<internal::LessComparator, M> WhenSorted(const M& matcher) {
    return internal::WhenSortedByMatcher<internal::LessComparator, M>(internal::LessComparator(),
                                                                      matcher);
}
template <class M>
internal::QuantifierMatcher<M> Contains(M matcher) {
    return internal::QuantifierMatcher<M>(internal::Quantifier::Some, std::move(matcher));
}
template <class M>
internal::QuantifierMatcher<M> Each(M matcher) {
    return internal::QuantifierMatcher<M>(internal::Quantifier::Each, std::move(matcher));
}

template <class... M>
auto ElementsAre(const M&... matchers) {
    return internal::ElementsMatcher<true, internal::UnorderedRequire::ExactMatch,
                                     internal::stored_t<M>...>(matchers...);
}
template <class... M>
auto UnorderedElementsAre(const M&... matchers) {
    return internal::ElementsMatcher<false, internal::UnorderedRequire::ExactMatch,
                                     internal::stored_t<M>...>(matchers...);
}
template <class... M>
auto IsSupersetOf(const M&... matchers) {
    return internal::ElementsMatcher<false, internal::UnorderedRequire::Superset,
                                     internal::stored_t<M>...>(matchers...);
}
template <class... M>
auto IsSubsetOf(const M&... matchers) {
    return internal::ElementsMatcher<false, internal::UnorderedRequire::Subset,
                                     internal::stored_t<M>...>(matchers...);
}

#define ZELK_GMOCK_ARRAY_MATCHER(name, ordered, require)                                           \
    template <class Iter>                                                                          \
    requires requires {                                                                            \
        typename std::iterator_traits<Iter>::value_type;                                           \
    }                                                                                              \
    auto name(Iter first, Iter last) {                                                             \
        return internal::ElementsArrayMatcher<ordered,                                             \
                                              typename std::iterator_traits<Iter>::value_type>(    \
            internal::UnorderedRequire::require, first, last);                                     \
    }                                                                                              \
    template <class T>                                                                             \
    auto name(const T* pointer, std::size_t count) {                                               \
        return name(pointer, pointer + count);                                                     \
    }                                                                                              \
    template <class T>                                                                             \
    auto name(std::initializer_list<T> list) {                                                     \
        return name(list.begin(), list.end());                                                     \
    }                                                                                              \
    template <class Container>                                                                     \
    auto name(const Container& container) requires(!std::is_pointer_v<Container>) {                \
        return name(std::begin(container), std::end(container));                                   \
    }
ZELK_GMOCK_ARRAY_MATCHER(ElementsAreArray, true, ExactMatch)
ZELK_GMOCK_ARRAY_MATCHER(UnorderedElementsAreArray, false, ExactMatch)
ZELK_GMOCK_ARRAY_MATCHER(IsSupersetOf, false, Superset)
ZELK_GMOCK_ARRAY_MATCHER(IsSubsetOf, false, Subset)
#undef ZELK_GMOCK_ARRAY_MATCHER

// ---------------------------------------------------------------------------------
// Pairs, keys and tuples.

namespace internal {

template <class P>
decltype(auto) first_of(const P& p) {
    if constexpr (requires(const P& x) { x.first; }) {
        return (p.first);
    } else {
        return std::get<0>(p);
    }
}
template <class P>
decltype(auto) second_of(const P& p) {
    if constexpr (requires(const P& x) { x.second; }) {
        return (p.second);
    } else {
        return std::get<1>(p);
    }
}

template <class M>
struct KeyOf {
    template <class P>
    class Impl : public MatcherInterface<const P&> {
        using Key = std::remove_cvref_t<decltype(first_of(std::declval<const P&>()))>;

    public:
        explicit Impl(const M& matcher) : matcher_(SafeMatcherCast<const Key&>(matcher)) {}
        bool MatchAndExplain(const P& pair, MatchResultListener* listener) const override {
            StringMatchResultListener inner;
            const bool match = matcher_.MatchAndExplain(first_of(pair), &inner);
            const std::string explanation = inner.str();
            if (!explanation.empty()) {
                *listener << "whose first field is a value " << explanation;
            }
            return match;
        }
        void DescribeTo(std::ostream* os) const override {
            *os << "has a key that ";
            matcher_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "doesn't have a key that ";
            matcher_.DescribeTo(os);
        }

    private:
        Matcher<const Key&> matcher_;
    };
};
template <class M>
using KeyMatcher = LazyMatcher<KeyOf<M>::template Impl, M>;

template <class FirstM, class SecondM>
struct PairOf {
    template <class P>
    class Impl : public MatcherInterface<const P&> {
        using First = std::remove_cvref_t<decltype(first_of(std::declval<const P&>()))>;
        using Second = std::remove_cvref_t<decltype(second_of(std::declval<const P&>()))>;

    public:
        Impl(const FirstM& first, const SecondM& second)
            : first_(SafeMatcherCast<const First&>(first)),
              second_(SafeMatcherCast<const Second&>(second)) {}
        void DescribeTo(std::ostream* os) const override {
            *os << "has a first field that ";
            first_.DescribeTo(os);
            *os << ", and has a second field that ";
            second_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "has a first field that ";
            first_.DescribeNegationTo(os);
            *os << ", or has a second field that ";
            second_.DescribeNegationTo(os);
        }
        bool MatchAndExplain(const P& pair, MatchResultListener* listener) const override {
            if (!listener->IsInterested()) {
                return first_.Matches(first_of(pair)) && second_.Matches(second_of(pair));
            }
            StringMatchResultListener first_inner;
            if (!first_.MatchAndExplain(first_of(pair), &first_inner)) {
                *listener << "whose first field does not match";
                PrintIfNotEmpty(first_inner.str(), listener->stream());
                return false;
            }
            StringMatchResultListener second_inner;
            if (!second_.MatchAndExplain(second_of(pair), &second_inner)) {
                *listener << "whose second field does not match";
                PrintIfNotEmpty(second_inner.str(), listener->stream());
                return false;
            }
            const std::string first_text = first_inner.str();
            const std::string second_text = second_inner.str();
            *listener << "whose both fields match";
            if (!first_text.empty()) {
                *listener << ", where the first field is a value " << first_text;
            }
            if (!second_text.empty()) {
                *listener << ", " << (first_text.empty() ? "where " : "and ")
                          << "the second field is a value " << second_text;
            }
            return true;
        }

    private:
        Matcher<const First&> first_;
        Matcher<const Second&> second_;
    };
};
template <class FirstM, class SecondM>
using PairMatcher = LazyMatcher<PairOf<FirstM, SecondM>::template Impl, FirstM, SecondM>;

/// Converts to anything: counts an aggregate's fields.
struct AnyField {
    template <class T>
    operator T() const; // NOLINT(google-explicit-constructor)
};

template <class S, class... A>
constexpr std::size_t field_count() {
    if constexpr (requires { S{A{}..., AnyField{}}; }) {
        return field_count<S, A..., AnyField>();
    } else {
        return sizeof...(A);
    }
}

/// The fields of a tuple, a pair or an aggregate (up to eight), as references.
template <class S>
auto fields_of(const S& s) {
    if constexpr (requires { std::tuple_size<S>::value; }) {
        return std::apply([](const auto&... f) { return std::tie(f...); }, s);
    } else {
        constexpr std::size_t n = field_count<S>();
        static_assert(n >= 1 && n <= 8, "FieldsAre takes a struct of 1 to 8 fields");
        if constexpr (n == 8) {
            const auto& [a, b, c, d, e, f, g, h] = s;
            return std::tie(a, b, c, d, e, f, g, h);
        } else if constexpr (n == 7) {
            const auto& [a, b, c, d, e, f, g] = s;
            return std::tie(a, b, c, d, e, f, g);
        } else if constexpr (n == 6) {
            const auto& [a, b, c, d, e, f] = s;
            return std::tie(a, b, c, d, e, f);
        } else if constexpr (n == 5) {
            const auto& [a, b, c, d, e] = s;
            return std::tie(a, b, c, d, e);
        } else if constexpr (n == 4) {
            const auto& [a, b, c, d] = s;
            return std::tie(a, b, c, d);
        } else if constexpr (n == 3) {
            const auto& [a, b, c] = s;
            return std::tie(a, b, c);
        } else if constexpr (n == 2) {
            const auto& [a, b] = s;
            return std::tie(a, b);
        } else {
            const auto& [a] = s;
            return std::tie(a);
        }
    }
}

template <class... M>
class FieldsAreMatcher {
public:
    explicit FieldsAreMatcher(const M&... matchers) : matchers_(matchers...) {}
    template <class S>
    operator Matcher<S>() const { // NOLINT(google-explicit-constructor)
        return Matcher<S>(std::shared_ptr<const MatcherInterface<const S&>>(
            std::make_shared<Impl<std::remove_cvref_t<S>>>(matchers_)));
    }

private:
    template <class S>
    class Impl : public MatcherInterface<const S&> {
        using Fields = decltype(fields_of(std::declval<const S&>()));
        template <std::size_t I>
        using Field = std::remove_cvref_t<std::tuple_element_t<I, Fields>>;

        template <std::size_t... I>
        static auto typed(const std::tuple<M...>& m, std::index_sequence<I...>) {
            return std::make_tuple(SafeMatcherCast<const Field<I>&>(std::get<I>(m))...);
        }
        using Typed = decltype(typed(std::declval<const std::tuple<M...>&>(),
                                     std::index_sequence_for<M...>()));

    public:
        explicit Impl(const std::tuple<M...>& m)
            : matchers_(typed(m, std::index_sequence_for<M...>())) {}
        void DescribeTo(std::ostream* os) const override { describe(os, false); }
        void DescribeNegationTo(std::ostream* os) const override { describe(os, true); }
        bool MatchAndExplain(const S& s, MatchResultListener* listener) const override {
            const Fields fields = fields_of(s);
            std::vector<std::string> explanations(sizeof...(M));
            std::size_t failed = sizeof...(M);
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                (
                    [&] {
                        if (failed != sizeof...(M)) {
                            return;
                        }
                        StringMatchResultListener inner;
                        if (!std::get<I>(matchers_).MatchAndExplain(std::get<I>(fields), &inner)) {
                            failed = I;
                        }
                        explanations[I] = inner.str();
                    }(),
                    ...);
            }
            (std::index_sequence_for<M...>());
            if (failed != sizeof...(M)) {
                *listener << "whose field #" << failed << " does not match";
                PrintIfNotEmpty(explanations[failed], listener->stream());
                return false;
            }
            *listener << "whose all elements match";
            const char* separator = ", where";
            for (std::size_t i = 0; i != sizeof...(M); ++i) {
                if (!explanations[i].empty()) {
                    *listener << separator << " field #" << i << " is a value " << explanations[i];
                    separator = ", and";
                }
            }
            return true;
        }

    private:
        void describe(std::ostream* os, bool negation) const {
            const char* separator = "";
            std::size_t index = 0;
            std::apply(
                [&](const auto&... m) {
                    (
                        [&] {
                            *os << separator << "has field #" << index++ << " that ";
                            if (negation) {
                                m.DescribeNegationTo(os);
                            } else {
                                m.DescribeTo(os);
                            }
                            separator = negation ? ", or " : ", and ";
                        }(),
                        ...);
                },
                matchers_);
        }
        Typed matchers_;
    };
    std::tuple<M...> matchers_;
};

} // namespace internal

template <class M>
internal::KeyMatcher<M> Key(M matcher) {
    return internal::KeyMatcher<M>(std::move(matcher));
}
template <class FirstM, class SecondM>
internal::PairMatcher<FirstM, SecondM> Pair(FirstM first, SecondM second) {
    return internal::PairMatcher<FirstM, SecondM>(std::move(first), std::move(second));
}
template <class... M>
internal::FieldsAreMatcher<internal::stored_t<M>...> FieldsAre(const M&... matchers) {
    return internal::FieldsAreMatcher<internal::stored_t<M>...>(matchers...);
}

// ---------------------------------------------------------------------------------
// Pairs of values (Pointwise), variants and std::any.

namespace internal {

const char* pair_relation_text(Relation relation);

/// Eq(), Lt(), ...: a matcher of the 2-tuple (a, b) that holds when `a op b`.
template <Relation R>
class PairComparison {
public:
    template <class Tuple>
    operator Matcher<Tuple>() const { // NOLINT(google-explicit-constructor)
        return Matcher<Tuple>(std::shared_ptr<const MatcherInterface<const Tuple&>>(
            std::make_shared<Impl<std::remove_cvref_t<Tuple>>>()));
    }

private:
    template <class Tuple>
    class Impl : public MatcherInterface<const Tuple&> {
    public:
        bool MatchAndExplain(const Tuple& pair, MatchResultListener* /*listener*/) const override {
            return relation_holds<R>(std::get<0>(pair), std::get<1>(pair));
        }
        void DescribeTo(std::ostream* os) const override { *os << "are " << pair_relation_text(R); }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "aren't " << pair_relation_text(R);
        }
    };
};

/// FloatEq(), DoubleNear(max_abs_error), ...: a matcher of the 2-tuple (a, b) that
/// holds when b is approximately a.
template <class F>
class FloatingPairMatcher {
public:
    FloatingPairMatcher(F max_abs_error, bool nan_eq_nan)
        : max_abs_error_(max_abs_error), nan_eq_nan_(nan_eq_nan) {}
    template <class Tuple>
    operator Matcher<Tuple>() const { // NOLINT(google-explicit-constructor)
        return Matcher<Tuple>(std::shared_ptr<const MatcherInterface<const Tuple&>>(
            std::make_shared<Impl<std::remove_cvref_t<Tuple>>>(max_abs_error_, nan_eq_nan_)));
    }

private:
    template <class Tuple>
    class Impl : public MatcherInterface<const Tuple&> {
    public:
        Impl(F max_abs_error, bool nan_eq_nan)
            : max_abs_error_(max_abs_error), nan_eq_nan_(nan_eq_nan) {}
        bool MatchAndExplain(const Tuple& pair, MatchResultListener* listener) const override {
            const FloatingEqMatcher<F> near(static_cast<F>(std::get<0>(pair)), nan_eq_nan_,
                                            max_abs_error_);
            return near.MatchAndExplain(std::get<1>(pair), listener);
        }
        void DescribeTo(std::ostream* os) const override { *os << "are an almost-equal pair"; }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "aren't an almost-equal pair";
        }

    private:
        F max_abs_error_;
        bool nan_eq_nan_;
    };
    F max_abs_error_;
    bool nan_eq_nan_;
};

template <class TupleMatcher, class Rhs>
struct PointwiseOf {
    using RhsValue = range_value_t<Rhs>;
    template <class C>
    class Impl : public MatcherInterface<const C&> {
        using LhsValue = element_t<C>;
        using Arg = std::tuple<const LhsValue&, const RhsValue&>;

    public:
        Impl(const TupleMatcher& matcher, const Rhs& rhs)
            : matcher_(SafeMatcherCast<Arg>(matcher)), rhs_(std::begin(rhs), std::end(rhs)) {}
        void DescribeTo(std::ostream* os) const override {
            *os << "contains " << rhs_.size()
                << " values, where each value and its corresponding value in ";
            print_into(rhs_, os);
            *os << " ";
            matcher_.DescribeTo(os);
        }
        void DescribeNegationTo(std::ostream* os) const override {
            *os << "doesn't contain exactly " << rhs_.size()
                << " values, or contains a value x at some index i where x and the i-th value "
                   "of ";
            print_into(rhs_, os);
            *os << " ";
            matcher_.DescribeNegationTo(os);
        }
        bool MatchAndExplain(const C& lhs, MatchResultListener* listener) const override {
            const auto size =
                static_cast<std::size_t>(std::distance(std::begin(lhs), std::end(lhs)));
            if (size != rhs_.size()) {
                *listener << "which contains " << size << " values";
                return false;
            }
            auto right = rhs_.begin();
            std::size_t i = 0;
            for (const auto& left : lhs) {
                StringMatchResultListener inner;
                const LhsValue& l = left;
                if (!matcher_.MatchAndExplain(Arg(l, *right), &inner)) {
                    if (listener->IsInterested()) {
                        *listener << "where the value pair (";
                        print_into(l, listener->stream());
                        *listener << ", ";
                        print_into(*right, listener->stream());
                        *listener << ") at index #" << i << " don't match";
                        PrintIfNotEmpty(inner.str(), listener->stream());
                    }
                    return false;
                }
                ++right;
                ++i;
            }
            return true;
        }

    private:
        Matcher<Arg> matcher_;
        std::vector<RhsValue> rhs_;
    };
};
template <class TupleMatcher, class Rhs>
using PointwiseMatcher =
    LazyMatcher<PointwiseOf<TupleMatcher, Rhs>::template Impl, TupleMatcher, Rhs>;

/// A 2-tuple matcher with its second value given: a matcher of the first.
template <class TupleMatcher, class Second>
struct BoundSecondOf {
    template <class T>
    class Impl : public MatcherInterface<const T&> {
        using Arg = std::tuple<const T&, const Second&>;

    public:
        Impl(const TupleMatcher& matcher, Second second)
            : matcher_(SafeMatcherCast<Arg>(matcher)), second_(std::move(second)) {}
        void DescribeTo(std::ostream* os) const override {
            *os << "and ";
            print_into(second_, os);
            *os << " ";
            matcher_.DescribeTo(os);
        }
        bool MatchAndExplain(const T& x, MatchResultListener* listener) const override {
            return matcher_.MatchAndExplain(Arg(x, second_), listener);
        }

    private:
        Matcher<Arg> matcher_;
        Second second_;
    };
};
template <class TupleMatcher, class Second>
using BoundSecondMatcher =
    LazyMatcher<BoundSecondOf<TupleMatcher, Second>::template Impl, TupleMatcher, Second>;

template <class T>
class VariantMatcher {
public:
    explicit VariantMatcher(Matcher<const T&> matcher) : matcher_(std::move(matcher)) {}
    template <class Variant>
    bool MatchAndExplain(const Variant& value, MatchResultListener* listener) const {
        if (!std::holds_alternative<T>(value)) {
            *listener << "whose value is not of type '" << GetTypeName<T>() << "'";
            return false;
        }
        return explain_value(std::get<T>(value), listener);
    }
    void DescribeTo(std::ostream* os) const {
        *os << "is a variant<> with value of type '" << GetTypeName<T>() << "' and the value ";
        matcher_.DescribeTo(os);
    }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "is a variant<> with value of type other than '" << GetTypeName<T>()
            << "' or the value ";
        matcher_.DescribeNegationTo(os);
    }

protected:
    bool explain_value(const T& value, MatchResultListener* listener) const {
        StringMatchResultListener inner;
        const bool match = matcher_.MatchAndExplain(value, &inner);
        *listener << "whose value " << PrintToString(value)
                  << (match ? " matches" : " doesn't match");
        PrintIfNotEmpty(inner.str(), listener->stream());
        return match;
    }
    Matcher<const T&> matcher_;
};

template <class T>
class AnyCastMatcher : public VariantMatcher<T> {
public:
    using VariantMatcher<T>::VariantMatcher;
    bool MatchAndExplain(const std::any& value, MatchResultListener* listener) const {
        const T* held = std::any_cast<T>(&value);
        if (held == nullptr) {
            *listener << "whose value is not of type '" << GetTypeName<T>() << "'";
            return false;
        }
        return this->explain_value(*held, listener);
    }
    void DescribeTo(std::ostream* os) const {
        *os << "is an 'any' type with value of type '" << GetTypeName<T>() << "' and the value ";
        this->matcher_.DescribeTo(os);
    }
    void DescribeNegationTo(std::ostream* os) const {
        *os << "is an 'any' type with value of type other than '" << GetTypeName<T>()
            << "' or the value ";
        this->matcher_.DescribeNegationTo(os);
    }
};

} // namespace internal

// The comparisons of the two values of a 2-tuple (for Pointwise).
inline internal::PairComparison<internal::Relation::Eq> Eq() {
    return {};
}
inline internal::PairComparison<internal::Relation::Ne> Ne() {
    return {};
}
inline internal::PairComparison<internal::Relation::Lt> Lt() {
    return {};
}
inline internal::PairComparison<internal::Relation::Gt> Gt() {
    return {};
}
inline internal::PairComparison<internal::Relation::Le> Le() {
    return {};
}
inline internal::PairComparison<internal::Relation::Ge> Ge() {
    return {};
}

// The floating-point comparisons of the two values of a 2-tuple (for Pointwise).
inline internal::FloatingPairMatcher<float> FloatEq() {
    return {-1, false};
}
inline internal::FloatingPairMatcher<double> DoubleEq() {
    return {-1, false};
}
inline internal::FloatingPairMatcher<float> NanSensitiveFloatEq() {
    return {-1, true};
}
inline internal::FloatingPairMatcher<double> NanSensitiveDoubleEq() {
    return {-1, true};
}
inline internal::FloatingPairMatcher<float> FloatNear(float max_abs_error) {
    return {max_abs_error, false};
}
inline internal::FloatingPairMatcher<double> DoubleNear(double max_abs_error) {
    return {max_abs_error, false};
}
inline internal::FloatingPairMatcher<float> NanSensitiveFloatNear(float max_abs_error) {
    return {max_abs_error, true};
}
inline internal::FloatingPairMatcher<double> NanSensitiveDoubleNear(double max_abs_error) {
    return {max_abs_error, true};
}

template <class TupleMatcher, class Rhs>
auto Pointwise(const TupleMatcher& matcher, const Rhs& rhs) {
    using Values = std::vector<internal::range_value_t<Rhs>>;
    return internal::PointwiseMatcher<TupleMatcher, Values>(matcher,
                                                            Values(std::begin(rhs), std::end(rhs)));
}
template <class TupleMatcher, class T>
internal::PointwiseMatcher<TupleMatcher, std::vector<T>> Pointwise(const TupleMatcher& matcher,
                                                                   std::initializer_list<T> rhs) {
    return internal::PointwiseMatcher<TupleMatcher, std::vector<T>>(matcher, std::vector<T>(rhs));
}

template <class TupleMatcher, class Rhs>
auto UnorderedPointwise(const TupleMatcher& matcher, const Rhs& rhs) {
    using Second = internal::range_value_t<Rhs>;
    std::vector<internal::BoundSecondMatcher<TupleMatcher, Second>> bound;
    bound.reserve(static_cast<std::size_t>(std::distance(std::begin(rhs), std::end(rhs))));
    for (const auto& value : rhs) {
        bound.emplace_back(matcher, value);
    }
    return UnorderedElementsAreArray(bound);
}
template <class TupleMatcher, class T>
auto UnorderedPointwise(const TupleMatcher& matcher, std::initializer_list<T> rhs) {
    return UnorderedPointwise(matcher, std::vector<T>(rhs));
}

template <class T, class M>
PolymorphicMatcher<internal::VariantMatcher<T>> VariantWith(const M& matcher) {
    return MakePolymorphicMatcher(internal::VariantMatcher<T>(MatcherCast<const T&>(matcher)));
}
template <class T, class M>
PolymorphicMatcher<internal::AnyCastMatcher<T>> AnyWith(const M& matcher) {
    return MakePolymorphicMatcher(internal::AnyCastMatcher<T>(MatcherCast<const T&>(matcher)));
}

// ---------------------------------------------------------------------------------
// EXPECT_THAT, ASSERT_THAT.

} // namespace testing

namespace testing::internal {

/// Records an EXPECT_THAT's failure as gMock words it: the user's message on a line of
/// its own after the explanation.
class ThatHelper {
public:
    ThatHelper(AssertHelper::Kind kind, std::string text, ::zelk::SourceLocation where)
        : kind_(kind), text_(std::move(text)), where_(where) {}
    // NOLINTNEXTLINE(misc-unconventional-assign-operator): as AssertHelper's.
    void operator=(const Message& message) const {
        std::string user = message.GetString();
        AssertHelper(kind_, user.empty() ? text_ : text_ + "\n" + user, where_) = Message();
    }

private:
    AssertHelper::Kind kind_;
    std::string text_;
    ::zelk::SourceLocation where_;
};

} // namespace testing::internal

// `return` for ASSERT_THAT, nothing for EXPECT_THAT.
#define ZELK_GMOCK_THAT(kind, leave, value, matcher)                                               \
    switch (0)                                                                                     \
    case 0:                                                                                        \
    default:                                                                                       \
        if (::zelk::detail::CheckResult zelk_gmock_result =                                        \
                ::testing::internal::check_that(#value, value, matcher);                           \
            zelk_gmock_result.passed) {                                                            \
        } else                                                                                     \
            leave ::testing::internal::ThatHelper(::testing::internal::AssertHelper::Kind::kind,   \
                                                  std::move(zelk_gmock_result.message),            \
                                                  ::zelk::SourceLocation::current()) =             \
                ::testing::Message()

#define EXPECT_THAT(value, matcher) ZELK_GMOCK_THAT(NonFatal, , value, matcher)
#define ASSERT_THAT(value, matcher) ZELK_GMOCK_THAT(Fatal, return, value, matcher)

// ---------------------------------------------------------------------------------
// MATCHER, MATCHER_P, ... MATCHER_P10: a matcher class and the function that makes it.
// The body sees `arg` (of type `arg_type`), `result_listener`, and the parameters by
// their names (of types `name_type`); the description may read `negation`.

namespace testing::internal {

/// "Is divisible by (n: 7)": the matcher's name in words and its parameters.
std::string FormatMatcherDescription(bool negation, const char* matcher_name,
                                     const std::vector<const char*>& param_names,
                                     const std::vector<std::string>& param_values);

template <class... T>
std::vector<std::string> print_each(const T&... values) {
    return {print_value(values)...};
}

} // namespace testing::internal

#define ZELK_GMOCK_UNPAREN(...) __VA_ARGS__

// The pieces: `class name##MatcherP<types>` holding the parameters, its typed
// implementation, and the function `name(params)`. The macros take names and lists of
// declarations, which cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZELK_GMOCK_MATCHER_DEFINE(name, cls, description, tparams, targs, params, fparams,         \
                                  members, inits, args, names)                                     \
    ZELK_GMOCK_UNPAREN tparams class cls {                                                         \
    public:                                                                                        \
        explicit cls(ZELK_GMOCK_UNPAREN params) : ZELK_GMOCK_UNPAREN inits {}                      \
        template <typename arg_type>                                                               \
        class gmock_Impl : public ::testing::MatcherInterface<const arg_type&> {                   \
        public:                                                                                    \
            explicit gmock_Impl(const cls& gmock_m) : gmock_m_(gmock_m) {}                         \
            bool MatchAndExplain(const arg_type& arg,                                              \
                                 ::testing::MatchResultListener* result_listener) const override { \
                const cls& gmock_self = gmock_m_;                                                  \
                return gmock_self.template gmock_match<arg_type>(arg, result_listener);            \
            }                                                                                      \
            void DescribeTo(::std::ostream* gmock_os) const override {                             \
                *gmock_os << gmock_m_.gmock_describe(false);                                       \
            }                                                                                      \
            void DescribeNegationTo(::std::ostream* gmock_os) const override {                     \
                *gmock_os << gmock_m_.gmock_describe(true);                                        \
            }                                                                                      \
                                                                                                   \
        private:                                                                                   \
            cls gmock_m_;                                                                          \
        };                                                                                         \
        template <typename T>                                                                      \
        operator ::testing::Matcher<T>() const { /* NOLINT(google-explicit-constructor) */         \
            return ::testing::Matcher<T>(                                                          \
                ::std::shared_ptr<const ::testing::MatcherInterface<const T&>>(                    \
                    ::std::make_shared<gmock_Impl<::std::remove_cvref_t<T>>>(*this)));             \
        }                                                                                          \
        ::std::string gmock_describe(bool negation) const {                                        \
            static_cast<void>(negation);                                                           \
            ::std::string gmock_description = (description);                                       \
            if (!gmock_description.empty()) {                                                      \
                return gmock_description;                                                          \
            }                                                                                      \
            return ::testing::internal::FormatMatcherDescription(                                  \
                negation, #name, {ZELK_GMOCK_UNPAREN names},                                       \
                ::testing::internal::print_each(ZELK_GMOCK_UNPAREN members));                      \
        }                                                                                          \
        template <typename arg_type>                                                               \
        bool gmock_match(const arg_type& arg,                                                      \
                         ::testing::MatchResultListener* result_listener) const;                   \
        ZELK_GMOCK_MATCHER_MEMBERS args                                                            \
    };                                                                                             \
    ZELK_GMOCK_UNPAREN tparams inline cls ZELK_GMOCK_UNPAREN targs name(                           \
        ZELK_GMOCK_UNPAREN fparams) {                                                              \
        return cls ZELK_GMOCK_UNPAREN targs(ZELK_GMOCK_UNPAREN members);                           \
    }                                                                                              \
    ZELK_GMOCK_UNPAREN tparams template <typename arg_type>                                        \
    bool cls ZELK_GMOCK_UNPAREN targs::gmock_match(                                                \
        [[maybe_unused]] const arg_type& arg,                                                      \
        [[maybe_unused]] ::testing::MatchResultListener* result_listener) const

#define ZELK_GMOCK_MATCHER_MEMBERS(...) __VA_ARGS__

#define MATCHER(name, description)                                                                 \
    class name##Matcher {                                                                          \
    public:                                                                                        \
        template <typename arg_type>                                                               \
        class gmock_Impl : public ::testing::MatcherInterface<const arg_type&> {                   \
        public:                                                                                    \
            bool MatchAndExplain(const arg_type& arg,                                              \
                                 ::testing::MatchResultListener* result_listener) const override { \
                return name##Matcher::gmock_match<arg_type>(arg, result_listener);                 \
            }                                                                                      \
            void DescribeTo(::std::ostream* gmock_os) const override {                             \
                *gmock_os << name##Matcher::gmock_describe(false);                                 \
            }                                                                                      \
            void DescribeNegationTo(::std::ostream* gmock_os) const override {                     \
                *gmock_os << name##Matcher::gmock_describe(true);                                  \
            }                                                                                      \
        };                                                                                         \
        template <typename T>                                                                      \
        operator ::testing::Matcher<T>() const { /* NOLINT(google-explicit-constructor) */         \
            return ::testing::Matcher<T>(                                                          \
                ::std::shared_ptr<const ::testing::MatcherInterface<const T&>>(                    \
                    ::std::make_shared<gmock_Impl<::std::remove_cvref_t<T>>>()));                  \
        }                                                                                          \
        static ::std::string gmock_describe(bool negation) {                                       \
            static_cast<void>(negation);                                                           \
            ::std::string gmock_description = (description);                                       \
            if (!gmock_description.empty()) {                                                      \
                return gmock_description;                                                          \
            }                                                                                      \
            return ::testing::internal::FormatMatcherDescription(negation, #name, {}, {});         \
        }                                                                                          \
        template <typename arg_type>                                                               \
        static bool gmock_match(const arg_type& arg,                                               \
                                ::testing::MatchResultListener* result_listener);                  \
    };                                                                                             \
    inline name##Matcher name() {                                                                  \
        return name##Matcher();                                                                    \
    }                                                                                              \
    template <typename arg_type>                                                                   \
    bool name##Matcher::gmock_match(                                                               \
        [[maybe_unused]] const arg_type& arg,                                                      \
        [[maybe_unused]] ::testing::MatchResultListener* result_listener)

#define MATCHER_P(name, p0, description)                                                           \
    ZELK_GMOCK_MATCHER_DEFINE(name, name##MatcherP, description, (template <typename p0##_type>),  \
                              (<p0##_type>), (p0##_type gmock_p0), (p0##_type p0), (p0),           \
                              (p0(gmock_p0)), (p0##_type const p0;), (#p0))
#define MATCHER_P2(name, p0, p1, description)                                                      \
    ZELK_GMOCK_MATCHER_DEFINE(                                                                     \
        name, name##MatcherP2, description, (template <typename p0##_type, typename p1##_type>),   \
        (<p0##_type, p1##_type>), (p0##_type gmock_p0, p1##_type gmock_p1),                        \
        (p0##_type p0, p1##_type p1), (p0, p1), (p0(gmock_p0), p1(gmock_p1)),                      \
        (p0##_type const p0; p1##_type const p1;), (#p0, #p1))
#define MATCHER_P3(name, p0, p1, p2, description)                                                  \
    ZELK_GMOCK_MATCHER_DEFINE(                                                                     \
        name, name##MatcherP3, description,                                                        \
        (template <typename p0##_type, typename p1##_type, typename p2##_type>),                   \
        (<p0##_type, p1##_type, p2##_type>),                                                       \
        (p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2),                              \
        (p0##_type p0, p1##_type p1, p2##_type p2), (p0, p1, p2),                                  \
        (p0(gmock_p0), p1(gmock_p1), p2(gmock_p2)),                                                \
        (p0##_type const p0; p1##_type const p1; p2##_type const p2;), (#p0, #p1, #p2))
#define MATCHER_P4(name, p0, p1, p2, p3, description)                                              \
    ZELK_GMOCK_MATCHER_DEFINE(                                                                     \
        name, name##MatcherP4, description,                                                        \
        (template <typename p0##_type, typename p1##_type, typename p2##_type, typename p3##_type> \
         ),                                                                                        \
        (<p0##_type, p1##_type, p2##_type, p3##_type>),                                            \
        (p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2, p3##_type gmock_p3),          \
        (p0##_type p0, p1##_type p1, p2##_type p2, p3##_type p3), (p0, p1, p2, p3),                \
        (p0(gmock_p0), p1(gmock_p1), p2(gmock_p2), p3(gmock_p3)),                                  \
        (p0##_type const p0; p1##_type const p1; p2##_type const p2; p3##_type const p3;),         \
        (#p0, #p1, #p2, #p3))
#define MATCHER_P5(name, p0, p1, p2, p3, p4, description)                                          \
    ZELK_GMOCK_MATCHER_DEFINE(                                                                     \
        name, name##MatcherP5, description,                                                        \
        (template <typename p0##_type, typename p1##_type, typename p2##_type, typename p3##_type, \
                   typename p4##_type>                                                             \
         ),                                                                                        \
        (<p0##_type, p1##_type, p2##_type, p3##_type, p4##_type>),                                 \
        (p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2, p3##_type gmock_p3,           \
         p4##_type gmock_p4),                                                                      \
        (p0##_type p0, p1##_type p1, p2##_type p2, p3##_type p3, p4##_type p4),                    \
        (p0, p1, p2, p3, p4),                                                                      \
        (p0(gmock_p0), p1(gmock_p1), p2(gmock_p2), p3(gmock_p3), p4(gmock_p4)),                    \
        (p0##_type const p0; p1##_type const p1; p2##_type const p2; p3##_type const p3;           \
         p4##_type const p4;),                                                                     \
        (#p0, #p1, #p2, #p3, #p4))
#define MATCHER_P6(name, p0, p1, p2, p3, p4, p5, description)                                      \
    ZELK_GMOCK_MATCHER_DEFINE(                                                                     \
        name, name##MatcherP6, description,                                                        \
        (template <typename p0##_type, typename p1##_type, typename p2##_type, typename p3##_type, \
                   typename p4##_type, typename p5##_type>                                         \
         ),                                                                                        \
        (<p0##_type, p1##_type, p2##_type, p3##_type, p4##_type, p5##_type>),                      \
        (p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2, p3##_type gmock_p3,           \
         p4##_type gmock_p4, p5##_type gmock_p5),                                                  \
        (p0##_type p0, p1##_type p1, p2##_type p2, p3##_type p3, p4##_type p4, p5##_type p5),      \
        (p0, p1, p2, p3, p4, p5),                                                                  \
        (p0(gmock_p0), p1(gmock_p1), p2(gmock_p2), p3(gmock_p3), p4(gmock_p4), p5(gmock_p5)),      \
        (p0##_type const p0; p1##_type const p1; p2##_type const p2; p3##_type const p3;           \
         p4##_type const p4; p5##_type const p5;),                                                 \
        (#p0, #p1, #p2, #p3, #p4, #p5))
#define MATCHER_P7(name, p0, p1, p2, p3, p4, p5, p6, description)                                  \
    ZELK_GMOCK_MATCHER_DEFINE(                                                                     \
        name, name##MatcherP7, description,                                                        \
        (template <typename p0##_type, typename p1##_type, typename p2##_type, typename p3##_type, \
                   typename p4##_type, typename p5##_type, typename p6##_type>                     \
         ),                                                                                        \
        (<p0##_type, p1##_type, p2##_type, p3##_type, p4##_type, p5##_type, p6##_type>),           \
        (p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2, p3##_type gmock_p3,           \
         p4##_type gmock_p4, p5##_type gmock_p5, p6##_type gmock_p6),                              \
        (p0##_type p0, p1##_type p1, p2##_type p2, p3##_type p3, p4##_type p4, p5##_type p5,       \
         p6##_type p6),                                                                            \
        (p0, p1, p2, p3, p4, p5, p6),                                                              \
        (p0(gmock_p0), p1(gmock_p1), p2(gmock_p2), p3(gmock_p3), p4(gmock_p4), p5(gmock_p5),       \
         p6(gmock_p6)),                                                                            \
        (p0##_type const p0; p1##_type const p1; p2##_type const p2; p3##_type const p3;           \
         p4##_type const p4; p5##_type const p5; p6##_type const p6;),                             \
        (#p0, #p1, #p2, #p3, #p4, #p5, #p6))
#define MATCHER_P8(name, p0, p1, p2, p3, p4, p5, p6, p7, description)                              \
    ZELK_GMOCK_MATCHER_DEFINE(                                                                     \
        name, name##MatcherP8, description,                                                        \
        (template <typename p0##_type, typename p1##_type, typename p2##_type, typename p3##_type, \
                   typename p4##_type, typename p5##_type, typename p6##_type, typename p7##_type> \
         ),                                                                                        \
        (<p0##_type, p1##_type, p2##_type, p3##_type, p4##_type, p5##_type, p6##_type,             \
          p7##_type>),                                                                             \
        (p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2, p3##_type gmock_p3,           \
         p4##_type gmock_p4, p5##_type gmock_p5, p6##_type gmock_p6, p7##_type gmock_p7),          \
        (p0##_type p0, p1##_type p1, p2##_type p2, p3##_type p3, p4##_type p4, p5##_type p5,       \
         p6##_type p6, p7##_type p7),                                                              \
        (p0, p1, p2, p3, p4, p5, p6, p7),                                                          \
        (p0(gmock_p0), p1(gmock_p1), p2(gmock_p2), p3(gmock_p3), p4(gmock_p4), p5(gmock_p5),       \
         p6(gmock_p6), p7(gmock_p7)),                                                              \
        (p0##_type const p0; p1##_type const p1; p2##_type const p2; p3##_type const p3;           \
         p4##_type const p4; p5##_type const p5; p6##_type const p6; p7##_type const p7;),         \
        (#p0, #p1, #p2, #p3, #p4, #p5, #p6, #p7))
#define MATCHER_P9(name, p0, p1, p2, p3, p4, p5, p6, p7, p8, description)                          \
    ZELK_GMOCK_MATCHER_DEFINE(                                                                     \
        name, name##MatcherP9, description,                                                        \
        (template <typename p0##_type, typename p1##_type, typename p2##_type, typename p3##_type, \
                   typename p4##_type, typename p5##_type, typename p6##_type, typename p7##_type, \
                   typename p8##_type>                                                             \
         ),                                                                                        \
        (<p0##_type, p1##_type, p2##_type, p3##_type, p4##_type, p5##_type, p6##_type, p7##_type,  \
          p8##_type>),                                                                             \
        (p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2, p3##_type gmock_p3,           \
         p4##_type gmock_p4, p5##_type gmock_p5, p6##_type gmock_p6, p7##_type gmock_p7,           \
         p8##_type gmock_p8),                                                                      \
        (p0##_type p0, p1##_type p1, p2##_type p2, p3##_type p3, p4##_type p4, p5##_type p5,       \
         p6##_type p6, p7##_type p7, p8##_type p8),                                                \
        (p0, p1, p2, p3, p4, p5, p6, p7, p8),                                                      \
        (p0(gmock_p0), p1(gmock_p1), p2(gmock_p2), p3(gmock_p3), p4(gmock_p4), p5(gmock_p5),       \
         p6(gmock_p6), p7(gmock_p7), p8(gmock_p8)),                                                \
        (p0##_type const p0; p1##_type const p1; p2##_type const p2; p3##_type const p3;           \
         p4##_type const p4; p5##_type const p5; p6##_type const p6; p7##_type const p7;           \
         p8##_type const p8;),                                                                     \
        (#p0, #p1, #p2, #p3, #p4, #p5, #p6, #p7, #p8))
#define MATCHER_P10(name, p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, description)                     \
    ZELK_GMOCK_MATCHER_DEFINE(                                                                     \
        name, name##MatcherP10, description,                                                       \
        (template <typename p0##_type, typename p1##_type, typename p2##_type, typename p3##_type, \
                   typename p4##_type, typename p5##_type, typename p6##_type, typename p7##_type, \
                   typename p8##_type, typename p9##_type>                                         \
         ),                                                                                        \
        (<p0##_type, p1##_type, p2##_type, p3##_type, p4##_type, p5##_type, p6##_type, p7##_type,  \
          p8##_type, p9##_type>),                                                                  \
        (p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2, p3##_type gmock_p3,           \
         p4##_type gmock_p4, p5##_type gmock_p5, p6##_type gmock_p6, p7##_type gmock_p7,           \
         p8##_type gmock_p8, p9##_type gmock_p9),                                                  \
        (p0##_type p0, p1##_type p1, p2##_type p2, p3##_type p3, p4##_type p4, p5##_type p5,       \
         p6##_type p6, p7##_type p7, p8##_type p8, p9##_type p9),                                  \
        (p0, p1, p2, p3, p4, p5, p6, p7, p8, p9),                                                  \
        (p0(gmock_p0), p1(gmock_p1), p2(gmock_p2), p3(gmock_p3), p4(gmock_p4), p5(gmock_p5),       \
         p6(gmock_p6), p7(gmock_p7), p8(gmock_p8), p9(gmock_p9)),                                  \
        (p0##_type const p0; p1##_type const p1; p2##_type const p2; p3##_type const p3;           \
         p4##_type const p4; p5##_type const p5; p6##_type const p6; p7##_type const p7;           \
         p8##_type const p8; p9##_type const p9;),                                                 \
        (#p0, #p1, #p2, #p3, #p4, #p5, #p6, #p7, #p8, #p9))
// NOLINTEND(bugprone-macro-parentheses)
