// A colour terminal seen as a console output: one stream and one colouring that share
// the terminal.

#include "report/colour.hpp"

#include <utility>

namespace zelk::detail {

namespace {

// Forwards each write and flush to the shared terminal and returns its status unchanged.
class TerminalStream final : public OutputStream {
public:
    explicit TerminalStream(std::shared_ptr<term::ColourTerminal> terminal)
        : terminal_(std::move(terminal)) {}
    IoStatus write_all(std::string_view bytes) override { return terminal_->write_all(bytes); }
    IoStatus flush() override { return terminal_->flush(); }
    IoStatus write_flushed(std::string_view bytes) override {
        return terminal_->write_flushed(bytes);
    }

private:
    std::shared_ptr<term::ColourTerminal> terminal_;
};

class TerminalColouring final : public Colouring {
public:
    explicit TerminalColouring(std::shared_ptr<term::ColourTerminal> terminal)
        : terminal_(std::move(terminal)) {}
    IoStatus set_foreground(term::Colour colour) override {
        return status_of(terminal_->set_foreground(colour));
    }
    IoStatus reset() override { return status_of(terminal_->reset()); }

private:
    /// Drops whether the terminal acted and keeps the error.
    static IoStatus status_of(IoResult<bool> acted) {
        // This tests for an error, not for the bool inside: a terminal that reports false without
        // an error still counts as success.
        if (!acted) {
            return std::move(acted).error();
        }
        return {};
    }

    std::shared_ptr<term::ColourTerminal> terminal_;
};

} // namespace

// Takes sole ownership of the terminal and turns it into shared ownership, so the stream and the
// colouring can be destroyed in either order and the last one releases it.
ConsoleOutput terminal_output(std::unique_ptr<term::ColourTerminal> terminal, bool use_colour) {
    std::shared_ptr<term::ColourTerminal> shared = std::move(terminal);
    ConsoleOutput output;
    if (use_colour) {
        // Copies the pointer, because the stream still needs it; the move into the stream has to
        // come last.
        output.colour = std::make_unique<TerminalColouring>(shared);
    } else {
        // Without colour, the stream is the terminal's only owner.
        output.colour = std::make_unique<NoColour>();
    }
    output.stream = std::make_unique<TerminalStream>(std::move(shared));
    return output;
}

} // namespace zelk::detail
