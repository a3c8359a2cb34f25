#include "term/terminal.hpp"

#include "platform/stdio.hpp"
#include "term/console_writer.hpp"
#include "term/terminal_choice.hpp"
#include "term/terminfo_writer.hpp"

namespace zelk::detail::term {

std::unique_ptr<ColourTerminal> open_terminal(const TerminfoEnvironment& environment,
                                              OutputStream& output, platform::ConsoleApi& console) {
    auto entry = load_terminfo(environment);
    if (entry) {
        return std::make_unique<TerminfoWriter>(std::move(entry).value(), output);
    }
    // Whatever went wrong (no TERM, no file, a malformed one), the console takes over.
    return std::make_unique<ConsoleWriter>(output, console);
}

std::unique_ptr<ColourTerminal> open_stdout_terminal() {
    return open_terminal(TerminfoEnvironment::from_process(), stdout_stream(),
                         platform::system_console());
}

bool colour_enabled(const RunSettings& settings, bool output_is_terminal) {
    switch (settings.colour) {
    case ColourMode::Never:
        return false;
    case ColourMode::Always:
        return true;
    case ColourMode::Auto:
        break;
    }
    return !settings.no_capture && output_is_terminal;
}

bool colour_enabled(const RunSettings& settings) {
    // The terminal test is only made when the mode leaves the choice to it.
    if (settings.colour != ColourMode::Auto) {
        return colour_enabled(settings, false);
    }
    return colour_enabled(settings, platform::is_terminal(platform::StdHandle::Output));
}

} // namespace zelk::detail::term
