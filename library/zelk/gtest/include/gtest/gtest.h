#pragma once
/// The GoogleTest front end: the macros and classes of GoogleTest's public API, so that
/// an existing suite compiles unchanged and runs under this harness. A target gets this
/// header as <gtest/gtest.h> only by linking zelk::gtest (docs/GOOGLETEST.md).
///
/// Each TEST, TEST_F, TEST_P instance and typed test becomes one harness test named
/// `Suite::Name` (`Prefix/Suite::Name/Index`, `Suite/Index::Name`); RUN_ALL_TESTS
/// registers them, maps GoogleTest's flags and hands the rest of the command line to
/// the harness. The checks report through the harness's failure record: a failed
/// ASSERT_* records its failure and returns from the current function, as GoogleTest's
/// does, so helpers and HasFatalFailure() behave the same.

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

namespace testing {

class Test;
struct internal_access;
class TestInfo;
class TestSuite;
class UnitTest;
class Message;
class AssertionResult;

namespace internal {

/// The text a value streams to (the user message of a check, a trace).
template <class T>
void stream_into(std::string& out, const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        out += std::string_view(value);
    } else {
        std::ostringstream os;
        os << value;
        out += os.str();
    }
}

} // namespace internal

/// The message streamed after a check, or built by hand: `Message() << "row " << i`.
class Message {
public:
    Message() = default;
    explicit Message(const char* text) : text_(text == nullptr ? "(null)" : text) {}

    template <class T>
    Message& operator<<(const T& value) {
        internal::stream_into(text_, value);
        return *this;
    }
    Message& operator<<(const char* text) {
        text_ += text == nullptr ? "(null)" : text;
        return *this;
    }
    Message& operator<<(char* text) { return *this << static_cast<const char*>(text); }
    Message& operator<<(bool value) {
        text_ += value ? "true" : "false";
        return *this;
    }
    Message& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        std::ostringstream os;
        os << manipulator;
        text_ += os.str();
        return *this;
    }

    std::string GetString() const { return text_; }

private:
    std::string text_;
};

inline std::ostream& operator<<(std::ostream& os, const Message& message) {
    return os << message.GetString();
}

/// What a predicate-formatter returns: success, or failure with a message.
class AssertionResult {
public:
    AssertionResult(const AssertionResult&) = default;
    AssertionResult& operator=(const AssertionResult&) = default;
    template <class T, class = std::enable_if_t<!std::is_convertible_v<T, AssertionResult> &&
                                                !std::is_same_v<std::decay_t<T>, AssertionResult>>>
    explicit AssertionResult(const T& success) : success_(static_cast<bool>(success)) {}

    explicit operator bool() const { return success_; }
    AssertionResult operator!() const {
        AssertionResult negated(*this);
        negated.success_ = !success_;
        return negated;
    }
    const char* message() const { return message_.c_str(); }
    const char* failure_message() const { return message(); }

    template <class T>
    AssertionResult& operator<<(const T& value) {
        Message m;
        m << value;
        message_ += m.GetString();
        return *this;
    }
    AssertionResult& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        Message m;
        m << manipulator;
        message_ += m.GetString();
        return *this;
    }

private:
    bool success_ = false;
    std::string message_;
};

AssertionResult AssertionSuccess();
AssertionResult AssertionFailure();
AssertionResult AssertionFailure(const Message& message);

namespace internal {

/// A value as the reports show it: the harness's diagnostic form (zelk/printing.hpp),
/// which honours a zelk::Printer specialisation first, then the type's own PrintTo,
/// found next to it as GoogleTest finds it, then texts quoted, operator<<, containers
/// in brackets. The native checks show operands the same way.
template <class T>
std::string print_value(const T& value) {
    return ::zelk::debug_form(value);
}

} // namespace internal

template <class T>
std::string PrintToString(const T& value) {
    return internal::print_value(value);
}

template <class T>
void UniversalPrint(const T& value, std::ostream* os) {
    *os << internal::print_value(value);
}

/// One recorded outcome of a check, as listeners see it.
class TestPartResult {
public:
    enum Type { kSuccess, kNonFatalFailure, kFatalFailure, kSkip };
    TestPartResult(Type type, const char* file, int line, std::string message)
        : type_(type), file_(file == nullptr ? "" : file), line_(line),
          message_(std::move(message)) {}
    Type type() const { return type_; }
    const char* file_name() const { return file_.empty() ? nullptr : file_.c_str(); }
    int line_number() const { return line_; }
    const char* summary() const { return message_.c_str(); }
    const char* message() const { return message_.c_str(); }
    bool skipped() const { return type_ == kSkip; }
    bool passed() const { return type_ == kSuccess; }
    bool nonfatally_failed() const { return type_ == kNonFatalFailure; }
    bool fatally_failed() const { return type_ == kFatalFailure; }
    bool failed() const { return nonfatally_failed() || fatally_failed(); }

private:
    Type type_;
    std::string file_;
    int line_;
    std::string message_;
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

private:
    friend struct internal_access;
    bool ran_ = false;
    bool failed_ = false;
    bool fatal_ = false;
    bool skipped_ = false;
    int parts_ = 0;
};

class Test {
public:
    virtual ~Test();

    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    static void SetUpTestCase() {}
    static void TearDownTestCase() {}

    static bool HasFatalFailure();
    static bool HasNonfatalFailure();
    static bool HasFailure();
    static bool IsSkipped();
    /// Written to the test's output as "property KEY=VALUE".
    static void RecordProperty(const std::string& key, const std::string& value);
    static void RecordProperty(const std::string& key, std::int64_t value);

protected:
    Test();
    virtual void SetUp();
    virtual void TearDown();

private:
    friend struct internal_access;
    virtual void TestBody() = 0;
};

class TestInfo {
public:
    const char* test_suite_name() const { return suite_.c_str(); }
    const char* test_case_name() const { return suite_.c_str(); }
    const char* name() const { return name_.c_str(); }
    const char* type_param() const { return type_param_.empty() ? nullptr : type_param_.c_str(); }
    const char* value_param() const {
        return value_param_.empty() ? nullptr : value_param_.c_str();
    }
    const char* file() const { return file_.c_str(); }
    int line() const { return line_; }
    bool should_run() const { return should_run_; }
    bool is_reportable() const { return true; }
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
    std::shared_ptr<const void> param_;
    std::function<Test*()> factory_;
    void* suite_state_ = nullptr;
};

class TestSuite {
public:
    const char* name() const { return name_.c_str(); }
    const char* type_param() const { return type_param_.empty() ? nullptr : type_param_.c_str(); }
    int total_test_count() const { return static_cast<int>(tests_.size()); }
    int successful_test_count() const;
    int failed_test_count() const;
    int skipped_test_count() const;
    int test_to_run_count() const;
    bool Passed() const { return failed_test_count() == 0; }
    bool Failed() const { return !Passed(); }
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

class Environment {
public:
    virtual ~Environment() = default;
    virtual void SetUp() {}
    virtual void TearDown() {}
};

/// Registers a global environment: its SetUp runs before the first test, its TearDown
/// after the last (in reverse order of registration). The harness owns it.
Environment* AddGlobalTestEnvironment(Environment* environment);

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

class EmptyTestEventListener : public TestEventListener {};

/// The listeners called around each test (on the test's own thread, one call at a
/// time). The default printer and XML generator stand for the harness's own report,
/// which listeners neither feed nor silence.
class TestEventListeners {
public:
    TestEventListeners();
    ~TestEventListeners();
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

    /// What RUN_ALL_TESTS calls: registers the tests, runs them under the harness and
    /// returns the harness's exit status.
    int Run();

private:
    UnitTest() = default;
};

void InitGoogleTest(int* argc, char** argv);
void InitGoogleTest(int* argc, wchar_t** argv);
void InitGoogleTest();

template <class T>
class WithParamInterface {
public:
    using ParamType = T;
    virtual ~WithParamInterface() = default;
    /// The parameter of the running test.
    static const ParamType& GetParam();
};

template <class T>
class TestWithParam : public Test, public WithParamInterface<T> {};

template <class T>
struct TestParamInfo {
    TestParamInfo(const T& a_param, std::size_t an_index) : param(a_param), index(an_index) {}
    T param;
    std::size_t index;
};

struct PrintToStringParamName {
    template <class T>
    std::string operator()(const TestParamInfo<T>& info) const {
        return PrintToString(info.param);
    }
};

template <class... Ts>
struct Types {};

// Flags, readable and settable in code (GTEST_FLAG_SET(filter, "A.*") before
// RUN_ALL_TESTS); InitGoogleTest fills them from the command line.
inline std::string FLAGS_gtest_filter = "*";
inline std::string FLAGS_gtest_output;
inline std::string FLAGS_gtest_color = "auto";
inline std::string FLAGS_gtest_death_test_style = "fast";
inline std::string FLAGS_gtest_stream_result_to;
inline std::string FLAGS_gtest_flagfile;
inline std::int32_t FLAGS_gtest_repeat = 1;
inline std::int32_t FLAGS_gtest_random_seed = 0;
inline std::int32_t FLAGS_gtest_stack_trace_depth = 100;
inline bool FLAGS_gtest_shuffle = false;
inline bool FLAGS_gtest_also_run_disabled_tests = false;
inline bool FLAGS_gtest_brief = false;
inline bool FLAGS_gtest_list_tests = false;
inline bool FLAGS_gtest_fail_fast = false;
inline bool FLAGS_gtest_print_time = true;
inline bool FLAGS_gtest_print_utf8 = true;
inline bool FLAGS_gtest_catch_exceptions = true;
inline bool FLAGS_gtest_break_on_failure = false;
inline bool FLAGS_gtest_throw_on_failure = false;
inline bool FLAGS_gtest_death_test_use_fork = false;
inline bool FLAGS_gtest_install_failure_signal_handler = false;
inline bool FLAGS_gtest_recreate_environments_when_repeating = false;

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

template <class T1, class T2>
constexpr bool StaticAssertTypeEq() noexcept {
    static_assert(std::is_same_v<T1, T2>, "T1 and T2 are not the same type");
    return true;
}

AssertionResult FloatLE(const char* expr1, const char* expr2, float val1, float val2);
AssertionResult DoubleLE(const char* expr1, const char* expr2, double val1, double val2);

/// SCOPED_TRACE as a class.
class ScopedTrace {
public:
    template <class T>
    ScopedTrace(const char* file, int line, const T& message)
        : scope_(::zelk::detail::Message() << file << ":" << line << ": " << message) {}

private:
    ::zelk::detail::ContextScope scope_;
};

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

// What a death test records instead of running (see EXPECT_DEATH).
inline constexpr const char* death_test_reason = "death tests need the process mode";
inline bool always_false() {
    return false;
}

template <::zelk::detail::Comparison Op, class L, class R>
CheckResult compare(const L& left, const R& right) {
    if (::zelk::detail::holds<Op>(left, right)) {
        return CheckResult::pass();
    }
    return CheckResult::fail(std::string("assertion `") + ::zelk::detail::comparison_text(Op) +
                             "` failed\n  left: " + print_value(left) +
                             "\n right: " + print_value(right));
}

template <class T>
CheckResult check_boolean(const T& value, const char* expression, bool expected) {
    bool holds = false;
    std::string reason;
    if constexpr (std::is_same_v<T, AssertionResult>) {
        holds = static_cast<bool>(value) == expected;
        reason = value.message();
    } else {
        holds = static_cast<bool>(value) == expected;
    }
    if (holds) {
        return CheckResult::pass();
    }
    std::string text = expected ? std::string("assertion failed: ") + expression
                                : std::string("assertion failed: !(") + expression + ")";
    if (!reason.empty()) {
        text += "\n because: " + reason;
    }
    return CheckResult::fail(std::move(text));
}

CheckResult compare_c_strings(const char* left, const char* right, bool equal, bool ignore_case);
CheckResult compare_c_strings(const wchar_t* left, const wchar_t* right, bool equal,
                              bool ignore_case);
CheckResult from_assertion_result(const AssertionResult& result, const std::string& call_text);
CheckResult no_new_fatal_failure(const std::function<void()>& statement, const char* text);
CheckResult floating_near(double left, double right, double tolerance);

/// EXPECT_PREDn: `pred(args...)`, with the call and each value in the message. `n`
/// is the number in the macro's name, which must match the number of values.
template <std::size_t n, class Pred, class... Args>
CheckResult check_predicate(const char* predicate, std::initializer_list<const char*> texts,
                            const Pred& pred, const Args&... args) {
    static_assert(sizeof...(Args) == n, "PREDn takes the predicate and n values");
    if (pred(args...)) {
        return CheckResult::pass();
    }
    std::string call = std::string(predicate) + "(";
    const char* const* text = texts.begin();
    std::string values;
    bool first = true;
    (
        [&](const auto& arg) {
            call += std::string(first ? "" : ", ") + *text;
            values += std::string("\n  ") + *text + " = " + print_value(arg);
            first = false;
            ++text;
        }(args),
        ...);
    return CheckResult::fail("assertion failed: " + call + ")" + values);
}

/// EXPECT_PRED_FORMATn: the formatter's AssertionResult for the argument texts and
/// values; `n` as for check_predicate.
template <std::size_t n, class Format, class... Args>
CheckResult check_predicate_format(const char* formatter, std::initializer_list<const char*> texts,
                                   const Format& format, const Args&... args) {
    static_assert(sizeof...(Args) == n, "PRED_FORMATn takes the formatter and n values");
    // The formatter takes the argument texts first, then the values.
    const AssertionResult result = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return format(texts.begin()[I]..., args...);
    }
    (std::index_sequence_for<Args...>{});
    if (result) {
        return CheckResult::pass();
    }
    std::string call = std::string(formatter) + "(";
    bool first = true;
    for (const char* t : texts) {
        call += std::string(first ? "" : ", ") + t;
        first = false;
    }
    return from_assertion_result(result, call + ")");
}

/// The registration of one test under the harness, at RUN_ALL_TESTS.
struct SuiteHooks {
    void (*set_up)() = nullptr;
    void (*tear_down)() = nullptr;
};

/// The suite-level hooks of a fixture, the older spellings winning where the fixture
/// defines them. The test class takes their addresses itself (ZELK_GTEST_HOOKS), as
/// fixtures often declare them protected.
inline SuiteHooks make_hooks(void (*set_up)(), void (*tear_down)(), void (*old_set_up)(),
                             void (*old_tear_down)()) {
    SuiteHooks hooks{set_up, tear_down};
    if (old_set_up != &Test::SetUpTestCase) {
        hooks.set_up = old_set_up;
    }
    if (old_tear_down != &Test::TearDownTestCase) {
        hooks.tear_down = old_tear_down;
    }
    return hooks;
}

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

/// A suite whose tests are expanded only when the tests are run (TEST_P).
class DeferredSuite {
public:
    virtual ~DeferredSuite() = default;
    virtual void expand() = 0;
};
void add_deferred_suite(DeferredSuite* suite);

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

template <class... Ts>
class ValueArray {
public:
    explicit ValueArray(Ts... values) : values_(std::move(values)...) {}
    template <class T>
    operator ParamGenerator<T>() const { // NOLINT: converts to any parameter type
        std::vector<T> values;
        std::apply([&values](const auto&... v) { (values.push_back(static_cast<T>(v)), ...); },
                   values_);
        return ParamGenerator<T>(std::move(values));
    }

private:
    std::tuple<Ts...> values_;
};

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
        const std::tuple<std::vector<Ts>...> lists{
            static_cast<ParamGenerator<Ts>>(std::get<I>(generators_)).values()...};
        std::vector<std::tuple<Ts...>> out;
        std::size_t total = (std::size_t{1} * ... * std::get<I>(lists).size());
        for (std::size_t n = 0; n < total; ++n) {
            // The last generator varies fastest.
            std::size_t indices[sizeof...(Ts)] = {};
            std::size_t rest = n;
            const std::size_t sizes[] = {std::get<I>(lists).size()...};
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

template <class T, class Namer>
std::string param_name(const TestParamInfo<T>& info, const Namer& namer) {
    return namer(info);
}

void check_param_name(const std::string& name, const std::string& suite, const char* file,
                      int line);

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
        ParamGenerator<P> (*generator)();
        std::string (*namer)(const TestParamInfo<P>&);
        const char* file;
        int line;
    };

    explicit ParamSuite(const char* suite) : suite_(suite) { add_deferred_suite(this); }

    bool add_pattern(Pattern pattern) {
        patterns_.push_back(std::move(pattern));
        return true;
    }
    bool add_instantiation(Instantiation instantiation) {
        instantiations_.push_back(std::move(instantiation));
        return true;
    }

    void expand() override {
        for (const Instantiation& instantiation : instantiations_) {
            const ParamGenerator<P> generator = instantiation.generator();
            const std::string suite =
                instantiation.prefix.empty() ? suite_ : instantiation.prefix + "/" + suite_;
            std::size_t index = 0;
            for (const P& value : generator) {
                const std::string name = instantiation.namer(TestParamInfo<P>(value, index));
                check_param_name(name, suite, instantiation.file, instantiation.line);
                auto param = std::make_shared<const P>(value);
                for (const Pattern& pattern : patterns_) {
                    add_test(TestDefinition{suite, pattern.name + "/" + name, "",
                                            PrintToString(value), param, pattern.file, pattern.line,
                                            pattern.hooks, pattern.factory});
                }
                ++index;
            }
        }
    }

private:
    std::string suite_;
    std::vector<Pattern> patterns_;
    std::vector<Instantiation> instantiations_;
};

template <class Fixture>
ParamSuite<Fixture>& param_suite(const char* suite) {
    static ParamSuite<Fixture>* instance = new ParamSuite<Fixture>(suite);
    return *instance;
}

// Typed tests.
template <class T>
struct TypeList {
    using type = Types<T>;
};
template <class... Ts>
struct TypeList<Types<Ts...>> {
    using type = Types<Ts...>;
};

struct DefaultTypeNames {
    template <class T>
    static std::string GetName(int index) {
        return std::to_string(index);
    }
};
template <class... Namer>
struct TypeNamesSelect {
    using type = DefaultTypeNames;
};
template <class Namer>
struct TypeNamesSelect<Namer> {
    using type = Namer;
};

template <template <class> class... Tests>
struct Templates {};

std::vector<std::string> split_test_names(const char* names);

template <template <class> class TestClass, class TypesList, class Names>
struct TypedRegistrar;

template <template <class> class TestClass, class... Ts, class Names>
struct TypedRegistrar<TestClass, Types<Ts...>, Names> {
    static bool add(const char* suite, const char* name, const char* file, int line) {
        int index = 0;
        (add_one<Ts>(index++, suite, name, file, line), ...);
        return true;
    }
    template <class T>
    static void add_one(int index, const char* suite, const char* name, const char* file,
                        int line) {
        add_test(TestDefinition{std::string(suite) + "/" + Names::template GetName<T>(index), name,
                                ::zelk::type_name<T>(), "", nullptr, file, line,
                                suite_hooks<TestClass<T>>(),
                                []() -> Test* { return new TestClass<T>(); }});
    }
};

template <class TemplateList, class TypesList, class Names>
struct TypedPatternRegistrar;

template <template <class> class... Tests, class... Ts, class Names>
struct TypedPatternRegistrar<Templates<Tests...>, Types<Ts...>, Names> {
    static bool add(const char* prefix, const char* suite, const char* names, const char* file,
                    int line) {
        const std::vector<std::string> test_names = split_test_names(names);
        const std::string base =
            std::string(prefix).empty() ? std::string(suite) : std::string(prefix) + "/" + suite;
        int index = 0;
        (add_type<Ts>(index++, base, test_names, file, line), ...);
        return true;
    }
    template <class T>
    static void add_type(int index, const std::string& base, const std::vector<std::string>& names,
                         const char* file, int line) {
        std::size_t k = 0;
        (add_test(TestDefinition{
             base + "/" + Names::template GetName<T>(index),
             k < names.size() ? names[k++] : std::string("?"), ::zelk::type_name<T>(), "", nullptr,
             file, line, suite_hooks<Tests<T>>(), []() -> Test* { return new Tests<T>(); }}),
         ...);
    }
};

/// Whether a test or suite name marks the test as disabled.
bool is_disabled_name(const char* suite, const char* name);

} // namespace internal

template <class T>
const T& WithParamInterface<T>::GetParam() {
    const void* param = internal::current_param();
    if (param == nullptr) {
        ::zelk::panic("GetParam() called outside a parameterised test");
    }
    return *static_cast<const T*>(param);
}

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
template <class T, std::size_t N>
internal::ParamGenerator<T> ValuesIn(const T (&array)[N]) {
    return ValuesIn(array, array + N);
}
template <class Container>
internal::ParamGenerator<typename Container::value_type> ValuesIn(const Container& container) {
    return ValuesIn(container.begin(), container.end());
}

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

/// Runs every registered test under the harness; returns its exit status.
inline int RUN_ALL_TESTS() {
    return ::testing::UnitTest::GetInstance()->Run();
}

// ---------------------------------------------------------------------------------
// The check macros.

// A check that records its failure and lets the test go on.
#define ZELK_GTEST_NONFATAL(...)                                                                   \
    switch (0)                                                                                     \
    case 0:                                                                                        \
    default:                                                                                       \
        if (::zelk::detail::CheckResult zelk_gtest_result = (__VA_ARGS__);                         \
            zelk_gtest_result.passed) {                                                            \
        } else                                                                                     \
            ::testing::internal::AssertHelper(::testing::internal::AssertHelper::Kind::NonFatal,   \
                                              std::move(zelk_gtest_result.message),                \
                                              ::zelk::SourceLocation::current()) =                 \
                ::testing::Message()

// A check that records its failure and returns from the current function.
#define ZELK_GTEST_FATAL(...)                                                                      \
    switch (0)                                                                                     \
    case 0:                                                                                        \
    default:                                                                                       \
        if (::zelk::detail::CheckResult zelk_gtest_result = (__VA_ARGS__);                         \
            zelk_gtest_result.passed) {                                                            \
        } else                                                                                     \
            return ::testing::internal::AssertHelper(                                              \
                       ::testing::internal::AssertHelper::Kind::Fatal,                             \
                       std::move(zelk_gtest_result.message), ::zelk::SourceLocation::current()) =  \
                       ::testing::Message()

#define ZELK_GTEST_STATEMENT(statement) [&]() -> void { statement; }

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

// The predicate checks, one helper per family: `kind` is NONFATAL or FATAL (which of
// ZELK_GTEST_NONFATAL and ZELK_GTEST_FATAL records the failure), `n` the number in
// the macro's name (another number of values does not compile).
#define ZELK_GTEST_PRED(kind, n, pred, ...)                                                        \
    ZELK_GTEST_##kind(::testing::internal::check_predicate<n>(                                     \
        #pred, {ZELK_GTEST_TEXTS(__VA_ARGS__)}, pred, __VA_ARGS__))
#define ZELK_GTEST_PRED_FORMAT(kind, n, format, ...)                                               \
    ZELK_GTEST_##kind(::testing::internal::check_predicate_format<n>(                              \
        #format, {ZELK_GTEST_TEXTS(__VA_ARGS__)}, format, __VA_ARGS__))
// The argument texts of a predicate check, one to five.
#define ZELK_GTEST_TEXTS(...)                                                                      \
    ZELK_GTEST_TEXTS_PICK(__VA_ARGS__, ZELK_GTEST_TEXTS5, ZELK_GTEST_TEXTS4, ZELK_GTEST_TEXTS3,    \
                          ZELK_GTEST_TEXTS2, ZELK_GTEST_TEXTS1, unused)                            \
    (__VA_ARGS__)
#define ZELK_GTEST_TEXTS_PICK(a1, a2, a3, a4, a5, chosen, ...) chosen
#define ZELK_GTEST_TEXTS1(a) #a
#define ZELK_GTEST_TEXTS2(a, b) #a, #b
#define ZELK_GTEST_TEXTS3(a, b, c) #a, #b, #c
#define ZELK_GTEST_TEXTS4(a, b, c, d) #a, #b, #c, #d
#define ZELK_GTEST_TEXTS5(a, b, c, d, e) #a, #b, #c, #d, #e

#define EXPECT_PRED1(pred, ...) ZELK_GTEST_PRED(NONFATAL, 1, pred, __VA_ARGS__)
#define EXPECT_PRED2(pred, ...) ZELK_GTEST_PRED(NONFATAL, 2, pred, __VA_ARGS__)
#define EXPECT_PRED3(pred, ...) ZELK_GTEST_PRED(NONFATAL, 3, pred, __VA_ARGS__)
#define EXPECT_PRED4(pred, ...) ZELK_GTEST_PRED(NONFATAL, 4, pred, __VA_ARGS__)
#define EXPECT_PRED5(pred, ...) ZELK_GTEST_PRED(NONFATAL, 5, pred, __VA_ARGS__)
#define ASSERT_PRED1(pred, ...) ZELK_GTEST_PRED(FATAL, 1, pred, __VA_ARGS__)
#define ASSERT_PRED2(pred, ...) ZELK_GTEST_PRED(FATAL, 2, pred, __VA_ARGS__)
#define ASSERT_PRED3(pred, ...) ZELK_GTEST_PRED(FATAL, 3, pred, __VA_ARGS__)
#define ASSERT_PRED4(pred, ...) ZELK_GTEST_PRED(FATAL, 4, pred, __VA_ARGS__)
#define ASSERT_PRED5(pred, ...) ZELK_GTEST_PRED(FATAL, 5, pred, __VA_ARGS__)
#define EXPECT_PRED_FORMAT1(format, ...) ZELK_GTEST_PRED_FORMAT(NONFATAL, 1, format, __VA_ARGS__)
#define EXPECT_PRED_FORMAT2(format, ...) ZELK_GTEST_PRED_FORMAT(NONFATAL, 2, format, __VA_ARGS__)
#define EXPECT_PRED_FORMAT3(format, ...) ZELK_GTEST_PRED_FORMAT(NONFATAL, 3, format, __VA_ARGS__)
#define EXPECT_PRED_FORMAT4(format, ...) ZELK_GTEST_PRED_FORMAT(NONFATAL, 4, format, __VA_ARGS__)
#define EXPECT_PRED_FORMAT5(format, ...) ZELK_GTEST_PRED_FORMAT(NONFATAL, 5, format, __VA_ARGS__)
#define ASSERT_PRED_FORMAT1(format, ...) ZELK_GTEST_PRED_FORMAT(FATAL, 1, format, __VA_ARGS__)
#define ASSERT_PRED_FORMAT2(format, ...) ZELK_GTEST_PRED_FORMAT(FATAL, 2, format, __VA_ARGS__)
#define ASSERT_PRED_FORMAT3(format, ...) ZELK_GTEST_PRED_FORMAT(FATAL, 3, format, __VA_ARGS__)
#define ASSERT_PRED_FORMAT4(format, ...) ZELK_GTEST_PRED_FORMAT(FATAL, 4, format, __VA_ARGS__)
#define ASSERT_PRED_FORMAT5(format, ...) ZELK_GTEST_PRED_FORMAT(FATAL, 5, format, __VA_ARGS__)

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

#define ZELK_GTEST_MESSAGE(kind, text)                                                             \
    ::testing::internal::AssertHelper(::testing::internal::AssertHelper::Kind::kind, text,         \
                                      ::zelk::SourceLocation::current()) = ::testing::Message()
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

#define GTEST_FLAG(name) FLAGS_gtest_##name
#define GTEST_FLAG_GET(name) ::testing::FLAGS_gtest_##name
#define GTEST_FLAG_SET(name, value) (void)(::testing::FLAGS_gtest_##name = (value))

// ---------------------------------------------------------------------------------
// Test definitions.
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

#define ZELK_GTEST_DEFINE(suite, name, parent)                                                     \
    static_assert(sizeof(#suite) > 1, "test suite name must not be empty");                        \
    static_assert(sizeof(#name) > 1, "test name must not be empty");                               \
    class ZELK_GTEST_CLASS(suite, name) : public parent {                                          \
        ZELK_GTEST_HOOKS(ZELK_GTEST_CLASS(suite, name))                                            \
        ZELK_GTEST_CLASS(suite, name)() = default;                                                 \
                                                                                                   \
    private:                                                                                       \
        void TestBody() override;                                                                  \
        static const bool zelk_gtest_registered;                                                   \
    };                                                                                             \
    const bool ZELK_GTEST_CLASS(suite, name)::zelk_gtest_registered =                              \
        ::testing::internal::add_test(::testing::internal::TestDefinition{                         \
            #suite, #name, "", "", nullptr, __FILE__, __LINE__,                                    \
            ::testing::internal::suite_hooks<ZELK_GTEST_CLASS(suite, name)>(),                     \
            []() -> ::testing::Test* { return new ZELK_GTEST_CLASS(suite, name)(); }});            \
    void ZELK_GTEST_CLASS(suite, name)::TestBody()

#define GTEST_TEST(suite, name) ZELK_GTEST_DEFINE(suite, name, ::testing::Test)
#define TEST(suite, name) GTEST_TEST(suite, name)
#define GTEST_TEST_F(fixture, name) ZELK_GTEST_DEFINE(fixture, name, fixture)
#define TEST_F(fixture, name) GTEST_TEST_F(fixture, name)

#define TEST_P(suite, name)                                                                        \
    class ZELK_GTEST_CLASS(suite, name) : public suite {                                           \
        ZELK_GTEST_HOOKS(ZELK_GTEST_CLASS(suite, name))                                            \
        ZELK_GTEST_CLASS(suite, name)() = default;                                                 \
                                                                                                   \
    private:                                                                                       \
        void TestBody() override;                                                                  \
        static const bool zelk_gtest_registered;                                                   \
    };                                                                                             \
    const bool ZELK_GTEST_CLASS(suite, name)::zelk_gtest_registered =                              \
        ::testing::internal::param_suite<suite>(#suite).add_pattern(                               \
            {#name, __FILE__, __LINE__,                                                            \
             ::testing::internal::suite_hooks<ZELK_GTEST_CLASS(suite, name)>(),                    \
             []() -> ::testing::Test* { return new ZELK_GTEST_CLASS(suite, name)(); }});           \
    void ZELK_GTEST_CLASS(suite, name)::TestBody()

#define ZELK_GTEST_FIRST(first, ...) first
#define ZELK_GTEST_SECOND(first, second, ...) second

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
#define GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite) static_assert(true, "")

#define TYPED_TEST_SUITE(suite, types, ...)                                                        \
    using zelk_gtest_types_##suite = ::testing::internal::TypeList<types>::type;                   \
    using zelk_gtest_type_names_##suite = ::testing::internal::TypeNamesSelect<__VA_ARGS__>::type
#define TYPED_TEST_CASE TYPED_TEST_SUITE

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

#define TYPED_TEST_SUITE_P(suite) static_assert(true, "")
#define TYPED_TEST_CASE_P TYPED_TEST_SUITE_P

#define TYPED_TEST_P(suite, name)                                                                  \
    namespace zelk_gtest_suite_##suite {                                                           \
        template <class gtest_TypeParam_>                                                          \
        class name : public suite<gtest_TypeParam_> {                                              \
            ZELK_GTEST_HOOKS(name)                                                                 \
                                                                                                   \
        private:                                                                                   \
            using TestFixture = suite<gtest_TypeParam_>;                                           \
            using TypeParam = gtest_TypeParam_;                                                    \
            void TestBody() override;                                                              \
        };                                                                                         \
    }                                                                                              \
    template <class gtest_TypeParam_>                                                              \
    void zelk_gtest_suite_##suite::name<gtest_TypeParam_>::TestBody()

#define REGISTER_TYPED_TEST_SUITE_P(suite, ...)                                                    \
    namespace zelk_gtest_suite_##suite {                                                           \
        using zelk_gtest_all_tests = ::testing::internal::Templates<__VA_ARGS__>;                  \
        inline constexpr const char zelk_gtest_test_names[] = #__VA_ARGS__;                        \
    }                                                                                              \
    static_assert(true, "")
#define REGISTER_TYPED_TEST_CASE_P REGISTER_TYPED_TEST_SUITE_P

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

#include "gtest/gtest_prod.h"
