#pragma once
/// The three Windows console calls the console colour back end needs, behind an
/// interface so that tests can record attribute words.

#include <cstdint>
#include <optional>

namespace zelk::detail::platform {

class ConsoleApi {
public:
    virtual ~ConsoleApi() = default;
    /// GetStdHandle(STD_OUTPUT_HANDLE) + GetConsoleScreenBufferInfo: the attribute
    /// word, or nothing when standard output is not a console.
    virtual std::optional<std::uint16_t> screen_buffer_attributes() = 0;
    /// GetStdHandle(STD_OUTPUT_HANDLE) + SetConsoleTextAttribute; the result is ignored.
    virtual void set_text_attribute(std::uint16_t attribute) = 0;
};

/// The process's console: the real API on Windows, a stand-in whose calls fail elsewhere.
ConsoleApi& system_console();

} // namespace zelk::detail::platform
