#pragma once
/// Finding and loading the terminfo description of the current terminal.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.hpp"
#include "term/result.hpp"
#include "term/terminfo/entry.hpp"

namespace zelk::detail::term {

/// What the lookup reads from the process: the variables it depends on and the home
/// directory. Tests build one by hand; `from_process` reads the real environment.
struct TerminfoEnvironment {
    /// TERM, as text (absent when unset or not valid text).
    std::optional<std::string> term{};
    /// TERMINFO, as a path whatever its bytes.
    std::optional<std::string> terminfo{};
    /// TERMINFO_DIRS, as text (absent when unset or not valid text).
    std::optional<std::string> terminfo_dirs{};
    /// The user's home directory, when the platform knows one.
    std::optional<std::string> home{};
    /// MSYSCON, as text.
    std::optional<std::string> msyscon{};

    static TerminfoEnvironment from_process();
};

/// Why no entry could be had. None of these is ever shown to the user: the caller
/// falls back to the console.
struct TerminfoError {
    enum class Kind { TerminalUnset, Io, Malformed };
    Kind kind = Kind::TerminalUnset;
    /// For Io: the lookup's "not found" error or the platform's open/read error.
    IoError io{};
    /// For Malformed: the parser's message.
    std::string message{};
};

/// The directories searched, in order: TERMINFO, then the pieces of TERMINFO_DIRS
/// (an empty piece standing for /usr/share/terminfo), or else ~/.terminfo and the
/// system directories.
std::vector<std::string> terminfo_directories(const TerminfoEnvironment& environment);

/// The description file for `term`, searched in TERMINFO, then TERMINFO_DIRS (or the
/// home and system directories), under the first character and its hexadecimal code.
std::optional<std::string> find_terminfo_file(std::string_view term,
                                              const TerminfoEnvironment& environment);

/// The entry for TERM; when none can be read and MSYSCON names mintty, a small
/// built-in entry for it.
Result<TerminfoEntry, TerminfoError> load_terminfo(const TerminfoEnvironment& environment);
Result<TerminfoEntry, TerminfoError> load_terminfo();

/// The entry used under mintty when its own description cannot be found or read.
TerminfoEntry mintty_entry();

} // namespace zelk::detail::term
