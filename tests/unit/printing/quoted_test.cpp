// The quoted diagnostic form of texts and the Unicode properties behind it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "printing/unicode.hpp"
#include "zelk/panic.hpp"

namespace {

struct QuotedCase {
    const char* what;
    std::string_view input;
    std::string_view expected;
};

using namespace std::string_view_literals;

TEST(Quoted, EscapesExactlyWhatItMust) {
    // Expected texts are mostly raw strings, so their backslashes are real output characters. The
    // NUL row needs the sv suffix, as a view made from a plain pointer would end at the NUL. In
    // the row with E2 82 before "z", the two bytes are escaped singly and the "z" survives: a
    // broken sequence does not swallow the byte that breaks it.
    const QuotedCase cases[] = {
        {"empty", "", R"("")"},
        {"plain ASCII with a blank", "hello world", R"("hello world")"},
        {"backslash", R"(a\b)", R"("a\\b")"},
        {"double quote", R"(say "hi")", R"("say \"hi\"")"},
        {"single quote stays", "it's", R"("it's")"},
        {"tab", "a\tb", R"("a\tb")"},
        {"carriage return", "a\rb", R"("a\rb")"},
        {"line feed", "a\nb", R"("a\nb")"},
        {"NUL", "a\0b"sv, R"("a\0b")"},
        {"bell U+0007", "\x07", R"("\u{7}")"},
        {"escape U+001B", "\x1b[0m", R"("\u{1b}[0m")"},
        {"delete U+007F", "\x7f", R"("\u{7f}")"},
        {"next line U+0085 (Cc)", "\xC2\x85", R"("\u{85}")"},
        {"e acute stays", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"combining acute U+0301", "e\xCC\x81", R"("e\u{301}")"},
        {"zero width space U+200B (Cf)",
         "a\xE2\x80\x8B"
         "b",
         R"("a\u{200b}b")"},
        {"soft hyphen U+00AD (Cf)", "\xC2\xAD", R"("\u{ad}")"},
        {"no-break space U+00A0 (Zs)",
         "a\xC2\xA0"
         "b",
         R"("a\u{a0}b")"},
        {"ideographic space U+3000 (Zs)", "\xE3\x80\x80", R"("\u{3000}")"},
        {"line separator U+2028 (Zl)", "\xE2\x80\xA8", R"("\u{2028}")"},
        {"private use U+E000 (Co)", "\xEE\x80\x80", R"("\u{e000}")"},
        {"unassigned U+0378 (Cn)", "\xCD\xB8", R"("\u{378}")"},
        {"noncharacter U+10FFFF (Cn)", "\xF4\x8F\xBF\xBF", R"("\u{10ffff}")"},
        {"variation selector U+FE0F (Grapheme_Extend)", "\xE2\x9D\xA4\xEF\xB8\x8F",
         "\"\xE2\x9D\xA4\\u{fe0f}\""},
        {"emoji stays", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"CJK ideograph from a First/Last block stays", "\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
        {"CJK Extension B ideograph stays", "\xF0\xA0\x80\x80", "\"\xF0\xA0\x80\x80\""},
        {"Hangul syllable stays", "\xEA\xB0\x81", "\"\xEA\xB0\x81\""},
        {"invalid byte",
         "a\xFF"
         "b",
         R"("a\xffb")"},
        {"truncated sequence at the end", "a\xE2\x82", R"("a\xe2\x82")"},
        {"truncated sequence before ASCII", "\xE2\x82z", R"("\xe2\x82z")"},
        {"encoded surrogate", "\xED\xA0\x80", R"("\xed\xa0\x80")"},
    };
    for (const QuotedCase& c : cases) {
        EXPECT_EQ(zelk::quoted(c.input), c.expected) << c.what;
    }
}

// The two properties are independent: U+0300 has both, U+200C extends a grapheme without being
// printable, and U+0020 is only printable.
struct PropertyCase {
    char32_t code_point;
    bool printable;
    bool grapheme_extend;
};

TEST(UnicodeProperties, RangeEdgesAndBlocks) {
    // Neighbouring values pin the range edges: 0x036F still extends and 0x0370 does not, 0xE01EF
    // is printable and 0xE01F0 is not. 0x110000 lies past the last code point and must get false
    // from both functions.
    const PropertyCase cases[] = {
        {0x0000, false, false},   {0x001F, false, false},  {0x0020, true, false},
        {0x007E, true, false},    {0x007F, false, false},  {0x00A0, false, false},
        {0x00A1, true, false},    {0x0300, true, true},    {0x036F, true, true},
        {0x0370, true, false},    {0x200C, false, true},   {0x3400, true, false},
        {0x4DBF, true, false},    {0xAC00, true, false},   {0xD7A3, true, false},
        {0xD800, false, false},   {0xDFFF, false, false},  {0xE000, false, false},
        {0xF8FF, false, false},   {0xFFFD, true, false},   {0xFFFE, false, false},
        {0x20000, true, false},   {0x2A6DF, true, false},  {0xE0100, true, true},
        {0xE01EF, true, true},    {0xE01F0, false, false}, {0x10FFFD, false, false},
        {0x110000, false, false},
    };
    for (const PropertyCase& c : cases) {
        // The cast gives the stream an integer, which std::hex then prints as the usual code point
        // number.
        EXPECT_EQ(zelk::detail::unicode::is_printable(c.code_point), c.printable)
            << std::hex << "U+" << static_cast<unsigned long>(c.code_point);
        EXPECT_EQ(zelk::detail::unicode::is_grapheme_extend(c.code_point), c.grapheme_extend)
            << std::hex << "U+" << static_cast<unsigned long>(c.code_point);
    }
}

} // namespace
