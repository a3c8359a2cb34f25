// JSON text: the string escape and the shortest number form.

#include "report/json_text.hpp"

#include <charconv>
#include <cstddef>

namespace zelk::detail {

std::string json_escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case 0x08:
            out += "\\b";
            break;
        case 0x09:
            out += "\\t";
            break;
        case 0x0A:
            out += "\\n";
            break;
        case 0x0C:
            out += "\\f";
            break;
        case 0x0D:
            out += "\\r";
            break;
        case 0x22:
            out += "\\\"";
            break;
        case 0x5C:
            out += "\\\\";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string float_text(double value) {
    // The scientific form carries exactly the shortest significant digits. The plain
    // to_chars overload is no substitute: when it picks positional notation for a
    // large integer-valued double it prints all of its exact digits (2720304603577990144
    // rather than 2720304603577990000), which is longer than the shortest form.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string shortest(buffer, result.ptr);
    const std::size_t e = shortest.find('e');
    if (e == std::string::npos) {
        // "inf" and "nan" have no digits to move.
        return shortest;
    }

    // "[-]D[.DDD]e±XX": re-expand the same significant digits into positional
    // notation, so the value read back is unchanged.
    const bool negative = shortest[0] == '-';
    const std::string_view mantissa =
        std::string_view(shortest).substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    std::string digits;
    std::size_t integer_digits = mantissa.size();
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.') {
            integer_digits = i;
        } else {
            digits += mantissa[i];
        }
    }
    std::string_view exponent_text = std::string_view(shortest).substr(e + 1);
    const bool exponent_negative = !exponent_text.empty() && exponent_text[0] == '-';
    if (!exponent_text.empty() && (exponent_text[0] == '-' || exponent_text[0] == '+')) {
        exponent_text.remove_prefix(1);
    }
    long exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (exponent_negative) {
        exponent = -exponent;
    }

    // Position of the decimal point counted in digits from the left.
    const long point = static_cast<long>(integer_digits) + exponent;
    std::string out = negative ? "-" : "";
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

} // namespace zelk::detail
