#pragma once
/// The output stream with colour control that every report writes to.

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/io.hpp"
#include "base/records.hpp"

namespace zelk::detail::term {

/// A terminal colour number (terminfo numbering, 0 to 15 used).
using Colour = std::uint32_t;

inline constexpr Colour RED = 1;
inline constexpr Colour GREEN = 2;
inline constexpr Colour YELLOW = 3;
inline constexpr Colour CYAN = 6;

/// A byte stream to standard output that can also change the foreground colour.
/// Text bytes pass through unchanged; only set_foreground and reset emit control
/// bytes or call the console.
class ColourTerminal {
public:
    virtual ~ColourTerminal() = default;
    virtual IoStatus write_all(std::string_view bytes) = 0;
    virtual IoStatus flush() = 0;
    /// write_all and then flush, as one call.
    virtual IoStatus write_flushed(std::string_view bytes) {
        if (IoStatus st = write_all(bytes); !st) {
            return st;
        }
        return flush();
    }
    /// Whether the terminal acted on the request, or an I/O error.
    virtual IoResult<bool> set_foreground(Colour colour) = 0;
    /// Returns the text attributes to the terminal's defaults.
    virtual IoResult<bool> reset() = 0;
};

/// The terminal bound to standard output: a terminfo-driven writer when a terminfo
/// entry can be had, else the console writer. Never fails.
std::unique_ptr<ColourTerminal> open_stdout_terminal();

/// Whether the report writers of a run colour their output.
bool colour_enabled(const RunSettings& settings);

} // namespace zelk::detail::term
