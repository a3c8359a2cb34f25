#pragma once
// Stand-ins for the outside world of the command-line code: a fixed environment
// and in-memory output streams.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "cli/time_limits.hpp"
#include "output/stdstream.hpp"
#include "zelk/panic.hpp"

namespace cli_support {

/// An environment given as a table; remembers which variables were asked for.
class FakeEnvironment {
public:
    FakeEnvironment() = default;
    FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> variables)
        : variables_(variables) {}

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

/// Collects written bytes and counts the writes and flushes.
class MemoryStream : public zelk::detail::OutputStream {
public:
    zelk::detail::IoStatus write_all(std::string_view bytes) override {
        bytes_.append(bytes);
        ++writes_;
        return zelk::detail::IoStatus{};
    }
    zelk::detail::IoStatus flush() override {
        ++flushes_;
        return zelk::detail::IoStatus{};
    }
    const std::string& bytes() const { return bytes_; }
    int writes() const { return writes_; }
    int flushes() const { return flushes_; }

private:
    std::string bytes_;
    int writes_ = 0;
    int flushes_ = 0;
};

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
