#pragma once
/// A run and a listing put together: the report writers, the tally and the scheduler
/// of a run, the writers and the selection of a listing.

#include <cstddef>
#include <memory>
#include <vector>

#include "base/io.hpp"
#include "base/records.hpp"
#include "report/colour.hpp"

namespace zelk::detail {

/// Runs the entries and reports them; true when no test failed, or an I/O error.
IoResult<bool> run_suite(const RunSettings& settings, std::vector<TestEntry> entries);

/// The width for right-padded names: the byte length of the name of the entry with the
/// greatest key (name length for benchmark bodies, 0 otherwise; the last one wins ties).
std::size_t compute_name_width(const std::vector<TestEntry>& entries);

/// Lists the selected entries in the chosen format instead of running them.
IoStatus list_suite(const RunSettings& settings, std::vector<TestEntry> entries);

/// As list_suite, to a given console output (used by tests).
IoStatus list_suite_to(const RunSettings& settings, std::vector<TestEntry> entries,
                       ConsoleOutput output);

} // namespace zelk::detail
