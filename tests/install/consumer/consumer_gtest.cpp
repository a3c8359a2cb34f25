// A suite written against GoogleTest's headers, built on the harness's GoogleTest
// front end (zelk::gtest, zelk::gtest_main) as an installed package provides it.

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Joining, Words) {
    EXPECT_EQ(std::string("deb") + "-package", "deb-package");
}

class Counter : public ::testing::Test {
protected:
    int count = 2;
};

TEST_F(Counter, Doubles) {
    count *= 2;
    ASSERT_EQ(count, 4);
}

} // namespace
