#pragma once
/// The command line: the option table, parse_command_line and the help screen.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/records.hpp"
#include "cli/configuration.hpp"
#include "cli/environment.hpp"
#include "output/stdstream.hpp"
#include "zelk/source_location.hpp"

namespace zelk::detail {

/// How often an option may stand on the command line and whether it takes a value.
enum class OptionOccurrence : std::uint8_t { Flag, SingleValue, Repeatable };

/// Every option, in help-screen order: the option table's rows, which the parser
/// looks up by these names, so that a mistyped one does not compile.
enum class Option : std::uint8_t {
    IncludeIgnored,
    Ignored,
    ForceRunInProcess,
    ExcludeShouldPanic,
    Test,
    Bench,
    List,
    FailFast,
    Help,
    Logfile,
    NoCapture,
    TestThreads,
    Skip,
    Quiet,
    Exact,
    Color,
    Format,
    ShowOutput,
    Unstable, // -Z
    ReportTime,
    EnsureTime,
    Shuffle,
    ShuffleSeed,
    NoCaptureDeprecated, // --nocapture
    Count,
};

/// One row of the option table.
struct OptionSpec {
    /// The option the row describes; row i describes option i.
    Option id{};
    /// The short option character, or '\0' when there is none.
    char short_name = '\0';
    /// The long name without dashes; empty when there is none.
    std::string_view long_name{};
    /// The value hint shown in the help screen; empty for flags.
    std::string_view hint{};
    OptionOccurrence occurrence = OptionOccurrence::Flag;
    /// Needs -Z unstable-options.
    bool unstable = false;
    /// Accepted but not listed in the help screen.
    bool hidden = false;
    /// The help text; may hold line breaks (see help_screen_text).
    std::string_view description{};
};

/// Every option the harness accepts, in help-screen order. The parser reads it for the
/// names, whether an option takes a value and whether it needs -Z unstable-options.
std::span<const OptionSpec> option_table();

/// The row of the option `written` ("--name" or "-c"; a long name of one character is
/// its short option, as the parser reads it), or null when there is none.
const OptionSpec* find_option(std::string_view written);

/// What parse_command_line gives back.
struct ParseOutcome {
    enum class Kind { HelpShown, Rejected, VariableRejected, Accepted };
    Kind kind = Kind::Accepted;
    /// The rejection message (Rejected: without the "error: " prefix), or the
    /// message of the malformed variable (VariableRejected). A user program's malformed
    /// variable is Rejected, in its own line (VariableRejection::user_line).
    std::string message{};
    /// The place of the check that refused the variable (VariableRejected only).
    SourceLocation site{};
    /// The configuration (Accepted only).
    RunConfiguration configuration{};
};

/// Everything parse_command_line reads or writes outside its arguments.
struct CommandLineContext {
    /// The environment as text (the process's own: platform::env_text).
    EnvLookup env;
    /// Receives the help screen.
    OutputStream& out;
    /// Receives the --logfile deprecation warning.
    OutputStream& err;
    /// The program's own choices: its thread mode and isolation when no variable says,
    /// -Z unstable-options without ZELKC_BOOTSTRAP, the watch period.
    ProgramDefaults program{};
    /// The number of logical processors, the thread count when nothing else says.
    std::size_t processors = 1;
    /// The environment as paths (the process's own: platform::env_path), for the build
    /// system's files; none are read without it.
    EnvLookup paths{};
};

/// Parses the full argument list (program name first) and resolves the environment
/// into the configuration. Writes the help screen to `context.out` on -h/--help (and
/// reads no variable then) and the --logfile deprecation warning to `context.err`. A
/// malformed ZELK_TEST_SHUFFLE_SEED, time-threshold or shard variable ends the parse
/// (VariableRejected, at the point where it is read); a malformed run variable is kept
/// in the configuration. A user program (ProgramDefaults::user_surface) has no gate for
/// unstable options, reads every variable whether or not the run uses it, and gets
/// every fault as Rejected, in its own words.
ParseOutcome parse_command_line(const std::vector<std::string>& arguments,
                                const CommandLineContext& context);

/// The complete help screen for the program name: the application's executable's.
std::string help_screen_text(std::string_view program_name);

/// A user program's help screen (zelk/runtime.hpp, set_user_program_surface): the
/// options grouped by what they are for, the declaration macros and marks, the
/// checks, the environment variables and the exit status.
std::string user_help_screen_text(std::string_view program_name);

/// Whether a user program's screen lists every listed option of the option table once.
bool user_help_lists_every_option();

/// Writes the help screen (a user program's when `user_surface`) to standard output in
/// one piece.
void write_help_screen(std::string_view program_name);
void write_help_screen(std::string_view program_name, OutputStream& out, bool user_surface = false);

} // namespace zelk::detail
