// The classes that describe the tests to the program and to its listeners: Test,
// TestSuite, TestEventListeners, UnitTest and the global environments.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front_end.hpp"
#include "zelk/harness.hpp"
#include "gtest/gtest.h"

namespace testing {

using internal::current_test;
using internal::front_end;
using internal::FrontEnd;
using internal::SuiteState;

namespace {

/// A listener that stands for the harness's own report (default_result_printer).
class HarnessReport : public EmptyTestEventListener {};

} // namespace

// Answers the public queries about tests, suites, listeners and properties from two pieces of
// shared state: current_test for what is running, and the FrontEnd object from front_end() for
// what is registered. Recorded properties go into one of three lists, for a test, a suite or the
// whole run, picked from current_test at the moment of the call and guarded by one mutex. The
// reporting side reads them back through recorded_properties, and a flag lets it skip the lock
// when nothing was recorded. Test and suite counts are worked out afresh on each call, so they
// follow the results as the run goes on.
Test::Test() = default;
Test::~Test() = default;
void Test::SetUp() {}
void Test::TearDown() {}

// With no current test the pointer is null and the answer is false, so this query can be made
// outside a running test.
bool Test::HasFatalFailure() {
    return current_test != nullptr && current_test->fatal;
}
bool Test::HasNonfatalFailure() {
    return current_test != nullptr && current_test->failed && !current_test->fatal;
}
bool Test::HasFailure() {
    return current_test != nullptr && current_test->failed;
}
bool Test::IsSkipped() {
    return current_test != nullptr && current_test->skipped;
}
namespace {

/// The keys GoogleTest's reports write themselves, on a test's element, a suite's and
/// the run's: a property may not take them.
constexpr std::string_view kTestKeys[] = {"classname",  "name",        "status", "time",
                                          "type_param", "value_param", "file",   "line"};
// The lists differ by scope: "file" is refused on a test but accepted on a suite or the run, while
// "random_seed" is refused on the run alone.
constexpr std::string_view kSuiteKeys[] = {"disabled", "errors", "failures",  "name",
                                           "tests",    "time",   "timestamp", "skipped"};
constexpr std::string_view kRunKeys[] = {"disabled",    "errors", "failures", "name",
                                         "random_seed", "tests",  "time",     "timestamp"};

/// GoogleTest's list of the reserved keys: "'a', 'b', and 'c'".
template <std::size_t N>
std::string word_list(const std::string_view (&words)[N]) {
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        text += i > 0 ? ", " : "";
        // For the words a, b and c the passes add 'a', then , 'b', then , and 'c', so the comma
        // stays before the final "and".
        text += i + 1 == N ? "and '" : "'";
        text += words[i];
        text += "'";
    }
    return text;
}

/// Sets `key` in `properties`: a new key goes last, a known one takes the new value.
void set_property(std::vector<TestProperty>& properties, const std::string& key,
                  const std::string& value) {
    // Replacing in place keeps one entry per key and its first position: recording a=1, b=2, a=3
    // leaves a=3, b=2.
    for (TestProperty& property : properties) {
        if (key == property.key()) {
            property.SetValue(value);
            return;
        }
    }
    properties.emplace_back(key, value);
}

// The match is exact and case-sensitive, so "name" is reserved but "Name" is not.
template <std::size_t N>
bool reserved(const std::string& key, const std::string_view (&words)[N]) {
    return std::find(std::begin(words), std::end(words), key) != std::end(words);
}

} // namespace

void Test::RecordProperty(const std::string& key, const std::string& value) {
    UnitTest::GetInstance()->RecordProperty(key, value);
}
// The number is stored as decimal text, so 42 becomes "42" and passes through the same
// reserved-key check as a string value.
void Test::RecordProperty(const std::string& key, std::int64_t value) {
    RecordProperty(key, std::to_string(value));
}

void UnitTest::RecordProperty(const std::string& key, const std::string& value) {
    FrontEnd& all = front_end();
    internal::TestState* state = current_test;
    // A suite hook also runs with a current test state, so the null check alone cannot separate
    // suite scope from test scope; this flag does.
    const bool suite_level = state != nullptr && state->in_suite_hook;
    const bool is_reserved = state == nullptr ? reserved(key, kRunKeys)
                             : suite_level    ? reserved(key, kSuiteKeys)
                                              : reserved(key, kTestKeys);
    // A reserved key ends the call in both branches below, so its value is never stored.
    if (is_reserved) {
        const std::string list = state == nullptr ? word_list(kRunKeys)
                                 : suite_level    ? word_list(kSuiteKeys)
                                                  : word_list(kTestKeys);
        const std::string text = "Reserved key used in RecordProperty(): " + key + " (" + list +
                                 " are reserved by Google Test)";
        // Outside a test there is no TestInfo to take a location from, so the message goes to
        // stderr instead of becoming a test failure.
        if (state == nullptr) {
            std::fprintf(stderr, "%s\n", text.c_str());
            std::fflush(stderr);
            return;
        }
        // The failure is placed at the test's own file and line, because the caller's location is
        // not passed in.
        internal::AssertHelper(
            internal::AssertHelper::Kind::NonFatal, text,
            ::zelk::SourceLocation::at(state->info->file(),
                                       static_cast<std::uint_least32_t>(state->info->line()), 1)) =
            Message();
        return;
    }
    // One mutex covers the lists of all three scopes. It is taken only after the reserved-key
    // check, so the failure above is reported without holding it.
    const std::lock_guard<std::mutex> lock(all.property_mutex);
    if (state == nullptr) {
        set_property(all.run_properties, key, value);
    } else if (suite_level) {
        // add_test stores a SuiteState pointer in this slot, which is what makes the cast valid.
        set_property(
            static_cast<SuiteState*>(internal_access::suite_state(*state->info))->properties, key,
            value);
    } else {
        set_property(internal_access::properties(internal_access::result(*state->info)), key,
                     value);
    }
    // The release store pairs with the acquire loads in clear_properties and recorded_properties:
    // a reader that sees true goes on to take the lock.
    all.properties_recorded.store(true, std::memory_order_release);
}

namespace internal {

// Empties only the test's own list; suite and run properties stay.
void clear_properties(FrontEnd& all, TestInfo& info) {
    // Only a program that records properties pays for the lock.
    if (!all.properties_recorded.load(std::memory_order_acquire)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(all.property_mutex);
    internal_access::properties(internal_access::result(info)).clear();
}

// Returns copies made under the lock, so the caller can read them while tests go on recording. A
// test is looked up by its full "Suite.Test" name and a suite by its suite name; for another scope
// the name is ignored and the run's list is used. An unknown name gives an empty result.
std::vector<std::pair<std::string, std::string>> recorded_properties(int scope,
                                                                     std::string_view name) {
    std::vector<std::pair<std::string, std::string>> out;
    FrontEnd& all = front_end();
    if (!all.properties_recorded.load(std::memory_order_acquire)) {
        return out;
    }
    const std::lock_guard<std::mutex> lock(all.property_mutex);
    const std::vector<TestProperty>* properties = &all.run_properties;
    if (scope == ::zelk::detail::kGtestTestScope) {
        // The keys are put in by register_with_harness, so a test cannot be found here before
        // registration.
        const auto found = all.tests_by_name.find(std::string(name));
        if (found == all.tests_by_name.end()) {
            return out;
        }
        properties = &internal_access::properties(internal_access::result(*found->second));
    } else if (scope == ::zelk::detail::kGtestSuiteScope) {
        const auto found = all.suites_by_name.find(name);
        if (found == all.suites_by_name.end()) {
            return out;
        }
        properties = &found->second->properties;
    }
    for (const TestProperty& property : *properties) {
        out.emplace_back(property.key(), property.value());
    }
    return out;
}

} // namespace internal

int TestSuite::successful_test_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(),
                                          [](const TestInfo* t) { return t->result()->Passed(); }));
}
int TestSuite::failed_test_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(),
                                          [](const TestInfo* t) { return t->result()->Failed(); }));
}
int TestSuite::skipped_test_count() const {
    return static_cast<int>(std::count_if(
        tests_.begin(), tests_.end(), [](const TestInfo* t) { return t->result()->Skipped(); }));
}
// UnitTest::Run sets this mark on the tests before it translates the arguments; the count
// describes the selection only after that.
int TestSuite::test_to_run_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(),
                                          [](const TestInfo* t) { return t->should_run(); }));
}

// Registration order matters: UnitTest::Run sets environments up in this order and tears them down
// in reverse. Null is ignored and handed back.
Environment* AddGlobalTestEnvironment(Environment* environment) {
    if (environment != nullptr) {
        front_end().environments.emplace_back(environment);
    }
    return environment;
}

// Both default reports sit in the same list as the user's listeners; the two members are extra
// pointers to them, not separate owners.
TestEventListeners::TestEventListeners()
    : default_printer_(new HarnessReport()), default_xml_(new HarnessReport()) {
    listeners_.push_back(default_printer_);
    listeners_.push_back(default_xml_);
}

// Deletes whatever is still in the list. A listener taken out with Release belongs to the caller.
TestEventListeners::~TestEventListeners() {
    for (TestEventListener* listener : listeners_) {
        delete listener;
    }
}

// The list takes ownership, so the listener must come from new and be appended only once.
void TestEventListeners::Append(TestEventListener* listener) {
    if (listener != nullptr) {
        listeners_.push_back(listener);
    }
}

// Hands ownership back to the caller, or returns null when the listener is not in the list.
TestEventListener* TestEventListeners::Release(TestEventListener* listener) {
    const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found == listeners_.end()) {
        return nullptr;
    }
    listeners_.erase(found);
    // Clearing the extra pointer keeps it from dangling once the caller deletes the released
    // listener.
    if (listener == default_printer_) {
        default_printer_ = nullptr;
    }
    if (listener == default_xml_) {
        default_xml_ = nullptr;
    }
    return listener;
}

// The instance is created on first use and never deleted, so it can still be used while static
// objects are being destroyed.
UnitTest* UnitTest::GetInstance() {
    static UnitTest* instance = new UnitTest();
    return instance;
}

TestEventListeners& UnitTest::listeners() {
    return front_end().listeners;
}

const TestInfo* UnitTest::current_test_info() const {
    return current_test == nullptr ? nullptr : current_test->info;
}

// The result points into the SuiteState, so it stays the same object for every test of the suite.
const TestSuite* UnitTest::current_test_suite() const {
    if (current_test == nullptr) {
        return nullptr;
    }
    return &static_cast<SuiteState*>(internal_access::suite_state(*current_test->info))->reflection;
}

int UnitTest::random_seed() const {
    return front_end().random_seed;
}

int UnitTest::total_test_suite_count() const {
    return static_cast<int>(front_end().suites.size());
}

// An index outside the range gives null. The SuiteState lives on the heap, so a returned pointer
// survives growth of the suites vector.
const TestSuite* UnitTest::GetTestSuite(int i) const {
    const FrontEnd& all = front_end();
    if (i < 0 || i >= static_cast<int>(all.suites.size())) {
        return nullptr;
    }
    return &all.suites[static_cast<std::size_t>(i)]->reflection;
}

namespace {
// Walks the tests of all suites and counts those the predicate accepts; the counters below differ
// only in that predicate.
template <class P>
int count_tests(P&& predicate) {
    const FrontEnd& all = front_end();
    return static_cast<int>(
        std::count_if(all.tests.begin(), all.tests.end(),
                      [&](const std::unique_ptr<TestInfo>& t) { return predicate(*t); }));
}
} // namespace

int UnitTest::total_test_count() const {
    return count_tests([](const TestInfo&) { return true; });
}
int UnitTest::test_to_run_count() const {
    return count_tests([](const TestInfo& t) { return t.should_run(); });
}
int UnitTest::successful_test_count() const {
    return count_tests([](const TestInfo& t) { return t.result()->Passed(); });
}
int UnitTest::failed_test_count() const {
    return count_tests([](const TestInfo& t) { return t.result()->Failed(); });
}
int UnitTest::skipped_test_count() const {
    return count_tests([](const TestInfo& t) { return t.result()->Skipped(); });
}
// Goes by name alone, so the count does not change when disabled tests are allowed to run.
int UnitTest::disabled_test_count() const {
    return count_tests([](const TestInfo& t) {
        return internal::is_disabled_name(t.test_suite_name(), t.name());
    });
}
const char* UnitTest::original_working_dir() const {
    return "";
}

} // namespace testing
