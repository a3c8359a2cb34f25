#pragma once
/// A terminal's description as read from a compiled terminfo file.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zelk::detail::term {

/// The capabilities of one terminal, keyed by capability name. Only booleans stored as
/// true, and only numbers and strings the file defines, are present.
struct TerminfoEntry {
    std::vector<std::string> names{};
    std::map<std::string, bool, std::less<>> booleans{};
    std::map<std::string, std::uint32_t, std::less<>> numbers{};
    std::map<std::string, std::string, std::less<>> strings{};

    bool operator==(const TerminfoEntry&) const = default;
};

} // namespace zelk::detail::term
