// XML text for the JUnit document.
//
// Well-formedness beyond the plain escapes: XML 1.0 cannot carry the control
// characters U+0000-U+0008, U+000B, U+000C, U+000E-U+001F, U+FFFE and U+FFFF at all,
// not even as character references. Names, messages and captured output may hold
// any bytes, so such a character is written as a visible stand-in "\u{1b}"
// (backslash, "u", the code point in lowercase hexadecimal between braces), and
// invalid UTF-8 is replaced by U+FFFD before anything else. In attribute values a
// carriage return and a tab are written as "&#xD;" and "&#x9;", because attribute
// normalisation would otherwise turn them into blanks.

#include "report/xml_text.hpp"

#include <cstddef>

#include "base/utf8.hpp"

namespace zelk::detail {

namespace {

/// Whether the ASCII control byte is a character XML 1.0 cannot carry.
bool is_forbidden_control(unsigned char byte) {
    return byte < 0x20 && byte != 0x09 && byte != 0x0A && byte != 0x0D;
}

/// Walks valid UTF-8 text and writes it to `out`, replacing the characters XML
/// cannot carry; `escape` may write a replacement for an ASCII byte and return true.
template <class Escape>
std::string xml_text(std::string_view bytes, Escape escape) {
    const std::string text = utf8::decode_lossy(bytes);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (is_forbidden_control(byte)) {
            append_code_point_escape(out, byte);
        } else if (byte == 0xEF && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            // U+FFFE (EF BF BE) or U+FFFF (EF BF BF).
            append_code_point_escape(out, 0xFFFEu | (static_cast<unsigned char>(text[i + 2]) & 1u));
            i += 2;
        } else if (!escape(out, byte)) {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string xml_character_text(std::string_view bytes) {
    return xml_text(bytes, [](std::string&, unsigned char) { return false; });
}

std::string xml_attribute_text(std::string_view bytes) {
    return xml_text(bytes, [](std::string& out, unsigned char byte) {
        switch (byte) {
        case '&':
            out += "&amp;";
            return true;
        case '<':
            out += "&lt;";
            return true;
        case '"':
            out += "&quot;";
            return true;
        case '\n':
            out += "&#xA;";
            return true;
        case '\r':
            out += "&#xD;";
            return true;
        case '\t':
            out += "&#x9;";
            return true;
        default:
            return false;
        }
    });
}

namespace {

/// Replaces every non-overlapping occurrence of `from`, scanning left to right.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t hit = text.find(from, start);
        if (hit == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, hit - start));
        out.append(to);
        start = hit + from.size();
    }
}

} // namespace

std::string cdata_wrap(std::string_view text) {
    constexpr std::string_view kOpen = "<![CDATA[";
    constexpr std::string_view kClose = "]]>";
    std::string escaped = replace_all(text, "]]>", "]]]]><![CDATA[>");
    escaped = replace_all(escaped, "<?", "<]]><![CDATA[?");

    // A run of line feeds closes the section once, writes one character reference per
    // line feed and opens a new section, so no empty section is made between them.
    // The text's own "<![CDATA[" is content and always kept, even before a line feed.
    std::string out(kOpen);
    out.reserve(escaped.size() + kOpen.size() + kClose.size());
    for (std::size_t i = 0; i < escaped.size();) {
        if (escaped[i] != '\n') {
            out.push_back(escaped[i++]);
            continue;
        }
        out.append(kClose);
        for (; i < escaped.size() && escaped[i] == '\n'; ++i) {
            out.append("&#xA;");
        }
        out.append(kOpen);
    }
    out.append(kClose);
    return out;
}

} // namespace zelk::detail
