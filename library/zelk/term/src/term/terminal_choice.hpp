#pragma once
/// The choices behind open_stdout_terminal and colour_enabled, with their inputs
/// passed in so that they can be exercised without the process's environment.

#include <memory>

#include "output/stdstream.hpp"
#include "platform/console_api.hpp"
#include "term/terminal.hpp"
#include "term/terminfo/searcher.hpp"

namespace zelk::detail::term {

/// A terminfo writer over `output` when the environment yields an entry, else a
/// console writer over `output` and `console`. Never fails.
std::unique_ptr<ColourTerminal> open_terminal(const TerminfoEnvironment& environment,
                                              OutputStream& output, platform::ConsoleApi& console);

/// colour_enabled with the terminal test of standard output already made.
bool colour_enabled(const RunSettings& settings, bool output_is_terminal);

} // namespace zelk::detail::term
