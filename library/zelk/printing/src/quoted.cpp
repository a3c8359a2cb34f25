/*
 * Walks a text one UTF-8 sequence at a time and builds its escaped, double-quoted form. Each pass
 * either escapes a run of undecodable bytes or handles one decoded character, then moves i past
 * what it consumed.
 */
#include <string>

#include "base/utf8.hpp"
#include "printing/unicode.hpp"
#include "zelk/printing.hpp"

namespace zelk {

using namespace detail;

std::string quoted(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t bad;
        char32_t cp;
        std::size_t n = utf8::sequence_length(text.substr(i), bad, cp);
        if (n == 0) {
            // Each byte becomes two lowercase hex digits, high half first: 0xC3 gives \xc3, from
            // digits[12] and digits[3].
            for (std::size_t k = 0; k < bad; ++k) {
                auto b = static_cast<unsigned char>(text[i + k]);
                out += "\\x";
                out += digits[b >> 4];
                out += digits[b & 15];
            }
            i += bad;
            continue;
        }
        switch (cp) {
        case U'\\':
            out += "\\\\";
            break;
        case U'"':
            out += "\\\"";
            break;
        case U'\t':
            out += "\\t";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\0':
            out += "\\0";
            break;
        default:
            // Copied raw, a combining mark would attach to the character before it, even the
            // opening quote.
            if (unicode::is_grapheme_extend(cp) || !unicode::is_printable(cp)) {
                append_code_point_escape(out, cp);
            } else {
                out.append(text.substr(i, n));
            }
        }
        i += n;
    }
    out += '"';
    return out;
}

} // namespace zelk
