#pragma once
/// The environment as the command-line layer sees it: a lookup it is given, and the
/// rejection of a malformed variable as a value that keeps the place of the check.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "zelk/source_location.hpp"

namespace zelk::detail {

/// Looks up an environment variable: its value as UTF-8, or nothing when it is absent
/// or not valid Unicode. platform::env_text is the process's own; tests pass a table.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

/// A malformed variable: the message and the place of the check that refused it, which
/// the application's report names as a panic's report names the panic's place
/// ("thread 'main' (ID) panicked at FILE:LINE:COLUMN:\nMESSAGE"), and the line a user
/// program shows after "error: " instead (zelk/runtime.hpp, set_user_program_surface).
struct VariableRejection {
    std::string message;
    SourceLocation site;
    /// The user programs' line, naming the variable, its value and what it may be;
    /// empty when `message` says all that already.
    std::string user_message{};

    /// The line a user program shows.
    const std::string& user_line() const { return user_message.empty() ? message : user_message; }
};

/// A value read from the environment, or the rejection of its variable.
template <class T>
using FromEnvironment = Expected<T, VariableRejection>;

/// The rejection of a variable, at the place of the check that calls it.
inline Unexpected<VariableRejection>
reject_variable(std::string message, SourceLocation site = SourceLocation::current()) {
    return unexpected(VariableRejection{std::move(message), site, {}});
}

/// The same, with the user programs' line beside the application's message.
inline Unexpected<VariableRejection>
reject_variable(std::string message, std::string user_message,
                SourceLocation site = SourceLocation::current()) {
    return unexpected(VariableRejection{std::move(message), site, std::move(user_message)});
}

/// A user program's line for a malformed variable: "NAME is `VALUE`, should be ALLOWED."
inline std::string should_be(std::string_view name, std::string_view value,
                             std::string_view allowed) {
    std::string line(name);
    line += " is `";
    line += value;
    line += "`, should be ";
    line += allowed;
    line += '.';
    return line;
}

} // namespace zelk::detail
