#pragma once
/// Unicode character properties used by the quoted form of texts.

namespace zelk::detail::unicode {

/// Whether the character is printable (not a control, format, separator other
/// than the blank, unassigned, private-use or surrogate character).
bool is_printable(char32_t code_point);
/// Whether the character has the Grapheme_Extend property (combining marks and the like).
bool is_grapheme_extend(char32_t code_point);

} // namespace zelk::detail::unicode
