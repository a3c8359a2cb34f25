// gMock's matchers as suites use them, each family passing and failing. The same file
// is built against real GoogleTest and gMock and against the front end; the tests named
// *Fails fail on purpose, and compare_failures.py checks that both builds give every
// test the same outcome and every failure the same text. The tests are defined in name
// order, the order in which the front end lists them too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <cmath>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace {

using ::testing::_;
using ::testing::A;
using ::testing::Address;
using ::testing::AllOf;
using ::testing::AllOfArray;
using ::testing::An;
using ::testing::AnyOf;
using ::testing::AnyOfArray;
using ::testing::AnyWith;
using ::testing::BeginEndDistanceIs;
using ::testing::Conditional;
using ::testing::ContainerEq;
using ::testing::Contains;
using ::testing::ContainsRegex;
using ::testing::DoubleEq;
using ::testing::DoubleNear;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::Eq;
using ::testing::ExplainMatchResult;
using ::testing::Field;
using ::testing::FieldsAre;
using ::testing::FloatEq;
using ::testing::FloatNear;
using ::testing::Ge;
using ::testing::Gt;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsFalse;
using ::testing::IsNan;
using ::testing::IsNull;
using ::testing::IsSubsetOf;
using ::testing::IsSupersetOf;
using ::testing::IsTrue;
using ::testing::Key;
using ::testing::Le;
using ::testing::Lt;
using ::testing::MakeMatcher;
using ::testing::MakePolymorphicMatcher;
using ::testing::Matcher;
using ::testing::MatcherCast;
using ::testing::MatcherInterface;
using ::testing::Matches;
using ::testing::MatchesRegex;
using ::testing::MatchResultListener;
using ::testing::NanSensitiveDoubleEq;
using ::testing::NanSensitiveFloatEq;
using ::testing::Ne;
using ::testing::Not;
using ::testing::NotNull;
using ::testing::Optional;
using ::testing::Pair;
using ::testing::Pointee;
using ::testing::Pointer;
using ::testing::Pointwise;
using ::testing::Property;
using ::testing::Ref;
using ::testing::ResultOf;
using ::testing::SafeMatcherCast;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::StrCaseEq;
using ::testing::StrCaseNe;
using ::testing::StrEq;
using ::testing::StrNe;
using ::testing::Truly;
using ::testing::TypedEq;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;
using ::testing::UnorderedPointwise;
using ::testing::Value;
using ::testing::VariantWith;
using ::testing::WhenDynamicCastTo;
using ::testing::WhenSorted;

// Runs gMock matchers against small fixed values, with matching and mismatching assertions kept in
// separate tests. The types and functions at the top are the subjects: Point for member matchers,
// the Shape hierarchy for dynamic casts, and is_positive and twice for matchers that call a
// function. Custom matchers follow in three styles: the MATCHER macros, a MatcherInterface
// subclass, and a plain class made polymorphic. The tests share no mutable state, but the failure
// text depends on the values, the matcher descriptions and the order of assertions, so a change to
// one of these changes the output.
struct Point {
    int x = 0;
    int y = 0;
    int sum() const { return x + y; }
    const std::string& label() const { return label_; }
    // Public and defaulted, so Point stays an aggregate: Point{3, 4} sets x and y and leaves "p"
    // here. FieldsAre unpacks the three fields in declaration order, so adding or reordering one
    // breaks FieldsAre(3, 4, _).
    std::string label_ = "p";
};

struct Shape {
    // The virtual destructor makes Shape polymorphic, which dynamic_cast needs in order to test
    // for Circle or Square.
    virtual ~Shape() = default;
};
struct Circle : Shape {};
struct Square : Shape {};

bool is_positive(int n) {
    return n > 0;
}

int twice(int n) {
    return 2 * n;
}

MATCHER(IsEven, "") {
    return arg % 2 == 0;
}

// gMock sets negation when it describes the matcher under Not, so Not(IsOdd()) on 3 is described
// as "is not odd".
MATCHER(IsOdd, negation ? "is not odd" : "is odd") {
    if (arg % 2 != 0) {
        // Returns before the listener is written to, so a match carries no explanation. A mismatch
        // can only explain a remainder of 0.
        return true;
    }
    *result_listener << "the remainder is " << (arg % 2);
    return false;
}

// n must not be zero, as it is the right operand of %.
MATCHER_P(IsDivisibleBy, n, "") {
    return arg % n == 0;
}

// The description is built from the arguments, so IsBetween(1, 9) reads "is between 1 and 9". Both
// bounds are inclusive.
MATCHER_P2(IsBetween, low, high,
           "is between " + ::testing::PrintToString(low) + " and " +
               ::testing::PrintToString(high)) {
    return low <= arg && arg <= high;
}

// The argument is added to a and b: 5 with SumsTo(1, 2, 8) gives 8 and matches, while a total of 9
// does not.
MATCHER_P3(SumsTo, a, b, total, "") {
    return arg + a + b == total;
}

// A matcher written against the interface, as suites write their own.
class DivisibleBy : public MatcherInterface<int> {
public:
    // The divisor must not be zero, since MatchAndExplain takes a remainder by it.
    explicit DivisibleBy(int divisor) : divisor_(divisor) {}
    // Explains mismatches only: 4 with divisor 3 writes "the remainder is 1", which the Casts
    // tests read back word for word.
    bool MatchAndExplain(int n, MatchResultListener* listener) const override {
        const int remainder = n % divisor_;
        if (remainder != 0) {
            *listener << "the remainder is " << remainder;
        }
        return remainder == 0;
    }
    void DescribeTo(std::ostream* os) const override { *os << "is divisible by " << divisor_; }
    // Used when the matcher stands under Not, as in Not(DivisibleByMatcher(5)).
    void DescribeNegationTo(std::ostream* os) const override {
        *os << "is not divisible by " << divisor_;
    }

private:
    int divisor_;
};

Matcher<int> DivisibleByMatcher(int divisor) {
    // MakeMatcher takes ownership of the raw pointer, so nothing here deletes it.
    return MakeMatcher(new DivisibleBy(divisor));
}

// A polymorphic matcher of texts and containers alike.
class HasSizeTwo {
public:
    // Being a template, this accepts any value with a size(), which is why one matcher serves both
    // strings and vectors. It writes the size before comparing, so a match is explained as well as
    // a mismatch.
    template <class T>
    bool MatchAndExplain(const T& value, MatchResultListener* listener) const {
        *listener << "whose size is " << value.size();
        return value.size() == 2;
    }
    void DescribeTo(std::ostream* os) const { *os << "has size two"; }
    void DescribeNegationTo(std::ostream* os) const { *os << "hasn't size two"; }
};

TEST(Assertions, FatalStops) {
    ASSERT_THAT(1, Eq(2)) << "and the message";
    // ASSERT_THAT returns from the test body on failure, so this line adds no second failure. Its
    // text in the output would mean the fatal assertion had not stopped the test.
    ADD_FAILURE() << "not reached";
}

// EXPECT_THAT records a failure and carries on, so this test reports two failures, each with its
// own streamed message.
TEST(Assertions, NonFatalGoesOn) {
    EXPECT_THAT(1, Eq(2)) << "first";
    EXPECT_THAT(3, Eq(4)) << "second";
}

TEST(Assertions, Pass) {
    ASSERT_THAT(2, Eq(2));
    ASSERT_THAT((std::vector<int>{1}), ElementsAre(1));
}

TEST(Booleans, Fails) {
    EXPECT_THAT(false, IsTrue());
    EXPECT_THAT(1, IsFalse());
    EXPECT_THAT(true, Not(IsTrue()));
}

TEST(Booleans, Pass) {
    EXPECT_THAT(true, IsTrue());
    EXPECT_THAT(0, IsFalse());
    // A unique_ptr converts to bool only explicitly, so this shows that IsTrue makes an explicit
    // conversion and does not copy its move-only argument.
    EXPECT_THAT(std::make_unique<int>(1), IsTrue());
}

TEST(Casts, Fails) {
    const Matcher<int> positive = Gt(0);
    EXPECT_THAT(-3, positive);
    // The cast matcher takes a long and converts it to int before asking the original matcher, so
    // -3L is tested as -3 against Gt(0).
    EXPECT_THAT(-3L, MatcherCast<long>(positive));
}

TEST(Casts, Pass) {
    const Matcher<int> positive = Gt(0);
    const Matcher<long> widened = MatcherCast<long>(positive);
    EXPECT_TRUE(widened.Matches(3L));
    // SafeMatcherCast accepts only conversions that cannot lose information; here just the
    // reference and constness differ.
    const Matcher<const int&> by_reference = SafeMatcherCast<const int&>(positive);
    EXPECT_TRUE(by_reference.Matches(4));
    // A bare string converts to a matcher for equality with it.
    const Matcher<std::string> text = "abc";
    EXPECT_TRUE(text.Matches("abc"));
    EXPECT_THAT(3, positive);
    // Reads the description directly, which a passing assertion would never print.
    std::stringstream description;
    positive.DescribeTo(&description);
    EXPECT_EQ(description.str(), "is > 0");
    ::testing::StringMatchResultListener listener;
    // ExplainMatchResult returns the result and fills the listener without recording a failure, so
    // both can be checked here.
    EXPECT_FALSE(ExplainMatchResult(DivisibleByMatcher(3), 4, &listener));
    EXPECT_EQ(listener.str(), "the remainder is 1");
}

TEST(Comparisons, Fails) {
    EXPECT_THAT(5, Eq(6));
    EXPECT_THAT(5, Ne(5));
    // Strict bounds are tried at equality: 5 is neither less than nor greater than 5.
    EXPECT_THAT(5, Lt(5));
    EXPECT_THAT(5, Le(4));
    EXPECT_THAT(5, Gt(5));
    EXPECT_THAT(5, Ge(6));
    // A plain value stands for Eq of that value.
    EXPECT_THAT(5, 7);
    EXPECT_THAT(std::string("abc"), Eq("abd"));
    EXPECT_THAT(5, Not(Eq(5)));
    EXPECT_THAT(5, Not(Lt(6)));
}

TEST(Comparisons, Pass) {
    EXPECT_THAT(5, Eq(5));
    EXPECT_THAT(5, 5);
    EXPECT_THAT(5, Ne(4));
    EXPECT_THAT(5, Lt(6));
    EXPECT_THAT(5, Le(5));
    EXPECT_THAT(5, Gt(4));
    EXPECT_THAT(5, Ge(5));
    EXPECT_THAT(5L, TypedEq<long>(5));
    EXPECT_THAT(std::string("abc"), Eq("abc"));
    EXPECT_THAT(std::string("abc"), "abc");
    EXPECT_THAT(std::string_view("abc"), Eq("abc"));
}

TEST(Composites, Fails) {
    EXPECT_THAT(5, AllOf(Gt(1), Lt(3)));
    EXPECT_THAT(5, AnyOf(Eq(1), Eq(2), Eq(3)));
    EXPECT_THAT(5, Not(AllOf(Gt(1), Lt(10))));
    EXPECT_THAT(-5, Truly(is_positive));
    // twice(5) is 10, so the inner matcher compares 10 with 11.
    EXPECT_THAT(5, ResultOf(twice, 11));
    // The string names the computed result in the failure text, in place of gMock's generic
    // wording.
    EXPECT_THAT(5, ResultOf("twice the value", twice, Lt(3)));
    EXPECT_THAT(5, AnyOfArray({1, 2}));
    // A false condition selects the second matcher, Eq(6).
    EXPECT_THAT(5, Conditional(false, Eq(5), Eq(6)));
    // 4 passes the first matcher and fails the second, whose own explanation of the remainder 1
    // goes into the combined message.
    EXPECT_THAT(4, AllOf(DivisibleByMatcher(2), DivisibleByMatcher(3)));
}

TEST(Composites, Pass) {
    EXPECT_THAT(5, AllOf(Gt(1), Lt(10)));
    EXPECT_THAT(5, AnyOf(Eq(1), Eq(5)));
    EXPECT_THAT(5, Not(AnyOf(Eq(1), Eq(2))));
    EXPECT_THAT(5, Truly(is_positive));
    EXPECT_THAT(5, ResultOf(twice, 10));
    EXPECT_THAT(5, ResultOf("twice the value", twice, Gt(9)));
    // Gt and Lt have different types, so a vector can hold them together only once both are
    // converted to Matcher<int>.
    const std::vector<Matcher<int>> matchers = {Gt(1), Lt(10)};
    EXPECT_THAT(5, AllOfArray(matchers));
    EXPECT_THAT(5, AnyOfArray({1, 5, 9}));
    EXPECT_THAT(5, Conditional(true, Eq(5), Eq(6)));
    // Matches builds a predicate and Value tests at once; both just return a bool, so the outer
    // EXPECT reports any failure.
    EXPECT_TRUE(Matches(Gt(3))(4));
    EXPECT_FALSE(Value(2, Gt(3)));
}

TEST(Containers, Fails) {
    const std::vector<int> v = {1, 2, 3};
    EXPECT_THAT(v, ElementsAre(1, 2));
    EXPECT_THAT(v, ElementsAre(1, 5, 3));
    EXPECT_THAT(v, ElementsAre(1, 2, Gt(5)));
    EXPECT_THAT(std::vector<int>(), ElementsAre(1));
    EXPECT_THAT(v, ElementsAreArray({3, 2, 1}));
    EXPECT_THAT(v, UnorderedElementsAre(1, 2, 4));
    EXPECT_THAT(v, UnorderedElementsAre(1, 2));
    // An element can pair with only one matcher, so the single 1 cannot serve both 1s, and 3 is
    // left without a matcher.
    EXPECT_THAT(v, UnorderedElementsAre(1, 1, 2));
    EXPECT_THAT(v, UnorderedElementsAreArray({5, 6, 7}));
    EXPECT_THAT(v, Contains(7));
    // Times counts matching elements exactly: 2 and 3 exceed 1, which makes two, not three.
    EXPECT_THAT(v, Contains(Gt(1)).Times(3));
    EXPECT_THAT(v, Contains(Gt(5)).Times(1));
    EXPECT_THAT(v, Each(Lt(3)));
    EXPECT_THAT(v, SizeIs(2));
    EXPECT_THAT(v, IsEmpty());
    EXPECT_THAT(v, BeginEndDistanceIs(Gt(5)));
    EXPECT_THAT(v, ContainerEq(std::vector<int>{1, 2, 4}));
    // WhenSorted compares a sorted copy, 1, 2, 3, with the expected 3, 2, 1. The extra parentheses
    // stop the preprocessor from splitting the braced list at its commas.
    EXPECT_THAT((std::vector<int>{3, 1, 2}), WhenSorted(ElementsAre(3, 2, 1)));
    EXPECT_THAT(v, IsSupersetOf({1, 5}));
    EXPECT_THAT(v, IsSubsetOf({1, 2}));
    EXPECT_THAT(v, Not(ElementsAre(1, 2, 3)));
    EXPECT_THAT(v, Not(Each(Gt(0))));
    const std::map<std::string, int> ages = {{"ann", 30}, {"bob", 40}};
    // A map iterates in key order, so ElementsAre can list its pairs in sequence; bob's 40 is not
    // below 35.
    EXPECT_THAT(ages, ElementsAre(Pair("ann", 30), Pair("bob", Lt(35))));
    EXPECT_THAT(ages, Contains(Key("cat")));
    EXPECT_THAT(v, Pointwise(Eq(), std::vector<int>{1, 2, 4}));
    // The lengths differ, three against two, so this fails whatever the pairs hold.
    EXPECT_THAT(v, Pointwise(Lt(), {2, 3}));
    // Pairing in any order needs some element greater than 5, and v has none.
    EXPECT_THAT(v, UnorderedPointwise(Gt(), {0, 1, 5}));
    // Every pair satisfies Le, as each value equals its partner, so the negation fails.
    EXPECT_THAT(v, Not(Pointwise(Le(), {1, 2, 3})));
    const std::vector<double> measured = {1.0, 2.5};
    // 1.0 and 1.5 differ by 0.5, beyond the 0.25 allowed; the second pair is equal.
    EXPECT_THAT(measured, Pointwise(DoubleNear(0.25), {1.5, 2.5}));
    EXPECT_THAT(measured, Pointwise(DoubleEq(), {1.0, 3.5}));
}

TEST(Containers, Pass) {
    const std::vector<int> v = {1, 2, 3};
    const std::list<std::string> names = {"ann", "bob"};
    const int array[] = {4, 5};
    EXPECT_THAT(v, ElementsAre(1, 2, 3));
    EXPECT_THAT(v, ElementsAre(1, _, Gt(2)));
    EXPECT_THAT(names, ElementsAre("ann", StartsWith("b")));
    EXPECT_THAT(array, ElementsAre(4, 5));
    EXPECT_THAT(v, ElementsAreArray({1, 2, 3}));
    EXPECT_THAT(v, ElementsAreArray(v));
    EXPECT_THAT(v, UnorderedElementsAre(3, 1, 2));
    EXPECT_THAT(v, UnorderedElementsAreArray({2, 3, 1}));
    EXPECT_THAT(v, Contains(2));
    EXPECT_THAT(v, Contains(Gt(1)).Times(2));
    EXPECT_THAT(v, Each(Gt(0)));
    EXPECT_THAT(v, SizeIs(3));
    EXPECT_THAT(v, SizeIs(Lt(4)));
    EXPECT_THAT(std::vector<int>(), IsEmpty());
    EXPECT_THAT(std::string(), IsEmpty());
    EXPECT_THAT(v, BeginEndDistanceIs(3));
    EXPECT_THAT(v, ContainerEq(std::vector<int>{1, 2, 3}));
    EXPECT_THAT((std::vector<int>{3, 1, 2}), WhenSorted(ElementsAre(1, 2, 3)));
    EXPECT_THAT(v, IsSupersetOf({1, 3}));
    EXPECT_THAT(v, IsSubsetOf({1, 2, 3, 4}));
    EXPECT_THAT(v, Not(Contains(7)));
    const std::map<std::string, int> ages = {{"ann", 30}, {"bob", 40}};
    EXPECT_THAT(ages, ElementsAre(Pair("ann", 30), Pair("bob", Gt(35))));
    EXPECT_THAT(ages, Contains(Key("bob")));
    EXPECT_THAT(ages, UnorderedElementsAre(Pair("bob", _), Pair("ann", _)));
    const std::set<int> s = {1, 2};
    EXPECT_THAT(s, ElementsAre(1, 2));
    EXPECT_THAT(v, Pointwise(Eq(), std::vector<long>{1, 2, 3}));
    EXPECT_THAT(v, Pointwise(Lt(), {2, 3, 4}));
    // Just one pairing works: 3 with 3, 2 with 2 and 1 with 1, since 3 can only be covered by 3.
    EXPECT_THAT(v, UnorderedPointwise(Ge(), {3, 1, 2}));
    EXPECT_THAT(v, Pointwise(Ne(), {0, 0, 0}));
    const std::vector<double> measured = {1.0, 2.5};
    // Both differences are 0.125, and these values are exact in binary, so rounding plays no part.
    EXPECT_THAT(measured, Pointwise(DoubleNear(0.25), {1.125, 2.375}));
    EXPECT_THAT(measured, Pointwise(DoubleEq(), {1.0, 2.5}));
    EXPECT_THAT(std::vector<float>{1.5f}, Pointwise(FloatEq(), {1.5f}));
    EXPECT_THAT(std::vector<float>{1.5f}, Pointwise(FloatNear(0.5f), {1.75f}));
    // NaN equals nothing under ==, itself included; the NaN-sensitive matcher treats two NaNs as
    // equal.
    EXPECT_THAT(std::vector<double>{std::nan("")},
                Pointwise(NanSensitiveDoubleEq(), {std::nan("")}));
    EXPECT_THAT((std::array<int, 2>{7, 8}), ElementsAre(7, 8));
}

TEST(DefinedMatchers, Fails) {
    EXPECT_THAT(3, IsEven());
    EXPECT_THAT(4, IsOdd());
    EXPECT_THAT(4, Not(IsOdd()));
    // 3 is odd, so the inner matcher accepts it and Not fails, without an explanation from IsOdd.
    EXPECT_THAT(3, Not(IsOdd()));
    EXPECT_THAT(13, IsDivisibleBy(4));
    EXPECT_THAT(13, Not(IsDivisibleBy(13)));
    EXPECT_THAT(15, IsBetween(1, 9));
    EXPECT_THAT(5, SumsTo(1, 2, 9));
    EXPECT_THAT(10, DivisibleByMatcher(3));
    EXPECT_THAT(10, Not(DivisibleByMatcher(5)));
    EXPECT_THAT(std::string("abc"), MakePolymorphicMatcher(HasSizeTwo()));
    // 3 is the one element that IsEven rejects, and one is enough to fail Each.
    EXPECT_THAT((std::vector<int>{2, 3, 6}), Each(IsEven()));
}

TEST(DefinedMatchers, Pass) {
    EXPECT_THAT(4, IsEven());
    EXPECT_THAT(3, IsOdd());
    EXPECT_THAT(12, IsDivisibleBy(4));
    EXPECT_THAT(5, IsBetween(1, 9));
    EXPECT_THAT(5, SumsTo(1, 2, 8));
    EXPECT_THAT(9, DivisibleByMatcher(3));
    EXPECT_THAT(std::string("ab"), MakePolymorphicMatcher(HasSizeTwo()));
    EXPECT_THAT((std::vector<int>{1, 2}), MakePolymorphicMatcher(HasSizeTwo()));
    EXPECT_THAT((std::vector<int>{2, 4, 6}), Each(IsEven()));
}

TEST(Floating, Fails) {
    EXPECT_THAT(1.5, DoubleEq(2.5));
    EXPECT_THAT(1.5, DoubleNear(2.5, 0.5));
    EXPECT_THAT(1.5f, FloatNear(2.5f, 0.25f));
    // DoubleEq follows the usual rule that NaN is unequal to itself, so this fails, and the
    // negated form passes in the next test.
    EXPECT_THAT(std::nan(""), DoubleEq(std::nan("")));
    EXPECT_THAT(2.5, IsNan());
    EXPECT_THAT(1.5, Not(DoubleEq(1.5)));
}

TEST(Floating, Pass) {
    EXPECT_THAT(1.0, DoubleEq(1.0));
    // In binary 0.1 + 0.2 is one representable step above 0.3, so == would fail; DoubleEq allows
    // up to 4 ULPs.
    EXPECT_THAT(0.1 + 0.2, DoubleEq(0.3));
    EXPECT_THAT(1.0f, FloatEq(1.0f));
    EXPECT_THAT(std::nan(""), NanSensitiveDoubleEq(std::nan("")));
    EXPECT_THAT(std::nanf(""), NanSensitiveFloatEq(std::nanf("")));
    EXPECT_THAT(std::nan(""), IsNan());
    // The tolerance is inclusive: the difference is exactly 0.25.
    EXPECT_THAT(1.0, DoubleNear(1.25, 0.25));
    EXPECT_THAT(1.0f, FloatNear(1.5f, 0.5f));
    EXPECT_THAT(std::nan(""), Not(DoubleEq(std::nan(""))));
}

TEST(Members, Fails) {
    const Point p{3, 4};
    const Point* null = nullptr;
    EXPECT_THAT(p, Field(&Point::x, 4));
    EXPECT_THAT(p, Field("y", &Point::y, Lt(3)));
    // Field accepts a pointer to the object too; a null one is a mismatch and is not dereferenced.
    EXPECT_THAT(null, Field(&Point::x, 3));
    EXPECT_THAT(p, Property(&Point::sum, 8));
    EXPECT_THAT(p, Property("label", &Point::label, "q"));
    EXPECT_THAT(std::make_pair(1, std::string("one")), Pair(2, "one"));
    EXPECT_THAT(std::make_pair(1, std::string("one")), Pair(1, "two"));
    EXPECT_THAT(std::make_pair(1, 2), Key(2));
    EXPECT_THAT(std::make_tuple(1, 2.5), FieldsAre(1, 3.5));
    // An empty optional fails whatever the inner matcher is.
    EXPECT_THAT(std::optional<int>(), Optional(3));
    EXPECT_THAT(std::optional<int>(4), Optional(3));
    EXPECT_THAT(std::make_pair(1, 2), Pair(Not(1), _));
    const std::variant<int, std::string> number = 3;
    EXPECT_THAT(number, VariantWith<int>(4));
    // The variant holds an int, so the string alternative is a mismatch and no conversion from 3
    // to "3" is tried.
    EXPECT_THAT(number, VariantWith<std::string>("3"));
    EXPECT_THAT(std::any(3), AnyWith<int>(Gt(5)));
    EXPECT_THAT(std::any(3), AnyWith<std::string>("3"));
}

TEST(Members, Pass) {
    const Point p{3, 4};
    EXPECT_THAT(p, Field(&Point::x, 3));
    EXPECT_THAT(p, Field("y", &Point::y, Gt(3)));
    EXPECT_THAT(&p, Field(&Point::x, 3));
    EXPECT_THAT(p, Property(&Point::sum, 7));
    EXPECT_THAT(p, Property("label", &Point::label, "p"));
    EXPECT_THAT(std::make_pair(1, std::string("one")), Pair(1, "one"));
    EXPECT_THAT(std::make_pair(1, 2), Key(1));
    EXPECT_THAT(std::make_tuple(1, 2.5, std::string("x")), FieldsAre(1, 2.5, "x"));
    // The wildcard stands for label_, as FieldsAre needs one matcher for each field.
    EXPECT_THAT(p, FieldsAre(3, 4, _));
    EXPECT_THAT(std::optional<int>(3), Optional(3));
    const std::variant<int, std::string> number = 3;
    EXPECT_THAT(number, VariantWith<int>(3));
    EXPECT_THAT(std::any(std::string("x")), AnyWith<std::string>("x"));
}

TEST(Pointers, Fails) {
    int n = 3;
    int* p = &n;
    std::unique_ptr<int> none;
    EXPECT_THAT(p, Pointee(4));
    // A null smart pointer is a mismatch for Pointee, which does not dereference it.
    EXPECT_THAT(none, Pointee(4));
    EXPECT_THAT(p, Pointee(Not(3)));
    // Holds the same value as n at another address, so the next two checks fail on identity alone.
    int other = 3;
    EXPECT_THAT(n, Ref(other));
    EXPECT_THAT(n, Address(Eq(&other)));
    EXPECT_THAT(std::make_unique<int>(1), Pointer(IsNull()));
    Circle circle;
    const Shape& shape = circle;
    // The object is a Circle, so the cast to Square gives null, which NotNull rejects.
    EXPECT_THAT(&shape, WhenDynamicCastTo<const Square*>(NotNull()));
    // A failed reference cast counts as a mismatch even for the wildcard, and no std::bad_cast
    // escapes.
    EXPECT_THAT(shape, WhenDynamicCastTo<const Square&>(_));
}

TEST(Pointers, Pass) {
    int n = 3;
    int* p = &n;
    int* null = nullptr;
    EXPECT_THAT(null, IsNull());
    EXPECT_THAT(p, NotNull());
    EXPECT_THAT(p, Pointee(3));
    EXPECT_THAT(std::make_unique<int>(4), Pointee(Gt(3)));
    EXPECT_THAT(std::make_shared<int>(4), Pointee(4));
    EXPECT_THAT(n, Ref(n));
    EXPECT_THAT(p, Not(Pointee(4)));
    EXPECT_THAT(n, Address(Eq(&n)));
    EXPECT_THAT(p, Pointer(Eq(&n)));
    const auto owner = std::make_unique<int>(5);
    EXPECT_THAT(owner, Pointer(NotNull()));
    Circle circle;
    const Shape& shape = circle;
    EXPECT_THAT(&shape, WhenDynamicCastTo<const Circle*>(NotNull()));
    // A failed pointer cast hands null to the inner matcher, so IsNull accepts it.
    EXPECT_THAT(&shape, WhenDynamicCastTo<const Square*>(IsNull()));
    EXPECT_THAT(shape, WhenDynamicCastTo<const Circle&>(_));
}

TEST(Texts, Fails) {
    const std::string text = "Hello, World";
    const char* null = nullptr;
    EXPECT_THAT(text, StrEq("Hello"));
    EXPECT_THAT(text, StrNe("Hello, World"));
    EXPECT_THAT(text, StrCaseEq("goodbye"));
    EXPECT_THAT(text, StrCaseNe("HELLO, WORLD"));
    EXPECT_THAT(text, HasSubstr("xyz"));
    EXPECT_THAT(text, StartsWith("World"));
    EXPECT_THAT(text, EndsWith("Hello"));
    // MatchesRegex must cover the whole text, so "World" fails though the text contains it;
    // ContainsRegex would accept it.
    EXPECT_THAT(text, MatchesRegex("World"));
    EXPECT_THAT(text, ContainsRegex("[0-9]+"));
    EXPECT_THAT(text, Not(HasSubstr("World")));
    EXPECT_THAT(text, Not(StartsWith("Hello")));
    // A null C string is a mismatch for StrEq, not a crash.
    EXPECT_THAT(null, StrEq("x"));
}

TEST(Texts, Pass) {
    const std::string text = "Hello, World";
    EXPECT_THAT(text, StrEq("Hello, World"));
    EXPECT_THAT(text, StrNe("hello"));
    EXPECT_THAT(text, StrCaseEq("hello, world"));
    EXPECT_THAT(text, StrCaseNe("hello"));
    EXPECT_THAT(text, HasSubstr("lo, W"));
    EXPECT_THAT(text, StartsWith("Hell"));
    EXPECT_THAT(text, EndsWith("World"));
    EXPECT_THAT(text, MatchesRegex("H.*d"));
    EXPECT_THAT(text, ContainsRegex("W[a-z]+"));
    EXPECT_THAT("a C text", HasSubstr("C"));
    EXPECT_THAT(std::string_view("view"), StartsWith("vi"));
}

TEST(Wildcards, NeverFails) {
    // The wildcard accepts anything, so its negation accepts nothing and this assertion fails.
    EXPECT_THAT(1, Not(_));
}

TEST(Wildcards, Pass) {
    EXPECT_THAT(1, _);
    EXPECT_THAT(std::string("x"), _);
    // A and An match any value of the given type, so here the type is the whole condition.
    EXPECT_THAT(2, A<int>());
    EXPECT_THAT(2.5, An<double>());
}

} // namespace
