// Suite fixtures (zelk::SuiteFixture) through a run: the shared object is made once,
// before the first test of its group that runs, and destroyed after the last one,
// whatever the order (shuffled), the number of test threads (fresh or reused) and
// the filters; a failing set-up fails every test of the group with its report; a
// test run on its own, outside a planned run, gets a set-up and tear-down of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base/events.hpp"
#include "engine/scheduler.hpp"
#include "harness/suite_fixture.hpp"
#include "zelk/declare.hpp"

namespace {

std::mutex log_lock;
std::vector<std::string> event_log;

void note(std::string event) {
    std::lock_guard<std::mutex> guard(log_lock);
    event_log.push_back(std::move(event));
}

std::vector<std::string> take_log() {
    std::lock_guard<std::mutex> guard(log_lock);
    return std::exchange(event_log, {});
}

} // namespace

namespace suites {

struct Server {
    Server() {
        note("set-up Server");
        if (fail) {
            ZELK_ASSERT(port_free) << "port in use";
        }
        ++alive;
    }
    ~Server() {
        --alive;
        note("tear-down Server");
    }
    static inline bool fail = false;
    static inline std::atomic<int> alive{0};
    bool port_free = false;
    std::atomic<int> clients{0};
};

/// Each test's fixture reaches the shared object while it is made.
struct Client : zelk::SuiteFixture<Server> {
    Client() { ++suite().clients; }
};

/// Every body of the group checks that it runs while exactly one Server exists.
void serve(std::string name) {
    note(std::move(name));
    ZELK_CHECK_EQ(Server::alive.load(), 1);
}

ZELK_TEST_F(Client, a) {
    // Long enough that the other threads of a concurrent run start meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    serve("a");
}
ZELK_TEST_F(Client, b) {
    serve("b");
}
ZELK_TEST_F(Client, c) {
    serve("c");
}
ZELK_TABLE_F(Client, rows, (int n), zelk::row("one", 1), zelk::row("two", 2)) {
    serve("row " + std::to_string(n));
}

struct Printer {
    Printer() { note("set-up Printer"); }
    ~Printer() { note("tear-down Printer"); }
};

ZELK_TEST_F(zelk::SuiteFixture<Printer>, d) {
    note("d");
}

ZELK_TEST(plain) {
    note("plain");
}

} // namespace suites

namespace {

using zelk::detail::RunSettings;
using zelk::detail::TestOutcome;

struct Result {
    bool ok = false;
    std::string output;
};

/// Keeps each test's outcome and captured output.
class Results final : public zelk::detail::RunEventHandler {
public:
    zelk::detail::IoStatus on_event(zelk::detail::RunEvent&& event) override {
        if (auto* result = std::get_if<zelk::detail::ResultEvent>(&event)) {
            std::lock_guard<std::mutex> guard(lock);
            tests[std::string(result->finished.descriptor.name.text())] = Result{
                result->finished.outcome.kind == TestOutcome::Kind::Ok, result->finished.output};
        }
        return {};
    }
    std::mutex lock;
    std::map<std::string, Result> tests;
};

/// Runs the declared tests of namespace suites that the filters select, as a run of
/// the harness does: counted first, scheduled, then finished.
std::map<std::string, Result> run(std::vector<std::string> filters, std::size_t threads = 1,
                                  bool reuse = false,
                                  std::optional<std::uint64_t> seed = std::nullopt) {
    RunSettings settings;
    settings.filters = std::move(filters);
    settings.thread_count = threads;
    if (seed) {
        settings.shuffle = true;
        settings.shuffle_seed = seed;
    }
    std::vector<zelk::TestEntry> entries;
    for (const zelk::TestEntry* entry : zelk::declared_tests()) {
        entries.push_back(*entry);
    }
    zelk::detail::plan_suite_fixtures(settings, entries);
    Results results;
    zelk::detail::RunPlan plan;
    plan.settings = settings;
    plan.threads = threads;
    plan.reuse_threads = reuse;
    EXPECT_TRUE(zelk::detail::schedule_tests(plan, std::move(entries), results).has_value());
    zelk::detail::finish_suite_fixtures();
    return std::move(results.tests);
}

const std::vector<std::string> kServerBodies = {"a", "b", "c", "row 1", "row 2"};

std::size_t count(const std::vector<std::string>& log, std::string_view event) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), event));
}

/// The set-up comes before every body of its group and the tear-down after all of
/// them, each exactly once.
void expect_one_set_up_around(const std::vector<std::string>& log) {
    ASSERT_EQ(count(log, "set-up Server"), 1u);
    ASSERT_EQ(count(log, "tear-down Server"), 1u);
    const auto set_up = std::find(log.begin(), log.end(), "set-up Server");
    const auto tear_down = std::find(log.begin(), log.end(), "tear-down Server");
    for (const std::string& body : kServerBodies) {
        const auto at = std::find(log.begin(), log.end(), body);
        ASSERT_NE(at, log.end()) << body;
        EXPECT_LT(set_up, at) << body;
        EXPECT_LT(at, tear_down) << body;
    }
}

class SuiteFixtures : public ::testing::Test {
protected:
    void SetUp() override {
        suites::Server::fail = false;
        take_log();
    }
    void TearDown() override { suites::Server::fail = false; }
};

TEST_F(SuiteFixtures, SerialRunSetsUpBeforeTheFirstTestAndTearsDownAfterTheLast) {
    const auto results = run({"suites::"});
    for (const auto& [name, result] : results) {
        EXPECT_TRUE(result.ok) << name << result.output;
    }
    const std::vector<std::string> expected = {
        "set-up Server",     "a",     "b",     "c",     "set-up Printer",  "d",
        "tear-down Printer", "plain", "row 1", "row 2", "tear-down Server"};
    EXPECT_EQ(take_log(), expected);
}

TEST_F(SuiteFixtures, OnlyTheSelectedTestsOfAGroupCount) {
    const struct {
        std::vector<std::string> filters;
        std::vector<std::string> log;
    } cases[] = {
        // The group's last selected test tears down; the others are not waited for.
        {{"suites::a", "suites::c"}, {"set-up Server", "a", "c", "tear-down Server"}},
        {{"suites::rows::two"}, {"set-up Server", "row 2", "tear-down Server"}},
        // A group none of whose tests runs is never set up.
        {{"suites::plain"}, {"plain"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filters.front());
        run(c.filters);
        EXPECT_EQ(take_log(), c.log);
    }
}

struct Mode {
    const char* what;
    std::size_t threads;
    bool reuse;
    std::optional<std::uint64_t> seed;
};

TEST_F(SuiteFixtures, OnceAroundTheGroupWhateverTheThreadsAndTheOrder) {
    const Mode modes[] = {
        {"four fresh threads", 4, false, std::nullopt},
        {"four reused threads", 4, true, std::nullopt},
        {"shuffled, one thread", 1, false, 7},
        {"shuffled, another order", 1, false, 12345},
        {"shuffled, three reused threads", 3, true, 99},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.what);
        // A few rounds, so that the threads meet in different ways.
        for (int round = 0; round < 5; ++round) {
            const auto results = run({"suites::"}, mode.threads, mode.reuse, mode.seed);
            ASSERT_EQ(results.size(), 7u);
            for (const auto& [name, result] : results) {
                EXPECT_TRUE(result.ok) << name << result.output;
            }
            const std::vector<std::string> log = take_log();
            expect_one_set_up_around(log);
            EXPECT_EQ(count(log, "set-up Printer"), 1u);
            EXPECT_EQ(count(log, "tear-down Printer"), 1u);
            EXPECT_EQ(suites::Server::alive.load(), 0);
        }
    }
}

TEST_F(SuiteFixtures, ShuffledSerialRunTearsDownRightAfterTheGroupsLastTest) {
    run({"suites::"}, 1, false, 3);
    const std::vector<std::string> log = take_log();
    expect_one_set_up_around(log);
    // Nothing of the group runs between its last body and the tear-down.
    const auto tear_down = std::find(log.begin(), log.end(), "tear-down Server");
    ASSERT_NE(tear_down, log.begin());
    const std::string& before = *(tear_down - 1);
    EXPECT_NE(std::find(kServerBodies.begin(), kServerBodies.end(), before), kServerBodies.end())
        << before;
}

TEST_F(SuiteFixtures, AFailingSetUpFailsEveryTestOfTheGroupWithItsReport) {
    suites::Server::fail = true;
    const auto results = run({"suites::"});
    for (const char* name :
         {"suites::a", "suites::b", "suites::c", "suites::rows::one", "suites::rows::two"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(results.count(name), 1u);
        const Result& result = results.at(name);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.output.find("assertion failed: port_free: port in use\n"
                                     "context: suite set-up of suites::Server\n"),
                  std::string::npos)
            << result.output;
    }
    EXPECT_TRUE(results.at("suites::d").ok);
    EXPECT_TRUE(results.at("suites::plain").ok);
    // Tried once; never made, so never torn down; no body of the group ran.
    const std::vector<std::string> log = take_log();
    EXPECT_EQ(count(log, "set-up Server"), 1u);
    EXPECT_EQ(count(log, "tear-down Server"), 0u);
    for (const std::string& body : kServerBodies) {
        EXPECT_EQ(count(log, body), 0u) << body;
    }
    // The next run tries again.
    suites::Server::fail = false;
    run({"suites::b"});
    EXPECT_EQ(take_log(), (std::vector<std::string>{"set-up Server", "b", "tear-down Server"}));
}

TEST_F(SuiteFixtures, ATestRunOutsideAPlannedRunSetsUpAndTearsDownAlone) {
    const zelk::TestEntry* b = nullptr;
    for (const zelk::TestEntry* entry : zelk::declared_tests()) {
        if (entry->descriptor.name.text() == "suites::b") {
            b = entry;
        }
    }
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(b->body.call_test().ok());
    }
    EXPECT_EQ(take_log(), (std::vector<std::string>{"set-up Server", "b", "tear-down Server",
                                                    "set-up Server", "b", "tear-down Server"}));
}

TEST_F(SuiteFixtures, TheRegistryKnowsEachTestsGroup) {
    // Tests of fixtures derived from one SuiteFixture<T> share T's group, table rows
    // included; a test without a suite fixture has none.
    std::size_t grouped = 0;
    for (const zelk::TestEntry* entry : zelk::declared_tests()) {
        const zelk::detail::SuiteGroup* group = zelk::detail::suite_group_of_test(entry->body);
        const std::string_view name = entry->descriptor.name.text();
        if (name == "suites::d") {
            EXPECT_EQ(group, &zelk::detail::suite_group<suites::Printer>);
        } else if (name == "suites::plain") {
            EXPECT_EQ(group, nullptr);
        } else if (name.substr(0, 8) == "suites::") {
            EXPECT_EQ(group, &zelk::detail::suite_group<suites::Server>) << name;
            ++grouped;
        }
    }
    EXPECT_EQ(grouped, kServerBodies.size());
}

} // namespace
