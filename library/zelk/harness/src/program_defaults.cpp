// The program's own choices: one record, written by the setters of zelk/runtime.hpp
// (an executable's REUSE_THREADS and ISOLATION call them from a static initialiser,
// cmake/ZelkTest.cmake) and by a front end's permission for unstable options.

#include "harness/program_defaults.hpp"

#include "zelk/harness.hpp"
#include "zelk/runtime.hpp"

namespace zelk::detail {

namespace {

// Constant-initialised: a registry sets it from a static initialiser, which may run
// before any dynamic initialisation of this file.
constinit ProgramDefaults program_record{};
// Whether set_user_program_surface has been called: zelk::main's default gives way to
// the program's own choice, whichever runs first.
constinit bool surface_chosen = false;
// Whether set_test_thread_reuse_default has been called: zelk::main's default gives way
// to the program's own choice, whichever runs first.
constinit bool thread_mode_chosen = false;

GtestTestOrder& googletest_order() {
    static GtestTestOrder order;
    return order;
}

} // namespace

const ProgramDefaults& program_defaults() {
    return program_record;
}

void permit_unstable_options() {
    program_record.unstable_options_permitted = true;
}

void default_to_user_program_surface() {
    if (!surface_chosen) {
        program_record.user_surface = true;
    }
}

void choose_gtest_console(bool brief, bool print_time, std::uint64_t tests, std::uint64_t suites,
                          std::uint64_t (*suite_size)(std::string_view suite),
                          std::uint64_t (*suite_disabled)(std::string_view suite)) {
    program_record.gtest_console =
        GtestConsoleChoice{true, brief, print_time, tests, suites, suite_size, suite_disabled};
}

void use_googletest_reports(const std::vector<GoogletestReportTest>& tests) {
    GtestTestOrder& order = googletest_order();
    order.clear();
    order.reserve(tests.size());
    for (const GoogletestReportTest& test : tests) {
        order.push_back(GtestTestInfo{test.name, test.type_param, test.value_param, test.file,
                                      test.line > 0 ? static_cast<std::uint64_t>(test.line) : 0});
    }
    program_record.googletest_reports = true;
}

static_assert(kGtestTestScope == kGtestTestProperties &&
                  kGtestSuiteScope == kGtestSuiteProperties &&
                  kGtestRunScope == kGtestRunProperties,
              "the front end's property scopes are the reports'");

void use_googletest_properties(GoogletestPropertyLookup lookup) {
    program_record.gtest_properties = lookup;
}

void on_test_given_up(void (*given_up)(std::string_view name)) {
    program_record.test_given_up = given_up;
}

void on_test_waited(std::chrono::nanoseconds (*waited)(std::string_view name)) {
    program_record.test_waited = waited;
}

const GtestTestOrder& googletest_report_order() {
    return googletest_order();
}

void default_to_reused_threads() {
    if (!thread_mode_chosen) {
        program_record.reuse_threads = true;
    }
}

} // namespace zelk::detail

namespace zelk {

void set_test_thread_reuse_default(bool reuse) {
    detail::program_record.reuse_threads = reuse;
    detail::thread_mode_chosen = true;
}

void set_test_process_isolation_default(bool isolate) {
    detail::program_record.isolate_processes = isolate;
}

void set_user_program_surface(bool user) {
    detail::program_record.user_surface = user;
    detail::surface_chosen = true;
}

void set_long_running_watch_period(std::chrono::milliseconds period) {
    detail::program_record.watch_period = period;
}

} // namespace zelk
