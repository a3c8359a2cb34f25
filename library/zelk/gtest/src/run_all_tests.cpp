// RUN_ALL_TESTS: the defined tests registered with the harness, the global
// environments around the run, and the harness's run once per --gtest_repeat.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "front_end.hpp"
#include "zelk/harness.hpp"
#include "zelk/registry.hpp"
#include "gtest/gtest.h"

namespace testing {

using internal::expand_deferred;
using internal::for_each_listener;
using internal::front_end;
using internal::FrontEnd;
using internal::register_with_harness;
using internal::SuiteState;
using internal::tear_down_leftover_suites;
using internal::translate;
using internal::Translated;

namespace {

/// Whether the user's arguments name a --format of the harness's before a "--".
bool names_a_format(const std::vector<std::string>& user) {
    for (std::size_t i = 1; i < user.size(); ++i) {
        if (user[i] == "--") {
            return false;
        }
        if (user[i] == "--format" || user[i].rfind("--format=", 0) == 0) {
            return true;
        }
    }
    return false;
}

const SuiteState* find_suite(std::string_view name) {
    const FrontEnd& known = front_end();
    const auto found = known.suites_by_name.find(name);
    return found == known.suites_by_name.end() ? nullptr : found->second;
}

/// GoogleTest's console report is the run's default: announcing the tests and suites
/// selected.
void choose_console_report(FrontEnd& all) {
    all.gtest_console = !names_a_format(all.arguments);
    std::uint64_t tests = 0;
    std::uint64_t suites = 0;
    for (const std::unique_ptr<SuiteState>& suite : all.suites) {
        tests += static_cast<std::uint64_t>(suite->expected);
        suites += suite->expected > 0 ? 1 : 0;
    }
    ::zelk::detail::choose_gtest_console(
        FLAGS_gtest_brief, FLAGS_gtest_print_time, tests, suites,
        [](std::string_view name) {
            const SuiteState* suite = find_suite(name);
            return suite == nullptr ? std::uint64_t{0}
                                    : static_cast<std::uint64_t>(suite->expected);
        },
        [](std::string_view name) {
            const SuiteState* suite = find_suite(name);
            return suite == nullptr ? std::uint64_t{0}
                                    : static_cast<std::uint64_t>(suite->disabled);
        });
}

} // namespace

int UnitTest::Run() {
    FrontEnd& all = front_end();
    // A GoogleTest program is a user program of the harness: its surface (zelk/runtime.hpp).
    ::zelk::set_user_program_surface(true);
    // An instance name that cannot name a test ends the run before it starts: nothing
    // is registered or run, and the caller gets the failure status.
    if (!expand_deferred(all)) {
        return 1;
    }
    register_with_harness(all);
    if (all.help) {
        // InitGoogleTest showed the help: nothing runs, and the status is 0.
        return 0;
    }

    // GoogleTest's order: the order the reports list the tests in, and the run's.
    const std::vector<TestInfo*> selectable = internal::tests_in_gtest_order(all);
    for (TestInfo* test : selectable) {
        internal_access::should_run(*test) = true;
    }
    const Translated command = translate(all, selectable);
    if (FLAGS_gtest_list_tests) {
        return internal::list_tests(
            all, internal::listing_document(FLAGS_gtest_output, command.arguments.front()));
    }
    for (const std::unique_ptr<SuiteState>& suite : all.suites) {
        suite->expected = 0;
        suite->disabled = 0;
    }
    for (TestInfo* info : selectable) {
        const bool disabled = internal::is_disabled_name(info->test_suite_name(), info->name()) &&
                              !FLAGS_gtest_also_run_disabled_tests;
        if (info->should_run()) {
            auto* suite = static_cast<SuiteState*>(internal_access::suite_state(*info));
            ++(disabled ? suite->disabled : suite->expected);
        }
    }

    choose_console_report(all);
    ::zelk::detail::use_googletest_properties(&internal::recorded_properties);
    ::zelk::detail::on_test_given_up(&internal::release_given_up);
    ::zelk::detail::on_test_waited(&internal::turn_waited);

    if (command.listing_or_help) {
        // The harness's own listing keeps its own order.
        std::vector<::zelk::TestEntry> declared;
        for (const ::zelk::TestEntry* entry : ::zelk::declared_tests()) {
            declared.push_back(*entry);
        }
        return ::zelk::harness_main(command.arguments, std::move(declared)) == 0 ? 0 : 1;
    }
    // The harness starts the tests in the order of its entries: GoogleTest's.
    const std::vector<::zelk::TestEntry> entries = internal::entries_in_order(selectable);

    UnitTest& self = *this;
    for_each_listener([&](TestEventListener& l) { l.OnTestProgramStart(self); });
    // The global environments: set up once before the first test, torn down in reverse
    // order after the last. A failure there (reported on this thread) ends the run.
    std::size_t set_up = 0;
    bool environments_passed = true;
    for (; set_up < all.environments.size(); ++set_up) {
        try {
            all.environments[set_up]->SetUp();
        } catch (...) {
            environments_passed = false;
            ++set_up;
            break;
        }
    }
    int status = 0;
    if (environments_passed) {
        const int repeat = FLAGS_gtest_repeat;
        for (int iteration = 0; repeat < 0 || iteration < repeat; ++iteration) {
            if (iteration > 0) {
                std::fprintf(stdout, "\nRepeating all tests (iteration %d) . . .\n\n",
                             iteration + 1);
                std::fflush(stdout);
            }
            for (const std::unique_ptr<SuiteState>& suite : all.suites) {
                suite->set_up = false;
                suite->torn_down = false;
                suite->finished = 0;
            }
            for_each_listener(
                [&](TestEventListener& l) { l.OnTestIterationStart(self, iteration); });
            const int result = ::zelk::harness_main(command.arguments, entries);
            // GoogleTest's status: 1 when anything failed, whatever the harness's was.
            if (!tear_down_leftover_suites(all) || result != 0) {
                status = 1;
            }
            for_each_listener([&](TestEventListener& l) { l.OnTestIterationEnd(self, iteration); });
        }
    }
    while (set_up > 0) {
        try {
            all.environments[--set_up]->TearDown();
        } catch (...) {
            environments_passed = false;
        }
    }
    for_each_listener([&](TestEventListener& l) { l.OnTestProgramEnd(self); });
    return environments_passed ? status : 1;
}

} // namespace testing
