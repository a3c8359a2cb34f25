#pragma once
/// The command line: the option table, parse_command_line and the help screen.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/records.hpp"
#include "cli/time_limits.hpp"
#include "output/stdstream.hpp"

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

/// Every option the harness accepts, in help-screen order.
std::span<const OptionSpec> option_table();

/// What parse_command_line gives back.
struct ParseOutcome {
    enum class Kind { HelpShown, Rejected, Accepted };
    Kind kind = Kind::Accepted;
    /// The rejection message (Rejected only), without the "error: " prefix.
    std::string message{};
    /// The settings (Accepted only).
    RunSettings settings{};
};

/// Parses the full argument list (program name first). Writes the help screen to
/// standard output on -h/--help and the --logfile deprecation warning to standard
/// error; reads the environment; panics for a malformed
/// ZELK_TEST_SHUFFLE_SEED or time-threshold variable.
ParseOutcome parse_command_line(const std::vector<std::string>& arguments);

/// Everything parse_command_line reads or writes outside its arguments.
struct CommandLineContext {
    /// The environment (the process's own: platform::env_text).
    EnvLookup env;
    /// Receives the help screen.
    OutputStream& out;
    /// Receives the --logfile deprecation warning.
    OutputStream& err;
    /// -Z unstable-options is accepted without ZELKC_BOOTSTRAP.
    bool unstable_permitted = false;
};

/// Whether this program's command lines may use -Z unstable-options without
/// ZELKC_BOOTSTRAP (parse_command_line without a context reads it): set by a front end
/// that maps stable flags of its own onto the harness's unstable options.
void set_unstable_options_permitted(bool permitted);
bool unstable_options_permitted();

/// parse_command_line with the environment and the two streams supplied by the caller.
ParseOutcome parse_command_line(const std::vector<std::string>& arguments,
                                const CommandLineContext& context);

/// The complete help screen for the program name.
std::string help_screen_text(std::string_view program_name);

/// Writes the help screen to standard output in one piece.
void write_help_screen(std::string_view program_name);
void write_help_screen(std::string_view program_name, OutputStream& out);

} // namespace zelk::detail
