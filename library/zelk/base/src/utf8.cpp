/*
 * Validates and repairs UTF-8, and writes code points as UTF-8 or as hexadecimal escapes. Both
 * scans step over ASCII bytes themselves and hand the rest to sequence_length, which reports a
 * sequence's length or how many bytes are bad. is_valid stops at the first bad sequence, while
 * decode_lossy replaces it and goes on.
 */
#include "base/utf8.hpp"

namespace zelk::detail::utf8 {

std::size_t sequence_length(std::string_view bytes, std::size_t& maximal_invalid,
                            char32_t& code_point) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    // Needs at least one byte of input. Starting at 1 means that even a bad lead byte moves
    // decode_lossy forward.
    maximal_invalid = 1;
    if (b0 < 0x80) {
        code_point = b0;
        return 1;
    }
    std::size_t need;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
        code_point = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        code_point = b0 & 0x0F;
        // After E0, a second byte below A0 would be overlong; after ED, one above 9F would encode
        // a surrogate.
        if (b0 == 0xE0) {
            lo = 0xA0;
        } else if (b0 == 0xED) {
            hi = 0x9F;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        code_point = b0 & 0x07;
        // After F0, a second byte below 90 would be overlong; after F4, one above 8F would exceed
        // U+10FFFF.
        if (b0 == 0xF0) {
            lo = 0x90;
        } else if (b0 == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= bytes.size()) {
            return 0;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < lo || b > hi) {
            return 0;
        }
        // The narrowed range holds for the second byte only.
        lo = 0x80;
        hi = 0xBF;
        code_point = (code_point << 6) | (b & 0x3F);
        // For E2 82 41 the loop fails at 41 with this at 2, so one U+FFFD replaces two bytes and
        // 41 is read afresh.
        maximal_invalid = i + 1;
    }
    return need;
}

bool is_valid(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad;
        char32_t cp;
        std::size_t n = sequence_length(bytes.substr(i), bad, cp);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out += bytes[i];
            ++i;
            continue;
        }
        std::size_t bad;
        char32_t cp;
        std::size_t n = sequence_length(bytes.substr(i), bad, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace zelk::detail::utf8

namespace zelk::detail {

void append_code_point_escape(std::string& out, char32_t code_point) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char buffer[8];
    std::size_t n = 0;
    do {
        buffer[n++] = kDigits[code_point & 0xF];
        code_point >>= 4;
    } while (code_point != 0);
    out += "\\u{";
    while (n > 0) {
        out += buffer[--n];
    }
    out += '}';
}

} // namespace zelk::detail
