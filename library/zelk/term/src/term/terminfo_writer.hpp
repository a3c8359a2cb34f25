#pragma once
/// The colour terminal driven by a terminfo description: colour changes are the
/// expanded setaf and sgr0/sgr/op capabilities written into the text stream.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "output/stdstream.hpp"
#include "term/terminal.hpp"
#include "term/terminfo/entry.hpp"

namespace zelk::detail::term {

class TerminfoWriter final : public ColourTerminal {
public:
    /// Writes to `output`, which must outlive the writer.
    TerminfoWriter(TerminfoEntry entry, OutputStream& output);

    IoStatus write_all(std::string_view bytes) override { return output_.write_all(bytes); }
    IoStatus flush() override { return output_.flush(); }
    IoStatus write_flushed(std::string_view bytes) override { return output_.write_flushed(bytes); }
    IoResult<bool> set_foreground(Colour colour) override;
    IoResult<bool> reset() override;

    /// How many colours set_foreground may select: "colors" when the entry also has
    /// both setaf and setab, else 0.
    std::uint32_t colour_count() const { return colour_count_; }
    const TerminfoEntry& entry() const { return entry_; }

private:
    /// Expands the capability, drops its padding markers and writes the result.
    IoStatus emit(const std::string& capability, std::span<const std::int32_t> parameters);

    TerminfoEntry entry_;
    OutputStream& output_;
    std::uint32_t colour_count_ = 0;
};

/// The bytes without their delay markers ("$<5>", "$<2.5*/>" ...): this writer never
/// pads with delays, and the markers must not reach the terminal as text. A "$<" that
/// does not open a well-formed marker stays as it is.
std::string strip_padding(std::string_view bytes);

} // namespace zelk::detail::term
