// The kinds of GoogleTest test CTest discovery names differently: plain, fixture,
// disabled, value-parameterised (with and without a name generator), typed and
// type-parameterised; some pass, some fail.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

// Small suites that give CTest discovery different forms of test name, from plain to parameterised
// and typed. Three enabled cases fail by design: 2 + 2 against 5, the Square of 8, and the size of
// a char in Copied. No state passes between the tests.
TEST(Plain, Passes) {
    EXPECT_EQ(2 + 2, 4);
}

TEST(Plain, Fails) {
    EXPECT_EQ(2 + 2, 5);
}

TEST(Plain, DISABLED_Parked) {
    FAIL() << "disabled";
}

class Counter : public ::testing::Test {
protected:
    int count = 3;
};

TEST_F(Counter, StartsAtThree) {
    EXPECT_EQ(count, 3);
}

class Square : public ::testing::TestWithParam<int> {};

TEST_P(Square, IsNotNegative) {
    EXPECT_GE(GetParam() * GetParam(), 0);
}

TEST_P(Square, IsBelowFifty) {
    EXPECT_LT(GetParam() * GetParam(), 50);
}

// Values are named by index here, so 8 runs as Small/Square.IsBelowFifty/2 and fails there, as 64
// is not below 50.
INSTANTIATE_TEST_SUITE_P(Small, Square, ::testing::Values(1, -2, 8));
INSTANTIATE_TEST_SUITE_P(Named, Square, ::testing::Values(3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // A generated name must be unique and hold only letters, digits or
                             // underscores; 3 gives n3, but -3 would give an invalid n-3.
                             return "n" + std::to_string(info.param);
                         });

class Pair : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(Pair, Holds) {
    EXPECT_TRUE(std::get<0>(GetParam()) || std::get<1>(GetParam()) > 0);
}

INSTANTIATE_TEST_SUITE_P(All, Pair, ::testing::Combine(::testing::Bool(), ::testing::Values(1, 2)));

template <class T>
class Sized : public ::testing::Test {};

using SizedTypes = ::testing::Types<char, int>;
TYPED_TEST_SUITE(Sized, SizedTypes);

TYPED_TEST(Sized, IsSmall) {
    EXPECT_LE(sizeof(TypeParam), 4u);
}

template <class T>
class Copied : public ::testing::Test {};

TYPED_TEST_SUITE_P(Copied);

TYPED_TEST_P(Copied, Equal) {
    const TypeParam value{};
    const TypeParam copy = value;
    EXPECT_EQ(copy, value);
}

TYPED_TEST_P(Copied, NotSmall) {
    EXPECT_GT(sizeof(TypeParam), 1u);
}

// A pattern missing from this list makes GoogleTest report an error.
REGISTER_TYPED_TEST_SUITE_P(Copied, Equal, NotSmall);
using CopiedTypes = ::testing::Types<char, long>;
INSTANTIATE_TYPED_TEST_SUITE_P(Kinds, Copied, CopiedTypes);
