#pragma once
/// Colour for the pretty and terse writers, and the console output they write to.
///
/// A writer does not ask whether colour is on: it always brackets a coloured word with
/// set_foreground and reset, and a report without colour gets NoColour, whose calls
/// do nothing and write nothing.

#include <memory>

#include "base/io.hpp"
#include "output/stdstream.hpp"
#include "term/terminal.hpp"

namespace zelk::detail {

/// Changes the colour of the text written after it. Whether the terminal could change
/// colour does not matter to a report; only I/O errors count.
class Colouring {
public:
    virtual ~Colouring() = default;
    virtual IoStatus set_foreground(term::Colour colour) = 0;
    /// Back to the default colour.
    virtual IoStatus reset() = 0;
    /// False when both calls never write anything (a coloured word is then plain text).
    virtual bool writes_colour() const { return true; }
};

/// No colour: both calls succeed and write nothing.
class NoColour final : public Colouring {
public:
    IoStatus set_foreground(term::Colour) override { return {}; }
    IoStatus reset() override { return {}; }
    bool writes_colour() const override { return false; }
};

/// Where a console report goes: the byte stream and the colouring of that same
/// destination. The JSON and JUnit writers take the stream alone.
struct ConsoleOutput {
    std::unique_ptr<OutputStream> stream;
    /// Null stands for NoColour.
    std::unique_ptr<Colouring> colour;
};

/// The terminal as a console output: its text stream, and its colour when `use_colour`
/// is set (NoColour otherwise, so the terminal never receives a colour request).
ConsoleOutput terminal_output(std::unique_ptr<term::ColourTerminal> terminal, bool use_colour);

} // namespace zelk::detail
