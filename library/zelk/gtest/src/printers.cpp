// GoogleTest's forms of the values that need more than a template: characters with
// their codes, texts with C's escapes, C texts with their address, objects as their
// bytes, and types' names.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iomanip>
#include <ostream>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "gtest/gtest.h"

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

namespace testing::internal {

namespace {

/// A character's code, its bytes read as unsigned (a char may be signed).
template <class Char>
char32_t code_of(Char c) {
    return static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(c));
}

// Which escape, if any, a character was written with: after a \x escape, a following
// hexadecimal digit would read as part of it.
enum class Written { AsIs, Hex, Special };

bool is_printable_ascii(char32_t c) {
    return 0x20 <= c && c <= 0x7e;
}

bool is_hex_digit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// A character inside single quotes: C's escapes, \x.. for the rest of what is not
/// printable ASCII.
Written write_char_literal(char32_t c, std::ostream& os) {
    switch (c) {
    case U'\0':
        os << "\\0";
        break;
    case U'\'':
        os << "\\'";
        break;
    case U'\\':
        os << "\\\\";
        break;
    case U'\a':
        os << "\\a";
        break;
    case U'\b':
        os << "\\b";
        break;
    case U'\f':
        os << "\\f";
        break;
    case U'\n':
        os << "\\n";
        break;
    case U'\r':
        os << "\\r";
        break;
    case U'\t':
        os << "\\t";
        break;
    case U'\v':
        os << "\\v";
        break;
    default:
        if (is_printable_ascii(c)) {
            os << static_cast<char>(c);
            return Written::AsIs;
        }
        {
            const std::ios_base::fmtflags flags = os.flags();
            os << "\\x" << std::hex << std::uppercase << static_cast<std::uint32_t>(c);
            os.flags(flags);
        }
        return Written::Hex;
    }
    return Written::Special;
}

/// A character inside double quotes: a single quote as it is, a double one escaped.
Written write_string_char(char32_t c, std::ostream& os) {
    if (c == U'\'') {
        os << "'";
        return Written::AsIs;
    }
    if (c == U'"') {
        os << "\\\"";
        return Written::Special;
    }
    return write_char_literal(c, os);
}

template <class Char>
const char* width_prefix() {
    if constexpr (std::is_same_v<Char, wchar_t>) {
        return "L";
    } else if constexpr (std::is_same_v<Char, char16_t>) {
        return "u";
    } else if constexpr (std::is_same_v<Char, char32_t>) {
        return "U";
#ifdef __cpp_char8_t
    } else if constexpr (std::is_same_v<Char, char8_t>) {
        return "u8";
#endif
    } else {
        return "";
    }
}

/// `'a' (97, 0x61)`: the character, then its code in decimal (unless it is NUL) and in
/// hexadecimal (unless it was written as a \x escape or is below 10).
template <class Char>
void print_char_and_code(Char c, std::ostream& os) {
    os << width_prefix<Char>() << "'";
    const Written written = write_char_literal(code_of(c), os);
    os << "'";
    if (c == 0) {
        return;
    }
    // A signed char's code is shown signed (-56), as GoogleTest shows it.
    const int code = static_cast<int>(c); // NOLINT(bugprone-signed-char-misuse)
    os << " (" << code;
    if (written != Written::Hex && !(1 <= code && code <= 9)) {
        const std::ios_base::fmtflags flags = os.flags();
        os << ", 0x" << std::hex << std::uppercase << static_cast<std::uint32_t>(code);
        os.flags(flags);
    }
    os << ")";
}

/// `count` characters in double quotes, a hexadecimal escape followed by a hexadecimal
/// digit closing the literal and opening the next. Says whether any was written \x...
template <class Char>
Written print_chars_as_string(const Char* text, std::size_t count, std::ostream& os) {
    const char* const prefix = width_prefix<Char>();
    os << prefix << "\"";
    bool after_hex = false;
    Written any = Written::AsIs;
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t c = code_of(text[i]);
        if (after_hex && is_hex_digit(c)) {
            os << "\" " << prefix << "\"";
        }
        after_hex = write_string_char(c, os) == Written::Hex;
        if (after_hex) {
            any = Written::Hex;
        }
    }
    os << "\"";
    return any;
}

template <class Char>
void print_char_array(const Char* text, std::size_t count, std::ostream& os) {
    if (count > 0 && text[count - 1] == Char{}) {
        print_chars_as_string(text, count - 1, os);
        return;
    }
    print_chars_as_string(text, count, os);
    os << " (no terminating NUL)";
}

template <class Char>
void print_c_text(const Char* text, std::ostream& os) {
    if (text == nullptr) {
        os << "NULL";
        return;
    }
    os << static_cast<const void*>(text) << " pointing to ";
    print_chars_as_string(text, std::char_traits<Char>::length(text), os);
}

bool has_unprintable_control(const std::string& text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::iscntrl(c) != 0 && c != '\t' && c != '\n' && c != '\r') {
            return true;
        }
    }
    return false;
}

bool is_trail_byte(unsigned char c) {
    return 0x80 <= c && c <= 0xbf;
}

/// Whether the text is well-formed UTF-8: shortest forms, no surrogates.
bool is_valid_utf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length;) {
        const unsigned char lead = s[i++];
        if (lead <= 0x7f) {
            continue;
        }
        if (lead < 0xc2) {
            return false;
        }
        if (lead <= 0xdf && i + 1 <= length && is_trail_byte(s[i])) {
            i += 1;
        } else if (0xe0 <= lead && lead <= 0xef && i + 2 <= length && is_trail_byte(s[i]) &&
                   is_trail_byte(s[i + 1]) && (lead != 0xe0 || s[i] >= 0xa0) &&
                   (lead != 0xed || s[i] < 0xa0)) {
            i += 2;
        } else if (0xf0 <= lead && lead <= 0xf4 && i + 3 <= length && is_trail_byte(s[i]) &&
                   is_trail_byte(s[i + 1]) && is_trail_byte(s[i + 2]) &&
                   (lead != 0xf0 || s[i] >= 0x90) && (lead != 0xf4 || s[i] < 0x90)) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

void print_byte_segment(const unsigned char* bytes, std::size_t start, std::size_t count,
                        std::ostream& os) {
    char text[4] = "";
    for (std::size_t i = 0; i != count; ++i) {
        const std::size_t at = start + i;
        if (i != 0) {
            // Bytes in pairs: a dash inside a pair, a space between pairs.
            os << ((at % 2) == 0 ? ' ' : '-');
        }
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(bytes[at]));
        os << text;
    }
}

} // namespace

std::string printed_type_name(const std::type_info& type) {
    const char* const name = type.name();
#if defined(__GNUC__) || defined(__clang__)
    int status = 0;
    char* const readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text(status == 0 && readable != nullptr ? readable : name);
    std::free(readable);
#else
    std::string text(name);
#endif
    // "std::__cxx11::basic_string<...>" as "std::basic_string<...>": only a leading one.
    constexpr std::string_view versioned = "std::__";
    if (text.compare(0, versioned.size(), versioned) == 0) {
        const std::size_t end = text.find("::", versioned.size());
        if (end != std::string::npos) {
            text.erase(3, end - 3);
        }
    }
    return text;
}

void PrintBytesInObjectTo(const unsigned char* bytes, std::size_t count, std::ostream* os) {
    *os << count << "-byte object <";
    // A big object shows its first and last 64 bytes.
    constexpr std::size_t threshold = 132;
    constexpr std::size_t chunk = 64;
    if (count < threshold) {
        print_byte_segment(bytes, 0, count, *os);
    } else {
        print_byte_segment(bytes, 0, chunk, *os);
        *os << " ... ";
        const std::size_t resume = (count - chunk + 1) / 2 * 2;
        print_byte_segment(bytes, resume, count - resume, *os);
    }
    *os << ">";
}

bool print_texts_as_utf8() {
    return FLAGS_gtest_print_utf8;
}

void PrintTo(unsigned char c, std::ostream* os) {
    print_char_and_code(c, *os);
}
void PrintTo(signed char c, std::ostream* os) {
    print_char_and_code(c, *os);
}
void PrintTo(wchar_t c, std::ostream* os) {
    print_char_and_code(c, *os);
}

void PrintTo(char32_t c, std::ostream* os) {
    // As GoogleTest does, the stream is left in hexadecimal and upper case.
    *os << std::hex << "U+" << std::uppercase << std::setfill('0') << std::setw(4)
        << static_cast<std::uint32_t>(c);
}

#if defined(__SIZEOF_INT128__)
void PrintTo(__uint128_t value, std::ostream* os) {
    if (value == 0) {
        *os << "0";
        return;
    }
    char digits[40];
    char* at = digits + sizeof digits;
    *--at = '\0';
    while (value != 0) {
        *--at = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    }
    *os << at;
}

void PrintTo(__int128_t value, std::ostream* os) {
    auto magnitude = static_cast<__uint128_t>(value);
    if (value < 0) {
        *os << "-";
        magnitude = -magnitude;
    }
    PrintTo(magnitude, os);
}
#endif

void PrintTo(const char* text, std::ostream* os) {
    print_c_text(text, *os);
}
#ifdef __cpp_char8_t
void PrintTo(const char8_t* text, std::ostream* os) {
    print_c_text(text, *os);
}
#endif
void PrintTo(const char16_t* text, std::ostream* os) {
    print_c_text(text, *os);
}
void PrintTo(const char32_t* text, std::ostream* os) {
    print_c_text(text, *os);
}
void PrintTo(const wchar_t* text, std::ostream* os) {
    print_c_text(text, *os);
}

void PrintStringTo(const std::string& text, std::ostream* os) {
    if (print_chars_as_string(text.data(), text.size(), *os) == Written::Hex &&
        print_texts_as_utf8() && !has_unprintable_control(text) && is_valid_utf8(text)) {
        // Escaped bytes that make UTF-8 text: shown as that text too.
        *os << "\n    As Text: \"" << text << "\"";
    }
}
#ifdef __cpp_char8_t
void PrintU8StringTo(const std::u8string& text, std::ostream* os) {
    print_chars_as_string(text.data(), text.size(), *os);
}
#endif
void PrintU16StringTo(const std::u16string& text, std::ostream* os) {
    print_chars_as_string(text.data(), text.size(), *os);
}
void PrintU32StringTo(const std::u32string& text, std::ostream* os) {
    print_chars_as_string(text.data(), text.size(), *os);
}
void PrintWideStringTo(const std::wstring& text, std::ostream* os) {
    print_chars_as_string(text.data(), text.size(), *os);
}

void UniversalPrintArray(const char* elements, std::size_t count, std::ostream* os) {
    print_char_array(elements, count, *os);
}
#ifdef __cpp_char8_t
void UniversalPrintArray(const char8_t* elements, std::size_t count, std::ostream* os) {
    print_char_array(elements, count, *os);
}
#endif
void UniversalPrintArray(const char16_t* elements, std::size_t count, std::ostream* os) {
    print_char_array(elements, count, *os);
}
void UniversalPrintArray(const char32_t* elements, std::size_t count, std::ostream* os) {
    print_char_array(elements, count, *os);
}
void UniversalPrintArray(const wchar_t* elements, std::size_t count, std::ostream* os) {
    print_char_array(elements, count, *os);
}

} // namespace testing::internal
