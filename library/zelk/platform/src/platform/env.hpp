#pragma once
/// Environment variables, process arguments and machine facts.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zelk::detail::platform {

/// The variable's value as UTF-8; nothing when it is absent or not valid Unicode.
std::optional<std::string> env_text(const char* name);
/// Whether the variable is present, whatever its content.
bool env_present(const char* name);
/// The variable's value as a path in the platform's native byte form, whatever its bytes.
std::optional<std::string> env_path(const char* name);
/// Removes the variable from this process's environment (and so from its children's).
/// Not safe while other threads read the environment.
void env_remove(const char* name);

/// A piece of an argument's diagnostic form: valid text, to be written in the quoted
/// form (which lives in a higher layer), or, when `verbatim` is set, text written
/// as it is (quotes, and escapes that stand for what is not Unicode).
struct DiagnosticPiece {
    std::string text{};
    bool verbatim = false;
};

/// One process argument: its bytes (UTF-8 when valid) and whether it is valid Unicode.
struct RawArgument {
    std::string bytes{};
    bool valid = true;
    /// The argument's diagnostic form in pieces, used when it is not valid Unicode.
    std::vector<DiagnosticPiece> diagnostic{};
};

/// All command-line arguments of the process, program name first.
std::vector<RawArgument> process_arguments();

/// The user's home directory, when the platform knows one.
std::optional<std::string> home_directory();

/// The processors the process may run on: those of its affinity mask (Linux
/// sched_getaffinity, Windows GetProcessAffinityMask), on Linux no more than a CPU
/// quota of its control group allows (platform/posix/processors.hpp); 0 when the OS
/// reports none. The default number of test threads.
std::size_t logical_processor_count();

/// The machine's host name, as UTF-8; empty when the system does not give one.
std::string host_name();

} // namespace zelk::detail::platform
