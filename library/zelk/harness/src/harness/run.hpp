#pragma once
#include <optional>
/// A run and a listing put together: the report writers, the tally and the scheduler
/// of a run, the writers and the selection of a listing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/io.hpp"
#include "base/records.hpp"
#include "cli/configuration.hpp"
#include "report/colour.hpp"

namespace zelk::detail {

/// The verdict of a run.
enum class RunVerdict : std::uint8_t {
    Passed,
    Failed,
    /// A variable only a run reads is malformed (RunConfiguration::run_variables):
    /// nothing ran and nothing was reported; the caller reports the rejection.
    VariableRejected,
};

/// Runs the entries by the configuration and reports them, or an I/O error. A child of
/// the process-per-test mode runs its one test and sends its result to the parent.
/// Whether the run is the program's last act (run_main says so), so that its tests may
/// run in a worker process under the one that reports (harness/supervisor.hpp).
void let_tests_run_in_a_worker(bool allowed);

/// After a supervised run whose worker reported a crash: the signal it then ended by,
/// which the run ends by too once its reports are finished.
std::optional<int> worker_crash_signal();

IoResult<RunVerdict> run_suite(const RunConfiguration& configuration,
                               std::vector<TestEntry> entries);

/// The width for right-padded names: the byte length of the name of the entry with the
/// greatest key (name length for benchmark bodies, 0 otherwise; the last one wins ties).
std::size_t compute_name_width(const std::vector<TestEntry>& entries);

/// Lists the selected entries in the chosen format instead of running them.
IoStatus list_suite(const RunSettings& settings, std::vector<TestEntry> entries);

/// As list_suite, to a given console output (used by tests).
IoStatus list_suite_to(const RunSettings& settings, std::vector<TestEntry> entries,
                       ConsoleOutput output);

} // namespace zelk::detail
