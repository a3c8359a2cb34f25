#pragma once
/// UTF-8 validation, lossy decoding and encoding; UTF-16 encoding; and the \u{...}
/// escape the diagnostic texts write for a character they do not show as itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "zelk/utf8_encode.hpp"

namespace zelk::detail::utf8 {

/// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid(std::string_view bytes);

/// The bytes with every maximal invalid subsequence replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

/// Length of the valid UTF-8 sequence starting at `bytes[0]`, or 0 when it is invalid;
/// `maximal_invalid` receives the length of the invalid prefix to replace.
std::size_t sequence_length(std::string_view bytes, std::size_t& maximal_invalid,
                            char32_t& code_point);

// append(out, code_point), the encoder: zelk/utf8_encode.hpp.

} // namespace zelk::detail::utf8

namespace zelk::detail::utf16 {

/// Appends the UTF-16 encoding of the code point to a string of 16-bit (or wider)
/// units: one unit below U+10000, else a surrogate pair.
template <class String>
void append(String& out, char32_t code_point) {
    using Unit = typename String::value_type;
    if (code_point >= 0x10000) {
        code_point -= 0x10000;
        out += static_cast<Unit>(0xD800 + (code_point >> 10));
        out += static_cast<Unit>(0xDC00 + (code_point & 0x3FF));
    } else {
        out += static_cast<Unit>(code_point);
    }
}

} // namespace zelk::detail::utf16

namespace zelk::detail {

/// Appends "\u{...}": the code point in lowercase hexadecimal without leading zeros
/// between braces.
void append_code_point_escape(std::string& out, char32_t code_point);

} // namespace zelk::detail
