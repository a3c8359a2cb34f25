#pragma once
// Stand-ins for the outside world of the command-line code: a fixed environment. The
// in-memory output streams come from support/fake_output.hpp.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "cli/environment.hpp"
#include "cli/time_limits.hpp"
#include "zelk/panic.hpp"

namespace cli_support {

/// An environment given as a table; remembers which variables were asked for.
class FakeEnvironment {
public:
    FakeEnvironment() = default;
    FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> variables)
        : variables_(variables) {}

    /// Sets one more variable.
    void set(const std::string& name, const std::string& value) { variables_[name] = value; }

    zelk::detail::EnvLookup lookup() {
        return [this](const char* name) -> std::optional<std::string> {
            read_.insert(name);
            auto found = variables_.find(name);
            if (found == variables_.end()) {
                return std::nullopt;
            }
            return found->second;
        };
    }
    bool was_read(const std::string& name) const { return read_.count(name) > 0; }

private:
    std::map<std::string, std::string> variables_;
    std::set<std::string> read_;
};

/// The message of a rejected variable; nothing when the value was accepted.
template <class T>
std::optional<std::string> rejection_of(const zelk::detail::FromEnvironment<T>& read) {
    if (read) {
        return std::nullopt;
    }
    return read.error().message;
}

/// Runs `action` and returns the text of the failure it raises; nothing when it
/// raises none.
inline std::optional<std::string> raised_message(const std::function<void()>& action) {
    try {
        action();
    } catch (const zelk::Panic& failure) {
        auto text = failure.payload().text();
        return text ? std::string(*text) : std::string("<non-text payload>");
    }
    return std::nullopt;
}

} // namespace cli_support
