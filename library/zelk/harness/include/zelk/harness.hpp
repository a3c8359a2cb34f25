#pragma once
/// The harness's entry points: what a test executable's main() calls.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zelk/runtime.hpp"
#include "zelk/types.hpp"

namespace zelk {

/// Collects the process arguments as UTF-8, copies the static registry into owned
/// entries and calls harness_main; returns its status. It panics on an argument that
/// is not valid Unicode; only static test and benchmark bodies may appear in the
/// registry.
int test_main_static(std::span<const TestEntry* const> registry);

/// Parses the command line, then shows the help, lists or runs the entries, and
/// returns the exit status: 0 when the help or the listing was written or every test
/// passed, 101 when the command line is rejected, a test failed or an output could
/// not be written (the message is then written to standard error). Standard output
/// is flushed before it returns.
int harness_main(const std::vector<std::string>& arguments, std::vector<TestEntry> entries);

/// The process entry point's wrapper: runs test_main_static and returns its status, or
/// 101 for a panic that escapes it (the report is already written). The
/// standard streams are flushed; main() returns the status.
int run_main(std::span<const TestEntry* const> registry);

/// What the harness's command line makes of one option, as written ("--name" or "-c";
/// a one-character long name is that short option). For front ends that read a
/// harness command line of their own: it answers from the harness's option table.
enum class HarnessOption {
    /// Not a harness option.
    Unknown,
    /// A flag: it takes no value, and a short one may be followed by others ("-qh").
    Flag,
    /// It takes a value: "--name=VALUE", "-cVALUE", or else the next argument.
    TakesValue,
};
HarnessOption harness_option(std::string_view written);

namespace detail {
/// For the harness's own front ends (zelk::gtest), which map stable flags of their own
/// onto the harness's unstable options: lets every later command line of this program
/// use -Z unstable-options without the ZELKC_BOOTSTRAP variable (which still works).
/// Part of the program's own choices (ProgramDefaults), read with each command line.
void permit_unstable_options();
/// For zelk::main's main(): the program shows the user programs' surface unless it
/// chose its surface itself (set_user_program_surface, from a static initialiser such as
/// zelk_add_test_executable's, or before main() called this).
void default_to_user_program_surface();
/// For the GoogleTest front end: a run without --format prints GoogleTest's console
/// report, with --gtest_brief and --gtest_print_time as given, announcing `tests` tests
/// from `suites` suites (the front end's selection), a suite's size as `suite_size`
/// answers it and its disabled tests (listed in its block) as `suite_disabled` does
/// answers it. Part of the program's own choices, like the permission above.
void choose_gtest_console(bool brief, bool print_time, std::uint64_t tests, std::uint64_t suites,
                          std::uint64_t (*suite_size)(std::string_view suite),
                          std::uint64_t (*suite_disabled)(std::string_view suite));

/// A test as GoogleTest's reports show it: the harness's name of it, GoogleTest's
/// texts of its type and value parameters (empty when it has none) and the place of
/// its definition.
struct GoogletestReportTest {
    std::string name;
    std::string type_param;
    std::string value_param;
    std::string file;
    int line = 0;
};

/// For the GoogleTest front end: the program's report files (XML_OUTPUT_FILE, and the
/// files --gtest_output names) get GoogleTest's XML and JSON documents, which list
/// `tests` in this order (GoogleTest's registration order) with their parameters.
/// Part of the program's own choices (ProgramDefaults).
void use_googletest_reports(const std::vector<GoogletestReportTest>& tests);

/// For the GoogleTest front end: GoogleTest's documents read the properties a program
/// recorded (RecordProperty) through `lookup`, of each test when its result arrives and
/// of the suites and the run when the run ends: a test's (`name` its full name), a
/// suite's (its name) or the run's (no name), as key and value pairs in the order the
/// keys were first recorded.
inline constexpr int kGtestTestScope = 0;
inline constexpr int kGtestSuiteScope = 1;
inline constexpr int kGtestRunScope = 2;
using GoogletestPropertyLookup =
    std::vector<std::pair<std::string, std::string>> (*)(int scope, std::string_view name);
void use_googletest_properties(GoogletestPropertyLookup lookup);

/// For the GoogleTest front end: `given_up` is told the name of each test the run gives
/// up as hung (ZELK_TEST_TIMEOUT), on the run's own thread, while the test's thread may
/// still run; the front end lets the next test of its suite go.
void on_test_given_up(void (*given_up)(std::string_view name));

/// For the GoogleTest front end: when a test's time limit runs out, `waited` is asked
/// how long the test named `name` waited for its suite's turn since it was last asked;
/// that time does not count against the limit, which is set again that much later.
void on_test_waited(std::chrono::nanoseconds (*waited)(std::string_view name));

/// For zelk::main's main(): the program runs its tests on reused worker threads unless
/// it chose its thread mode itself (set_test_thread_reuse_default, from a static
/// initialiser such as zelk_add_test_executable's or before main() called this);
/// ZELK_TEST_REUSE_THREADS still decides.
void default_to_reused_threads();
} // namespace detail

} // namespace zelk
