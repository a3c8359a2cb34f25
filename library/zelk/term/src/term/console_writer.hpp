#pragma once
/// The colour terminal that drives the Windows console's text attributes. Text goes
/// to the output stream unchanged; colours are console calls, never bytes.

#include <cstdint>
#include <string_view>

#include "output/stdstream.hpp"
#include "platform/console_api.hpp"
#include "term/terminal.hpp"

namespace zelk::detail::term {

class ConsoleWriter final : public ColourTerminal {
public:
    /// Reads the console's current colours as the defaults (white on black when
    /// there is no console). Both references must outlive the writer.
    ConsoleWriter(OutputStream& output, platform::ConsoleApi& console);

    IoStatus write_all(std::string_view bytes) override { return output_.write_all(bytes); }
    IoStatus flush() override { return output_.flush(); }
    IoStatus write_flushed(std::string_view bytes) override { return output_.write_flushed(bytes); }
    /// Always reports that it acted, whether or not a console took the change.
    IoResult<bool> set_foreground(Colour colour) override;
    IoResult<bool> reset() override;

    Colour default_foreground() const { return default_foreground_; }
    Colour default_background() const { return default_background_; }

    /// The console attribute word for a foreground and background colour.
    static std::uint16_t attribute_word(Colour foreground, Colour background);

private:
    void apply();

    OutputStream& output_;
    platform::ConsoleApi& console_;
    Colour default_foreground_ = 7;
    Colour default_background_ = 0;
    Colour foreground_ = 7;
    Colour background_ = 0;
};

} // namespace zelk::detail::term
