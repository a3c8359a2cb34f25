#pragma once
/// The run routine: selection, scheduling and reporting of one run.

#include <vector>

#include "test/io.hpp"
#include "test/types.hpp"

namespace test {

/// Runs the entries and reports them; true when no test failed, or an I/O error.
IoResult<bool> run_suite(const RunSettings& settings, std::vector<TestEntry> entries);

} // namespace test
