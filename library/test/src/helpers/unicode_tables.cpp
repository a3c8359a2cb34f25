// Provisional property tables; replaced by tables generated from the Unicode
// Character Database.
#include "helpers/unicode.hpp"

namespace test::unicode {

bool is_printable(char32_t cp) {
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0)) {
        return false;
    }
    return !(cp >= 0xd800 && cp < 0xe000) && cp <= 0x10ffff;
}

bool is_grapheme_extend(char32_t cp) { return cp >= 0x300 && cp < 0x370; }

} // namespace test::unicode
