#pragma once
/// UTF-8 validation and lossy decoding.

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::detail::utf8 {

/// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid(std::string_view bytes);

/// The bytes with every maximal invalid subsequence replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

/// Length of the valid UTF-8 sequence starting at `bytes[0]`, or 0 when it is invalid;
/// `maximal_invalid` receives the length of the invalid prefix to replace.
std::size_t sequence_length(std::string_view bytes, std::size_t& maximal_invalid,
                            char32_t& code_point);

/// Appends the UTF-8 encoding of the code point.
void append(std::string& out, char32_t code_point);

} // namespace zelk::detail::utf8
