#pragma once
/// The harness's UTF-8 encoder, public for its front ends (zelk::gtest shows wide
/// strings with it); base/utf8.hpp has the rest of the UTF-8 tools.

#include <string>

namespace zelk::detail::utf8 {

/// Appends the UTF-8 encoding of the code point. A surrogate code point is encoded
/// like any other (the generalised form, WTF-8, which keeps an unpaired one intact).
void append(std::string& out, char32_t code_point);

} // namespace zelk::detail::utf8
