#pragma once
/// The one place that includes <windows.h>, plus the text and error conversions the
/// Windows platform files share. Internal to platform/windows/.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/io.hpp"

namespace zelk::detail::platform::win {

/// UTF-16 as UTF-8. An unpaired surrogate has no UTF-8 form: the result is nothing.
std::optional<std::string> utf16_to_utf8(std::wstring_view text);

/// UTF-16 in a lossless 8-bit form (WTF-8): valid text is plain UTF-8, and each unpaired
/// surrogate is written as the three-byte sequence its code unit would have.
std::string utf16_to_wtf8(std::wstring_view text);

/// UTF-8 (or WTF-8) as UTF-16, for the wide APIs. Surrogate sequences written by
/// utf16_to_wtf8 come back as the code units they stand for; any other invalid byte
/// sequence becomes U+FFFD.
std::wstring utf8_to_utf16(std::string_view text);

/// The system's message for a Win32 error code, without its trailing line break.
std::string system_message(DWORD code);

/// An I/O error value for a Win32 error code.
IoError os_error(DWORD code);

} // namespace zelk::detail::platform::win
