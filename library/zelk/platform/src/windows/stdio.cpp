#include "platform/stdio.hpp"
#include "platform/windows/win.hpp"

#include <algorithm>
#include <mutex>
#include <string>

#include "base/utf8.hpp"

namespace zelk::detail::platform {

namespace {

HANDLE std_handle(StdHandle handle) {
    return GetStdHandle(handle == StdHandle::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

/// A console takes UTF-16 text, so UTF-8 is decoded before it is written. A sequence
/// split across two writes waits here for its remaining bytes.
struct ConsoleState {
    std::mutex mutex;
    std::string pending;
};

ConsoleState& console_state(StdHandle handle) {
    static ConsoleState output;
    static ConsoleState error;
    return handle == StdHandle::Output ? output : error;
}

/// Outcome of decoding the UTF-8 sequence at the start of `bytes`.
enum class Sequence { Complete, Incomplete, Invalid };

Sequence classify(std::string_view bytes, std::size_t& length, char32_t& cp) {
    std::size_t invalid = 0;
    length = utf8::sequence_length(bytes, invalid, cp);
    if (length != 0) {
        return Sequence::Complete;
    }
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // A valid lead byte whose continuation bytes were all fine until the input ran out.
    if (lead >= 0xC2 && lead <= 0xF4 && invalid == bytes.size()) {
        length = invalid;
        return Sequence::Incomplete;
    }
    length = invalid;
    return Sequence::Invalid;
}

IoStatus write_console_fully(HANDLE handle, std::wstring_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 16384));
        if (!WriteConsoleW(handle, text.data(), chunk, &written, nullptr)) {
            return win::os_error(GetLastError());
        }
        if (written == 0) {
            return IoError::custom(IoErrorKind::Other, "failed to write whole buffer");
        }
        text.remove_prefix(written);
    }
    return {};
}

IoResult<std::size_t> write_console(HANDLE handle, ConsoleState& state, const char* data,
                                    std::size_t size) {
    std::lock_guard lock(state.mutex);
    std::wstring wide;
    std::size_t taken = 0;

    if (!state.pending.empty()) {
        // Complete the sequence left over from the previous write first.
        const std::size_t before = state.pending.size();
        state.pending.append(data, std::min<std::size_t>(size, 4 - before));
        std::size_t length = 0;
        char32_t cp = 0;
        switch (classify(state.pending, length, cp)) {
        case Sequence::Complete:
            utf16::append(wide, cp);
            taken = length - before;
            break;
        case Sequence::Incomplete:
            // Still short: everything offered belongs to the sequence.
            return size;
        case Sequence::Invalid:
            // The left-over bytes never formed a character: they, and any new bytes of
            // the same broken sequence, become one replacement character.
            wide += static_cast<wchar_t>(0xFFFD);
            taken = length > before ? length - before : 0;
            break;
        }
        state.pending.clear();
    }

    std::string_view rest(data + taken, std::min<std::size_t>(size - taken, 8192));
    const bool whole_write = rest.size() == size - taken;
    std::size_t used = 0;
    while (used < rest.size()) {
        std::size_t length = 0;
        char32_t cp = 0;
        switch (classify(rest.substr(used), length, cp)) {
        case Sequence::Complete:
            utf16::append(wide, cp);
            break;
        case Sequence::Incomplete:
            if (used == 0 && whole_write) {
                // The write holds only the start of a character: keep it for the next.
                state.pending.assign(rest.substr(0, length));
                break;
            }
            // Leave the partial character to the caller's next write.
            rest = rest.substr(0, used);
            continue;
        case Sequence::Invalid:
            wide += static_cast<wchar_t>(0xFFFD);
            break;
        }
        used += length;
    }
    ZELK_TRY(write_console_fully(handle, wide));
    return taken + used;
}

std::wstring pipe_name(HANDLE handle) {
    // FILE_NAME_INFO ends in a flexible array; give it room for a long pipe name.
    alignas(FILE_NAME_INFO) char buffer[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t)];
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer, sizeof(buffer))) {
        return {};
    }
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer);
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

/// MSYS and Cygwin terminal emulators hand programs named pipes such as
/// \msys-1888ae32e00d56aa-pty0-to-master instead of a console.
bool names_pseudo_terminal(std::wstring_view name) {
    const bool emulator = name.find(L"msys-") != std::wstring_view::npos ||
                          name.find(L"cygwin-") != std::wstring_view::npos;
    const bool pty = name.find(L"-pty") != std::wstring_view::npos;
    const bool side = name.find(L"-from-master") != std::wstring_view::npos ||
                      name.find(L"-to-master") != std::wstring_view::npos;
    return emulator && pty && side;
}

} // namespace

IoResult<std::size_t> write_some(StdHandle handle, const char* data, std::size_t size) {
    HANDLE h = std_handle(handle);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        // No stream attached (a GUI parent, a closed handle): output goes nowhere.
        return size;
    }
    if (size == 0) {
        return std::size_t{0};
    }
    if (is_console(h)) {
        return write_console(h, console_state(handle), data, size);
    }
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(h, data, chunk, &written, nullptr)) {
        return win::os_error(GetLastError());
    }
    return static_cast<std::size_t>(written);
}

void write_output_through_copy(bool) {
    // Tests here cannot point the standard output handle elsewhere for the process
    // without SetStdHandle, which write_some's GetStdHandle follows anyway.
}

void ignore_broken_pipe_signal() {
    // Windows has no such signal: a write to a closed pipe already fails with an error.
}

bool is_terminal(StdHandle handle) {
    HANDLE h = std_handle(handle);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (is_console(h)) {
        return true;
    }
    if (GetFileType(h) != FILE_TYPE_PIPE) {
        return false;
    }
    return names_pseudo_terminal(pipe_name(h));
}

void flush_c_stream_at_exit(std::FILE*) {
    // The C runtime here is a DLL (msvcrt) with no way to try a stream's lock, and a
    // wait for it could last for ever. ExitProcess ends the other threads first and
    // then detaches the runtime, which writes out its streams itself.
}

void exit_now(int status) {
    ExitProcess(static_cast<UINT>(status));
}

} // namespace zelk::detail::platform
