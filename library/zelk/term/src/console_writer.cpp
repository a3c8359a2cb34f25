#include "term/console_writer.hpp"

#include <array>

namespace zelk::detail::term {

namespace {

/// Colour numbers order red, green, blue from the low bit; console attributes order
/// blue, green, red. Swapping bits 0 and 2 is its own inverse, so one table serves
/// both directions.
constexpr std::array<std::uint16_t, 8> kSwapRedBlue = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint16_t kForegroundIntensity = 8;
constexpr std::uint16_t kBackgroundIntensity = 128;

} // namespace

ConsoleWriter::ConsoleWriter(OutputStream& output, platform::ConsoleApi& console)
    : output_(output), console_(console) {
    if (const auto attributes = console_.screen_buffer_attributes()) {
        const std::uint16_t a = *attributes;
        default_foreground_ = (a & 8U) | kSwapRedBlue[a & 7U];
        default_background_ = ((a >> 4U) & 8U) | kSwapRedBlue[(a >> 4U) & 7U];
    }
    foreground_ = default_foreground_;
    background_ = default_background_;
}

std::uint16_t ConsoleWriter::attribute_word(Colour foreground, Colour background) {
    std::uint16_t word = kSwapRedBlue[foreground & 7U];
    if (foreground >= 8) {
        word |= kForegroundIntensity;
    }
    word |= static_cast<std::uint16_t>(kSwapRedBlue[background & 7U] << 4U);
    if (background >= 8) {
        word |= kBackgroundIntensity;
    }
    return word;
}

void ConsoleWriter::apply() {
    // Text already written must keep the attributes it was written with; a failed
    // flush does not stop the change.
    (void)output_.flush_now();
    console_.set_text_attribute(attribute_word(foreground_, background_));
}

IoResult<bool> ConsoleWriter::set_foreground(Colour colour) {
    foreground_ = colour;
    apply();
    return true;
}

IoResult<bool> ConsoleWriter::reset() {
    foreground_ = default_foreground_;
    background_ = default_background_;
    apply();
    return true;
}

} // namespace zelk::detail::term
