#pragma once
/// The environment as the command-line layer sees it: a lookup it is given, and the
/// rejection of a malformed variable as a value that keeps the place of the check.

#include <functional>
#include <optional>
#include <string>

#include "base/expected.hpp"
#include "zelk/source_location.hpp"

namespace zelk::detail {

/// Looks up an environment variable: its value as UTF-8, or nothing when it is absent
/// or not valid Unicode. platform::env_text is the process's own; tests pass a table.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

/// A malformed variable: the message and the place of the check that refused it, which
/// its report names as a panic's report names the panic's place
/// ("thread 'main' (ID) panicked at FILE:LINE:COLUMN:\nMESSAGE").
struct VariableRejection {
    std::string message;
    SourceLocation site;
};

/// A value read from the environment, or the rejection of its variable.
template <class T>
using FromEnvironment = Expected<T, VariableRejection>;

/// The rejection of a variable, at the place of the check that calls it.
inline Unexpected<VariableRejection>
reject_variable(std::string message, SourceLocation site = SourceLocation::current()) {
    return unexpected(VariableRejection{std::move(message), site});
}

} // namespace zelk::detail
