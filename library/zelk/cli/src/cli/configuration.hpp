#pragma once
/// The configuration record: every option and every variable that configures a run,
/// resolved once by parse_command_line (cli/command_line.hpp), and the plan the
/// scheduler runs by, made from it.

#include <optional>
#include <string>

#include "base/records.hpp"
#include "cli/environment.hpp"
#include "cli/run_variables.hpp"

namespace zelk::detail {

/// The files a build system names in the environment, as paths.
struct BuildSystemFiles {
    /// TEST_SHARD_STATUS_FILE: created to say the program knows the shard variables.
    std::optional<std::string> shard_status{};
    /// TEST_PREMATURE_EXIT_FILE: created at the start and removed at a normal end.
    std::optional<std::string> premature_exit{};
    /// XML_OUTPUT_FILE: a JUnit report of the run.
    std::optional<std::string> xml_output{};
    /// ZELK_JSON_OUTPUT_FILE: a JSON event file of the run.
    std::optional<std::string> json_output{};
};

/// What a command line and the environment say, for a run or a listing.
struct RunConfiguration {
    /// The options and the variables read with them (the shard, the shuffle, the
    /// time thresholds, ZELK_TEST_NOCAPTURE).
    RunSettings settings{};
    /// The variables only a run reads, or the rejection of the first malformed one,
    /// which shows only when a run begins (see cli/run_variables.hpp).
    FromEnvironment<RunVariables> run_variables = RunVariables{};
    BuildSystemFiles files{};
    /// The program's own choices, as the parse was given them.
    ProgramDefaults program{};
};

/// The plan of a run in this process: the settings with the isolation of the resolved
/// variables, and the thread count, the time limit and the thread mode beside them
/// (reused threads are a way of running tests in this process: child processes take
/// their place).
RunPlan plan_run(const RunConfiguration& configuration, const RunVariables& variables);

} // namespace zelk::detail
