#pragma once
/// The harness's entry points: what a test executable's main() calls.

#include <span>
#include <string>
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

namespace detail {
/// For the harness's own front ends (zelk::gtest), which map stable flags of their own
/// onto the harness's unstable options: lets every later command line of this program
/// use -Z unstable-options without the ZELKC_BOOTSTRAP variable (which still works).
void permit_unstable_options();
} // namespace detail

} // namespace zelk
