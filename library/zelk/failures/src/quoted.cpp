/*
 * Writes texts in quotes with escapes, so that control characters, invisible characters and broken
 * bytes can be seen. quoted() decodes one sequence at a time, and quoted_wtf8() cuts its text at
 * unpaired surrogates and passes the stretches between them to quoted().
 */
#include <string>

#include "base/utf8.hpp"
#include "failures/quoted.hpp"
#include "failures/unicode.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {

namespace {
void append_hex_escape(std::string& out, char32_t cp) {
    static const char digits[] = "0123456789abcdef";
    char buffer[8];
    int n = 0;
    do {
        buffer[n++] = digits[cp & 15];
        cp >>= 4;
    } while (cp != 0);
    out += "\\u{";
    while (n > 0) {
        out += buffer[--n];
    }
    out += '}';
}
} // namespace

} // namespace zelk::detail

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
        // Zero means an invalid sequence of `bad` bytes, each escaped alone: byte FF becomes \xff.
        if (n == 0) {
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
            // A combining mark is escaped although printable, since it would attach itself to the
            // character before it.
            if (unicode::is_grapheme_extend(cp) || !unicode::is_printable(cp)) {
                append_hex_escape(out, cp);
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

namespace zelk::detail {

std::string quoted_wtf8(std::string_view text) {
    std::string out = "\"";
    std::size_t run_start = 0;
    auto flush_run = [&](std::size_t end) {
        if (end > run_start) {
            const std::string q = quoted(text.substr(run_start, end - run_start));
            out.append(q, 1, q.size() - 2); // without quoted()'s own quotes
        }
    };
    // The last two bytes cannot start a three-byte sequence; the final flush writes them. Adding
    // to i avoids underflow on short texts.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto second = static_cast<unsigned char>(text[i + 1]);
        const auto third = static_cast<unsigned char>(text[i + 2]);
        // ED A0..BF 80..BF encodes U+D800..U+DFFF, which only a surrogate can be.
        if (lead == 0xED && second >= 0xA0 && second <= 0xBF && third >= 0x80 && third <= 0xBF) {
            flush_run(i);
            static const char digits[] = "0123456789abcdef";
            // For ED A0 80 the second byte gives 0x20 << 6 = 0x800 and the third 0, so the unit is
            // D800.
            const unsigned unit = 0xD000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
            out += "\\u{";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += digits[(unit >> shift) & 15];
            }
            out += '}';
            // Together with the loop's own step this passes all three bytes; the next run starts
            // right behind them.
            i += 2;
            run_start = i + 1;
        }
    }
    flush_run(text.size());
    out += '"';
    return out;
}

} // namespace zelk::detail
