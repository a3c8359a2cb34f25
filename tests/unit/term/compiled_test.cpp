/*
 * Checks how parse_terminfo turns compiled terminfo bytes into names, booleans, numbers and
 * strings, and which message it gives for input it rejects. Many tests share one sample:
 * sample_file() builds the bytes and sample_entry() states by hand what they parse to, so the two
 * must be changed together. parse() feeds bytes through an in-memory reader, while two tests bring
 * their own readers to see where reading stops and how a read error is passed on. The malformed
 * cases each alter a copy of the sample and compare the complete error text. Small hand-built
 * files cover absent values and unusual counts.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "term/terminfo/parser/compiled.hpp"
#include "term_support.hpp"

namespace {

using term_test::CompiledFile;
using term_test::kMagic16;
using term_test::kMagic32;
using zelk::detail::term::MemoryReader;
using zelk::detail::term::parse_terminfo;
using zelk::detail::term::TerminfoEntry;

zelk::detail::term::Result<TerminfoEntry> parse(const std::string& bytes) {
    MemoryReader reader(bytes);
    return parse_terminfo(reader);
}

// Success comes back as a marker text, so a malformed case that parses after all shows up as a
// plain mismatch with the expected message.
std::string parse_error(const std::string& bytes) {
    auto result = parse(bytes);
    return result ? std::string("<parsed>") : result.error();
}

/// A small but complete description: names, a boolean, numbers and strings, laid out
/// as the compiler lays them out, followed by an extended section.
CompiledFile sample_file(std::uint16_t magic = kMagic16) {
    CompiledFile file;
    file.magic = magic;
    file.names = "zt|zelk test terminal";
    file.booleans = {0, 1, 0, 0, 1}; // am, xenl
    file.numbers.assign(15, 0xFFFF);
    file.numbers[0] = 80;  // cols
    file.numbers[13] = 8;  // colors
    file.numbers[14] = 64; // pairs
    // 361 entries give positions 0 to 360, just enough for setab, the last one set below. 0xFFFF
    // marks a capability as absent, so the untouched positions add nothing to the parsed entry.
    file.offsets.assign(361, 0xFFFF);
    // The explicit lengths keep the NUL that ends each string; a plain C string would lose it. The
    // pieces take 2, 5, 10 and 10 bytes, so they start at 0, 2, 7 and 17, the offsets stored
    // below, and the table is 27 bytes long. Changing a piece moves the offsets of those after it.
    file.table = std::string("\a\0", 2) + std::string("\x1b[0m\0", 5) +
                 std::string("\x1b[3%p1%dm\0", 10) + std::string("\x1b[4%p1%dm\0", 10);
    file.offsets[1] = 0;    // bell
    file.offsets[39] = 2;   // sgr0
    file.offsets[359] = 7;  // setaf
    file.offsets[360] = 17; // setab
    file.trailer = std::string("\x01\x00\x02\x00extended", 12);
    return file;
}

TerminfoEntry sample_entry() {
    TerminfoEntry entry;
    entry.names = {"zt", "zelk test terminal"};
    // Only capabilities that are set appear: the false booleans and the absent numbers and strings
    // of the sample have no key at all.
    entry.booleans = {{"am", true}, {"xenl", true}};
    entry.numbers = {{"cols", 80}, {"colors", 8}, {"pairs", 64}};
    entry.strings = {
        {"bell", "\a"}, {"sgr0", "\x1b[0m"}, {"setaf", "\x1b[3%p1%dm"}, {"setab", "\x1b[4%p1%dm"}};
    return entry;
}

TEST(CapabilityTables, HaveTheStandardSizesAndKeyPositions) {
    using zelk::detail::term::boolean_keys;
    using zelk::detail::term::number_keys;
    using zelk::detail::term::string_keys;
    // The sizes are asserted first, so a short table ends the test before the fixed positions
    // below index past its end. They are also the limits that the malformed cases exceed by one:
    // 45 booleans, 40 numbers and 415 offsets.
    ASSERT_EQ(boolean_keys().size(), 44U);
    ASSERT_EQ(number_keys().size(), 39U);
    ASSERT_EQ(string_keys().size(), 414U);
    EXPECT_EQ(number_keys()[13], "colors");
    EXPECT_EQ(string_keys()[1], "bell");
    EXPECT_EQ(string_keys()[39], "sgr0");
    EXPECT_EQ(string_keys()[131], "sgr");
    EXPECT_EQ(string_keys()[297], "op");
    EXPECT_EQ(string_keys()[359], "setaf");
    EXPECT_EQ(string_keys()[360], "setab");
    EXPECT_EQ(string_keys()[413], "box1");
    // Keys are unique within each table, so no position can shadow another.
    for (auto keys : {boolean_keys(), number_keys(), string_keys()}) {
        // Sorting a copy brings equal keys next to each other, which is what adjacent_find needs
        // to notice a duplicate.
        std::vector<std::string_view> sorted(keys.begin(), keys.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    }
}

// The absent numbers are 0xFFFF in both files, so the one expected entry also shows that this
// marker keeps its meaning when numbers are 32 bits wide.
TEST(CompiledParser, ReadsBothNumberWidths) {
    for (auto magic : {kMagic16, kMagic32}) {
        auto result = parse(sample_file(magic).bytes());
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result.value(), sample_entry()) << "magic " << magic;
    }
}

TEST(CompiledParser, ReadsNothingAfterTheStringTable) {
    // The reader fails any read that reaches past the legacy sections.
    class BoundedReader final : public zelk::detail::term::ByteReader {
    public:
        BoundedReader(std::string_view bytes, std::size_t limit) : bytes_(bytes), limit_(limit) {}
        zelk::detail::IoResult<std::size_t> read(char* buffer, std::size_t size) override {
            // A read of zero bytes is let through even at the limit, since it asks for nothing.
            if (size > 0 && position_ >= limit_) {
                return zelk::detail::IoError::custom(zelk::detail::IoErrorKind::Other,
                                                     "read past the table");
            }
            // A read that starts before the limit is cut to what remains, and only a further one
            // gets the error. The copy is not checked against the size of the bytes, so the limit
            // must not exceed it.
            const std::size_t n = std::min(size, limit_ - position_);
            std::memcpy(buffer, bytes_.data() + position_, n);
            position_ += n;
            return n;
        }

    private:
        std::string_view bytes_;
        std::size_t limit_;
        std::size_t position_ = 0;
    };
    const auto file = sample_file();
    // The reader keeps only a view, so the bytes need a named variable that outlives it.
    const auto bytes = file.bytes();
    // Without bytes behind the string table there would be nothing to read too far into, and the
    // test would pass without proving anything.
    ASSERT_GT(bytes.size(), file.legacy_size());
    BoundedReader reader(bytes, file.legacy_size());
    auto result = parse_terminfo(reader);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value(), sample_entry());
}

TEST(CompiledParser, PassesOnTheReadersError) {
    class BrokenReader final : public zelk::detail::term::ByteReader {
    public:
        zelk::detail::IoResult<std::size_t> read(char*, std::size_t) override {
            return zelk::detail::IoError::custom(zelk::detail::IoErrorKind::Other,
                                                 "device unplugged");
        }
    };
    BrokenReader reader;
    auto result = parse_terminfo(reader);
    ASSERT_FALSE(result);
    // Searches for the reader's text instead of comparing the whole message, so the parser may add
    // words around it.
    EXPECT_NE(result.error().find("device unplugged"), std::string::npos) << result.error();
}

TEST(CompiledParser, FailsCleanlyAtEveryTruncation) {
    for (auto magic : {kMagic16, kMagic32}) {
        const auto file = sample_file(magic);
        const auto bytes = file.bytes();
        // Each proper prefix is tried. Below legacy_size() some needed section is cut and parsing
        // must fail; from there on only the trailer is shortened, so the result must equal that of
        // the whole file.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            auto result = parse(bytes.substr(0, length));
            if (length < file.legacy_size()) {
                EXPECT_FALSE(result) << "prefix of " << length << " bytes parsed";
            } else {
                ASSERT_TRUE(result) << length << ": " << result.error();
                EXPECT_EQ(result.value(), sample_entry());
            }
        }
    }
}

struct MalformedCase {
    const char* what;
    CompiledFile file;
    const char* message;
};

// Lets GoogleTest name the failing parameter by its title.
std::ostream& operator<<(std::ostream& os, const MalformedCase& c) {
    return os << c.what;
}

/// The sample file with one change applied.
template <class Change>
CompiledFile changed(Change change, std::uint16_t magic = kMagic16) {
    // Each call builds a new sample, so changes never carry over from one case to another. Setting
    // a size or count field leaves the section's data as it is, which is how a header that
    // disagrees with its contents is made.
    auto file = sample_file(magic);
    change(file);
    return file;
}

class RejectsMalformedFile : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(RejectsMalformedFile, WithItsMessage) {
    // The whole text must match, down to the two spaces before ">=" in the length message.
    EXPECT_EQ(parse_error(GetParam().file.bytes()), GetParam().message);
}

// The magic number is reported in octal: 0x1234 is 4660, written 11064, and 0x1A01 is 6657,
// written 15001.
INSTANTIATE_TEST_SUITE_P(
    Checks, RejectsMalformedFile,
    ::testing::Values(
        MalformedCase{"bad magic", changed([](CompiledFile& f) { f.magic = 0x1234; }),
                      "invalid magic number, found 11064"},
        MalformedCase{"byte-swapped magic", changed([](CompiledFile& f) { f.magic = 0x1A01; }),
                      "invalid magic number, found 15001"},
        MalformedCase{"names size -2", changed([](CompiledFile& f) { f.names_size = -2; }),
                      "incompatible file: length fields must be  >= -1"},
        // Each field is checked as it is read: a later -2 wins over an earlier 0.
        MalformedCase{"table size -2 after names size 0", changed([](CompiledFile& f) {
                          f.names_size = 0;
                          f.table_size = -2;
                      }),
                      "incompatible file: length fields must be  >= -1"},
        MalformedCase{"names size 0", changed([](CompiledFile& f) { f.names_size = 0; }),
                      "incompatible file: names field must be at least 1 byte wide"},
        MalformedCase{"names size -1 counts as 0",
                      changed([](CompiledFile& f) { f.names_size = -1; }),
                      "incompatible file: names field must be at least 1 byte wide"},
        MalformedCase{"45 booleans before 40 numbers", changed([](CompiledFile& f) {
                          // Both counts are one above their limit, and the expected message names
                          // the booleans, which pins the order of the checks.
                          f.boolean_count = 45;
                          f.number_count = 40;
                      }),
                      "incompatible file: more booleans than expected"},
        MalformedCase{"45 booleans, 32-bit numbers",
                      changed([](CompiledFile& f) { f.boolean_count = 45; }, kMagic32),
                      "incompatible file: more booleans than expected"},
        MalformedCase{"40 numbers before 415 offsets", changed([](CompiledFile& f) {
                          // The same kind of pair for the next step: numbers are reported ahead of
                          // string offsets.
                          f.number_count = 40;
                          f.offset_count = 415;
                      }),
                      "incompatible file: more numbers than expected"},
        MalformedCase{"415 string offsets", changed([](CompiledFile& f) { f.offset_count = 415; }),
                      "incompatible file: more string offsets than expected"},
        MalformedCase{"invalid UTF-8 name",
                      changed([](CompiledFile& f) { f.names = "zt|bad\xC3("; }), "input not utf-8"},
        MalformedCase{"overlong UTF-8 name", changed([](CompiledFile& f) { f.names = "\xC0\xAF"; }),
                      "input not utf-8"},
        MalformedCase{"names section longer than the file", changed([](CompiledFile& f) {
                          // 32000 is still positive as a signed 16-bit length, so it passes the
                          // length checks and the error comes only when the bytes run out.
                          f.names_size = 32000;
                          f.booleans.clear();
                          f.numbers.clear();
                          f.offsets.clear();
                          f.table.clear();
                          f.trailer.clear();
                      }),
                      "end of file"},
        MalformedCase{"names not terminated by NUL", changed([](CompiledFile& f) {
                          // The declared 21 bytes cover the text alone, so the section ends on its
                          // last letter instead of a NUL.
                          f.names_size = static_cast<std::int16_t>(f.names.size());
                      }),
                      "incompatible file: missing null terminator for names section"},
        MalformedCase{"string without NUL", changed([](CompiledFile& f) {
                          f.table = "\x1b[3%p1%dm";
                          // The sample's offsets no longer suit this 9-byte table; setab's 17, for
                          // one, would lie beyond it. All are reset to absent, leaving setaf at 0
                          // as the only string to look up.
                          f.offsets.assign(360, 0xFFFF);
                          f.offsets[359] = 0;
                      }),
                      "invalid file: missing NUL in string_table"},
        MalformedCase{"string whose NUL lies past the declared size", changed([](CompiledFile& f) {
                          // setab starts at 17 and its NUL is byte 26. A declared size of 26
                          // covers bytes 0 to 25, so the search must stop before that NUL.
                          f.table_size = static_cast<std::int16_t>(f.table.size() - 1);
                      }),
                      "invalid file: missing NUL in string_table"},
        MalformedCase{"offset at the end of the table", changed([](CompiledFile& f) {
                          // An offset of 27 equals the table size: it counts as a string with no
                          // NUL, not as one beyond the table, which the next case covers with
                          // 4000. Position 297 is op, absent in the sample, so no other string is
                          // disturbed.
                          f.offsets[297] = static_cast<std::uint16_t>(f.table.size());
                      }),
                      "invalid file: missing NUL in string_table"},
        MalformedCase{"offset beyond the table",
                      changed([](CompiledFile& f) { f.offsets[297] = 4000; }),
                      "invalid file: string offset beyond string_table"},
        MalformedCase{"table shorter than declared", changed([](CompiledFile& f) {
                          f.table_size = 200;
                          // 150 is inside the declared 200 bytes though the table holds only 27,
                          // so the failure has to come from the short read and not from the
                          // offset.
                          f.offsets[297] = 150;
                          f.trailer.clear();
                      }),
                      "end of file"},
        MalformedCase{"booleans cut short", changed([](CompiledFile& f) {
                          // Only 5 of the 30 booleans exist. The later sections are emptied
                          // because their bytes would otherwise be taken for the missing 25.
                          f.boolean_count = 30;
                          f.numbers.clear();
                          f.offsets.clear();
                          f.table.clear();
                          f.trailer.clear();
                      }),
                      "end of file"}));

TEST(CompiledParser, EmptyInputEndsTheFile) {
    EXPECT_EQ(parse_error(""), "end of file");
}

TEST(CompiledParser, EntersOnlyWhatTheFileDefines) {
    CompiledFile file;
    file.names = "single";
    // Only the value 1 enters a boolean; the 2 for am is left out just like a 0.
    file.booleans = {1, 2, 0, 1}; // bw true, am neither, xhp true
    // 0xFFFF leaves cols out, but 0xFFFE is an ordinary unsigned number, 65534, and 0 is kept as a
    // value of lines.
    file.numbers = {0xFFFF, 0xFFFE, 0};
    // Offsets treat the two markers differently: 0xFFFE still enters cbt, while 0xFFFF leaves bell
    // out. Offset 0 is a real position and gives cr.
    file.offsets = {0xFFFE, 0xFFFF, 0};
    file.table = std::string("\r\0", 2);
    auto result = parse(file.bytes());
    ASSERT_TRUE(result) << result.error();
    TerminfoEntry expected;
    expected.names = {"single"};
    expected.booleans = {{"bw", true}, {"xhp", true}};
    expected.numbers = {{"it", 65534}, {"lines", 0}};
    expected.strings = {{"cbt", ""}, {"cr", "\r"}};
    EXPECT_EQ(result.value(), expected);
}

TEST(CompiledParser, OnlyFFFFMarksAnAbsent32BitNumber) {
    CompiledFile file;
    file.magic = kMagic32;
    // Position 1, it, holds 0xFFFF and is missing from the result, while 0xFFFFFFFF is kept as
    // 4294967295. 0x10000 is the first value that 16 bits cannot hold.
    file.numbers = {0xFFFFFFFF, 0xFFFF, 0x10000, 0xFFFFFFFE};
    auto result = parse(file.bytes());
    ASSERT_TRUE(result) << result.error();
    const std::map<std::string, std::uint32_t, std::less<>> expected = {
        {"cols", 4294967295U}, {"lines", 65536}, {"lm", 4294967294U}};
    EXPECT_EQ(result.value().numbers, expected);
}

TEST(CompiledParser, NamesKeepEmptyPiecesInOrder) {
    CompiledFile file;
    // Three separators make four pieces; the empty one in the middle and the one after the last
    // separator both stay.
    file.names = "a||b|";
    auto result = parse(file.bytes());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value().names, (std::vector<std::string>{"a", "", "b", ""}));
}

TEST(CompiledParser, NoStringOffsetsMeansNothingMoreIsRead) {
    CompiledFile file;
    file.table_size = 500; // declared, but never read since there are no offsets
    auto result = parse(file.bytes());
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result.value().strings.empty());
}

TEST(CompiledParser, CountsOfMinusOneReadAsZero) {
    CompiledFile file;
    // -1 is the lowest value the length check accepts, as -2 is rejected above. It is harmless for
    // these four fields, whereas a names size of -1 also counts as 0 but fails because names need
    // at least one byte.
    file.boolean_count = -1;
    file.number_count = -1;
    file.offset_count = -1;
    file.table_size = -1;
    auto result = parse(file.bytes());
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result.value().booleans.empty());
    EXPECT_TRUE(result.value().numbers.empty());
    EXPECT_TRUE(result.value().strings.empty());
}

} // namespace
