/*
 * Opens, reads, writes and deletes files through Win32 calls, taking UTF-8 paths that are
 * converted to UTF-16 first. An open handle is kept as an integer inside a FileHandle, which the
 * file objects hold and turn back into a HANDLE for each call. Failures come back as results built
 * from GetLastError, read straight after the failing call.
 */
#include "platform/file.hpp"
#include "platform/windows/win.hpp"

#include <algorithm>

namespace zelk::detail::platform {

namespace {

HANDLE as_handle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}
std::intptr_t as_value(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// Other programs may read, write, rename or delete the file while it is open, as they
// could on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

// INVALID_HANDLE_VALUE is (HANDLE)-1, FileHandle's own "no file" marker.
static_assert(sizeof(HANDLE) == sizeof(std::intptr_t));

// Closes the handle held so far, if there is one, before taking the new value. The new value must
// not be the handle already held, as that would be closed and then kept.
void FileHandle::reset(std::intptr_t value) noexcept {
    if (value_ != none) {
        CloseHandle(as_handle(value_));
    }
    value_ = value;
}

IoResult<OutputFile> OutputFile::create(const std::string& path) {
    const std::wstring wide = win::utf8_to_utf16(path);
    // CREATE_ALWAYS empties a file that already exists.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return win::os_error(GetLastError());
    }
    return OutputFile(FileHandle(as_value(h)));
}

IoStatus OutputFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile counts in 32 bits, so a larger size must be split: 3 GiB goes out as at least
        // three writes of up to 1 GiB.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(as_handle(handle_.get()), bytes.data(), chunk, &written, nullptr)) {
            return win::os_error(GetLastError());
        }
        // Success without progress would otherwise repeat this loop for ever.
        if (written == 0) {
            return IoError::custom(IoErrorKind::Other, "failed to write whole buffer");
        }
        bytes.remove_prefix(written);
    }
    return {};
}

IoResult<InputFile> InputFile::open(const std::string& path) {
    const std::wstring wide = win::utf8_to_utf16(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return win::os_error(GetLastError());
    }
    return InputFile(FileHandle(as_value(h)));
}

// May return fewer bytes than asked for; 0 means the end of the input, or that size was 0.
IoResult<std::size_t> InputFile::read(char* buffer, std::size_t size) {
    DWORD got = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(as_handle(handle_.get()), buffer, chunk, &got, nullptr)) {
        const DWORD code = GetLastError();
        // The writer of a pipe went away: that is the end of the input, not an error.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
            return std::size_t{0};
        }
        return win::os_error(code);
    }
    return static_cast<std::size_t>(got);
}

IoStatus remove_file(const std::string& path) {
    const std::wstring wide = win::utf8_to_utf16(path);
    if (DeleteFileW(wide.c_str()) == 0) {
        return win::os_error(GetLastError());
    }
    return {};
}

bool path_exists(const std::string& path) {
    const std::wstring wide = win::utf8_to_utf16(path);
    // Directories count too, and a failed query of whatever cause reads as absent.
    return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// "a" and "b" give "a\b", "a/" and "b" give "a/b", and an empty base gives the piece alone.
std::string join_path(std::string_view base, std::string_view piece) {
    std::string out(base);
    // Windows accepts both separators; one already at the end is kept, not doubled.
    if (!out.empty() && out.back() != '\\' && out.back() != '/') {
        out += '\\';
    }
    out += piece;
    return out;
}

} // namespace zelk::detail::platform
