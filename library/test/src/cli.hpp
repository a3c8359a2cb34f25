#pragma once
/// The command line: the option table, parse_command_line and the help screen.

#include <string>
#include <string_view>
#include <vector>

#include "test/types.hpp"

namespace test {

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
/// error; reads the environment; raises a failure for a malformed
/// ZELK_TEST_SHUFFLE_SEED or time-threshold variable.
ParseOutcome parse_command_line(const std::vector<std::string>& arguments);

/// The complete help screen for the program name.
std::string help_screen_text(std::string_view program_name);

/// Writes the help screen to standard output in one piece.
void write_help_screen(std::string_view program_name);

} // namespace test
