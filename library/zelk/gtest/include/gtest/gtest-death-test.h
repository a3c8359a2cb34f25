#pragma once
/// Death tests: EXPECT_DEATH, EXPECT_EXIT and their predicates.

#include "gtest/internal/gtest-internal.h"

namespace testing {

// Death-test predicates: accepted so that EXPECT_EXIT compiles (death tests are
// reported as ignored until the harness runs tests in their own process).
class ExitedWithCode {
public:
    explicit ExitedWithCode(int code) : code_(code) {}
    bool operator()(int status) const { return status == code_; }

private:
    int code_;
};
class KilledBySignal {
public:
    explicit KilledBySignal(int signal) : signal_(signal) {}
    bool operator()(int status) const { return status == signal_; }

private:
    int signal_;
};

namespace internal {

// What a death test records instead of running (see EXPECT_DEATH).
inline constexpr const char* death_test_reason = "death tests need the process mode";
inline bool always_false() {
    return false;
}

} // namespace internal
} // namespace testing

// Death tests need a child process per test; until the harness has one, the test
// that contains one is reported as ignored with the reason, and the statement is not
// run. The rest of the test still runs (ASSERT_ forms return, as a failure would).
#define ZELK_GTEST_DEATH(ret, statement, ...)                                                      \
    switch (0)                                                                                     \
    case 0:                                                                                        \
    default:                                                                                       \
        if (::testing::internal::always_false()) {                                                 \
            statement;                                                                             \
        } else                                                                                     \
            ret ZELK_GTEST_MESSAGE(Skip, ::testing::internal::death_test_reason)
#define EXPECT_DEATH(statement, matcher) ZELK_GTEST_DEATH(, statement, matcher)
#define ASSERT_DEATH(statement, matcher) ZELK_GTEST_DEATH(return, statement, matcher)
#define EXPECT_EXIT(statement, predicate, matcher) ZELK_GTEST_DEATH(, statement, matcher)
#define ASSERT_EXIT(statement, predicate, matcher) ZELK_GTEST_DEATH(return, statement, matcher)
#define EXPECT_DEBUG_DEATH(statement, matcher) ZELK_GTEST_DEATH(, statement, matcher)
#define ASSERT_DEBUG_DEATH(statement, matcher) ZELK_GTEST_DEATH(return, statement, matcher)
#define EXPECT_DEATH_IF_SUPPORTED(statement, matcher) EXPECT_DEATH(statement, matcher)
#define ASSERT_DEATH_IF_SUPPORTED(statement, matcher) ASSERT_DEATH(statement, matcher)
#define GTEST_HAS_DEATH_TEST 1
