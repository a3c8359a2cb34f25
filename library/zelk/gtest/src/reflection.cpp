// The classes that describe the tests to the program and to its listeners: Test,
// TestSuite, TestEventListeners, UnitTest and the global environments.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "front_end.hpp"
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

Test::Test() = default;
Test::~Test() = default;
void Test::SetUp() {}
void Test::TearDown() {}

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
void Test::RecordProperty(const std::string&, const std::string&) {}
void Test::RecordProperty(const std::string&, std::int64_t) {}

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
int TestSuite::test_to_run_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(),
                                          [](const TestInfo* t) { return t->should_run(); }));
}

Environment* AddGlobalTestEnvironment(Environment* environment) {
    if (environment != nullptr) {
        front_end().environments.emplace_back(environment);
    }
    return environment;
}

TestEventListeners::TestEventListeners()
    : default_printer_(new HarnessReport()), default_xml_(new HarnessReport()) {
    listeners_.push_back(default_printer_);
    listeners_.push_back(default_xml_);
}

TestEventListeners::~TestEventListeners() {
    for (TestEventListener* listener : listeners_) {
        delete listener;
    }
}

void TestEventListeners::Append(TestEventListener* listener) {
    if (listener != nullptr) {
        listeners_.push_back(listener);
    }
}

TestEventListener* TestEventListeners::Release(TestEventListener* listener) {
    const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found == listeners_.end()) {
        return nullptr;
    }
    listeners_.erase(found);
    if (listener == default_printer_) {
        default_printer_ = nullptr;
    }
    if (listener == default_xml_) {
        default_xml_ = nullptr;
    }
    return listener;
}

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

const TestSuite* UnitTest::current_test_suite() const {
    if (current_test == nullptr) {
        return nullptr;
    }
    return &static_cast<SuiteState*>(internal_access::suite_state(*current_test->info))->reflection;
}

int UnitTest::random_seed() const {
    return FLAGS_gtest_random_seed;
}

int UnitTest::total_test_suite_count() const {
    return static_cast<int>(front_end().suites.size());
}

const TestSuite* UnitTest::GetTestSuite(int i) const {
    const FrontEnd& all = front_end();
    if (i < 0 || i >= static_cast<int>(all.suites.size())) {
        return nullptr;
    }
    return &all.suites[static_cast<std::size_t>(i)]->reflection;
}

namespace {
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
int UnitTest::disabled_test_count() const {
    return count_tests([](const TestInfo& t) {
        return internal::is_disabled_name(t.test_suite_name(), t.name());
    });
}
const char* UnitTest::original_working_dir() const {
    return "";
}

} // namespace testing
