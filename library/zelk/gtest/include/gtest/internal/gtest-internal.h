#pragma once
/// The machinery under the front end's macros: where a check's failure goes
/// (AssertHelper and the macros that end in it), the list every defined test is
/// added to, and the class a TEST defines. Nothing here is GoogleTest's public API.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "zelk/assertions.hpp"
#include "zelk/source_location.hpp"
#include "gtest/gtest-message.h"

namespace testing {

class Test;

namespace internal {

using ::zelk::detail::CheckResult;

/// The state of the test running on this thread, or null.
struct TestState;
TestState* current_state();
const void* current_param();

/// Where a check's failure goes: its report, the failure marks, the listeners.
class AssertHelper {
public:
    enum class Kind : std::uint8_t { NonFatal, Fatal, Success, Skip };
    AssertHelper(Kind kind, std::string text, ::zelk::SourceLocation where)
        : kind_(kind), text_(std::move(text)), where_(where) {}
    /// Records the check's failure with the user's message: the check macros end in
    /// `AssertHelper(...) = Message() << ...`, as `=` binds after every `<<`.
    // NOLINTNEXTLINE(misc-unconventional-assign-operator): not an assignment.
    void operator=(const Message& message) const;

private:
    Kind kind_;
    std::string text_;
    ::zelk::SourceLocation where_;
};

/// The registration of one test under the harness, at RUN_ALL_TESTS.
struct SuiteHooks {
    void (*set_up)() = nullptr;
    void (*tear_down)() = nullptr;
};

template <class TestClass>
SuiteHooks suite_hooks() {
    return TestClass::zelk_gtest_hooks();
}

struct TestDefinition {
    std::string suite;
    std::string name;
    std::string type_param;
    std::string value_param;
    std::shared_ptr<const void> param;
    const char* file = "";
    int line = 0;
    SuiteHooks hooks;
    std::function<Test*()> factory;
};

/// Adds a test to the front end's list (in definition order); returns true.
bool add_test(TestDefinition definition);

/// A suite whose tests are expanded only when the tests are run (TEST_P); expand()
/// is false, its error written, when an instance's name cannot name a test.
class DeferredSuite {
public:
    virtual ~DeferredSuite() = default;
    virtual bool expand() = 0;
};
void add_deferred_suite(DeferredSuite* suite);

/// Whether a test or suite name marks the test as disabled.
bool is_disabled_name(const char* suite, const char* name);

} // namespace internal
} // namespace testing

// The two ways a check's failure is recorded; every check macro ends in one of them.
// ZELK_GTEST_RECORD records a failed check as `kind`, then does `then` (nothing, or
// `return`), the user's `<< message` joining the record.
#define ZELK_GTEST_RECORD(then, kind, ...)                                                         \
    switch (0)                                                                                     \
    case 0:                                                                                        \
    default:                                                                                       \
        if (::zelk::detail::CheckResult zelk_gtest_result = (__VA_ARGS__);                         \
            zelk_gtest_result.passed) {                                                            \
        } else                                                                                     \
            then ::testing::internal::AssertHelper(::testing::internal::AssertHelper::Kind::kind,  \
                                                   std::move(zelk_gtest_result.message),           \
                                                   ::zelk::SourceLocation::current()) =            \
                ::testing::Message()

// A check that records its failure and lets the test go on.
#define ZELK_GTEST_NONFATAL(...) ZELK_GTEST_RECORD(, NonFatal, __VA_ARGS__)

// A check that records its failure and returns from the current function.
#define ZELK_GTEST_FATAL(...) ZELK_GTEST_RECORD(return, Fatal, __VA_ARGS__)

#define ZELK_GTEST_STATEMENT(statement) [&]() -> void { statement; }

#define ZELK_GTEST_MESSAGE(kind, text)                                                             \
    ::testing::internal::AssertHelper(::testing::internal::AssertHelper::Kind::kind, text,         \
                                      ::zelk::SourceLocation::current()) = ::testing::Message()

// The class a test defines, and its registration (TEST, TEST_F).
// The macros below take names of suites, tests and fixtures, which cannot stand in
// parentheses where they name a class or a base.
// NOLINTBEGIN(bugprone-macro-parentheses)

#define ZELK_GTEST_CLASS(suite, name) suite##_##name##_Test

// The suite-level hooks, read inside the test class where protected ones are visible.
#define ZELK_GTEST_HOOKS(cls)                                                                      \
public:                                                                                            \
    static ::testing::internal::SuiteHooks zelk_gtest_hooks() {                                    \
        return ::testing::internal::make_hooks(&cls::SetUpTestSuite, &cls::TearDownTestSuite,      \
                                               &cls::SetUpTestCase, &cls::TearDownTestCase);       \
    }

// The class of one test (TEST, TEST_F, TEST_P): the fixture `parent` with the test's
// body, and the flag whose initialiser registers it.
#define ZELK_GTEST_TEST_CLASS(suite, name, parent)                                                 \
    class ZELK_GTEST_CLASS(suite, name) : public parent {                                          \
        ZELK_GTEST_HOOKS(ZELK_GTEST_CLASS(suite, name))                                            \
        ZELK_GTEST_CLASS(suite, name)() = default;                                                 \
                                                                                                   \
    private:                                                                                       \
        void TestBody() override;                                                                  \
        static const bool zelk_gtest_registered;                                                   \
    }

#define ZELK_GTEST_DEFINE(suite, name, parent)                                                     \
    static_assert(sizeof(#suite) > 1, "test suite name must not be empty");                        \
    static_assert(sizeof(#name) > 1, "test name must not be empty");                               \
    ZELK_GTEST_TEST_CLASS(suite, name, parent);                                                    \
    const bool ZELK_GTEST_CLASS(suite, name)::zelk_gtest_registered =                              \
        ::testing::internal::add_test(::testing::internal::TestDefinition{                         \
            #suite, #name, "", "", nullptr, __FILE__, __LINE__,                                    \
            ::testing::internal::suite_hooks<ZELK_GTEST_CLASS(suite, name)>(),                     \
            []() -> ::testing::Test* { return new ZELK_GTEST_CLASS(suite, name)(); }});            \
    void ZELK_GTEST_CLASS(suite, name)::TestBody()
// NOLINTEND(bugprone-macro-parentheses)
