#pragma once
/// The GoogleTest front end: the macros and classes of GoogleTest's public API, so that
/// an existing suite compiles unchanged and runs under this harness. A target gets this
/// header as <gtest/gtest.h> only by linking zelk::gtest (docs/GOOGLETEST.md).
///
/// Each TEST, TEST_F, TEST_P instance and typed test becomes one harness test named
/// by GoogleTest's full name, `Suite.Name` (`Prefix/Suite.Name/Index`,
/// `Suite/Index.Name`); RUN_ALL_TESTS
/// registers them, maps GoogleTest's flags and hands the rest of the command line to
/// the harness. The checks report through the harness's failure record: a failed
/// ASSERT_* records its failure and returns from the current function, as GoogleTest's
/// does, so helpers and HasFatalFailure() behave the same.
///
/// What GoogleTest keeps in headers of its own is in the same headers here, each
/// included below: Message, AssertionResult, the printers, TestPartResult, the
/// parameterised and typed tests, the death tests and the predicate checks; the
/// machinery under the macros is in gtest/internal/gtest-internal.h.

// What GoogleTest's own header brings in, which suites rely on without including.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "zelk/assertions.hpp"
#include "zelk/panic.hpp"
#include "zelk/source_location.hpp"

#include "gtest/gtest-assertion-result.h"
#include "gtest/gtest-death-test.h"
#include "gtest/gtest-message.h"
#include "gtest/gtest-param-test.h"
#include "gtest/gtest-printers.h"
#include "gtest/gtest-test-part.h"
#include "gtest/gtest-typed-test.h"
#include "gtest/gtest_pred_impl.h"
#include "gtest/internal/gtest-internal.h"

namespace testing {

class Test;
struct internal_access;
class TestInfo;
class TestSuite;
class UnitTest;

/// A key and value a test recorded (RecordProperty), written in the XML and JSON
/// reports.
class TestProperty {
public:
    TestProperty(std::string key, std::string value)
        : key_(std::move(key)), value_(std::move(value)) {}
    const char* key() const { return key_.c_str(); }
    const char* value() const { return value_.c_str(); }
    void SetValue(const std::string& value) { value_ = value; }

private:
    std::string key_;
    std::string value_;
};

/// How one test came out, once it has run.
class TestResult {
public:
    bool Passed() const { return ran_ && !failed_ && !skipped_; }
    bool Skipped() const { return ran_ && skipped_ && !failed_; }
    bool Failed() const { return failed_; }
    bool HasFatalFailure() const { return fatal_; }
    bool HasNonfatalFailure() const { return failed_ && !fatal_; }
    int total_part_count() const { return parts_; }
    /// The properties the test recorded (read after the test, or from its own thread).
    int test_property_count() const { return static_cast<int>(properties_.size()); }
    const TestProperty& GetTestProperty(int i) const {
        return properties_.at(static_cast<std::size_t>(i));
    }

private:
    friend struct internal_access;
    std::vector<TestProperty> properties_;
    bool ran_ = false;
    bool failed_ = false;
    bool fatal_ = false;
    bool skipped_ = false;
    int parts_ = 0;
};

// The base of each test class. The test macros derive from it or from a fixture, supply TestBody,
// and register a factory that creates the object with new. The virtual destructor lets such an
// object be deleted through a Test pointer.
class Test {
public:
    virtual ~Test();

    // These four are static, so a fixture replaces one by declaring a function of the same name,
    // which hides this one. The test class takes the addresses by name and so gets the nearest
    // declaration.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    static void SetUpTestCase() {}
    static void TearDownTestCase() {}

    static bool HasFatalFailure();
    static bool HasNonfatalFailure();
    static bool HasFailure();
    static bool IsSkipped();
    /// Recorded for the XML and JSON reports: the running test's property, or in
    /// SetUpTestSuite or TearDownTestSuite the suite's, else the whole run's. A key
    /// recorded again takes the new value.
    static void RecordProperty(const std::string& key, const std::string& value);
    static void RecordProperty(const std::string& key, std::int64_t value);

protected:
    // Protected, as a Test is only built as the base of a fixture or test class.
    Test();
    virtual void SetUp();
    virtual void TearDown();

private:
    // TestBody is private here, so the runner reaches it through this friend.
    friend struct internal_access;
    virtual void TestBody() = 0;
};

// Describes one registered test and holds what is needed to run it: the factory, the parameter and
// the result. Its constructor is private, so objects are made through internal_access.
class TestInfo {
public:
    const char* test_suite_name() const { return suite_.c_str(); }
    const char* test_case_name() const { return suite_.c_str(); }
    const char* name() const { return name_.c_str(); }
    // No type parameter is stored as an empty string and reported as null; value_param() follows
    // the same rule.
    const char* type_param() const { return type_param_.empty() ? nullptr : type_param_.c_str(); }
    const char* value_param() const {
        return value_param_.empty() ? nullptr : value_param_.c_str();
    }
    const char* file() const { return file_.c_str(); }
    int line() const { return line_; }
    bool should_run() const { return should_run_; }
    bool is_reportable() const { return true; }
    // Points into this object, so it shows the result as it stands at the time of reading.
    const TestResult* result() const { return &result_; }

private:
    friend struct internal_access;
    TestInfo() = default;
    std::string suite_;
    std::string name_;
    std::string type_param_;
    std::string value_param_;
    std::string file_;
    int line_ = 0;
    bool should_run_ = true;
    TestResult result_;
    // The type is erased, but a shared_ptr remembers how to destroy what it was made from. The
    // tests of one parameter value share a single object.
    std::shared_ptr<const void> param_;
    std::function<Test*()> factory_;
    void* suite_state_ = nullptr;
};

// Groups the tests of one suite for listeners and queries. It holds plain pointers and has no
// destructor that frees them, so the TestInfo objects belong to someone else.
class TestSuite {
public:
    const char* name() const { return name_.c_str(); }
    const char* type_param() const { return type_param_.empty() ? nullptr : type_param_.c_str(); }
    int total_test_count() const { return static_cast<int>(tests_.size()); }
    int successful_test_count() const;
    int failed_test_count() const;
    int skipped_test_count() const;
    int test_to_run_count() const;
    // Depends on failures alone, so a suite whose tests were skipped, or that has no tests, counts
    // as passed.
    bool Passed() const { return failed_test_count() == 0; }
    bool Failed() const { return !Passed(); }
    // An index outside the range, negative ones included, gives null instead of reading past the
    // vector.
    const TestInfo* GetTestInfo(int i) const {
        return i >= 0 && i < total_test_count() ? tests_[static_cast<std::size_t>(i)] : nullptr;
    }

private:
    friend struct internal_access;
    std::string name_;
    std::string type_param_;
    std::vector<TestInfo*> tests_;
};
using TestCase = TestSuite;

// Both hooks do nothing by default, so a derived class overrides just the one it needs. The
// virtual destructor allows deletion through this base.
class Environment {
public:
    virtual ~Environment() = default;
    virtual void SetUp() {}
    virtual void TearDown() {}
};

/// Registers a global environment: its SetUp runs before the first test, its TearDown
/// after the last (in reverse order of registration). The harness owns it.
Environment* AddGlobalTestEnvironment(Environment* environment);

// Each hook has an empty body, so a listener overrides just the events it wants. TestCase is an
// alias of TestSuite, so the Suite and Case hooks take the same object and differ only in name.
class TestEventListener {
public:
    virtual ~TestEventListener() = default;
    virtual void OnTestProgramStart(const UnitTest&) {}
    virtual void OnTestIterationStart(const UnitTest&, int) {}
    virtual void OnEnvironmentsSetUpStart(const UnitTest&) {}
    virtual void OnEnvironmentsSetUpEnd(const UnitTest&) {}
    virtual void OnTestSuiteStart(const TestSuite&) {}
    virtual void OnTestCaseStart(const TestCase&) {}
    virtual void OnTestStart(const TestInfo&) {}
    virtual void OnTestDisabled(const TestInfo&) {}
    virtual void OnTestPartResult(const TestPartResult&) {}
    virtual void OnTestEnd(const TestInfo&) {}
    virtual void OnTestSuiteEnd(const TestSuite&) {}
    virtual void OnTestCaseEnd(const TestCase&) {}
    virtual void OnEnvironmentsTearDownStart(const UnitTest&) {}
    virtual void OnEnvironmentsTearDownEnd(const UnitTest&) {}
    virtual void OnTestIterationEnd(const UnitTest&, int) {}
    virtual void OnTestProgramEnd(const UnitTest&) {}
};

// Adds nothing, because the base already has empty hooks; it exists so that listeners written
// against this name compile.
class EmptyTestEventListener : public TestEventListener {};

/// The listeners called around each test (on the test's own thread, one call at a
/// time). The default printer and XML generator stand for the harness's own report,
/// which listeners neither feed nor silence.
class TestEventListeners {
public:
    TestEventListeners();
    ~TestEventListeners();
    // Not copyable, since two copies would hold the same raw listener pointers.
    TestEventListeners(const TestEventListeners&) = delete;
    TestEventListeners& operator=(const TestEventListeners&) = delete;

    void Append(TestEventListener* listener);
    TestEventListener* Release(TestEventListener* listener);
    TestEventListener* default_result_printer() const { return default_printer_; }
    TestEventListener* default_xml_generator() const { return default_xml_; }

private:
    friend struct internal_access;
    std::vector<TestEventListener*> listeners_;
    TestEventListener* default_printer_;
    TestEventListener* default_xml_;
};

class UnitTest {
public:
    static UnitTest* GetInstance();
    UnitTest(const UnitTest&) = delete;
    UnitTest& operator=(const UnitTest&) = delete;

    TestEventListeners& listeners();
    const TestInfo* current_test_info() const;
    const TestSuite* current_test_suite() const;
    int random_seed() const;
    int total_test_suite_count() const;
    int total_test_case_count() const { return total_test_suite_count(); }
    const TestSuite* GetTestSuite(int i) const;
    const TestCase* GetTestCase(int i) const { return GetTestSuite(i); }
    int total_test_count() const;
    int test_to_run_count() const;
    int successful_test_count() const;
    int failed_test_count() const;
    int skipped_test_count() const;
    int disabled_test_count() const;
    bool Passed() const { return failed_test_count() == 0; }
    bool Failed() const { return !Passed(); }
    const char* original_working_dir() const;
    /// Test::RecordProperty's: the running test's, suite's or the run's property.
    void RecordProperty(const std::string& key, const std::string& value);

    /// What RUN_ALL_TESTS calls: registers the tests, runs them under the harness and
    /// returns the harness's exit status.
    int Run();

private:
    UnitTest() = default;
};

void InitGoogleTest(int* argc, char** argv);
void InitGoogleTest(int* argc, wchar_t** argv);
void InitGoogleTest();

// For a fixture that already derives from a Test-based class, adding WithParamInterface alone
// gives the same access without a second Test base.
template <class T>
class TestWithParam : public Test, public WithParamInterface<T> {};

namespace internal {
/// A flag's default: the value of its environment variable (GTEST_ and the flag's
/// name in capitals, as GoogleTest reads them) when it is set, else `otherwise`.
std::string text_flag_default(const char* variable, const char* otherwise);
std::int32_t number_flag_default(const char* variable, std::int32_t otherwise);
/// Set to anything but "0": true.
bool switch_flag_default(const char* variable, bool otherwise);
} // namespace internal

// Flags, readable and settable in code (GTEST_FLAG_SET(filter, "A.*") before
// RUN_ALL_TESTS); their defaults come from the GTEST_ variables, and InitGoogleTest
// fills them from the command line, which wins.
inline std::string FLAGS_gtest_filter = internal::text_flag_default("GTEST_FILTER", "*");
inline std::string FLAGS_gtest_output = internal::text_flag_default("GTEST_OUTPUT", "");
inline std::string FLAGS_gtest_color = internal::text_flag_default("GTEST_COLOR", "auto");
inline std::string FLAGS_gtest_death_test_style =
    internal::text_flag_default("GTEST_DEATH_TEST_STYLE", "fast");
inline std::string FLAGS_gtest_stream_result_to =
    internal::text_flag_default("GTEST_STREAM_RESULT_TO", "");
inline std::string FLAGS_gtest_flagfile = internal::text_flag_default("GTEST_FLAGFILE", "");
inline std::int32_t FLAGS_gtest_repeat = internal::number_flag_default("GTEST_REPEAT", 1);
inline std::int32_t FLAGS_gtest_random_seed = internal::number_flag_default("GTEST_RANDOM_SEED", 0);
inline std::int32_t FLAGS_gtest_stack_trace_depth =
    internal::number_flag_default("GTEST_STACK_TRACE_DEPTH", 100);
inline bool FLAGS_gtest_shuffle = internal::switch_flag_default("GTEST_SHUFFLE", false);
inline bool FLAGS_gtest_also_run_disabled_tests =
    internal::switch_flag_default("GTEST_ALSO_RUN_DISABLED_TESTS", false);
inline bool FLAGS_gtest_brief = internal::switch_flag_default("GTEST_BRIEF", false);
// Never from the environment, as in GoogleTest.
inline bool FLAGS_gtest_list_tests = false;
inline bool FLAGS_gtest_fail_fast = internal::switch_flag_default("GTEST_FAIL_FAST", false);
inline bool FLAGS_gtest_print_time = internal::switch_flag_default("GTEST_PRINT_TIME", true);
inline bool FLAGS_gtest_print_utf8 = internal::switch_flag_default("GTEST_PRINT_UTF8", true);
inline bool FLAGS_gtest_catch_exceptions =
    internal::switch_flag_default("GTEST_CATCH_EXCEPTIONS", true);
inline bool FLAGS_gtest_break_on_failure =
    internal::switch_flag_default("GTEST_BREAK_ON_FAILURE", false);
inline bool FLAGS_gtest_throw_on_failure =
    internal::switch_flag_default("GTEST_THROW_ON_FAILURE", false);
inline bool FLAGS_gtest_death_test_use_fork =
    internal::switch_flag_default("GTEST_DEATH_TEST_USE_FORK", false);
inline bool FLAGS_gtest_install_failure_signal_handler =
    internal::switch_flag_default("GTEST_INSTALL_FAILURE_SIGNAL_HANDLER", false);
inline bool FLAGS_gtest_recreate_environments_when_repeating =
    internal::switch_flag_default("GTEST_RECREATE_ENVIRONMENTS_WHEN_REPEATING", false);

// The check happens at compile time, when the function is instantiated; the returned true carries
// no information.
template <class T1, class T2>
constexpr bool StaticAssertTypeEq() noexcept {
    static_assert(std::is_same_v<T1, T2>, "T1 and T2 are not the same type");
    return true;
}

/// The folder for a test's temporary files, ending in a separator: TEST_TMPDIR, else
/// TMPDIR (TEMP on Windows), else /tmp/ (\\temp\\ on Windows).
std::string TempDir();
/// The folder of the test's data files, ending in a separator: TEST_SRCDIR, else the
/// program's own folder.
std::string SrcDir();

// Both take the two expression texts before the two values, the shape EXPECT_PRED_FORMAT2 expects
// of a formatter.
AssertionResult FloatLE(const char* expr1, const char* expr2, float val1, float val2);
AssertionResult DoubleLE(const char* expr1, const char* expr2, double val1, double val2);

/// SCOPED_TRACE as a class.
class ScopedTrace {
public:
    // The context is added for as long as this object lives, so it has to be a named variable; a
    // temporary would drop it at the end of the statement. The text has the form "file:line:
    // message".
    template <class T>
    ScopedTrace(const char* file, int line, const T& message)
        : scope_(::zelk::detail::Message() << file << ":" << line << ": " << message) {}

private:
    ::zelk::detail::ContextScope scope_;
};

namespace internal {

template <::zelk::detail::Comparison Op, class L, class R>
CheckResult compare(const L& left, const R& right) {
    if (::zelk::detail::holds<Op>(left, right)) {
        return CheckResult::pass();
    }
    return CheckResult::fail(std::string("assertion `") + ::zelk::detail::comparison_text(Op) +
                             "` failed\n  left: " + FormatForComparisonFailureMessage(left, right) +
                             "\n right: " + FormatForComparisonFailureMessage(right, left));
}

// Serves both the TRUE and the FALSE checks through `expected`. With EXPECT_FALSE(done) and done
// being true, true == false does not hold, and the text becomes "assertion failed: !(done)".
template <class T>
CheckResult check_boolean(const T& value, const char* expression, bool expected) {
    bool holds = false;
    std::string reason;
    // An AssertionResult also carries an explanation, which is kept for the report.
    if constexpr (std::is_same_v<T, AssertionResult>) {
        holds = static_cast<bool>(value) == expected;
        reason = value.message();
    } else {
        // The cast also admits types whose conversion to bool is explicit, such as
        // std::unique_ptr.
        holds = static_cast<bool>(value) == expected;
    }
    if (holds) {
        return CheckResult::pass();
    }
    std::string text = expected ? std::string("assertion failed: ") + expression
                                : std::string("assertion failed: !(") + expression + ")";
    // Without an explanation the "because" line is left out, so plain conditions give a single
    // line.
    if (!reason.empty()) {
        text += "\n because: " + reason;
    }
    return CheckResult::fail(std::move(text));
}

CheckResult compare_c_strings(const char* left, const char* right, bool equal, bool ignore_case);
CheckResult compare_c_strings(const wchar_t* left, const wchar_t* right, bool equal,
                              bool ignore_case);
CheckResult no_new_fatal_failure(const std::function<void()>& statement, const char* text);
CheckResult floating_near(double left, double right, double tolerance);

/// The suite-level hooks of a fixture, the older spellings winning where the fixture
/// defines them. The test class takes their addresses itself (ZELK_GTEST_HOOKS), as
/// fixtures often declare them protected.
inline SuiteHooks make_hooks(void (*set_up)(), void (*tear_down)(), void (*old_set_up)(),
                             void (*old_tear_down)()) {
    SuiteHooks hooks{set_up, tear_down};
    // A fixture that does not declare the old name still resolves it to Test's own empty function,
    // so a different address shows that the fixture or one of its bases defines it. Set-up and
    // tear-down are decided separately, so a fixture may mix both spellings.
    if (old_set_up != &Test::SetUpTestCase) {
        hooks.set_up = old_set_up;
    }
    if (old_tear_down != &Test::TearDownTestCase) {
        hooks.tear_down = old_tear_down;
    }
    return hooks;
}

} // namespace internal

} // namespace testing

/// Runs every registered test under the harness; returns its exit status.
inline int RUN_ALL_TESTS() {
    return ::testing::UnitTest::GetInstance()->Run();
}

// ---------------------------------------------------------------------------------
// The check macros (ZELK_GTEST_NONFATAL and ZELK_GTEST_FATAL are in
// gtest/internal/gtest-internal.h, the predicate checks in gtest_pred_impl.h).

#define ZELK_GTEST_CMP(op, left, right)                                                            \
    ::testing::internal::compare<::zelk::detail::Comparison::op>((left), (right))

#define EXPECT_TRUE(condition)                                                                     \
    ZELK_GTEST_NONFATAL(::testing::internal::check_boolean((condition), #condition, true))
#define EXPECT_FALSE(condition)                                                                    \
    ZELK_GTEST_NONFATAL(::testing::internal::check_boolean((condition), #condition, false))
#define ASSERT_TRUE(condition)                                                                     \
    ZELK_GTEST_FATAL(::testing::internal::check_boolean((condition), #condition, true))
#define ASSERT_FALSE(condition)                                                                    \
    ZELK_GTEST_FATAL(::testing::internal::check_boolean((condition), #condition, false))

#define EXPECT_EQ(left, right) ZELK_GTEST_NONFATAL(ZELK_GTEST_CMP(Eq, left, right))
#define EXPECT_NE(left, right) ZELK_GTEST_NONFATAL(ZELK_GTEST_CMP(Ne, left, right))
#define EXPECT_LT(left, right) ZELK_GTEST_NONFATAL(ZELK_GTEST_CMP(Lt, left, right))
#define EXPECT_LE(left, right) ZELK_GTEST_NONFATAL(ZELK_GTEST_CMP(Le, left, right))
#define EXPECT_GT(left, right) ZELK_GTEST_NONFATAL(ZELK_GTEST_CMP(Gt, left, right))
#define EXPECT_GE(left, right) ZELK_GTEST_NONFATAL(ZELK_GTEST_CMP(Ge, left, right))
#define ASSERT_EQ(left, right) ZELK_GTEST_FATAL(ZELK_GTEST_CMP(Eq, left, right))
#define ASSERT_NE(left, right) ZELK_GTEST_FATAL(ZELK_GTEST_CMP(Ne, left, right))
#define ASSERT_LT(left, right) ZELK_GTEST_FATAL(ZELK_GTEST_CMP(Lt, left, right))
#define ASSERT_LE(left, right) ZELK_GTEST_FATAL(ZELK_GTEST_CMP(Le, left, right))
#define ASSERT_GT(left, right) ZELK_GTEST_FATAL(ZELK_GTEST_CMP(Gt, left, right))
#define ASSERT_GE(left, right) ZELK_GTEST_FATAL(ZELK_GTEST_CMP(Ge, left, right))
#define GTEST_ASSERT_EQ ASSERT_EQ
#define GTEST_ASSERT_NE ASSERT_NE
#define GTEST_ASSERT_LT ASSERT_LT
#define GTEST_ASSERT_LE ASSERT_LE
#define GTEST_ASSERT_GT ASSERT_GT
#define GTEST_ASSERT_GE ASSERT_GE

#define ZELK_GTEST_STR(equal, case_blind, left, right)                                             \
    ::testing::internal::compare_c_strings((left), (right), equal, case_blind)
#define EXPECT_STREQ(left, right) ZELK_GTEST_NONFATAL(ZELK_GTEST_STR(true, false, left, right))
#define EXPECT_STRNE(left, right) ZELK_GTEST_NONFATAL(ZELK_GTEST_STR(false, false, left, right))
#define EXPECT_STRCASEEQ(left, right) ZELK_GTEST_NONFATAL(ZELK_GTEST_STR(true, true, left, right))
#define EXPECT_STRCASENE(left, right) ZELK_GTEST_NONFATAL(ZELK_GTEST_STR(false, true, left, right))
#define ASSERT_STREQ(left, right) ZELK_GTEST_FATAL(ZELK_GTEST_STR(true, false, left, right))
#define ASSERT_STRNE(left, right) ZELK_GTEST_FATAL(ZELK_GTEST_STR(false, false, left, right))
#define ASSERT_STRCASEEQ(left, right) ZELK_GTEST_FATAL(ZELK_GTEST_STR(true, true, left, right))
#define ASSERT_STRCASENE(left, right) ZELK_GTEST_FATAL(ZELK_GTEST_STR(false, true, left, right))

#define EXPECT_FLOAT_EQ(left, right)                                                               \
    ZELK_GTEST_NONFATAL(                                                                           \
        ::zelk::detail::within_ulps(static_cast<float>(left), static_cast<float>(right), 4))
#define ASSERT_FLOAT_EQ(left, right)                                                               \
    ZELK_GTEST_FATAL(                                                                              \
        ::zelk::detail::within_ulps(static_cast<float>(left), static_cast<float>(right), 4))
#define EXPECT_DOUBLE_EQ(left, right)                                                              \
    ZELK_GTEST_NONFATAL(                                                                           \
        ::zelk::detail::within_ulps(static_cast<double>(left), static_cast<double>(right), 4))
#define ASSERT_DOUBLE_EQ(left, right)                                                              \
    ZELK_GTEST_FATAL(                                                                              \
        ::zelk::detail::within_ulps(static_cast<double>(left), static_cast<double>(right), 4))
#define EXPECT_NEAR(left, right, tolerance)                                                        \
    ZELK_GTEST_NONFATAL(::testing::internal::floating_near((left), (right), (tolerance)))
#define ASSERT_NEAR(left, right, tolerance)                                                        \
    ZELK_GTEST_FATAL(::testing::internal::floating_near((left), (right), (tolerance)))

#define EXPECT_THROW(statement, type)                                                              \
    ZELK_GTEST_NONFATAL(                                                                           \
        ::zelk::detail::throws_as<type>(ZELK_GTEST_STATEMENT(statement), #statement, #type))
#define ASSERT_THROW(statement, type)                                                              \
    ZELK_GTEST_FATAL(                                                                              \
        ::zelk::detail::throws_as<type>(ZELK_GTEST_STATEMENT(statement), #statement, #type))
#define EXPECT_ANY_THROW(statement)                                                                \
    ZELK_GTEST_NONFATAL(::zelk::detail::throws(ZELK_GTEST_STATEMENT(statement), #statement))
#define ASSERT_ANY_THROW(statement)                                                                \
    ZELK_GTEST_FATAL(::zelk::detail::throws(ZELK_GTEST_STATEMENT(statement), #statement))
#define EXPECT_NO_THROW(statement)                                                                 \
    ZELK_GTEST_NONFATAL(::zelk::detail::no_throw(ZELK_GTEST_STATEMENT(statement), #statement))
#define ASSERT_NO_THROW(statement)                                                                 \
    ZELK_GTEST_FATAL(::zelk::detail::no_throw(ZELK_GTEST_STATEMENT(statement), #statement))

#define EXPECT_NO_FATAL_FAILURE(statement)                                                         \
    ZELK_GTEST_NONFATAL(                                                                           \
        ::testing::internal::no_new_fatal_failure(ZELK_GTEST_STATEMENT(statement), #statement))
#define ASSERT_NO_FATAL_FAILURE(statement)                                                         \
    ZELK_GTEST_FATAL(                                                                              \
        ::testing::internal::no_new_fatal_failure(ZELK_GTEST_STATEMENT(statement), #statement))

#if defined(_WIN32)
#define ZELK_GTEST_HRESULT(expression, succeeded)                                                  \
    ::testing::internal::check_hresult(static_cast<long>(expression), #expression, succeeded)
namespace testing::internal {
CheckResult check_hresult(long result, const char* expression, bool succeeded);
}
#define EXPECT_HRESULT_SUCCEEDED(expression)                                                       \
    ZELK_GTEST_NONFATAL(ZELK_GTEST_HRESULT(expression, true))
#define EXPECT_HRESULT_FAILED(expression) ZELK_GTEST_NONFATAL(ZELK_GTEST_HRESULT(expression, false))
#define ASSERT_HRESULT_SUCCEEDED(expression) ZELK_GTEST_FATAL(ZELK_GTEST_HRESULT(expression, true))
#define ASSERT_HRESULT_FAILED(expression) ZELK_GTEST_FATAL(ZELK_GTEST_HRESULT(expression, false))
#endif

#define GTEST_FAIL() return ZELK_GTEST_MESSAGE(Fatal, "failed")
#define GTEST_SUCCEED() ZELK_GTEST_MESSAGE(Success, "succeeded")
#define GTEST_SKIP() return ZELK_GTEST_MESSAGE(Skip, "")
#define FAIL() GTEST_FAIL()
#define SUCCEED() GTEST_SUCCEED()
#define ADD_FAILURE() ZELK_GTEST_MESSAGE(NonFatal, "failed")
#define ADD_FAILURE_AT(file, line)                                                                 \
    ::testing::internal::AssertHelper(::testing::internal::AssertHelper::Kind::NonFatal, "failed", \
                                      ::zelk::SourceLocation::at(file, line)) =                    \
        ::testing::Message()

#define SCOPED_TRACE(message)                                                                      \
    const ::testing::ScopedTrace ZELK_DETAIL_CAT(zelk_gtest_trace_, __LINE__)(__FILE__, __LINE__,  \
                                                                              (message))

#define GTEST_FLAG(name) FLAGS_gtest_##name
#define GTEST_FLAG_GET(name) ::testing::FLAGS_gtest_##name
#define GTEST_FLAG_SET(name, value) (void)(::testing::FLAGS_gtest_##name = (value))

// ---------------------------------------------------------------------------------
// Test definitions (TEST_P is in gtest-param-test.h, the typed tests in
// gtest-typed-test.h).
// NOLINTBEGIN(bugprone-macro-parentheses): the macros take names of suites and tests.

#define GTEST_TEST(suite, name) ZELK_GTEST_DEFINE(suite, name, ::testing::Test)
#define TEST(suite, name) GTEST_TEST(suite, name)
#define GTEST_TEST_F(fixture, name) ZELK_GTEST_DEFINE(fixture, name, fixture)
#define TEST_F(fixture, name) GTEST_TEST_F(fixture, name)
// NOLINTEND(bugprone-macro-parentheses)

#include "gtest/gtest_prod.h"
