// What the files of the GoogleTest front end's run time share: the state of the test
// running on each thread, the list of defined tests and suites, the access to the
// private parts of the public classes, and the steps one file hands to another
// (registration, the translated command line, running one test). Not installed: the
// public headers under include/ are all a user sees.

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zelk/registry.hpp"
#include "gtest/gtest.h"

namespace testing {

namespace internal {

/// What the front end knows about the test running on this thread.
struct TestState {
    TestInfo* info = nullptr;
    bool failed = false;
    bool fatal = false;
    bool skipped = false;
    std::string skip_reason;
    /// SetUpTestSuite or TearDownTestSuite is running: a property is the suite's.
    bool in_suite_hook = false;
};

} // namespace internal

/// The front end's access to the private parts of the public classes.
struct internal_access {
    static TestInfo* new_info() { return new TestInfo(); }
    static TestInfo& fill(TestInfo& info, internal::TestDefinition&& definition) {
        info.suite_ = std::move(definition.suite);
        info.name_ = std::move(definition.name);
        info.type_param_ = std::move(definition.type_param);
        info.value_param_ = std::move(definition.value_param);
        info.param_ = std::move(definition.param);
        info.file_ = definition.file;
        info.line_ = definition.line;
        info.factory_ = std::move(definition.factory);
        return info;
    }
    static void*& suite_state(TestInfo& info) { return info.suite_state_; }
    static bool& should_run(TestInfo& info) { return info.should_run_; }
    static const std::function<Test*()>& factory(const TestInfo& info) { return info.factory_; }
    static const void* param(const TestInfo& info) { return info.param_.get(); }
    static TestResult& result(TestInfo& info) { return info.result_; }
    static std::vector<TestProperty>& properties(TestResult& result) { return result.properties_; }
    static void record(TestResult& result, const internal::TestState& state) {
        result.ran_ = true;
        result.failed_ = state.failed;
        result.fatal_ = state.fatal;
        result.skipped_ = state.skipped;
    }
    static void count_part(TestResult& result) { ++result.parts_; }
    static void set_up(Test& test) { test.SetUp(); }
    static void body(Test& test) { test.TestBody(); }
    static void tear_down(Test& test) { test.TearDown(); }
    static TestSuite& suite_init(TestSuite& suite, std::string name, std::string type_param) {
        suite.name_ = std::move(name);
        suite.type_param_ = std::move(type_param);
        return suite;
    }
    static void add(TestSuite& suite, TestInfo* info) { suite.tests_.push_back(info); }
    static std::vector<TestEventListener*>& listeners(TestEventListeners& all) {
        return all.listeners_;
    }
};

namespace internal {

/// The tests of one GoogleTest suite share it: they run one at a time, and the
/// suite's set-up runs before the first of them, its tear-down after the last.
struct SuiteState {
    TestSuite reflection;
    internal::SuiteHooks hooks;
    /// The suite's turn: the test that holds it (null: free), guarded by `mutex`. A test
    /// given up as hung loses it (release_given_up), so the suite's other tests go on.
    std::mutex mutex;
    std::condition_variable turn_free;
    const TestInfo* holder = nullptr;
    bool set_up = false;
    bool torn_down = false;
    int expected = 0;
    /// Its selected tests that are disabled (reported, never run).
    int disabled = 0;
    int finished = 0;
    /// Recorded in its set-up or tear-down (FrontEnd::property_mutex).
    std::vector<TestProperty> properties;
};

/// How long a test has waited for its suite's turn, as the harness's time limit asks
/// (turn_waited): the time of waits not asked for yet, and the start of the current
/// wait or of its part not asked for yet (nanoseconds of the steady clock; 0: not
/// waiting). Its lock is taken only by a test that waits and by the time limit.
struct TurnClock {
    std::mutex mutex;
    std::int64_t waited = 0;
    std::int64_t waiting_since = 0;
};

struct FrontEnd {
    std::vector<std::unique_ptr<TestInfo>> tests;
    std::vector<std::unique_ptr<SuiteState>> suites;
    std::map<std::string, SuiteState*, std::less<>> suites_by_name;
    std::vector<internal::DeferredSuite*> deferred;
    std::vector<std::unique_ptr<Environment>> environments;
    std::vector<std::string> arguments;
    bool initialised = false;
    /// A help word was on the command line: RUN_ALL_TESTS shows the help, runs nothing.
    bool help = false;
    bool expanded = false;
    /// An instance of a parameterised suite had a name that cannot name a test.
    bool invalid_param_name = false;
    bool registered = false;
    /// The run's console report is GoogleTest's (no --format given).
    bool gtest_console = false;
    /// The seed of a shuffled run (--gtest_shuffle), GoogleTest's; 0 otherwise.
    int random_seed = 0;
    std::recursive_mutex listener_mutex;
    TestEventListeners listeners;
    /// The recorded properties: written on the tests' threads, read by the reports.
    std::mutex property_mutex;
    std::atomic<bool> properties_recorded{false};
    std::vector<TestProperty> run_properties;
    std::unordered_map<std::string, TestInfo*> tests_by_name;
    /// Each registered test's; filled when the tests are registered, read-only after.
    std::unordered_map<const TestInfo*, std::unique_ptr<TurnClock>> turn_clocks;
};

inline FrontEnd& front_end() {
    // Never destroyed: tests may still run on threads the harness left behind.
    static FrontEnd* instance = new FrontEnd();
    return *instance;
}

// The state of the test on this thread (a raw pointer: no destructor to run); defined
// in run_test.cpp, constant-initialised, so the other files reach it directly.
extern constinit thread_local TestState* current_test;

template <class F>
void for_each_listener(F&& call) {
    FrontEnd& all = front_end();
    const std::lock_guard<std::recursive_mutex> lock(all.listener_mutex);
    for (TestEventListener* listener : internal_access::listeners(all.listeners)) {
        call(*listener);
    }
}

// registration.cpp: the names a test goes by, the expansion of the deferred suites
// (TEST_P) and the registration of every test with the harness.

/// GoogleTest's full name, `Suite.Name` (`Prefix/Suite.Name/0`, `Suite/0.Name`): the
/// name the harness, its filters and its reports know the test by too.
std::string gtest_name(const TestInfo& info);
/// Makes the tests of the parameterised suites, once; false (for good) when a name
/// was invalid, its error written.
bool expand_deferred(FrontEnd& all);
void register_with_harness(FrontEnd& all);
/// The tests in GoogleTest's order: the suites in the order their first test was
/// registered, each suite's tests in registration order (a parameterised suite's
/// pattern by pattern, each across its parameters; a typed suite per type).
std::vector<TestInfo*> tests_in_gtest_order(const FrontEnd& all);
/// The harness's entries (in name order) in the order of `tests`; entries that are
/// not front-end tests keep their order after them.
std::vector<::zelk::TestEntry> entries_in_order(const std::vector<TestInfo*>& tests);

// reflection.cpp: the recorded properties, as GoogleTest's reports read them.

/// The properties of a test (scope 0, by its full name), a suite (1) or the run (2).
std::vector<std::pair<std::string, std::string>> recorded_properties(int scope,
                                                                     std::string_view name);
/// Forgets a test's properties before it runs (again).
void clear_properties(FrontEnd& all, TestInfo& info);

// flags.cpp: the help screen: GoogleTest's flags, then the harness's own help.

void print_gtest_help(const std::string& program);

// arguments.cpp: GoogleTest's flags as the harness's command line.

struct Translated {
    std::vector<std::string> arguments;
    bool listing_or_help = false;
};

/// GoogleTest's flags as the harness's command line, and a --gtest_filter as the
/// exact names it selects (the harness's own name filters and skips applied too).
Translated translate(FrontEnd& all, const std::vector<TestInfo*>& selectable);

/// The listing document a --gtest_output asks for: its path (empty: none) and format.
struct ListingDocument {
    std::string path;
    bool json = false;
};
ListingDocument listing_document(const std::string& output, const std::string& program);

// listing.cpp: --gtest_list_tests.

/// Writes GoogleTest's listing of the tests translate() left to run, and the listing
/// document if one is asked for; returns the status (1: the document was not written).
int list_tests(const FrontEnd& all, const ListingDocument& document);

// run_test.cpp: running one test, and the suites a filter left without a tear-down.

::zelk::TestResult run_test(TestInfo& info);
/// The harness gave the test named `name` up as hung: its suite's turn goes to the next
/// test (the hung thread, should it wake, leaves the suite's state alone).
void release_given_up(std::string_view name);
/// How long the test named `name` waited for its suite's turn since last asked.
std::chrono::nanoseconds turn_waited(std::string_view name);
/// Tears down, on the calling thread, the suites whose last test did not run (left
/// out by a filter); returns false when one of them failed.
bool tear_down_leftover_suites(FrontEnd& all);

} // namespace internal
} // namespace testing
