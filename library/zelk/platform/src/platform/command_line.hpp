#pragma once
/// A Windows command line made from separate arguments: each argument quoted so that
/// CommandLineToArgvW and the C runtime's parser give it back as it was. Plain text
/// with no Windows call, so that it is usable (and tested) anywhere, and header-only,
/// so that the Windows helper programs under tools/ can use it without the harness.

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk::detail::platform {

/// Appends `argument` to `line`, quoted when it is empty or holds a blank or a quote:
/// inside quotes a quote is escaped with a backslash, and the backslashes before a
/// quote (or before the closing quote) are doubled; other backslashes stay as they are.
inline void append_quoted_argument(std::wstring& line, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

/// The command line of `arguments` (the program first), separated by blanks.
template <class Arguments>
std::wstring quoted_command_line(const Arguments& arguments) {
    std::wstring line;
    for (const auto& argument : arguments) {
        if (!line.empty()) {
            line += L' ';
        }
        append_quoted_argument(line, argument);
    }
    return line;
}

} // namespace zelk::detail::platform
