/*
 * Converts text between UTF-16 and UTF-8, and turns Windows error codes into IoError values with
 * readable messages. Both conversions from UTF-16 run the same loop in convert and differ only in
 * how they treat unpaired surrogates: utf16_to_utf8 refuses the whole text, while utf16_to_wtf8
 * keeps them as three-byte sequences. utf8_to_utf16 turns those sequences back into single units,
 * so ill-formed UTF-16 survives the round trip. os_error combines the message and the kind looked
 * up for one code.
 */
#include "platform/windows/win.hpp"

#include "base/utf8.hpp"

namespace zelk::detail::platform::win {

namespace {

bool is_high_surrogate(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(wchar_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// Converts UTF-16 to WTF-8 (utf8::append keeps an unpaired surrogate as its own
/// three bytes); `unpaired` counts the surrogates that had no partner.
std::string convert(std::wstring_view text, std::size_t& unpaired) {
    std::string out;
    out.reserve(text.size());
    unpaired = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = static_cast<char16_t>(text[i]);
        // A high surrogate in the last position has no partner to read, so it falls through and is
        // counted as unpaired.
        if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            char32_t low = static_cast<char16_t>(text[i + 1]);
            // For D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++i;
            continue;
        }
        if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) {
            ++unpaired;
        }
        utf8::append(out, unit);
    }
    return out;
}

IoErrorKind kind_of(DWORD code) {
    switch (code) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: // Wine's code for a pipe whose reader is gone
        return IoErrorKind::BrokenPipe;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return IoErrorKind::StorageFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return IoErrorKind::PermissionDenied;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return IoErrorKind::NotFound;
    case ERROR_HANDLE_EOF:
        return IoErrorKind::UnexpectedEof;
    case ERROR_OPERATION_ABORTED:
        return IoErrorKind::Interrupted;
    default:
        return IoErrorKind::Other;
    }
}

} // namespace

std::optional<std::string> utf16_to_utf8(std::wstring_view text) {
    std::size_t unpaired = 0;
    std::string out = convert(text, unpaired);
    if (unpaired != 0) {
        return std::nullopt;
    }
    return out;
}

std::string utf16_to_wtf8(std::wstring_view text) {
    std::size_t unpaired = 0;
    return convert(text, unpaired);
}

std::wstring utf8_to_utf16(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // ED A0..BF 80..BF is a surrogate code unit in WTF-8; plain UTF-8 rejects it.
        if (b0 == 0xED && i + 2 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if (b1 >= 0xA0 && b1 <= 0xBF && b2 >= 0x80 && b2 <= 0xBF) {
                // The bytes ED B8 80 give 0xD000 | (0x38 << 6) | 0 = 0xDE00, the low surrogate
                // they stand for.
                out += static_cast<wchar_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
                i += 3;
                continue;
            }
        }
        std::size_t invalid = 0;
        char32_t cp = 0;
        std::size_t n = utf8::sequence_length(text.substr(i), invalid, cp);
        if (n == 0) {
            out += static_cast<wchar_t>(0xFFFD);
            // The loop advances only by `invalid` here, so it relies on sequence_length reporting
            // at least one bad byte whenever it returns 0.
            i += invalid;
            continue;
        }
        utf16::append(out, cp);
        i += n;
    }
    return out;
}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own allocation through the
    // third-last pointer argument, hence the cast and the LocalFree below. IGNORE_INSERTS leaves
    // placeholders such as %1 in place, as no arguments are passed to fill them.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        return "Unknown error " + std::to_string(code);
    }
    std::string message = utf16_to_wtf8(std::wstring_view(buffer, length));
    LocalFree(buffer);
    // System messages usually end in a line break, which would split the line they are embedded
    // in.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

IoError os_error(DWORD code) {
    return IoError::from_os(static_cast<int>(code), system_message(code), kind_of(code));
}

} // namespace zelk::detail::platform::win
