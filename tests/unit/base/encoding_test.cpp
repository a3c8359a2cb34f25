// The shared encoders of base/utf8.hpp: UTF-8, UTF-16 and the \u{...} escape.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace {

using zelk::detail::append_code_point_escape;
namespace utf8 = zelk::detail::utf8;
namespace utf16 = zelk::detail::utf16;

struct EncodingCase {
    char32_t code_point;
    std::string_view utf8;
    std::u16string_view utf16;
    std::string_view escape;
};

// Each row sits on or next to a boundary where the encodings change length.
constexpr EncodingCase kCases[] = {
    {U'\0', std::string_view("\0", 1), std::u16string_view(u"\0", 1), "\\u{0}"},
    {0x41, "A", u"A", "\\u{41}"},
    {0x7F, "\x7F", u"\x7F", "\\u{7f}"},
    {0x80, "\xC2\x80", u"\x80", "\\u{80}"},
    {0x7FF, "\xDF\xBF", u"\x7FF", "\\u{7ff}"},
    {0x800, "\xE0\xA0\x80", u"\x800", "\\u{800}"},
    {0xFFFD, "\xEF\xBF\xBD", u"\xFFFD", "\\u{fffd}"},
    {0xFFFF, "\xEF\xBF\xBF", u"\xFFFF", "\\u{ffff}"},
    {0x10000, "\xF0\x90\x80\x80", u"\xD800\xDC00", "\\u{10000}"},
    {0x1F600, "\xF0\x9F\x98\x80", u"\xD83D\xDE00", "\\u{1f600}"},
    {0x10FFFF, "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", "\\u{10ffff}"},
};

TEST(Encoding, Utf8OfEachLength) {
    for (const EncodingCase& c : kCases) {
        std::string out = "x";
        utf8::append(out, c.code_point);
        EXPECT_EQ(out, "x" + std::string(c.utf8)) << "U+" << std::hex << +c.code_point;
        // What is written reads back as the same single character.
        std::size_t invalid = 0;
        char32_t decoded = 0;
        EXPECT_EQ(utf8::sequence_length(c.utf8, invalid, decoded), c.utf8.size());
        EXPECT_EQ(decoded, c.code_point);
    }
}

TEST(Encoding, Utf8KeepsAnUnpairedSurrogateAsThreeBytes) {
    std::string out;
    utf8::append(out, 0xD800);
    utf8::append(out, 0xDFFF);
    EXPECT_EQ(out, "\xED\xA0\x80\xED\xBF\xBF");
    EXPECT_FALSE(utf8::is_valid(out)); // WTF-8, which plain UTF-8 rejects
}

TEST(Encoding, Utf16OneUnitOrASurrogatePair) {
    for (const EncodingCase& c : kCases) {
        std::u16string out = u"x";
        utf16::append(out, c.code_point);
        EXPECT_EQ(out, u"x" + std::u16string(c.utf16)) << "U+" << std::hex << +c.code_point;
    }
}

TEST(Encoding, Utf16IntoWideUnits) {
    // The same units whatever the width of the string's characters (wchar_t on Windows).
    std::wstring wide;
    utf16::append(wide, 0x10437);
    utf16::append(wide, 0xE9);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(static_cast<char32_t>(wide[0]), 0xD801u);
    EXPECT_EQ(static_cast<char32_t>(wide[1]), 0xDC37u);
    EXPECT_EQ(static_cast<char32_t>(wide[2]), 0xE9u);
}

TEST(Encoding, EscapeIsLowercaseHexWithoutLeadingZeros) {
    for (const EncodingCase& c : kCases) {
        std::string out = "a";
        append_code_point_escape(out, c.code_point);
        EXPECT_EQ(out, "a" + std::string(c.escape));
    }
    std::string widest;
    append_code_point_escape(widest, 0xFFFFFFFF);
    EXPECT_EQ(widest, "\\u{ffffffff}");
}

} // namespace
