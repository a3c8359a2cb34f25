// Parsing real compiled descriptions: the installed database, and fixtures compiled at
// test time, compared position by position with the C-source dump infocmp makes of
// the same files.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "term/terminfo/parser/compiled.hpp"
#include "term/terminfo/searcher.hpp"
#include "term_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using zelk::detail::term::MemoryReader;
using zelk::detail::term::parse_terminfo;
using zelk::detail::term::TerminfoEntry;

// The order matters where a test wants a single copy of an entry: the first directory that has it
// wins. When all entries are gathered, the same name may turn up once per directory.
constexpr const char* kDatabaseDirectories[] = {"/etc/terminfo", "/lib/terminfo",
                                                "/usr/share/terminfo"};

/// Every compiled description installed on the machine.
std::vector<fs::path> installed_descriptions() {
    std::vector<fs::path> files;
    for (const char* directory : kDatabaseDirectories) {
        // The error_code overloads keep a missing or unreadable directory from throwing: it ends
        // the walk of that directory, what was found so far stays in the list, and the next
        // directory is tried.
        std::error_code error;
        for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error)) {
            // Only files inside a one-letter or hexadecimal subdirectory are entries.
            if (it.depth() == 1 && it->is_regular_file()) {
                // Depth counts from 0 for the directory's direct children, so
                // /usr/share/terminfo/x/xterm is at depth 1. The file test follows symbolic links,
                // so an alias that links to another entry is listed as well.
                files.push_back(it->path());
            }
        }
    }
    return files;
}

zelk::detail::term::Result<TerminfoEntry> parse_bytes(const std::string& bytes) {
    MemoryReader reader(bytes);
    return parse_terminfo(reader);
}

/// Where the legacy sections of a compiled file end, from its header.
std::size_t legacy_size(const std::string& bytes) {
    // Reads a signed 16-bit little-endian header field, with a negative one counted as 0: bytes 50
    // 00 (hex) give 80, FF FF gives -1 and so 0. The unsigned casts stop a byte of 0x80 or more
    // from sign-extending over its neighbour. The caller must pass at least the 12 header bytes.
    const auto field = [&](std::size_t at) {
        const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
        return v < 0 ? std::size_t{0} : static_cast<std::size_t>(v);
    };
    // The second magic byte tells the widths apart: 1A 01 opens a file with 16-bit numbers, 1E 02
    // one with 32-bit numbers.
    const bool wide = static_cast<unsigned char>(bytes[1]) == 0x02;
    // Header, names and one byte per boolean come first, then a pad byte if needed so that the
    // numbers start at an even offset. With 43 name bytes and 38 booleans this is 93, padded to
    // 94; 15 wide numbers bring it to 154, and 100 string offsets to 354.
    std::size_t size = 12 + field(2) + field(4);
    size += size % 2;
    size += field(6) * (wide ? 4 : 2) + field(8) * 2;
    // The string table counts towards the size only if there are string offsets that can point
    // into it.
    return field(8) == 0 ? size : size + field(10);
}

TEST(InstalledDatabase, EveryEntryParses) {
    const auto files = installed_descriptions();
    if (files.empty()) {
        GTEST_SKIP() << "no terminfo database on this machine";
    }
    for (const auto& file : files) {
        auto result = parse_bytes(read_file(file.string()));
        // A fatal check, because the next line takes the value out of the result. The first entry
        // that fails to parse therefore ends the run and is named in the message.
        ASSERT_TRUE(result) << file << ": " << result.error();
        EXPECT_FALSE(result.value().names.front().empty()) << file;
    }
}

TEST(InstalledDatabase, TruncatedFilesFailCleanly) {
    // One file of each number width, if installed.
    int checked = 0;
    for (const char* name : {"x/xterm-256color", "v/vt100"}) {
        std::string bytes;
        for (const char* directory : kDatabaseDirectories) {
            const auto path = fs::path(directory) / name;
            if (fs::exists(path)) {
                bytes = read_file(path.string());
                break;
            }
        }
        // Covers a name found in none of the directories, where bytes is still empty, and a file
        // too short for the header fields that legacy_size reads.
        if (bytes.size() < 12) {
            continue;
        }
        ++checked;
        auto full = parse_bytes(bytes);
        ASSERT_TRUE(full) << name << ": " << full.error();
        const std::size_t legacy = legacy_size(bytes);
        // Without this bound the cuts below could pass the end of the file, where substr returns
        // the whole of it, and a complete file would be reported as a truncated one that parsed.
        ASSERT_LE(legacy, bytes.size());
        // Everything the parser reads lies before `legacy`: cut there, the file still
        // gives the same entry; cut anywhere earlier, it is rejected.
        auto whole = parse_bytes(bytes.substr(0, legacy));
        ASSERT_TRUE(whole) << name << ": " << whole.error();
        EXPECT_EQ(whole.value(), full.value()) << name;
        // Starts at the empty input and stops one byte short of the legacy size, the cut that was
        // just shown to parse, so each section boundary and each byte between them is tried as an
        // end of file.
        for (std::size_t length = 0; length < legacy; ++length) {
            auto result = parse_bytes(bytes.substr(0, length));
            ASSERT_FALSE(result) << name << " cut to " << length << " bytes parsed";
        }
    }
    // One of the two files is enough for the test to count; it is reported as skipped only when
    // neither was checked.
    if (checked == 0) {
        GTEST_SKIP() << "neither xterm-256color nor vt100 is installed";
    }
}

/// One description as infocmp dumps it in C source: per position of each section,
/// the value or nothing (absent), and whether it is marked cancelled.
struct Dump {
    std::vector<std::string> names;
    // Booleans and numbers stay as the C tokens of the dump, such as TRUE, 80 or ABSENT_NUMERIC,
    // and are interpreted during the comparison.
    std::vector<std::string> booleans;
    std::vector<std::string> numbers;
    /// Decoded string values; absent and cancelled ones as the markers below.
    std::vector<std::string> strings;
};

// An empty string is a possible value, so absence needs a marker of its own, and the leading
// control byte keeps it apart from ordinary text. The "<" also ends the hex escape: a letter from
// a to f in its place would be read as another hex digit.
constexpr const char* kAbsent = "\x01<absent>";
constexpr const char* kCancelled = "\x01<cancelled>";

/// Decodes the C string literals of one line ("..." pieces, concatenated).
std::string c_literal(const std::string& line) {
    std::string out;
    bool inside = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!inside) {
            // Text outside the quotes is dropped, the opening quote included, so a declaration can
            // be passed in whole and adjacent literals run together.
            inside = c == '"';
            continue;
        }
        if (c == '"') {
            inside = false;
        } else if (c != '\\') {
            out += c;
        } else if (line[i + 1] >= '0' && line[i + 1] <= '7') {
            // An octal escape takes at most three digits, as in C: \0331 gives byte 27 (0, then 3,
            // then 3 * 8 + 3) followed by the character 1. The index stops on the last digit used,
            // and the outer loop steps past it.
            int value = 0;
            for (int digits = 0; digits < 3 && line[i + 1] >= '0' && line[i + 1] <= '7'; ++digits) {
                value = value * 8 + (line[++i] - '0');
            }
            out += static_cast<char>(value);
        } else {
            const char e = line[++i];
            // The two strings are parallel: the letter at one position stands for the control
            // character at the same position in the other. An escaped character not listed, such
            // as a quote or a backslash, stands for itself.
            const std::string from = "ntrbfav";
            const std::string to = "\n\t\r\b\f\a\v";
            const auto at = from.find(e);
            out += at == std::string::npos ? e : to[at];
        }
    }
    return out;
}

/// Runs `infocmp -E` on one entry of a database directory and reads its dump.
std::optional<Dump> infocmp_dump(const std::string& directory, const std::string& name,
                                 const TempDir& scratch) {
    // Each call overwrites the same scratch file, so the dump is read in full before the function
    // returns.
    const std::string out = scratch / "dump.c";
    const std::string command =
        "infocmp -E -A '" + directory + "' '" + name + "' > '" + out + "' 2>/dev/null";
    // A non-zero status covers both a missing program and an entry it can't read. The caller gets
    // no dump and reports the failure itself.
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    std::istringstream in(read_file(out));
    Dump dump;
    std::map<std::string, std::string> variables;
    // The array whose elements are being read, or null between arrays. It decides whether a line
    // is taken as an element or as a string variable's declaration.
    std::vector<std::string>* section = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        // The alias and array headers are tested before the general "static char" branch, as the
        // alias line would otherwise be stored as a string variable and the names lost.
        if (line.find("_alias_data[]") != std::string::npos) {
            std::string names = c_literal(line);
            std::size_t start = 0;
            // Splits at each bar: "zt16|zelk sixteen-bit fixture" gives "zt16" here, and the rest
            // is added after the loop. A list without a bar is added whole.
            for (std::size_t bar; (bar = names.find('|', start)) != std::string::npos;
                 start = bar + 1) {
                dump.names.push_back(names.substr(start, bar - start));
            }
            dump.names.push_back(names.substr(start));
        } else if (line.find("_bool_data[]") != std::string::npos) {
            section = &dump.booleans;
        } else if (line.find("_number_data[]") != std::string::npos) {
            section = &dump.numbers;
        } else if (line.find("_string_data[]") != std::string::npos) {
            section = &dump.strings;
        } else if (line.rfind("};", 0) == 0) {
            section = nullptr;
        } else if (section == nullptr && line.rfind("static char ", 0) == 0) {
            // static char NAME [] = "...";
            const std::size_t name_start = std::strlen("static char ");
            const std::size_t name_end = line.find_first_of(" [", name_start);
            const std::size_t equals = line.find('=', name_end);
            variables[line.substr(name_start, name_end - name_start)] =
                c_literal(line.substr(equals));
        } else if (section != nullptr && line.find("*/") != std::string::npos) {
            // \t/*  12: name  */\tVALUE,
            std::string value = line.substr(line.find("*/") + 2);
            // Reduces "\tVALUE," to "VALUE". The comma is required, since erase throws on a
            // position past the end, and the elements are plain tokens that contain no comma
            // themselves.
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find(','));
            if (section == &dump.strings) {
                // A string element is a marker or the name of a variable, so the declarations must
                // come before the array in the dump. A name not seen yet makes at() throw instead
                // of passing as an empty value.
                value = value == "ABSENT_STRING"      ? kAbsent
                        : value == "CANCELLED_STRING" ? kCancelled
                                                      : variables.at(value);
            }
            // Absent values are added too, so the index in the vector remains the capability's
            // position in its section.
            section->push_back(value);
        }
    }
    return dump;
}

/// The two-character pairs of an acsc value, sorted.
std::string sorted_pairs(const std::string& value) {
    std::vector<std::string> pairs;
    // "qxlkmj" is cut into qx, lk and mj and comes back as "lkmjqx". With an odd length the last
    // character forms a piece of its own, so it still takes part in the comparison.
    for (std::size_t i = 0; i < value.size(); i += 2) {
        pairs.push_back(value.substr(i, 2));
    }
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& pair : pairs) {
        out += pair;
    }
    return out;
}

/// Compares a parsed entry with infocmp's view of the same file, position by position,
/// so the comparison does not depend on what the capabilities are called.
void expect_matches_dump(const TerminfoEntry& entry, const Dump& dump, bool wide_numbers,
                         const std::string& label) {
    EXPECT_EQ(entry.names, dump.names) << label;
    // The sizes are checked first because the loops below use one index for both the dump and the
    // key tables. A fatal failure here leaves this helper but not the test that called it.
    ASSERT_EQ(dump.booleans.size(), zelk::detail::term::boolean_keys().size()) << label;
    ASSERT_EQ(dump.numbers.size(), zelk::detail::term::number_keys().size()) << label;
    ASSERT_EQ(dump.strings.size(), zelk::detail::term::string_keys().size()) << label;
    for (std::size_t i = 0; i < dump.booleans.size(); ++i) {
        const auto key = zelk::detail::term::boolean_keys()[i];
        // Presence of the key is what counts: any token other than TRUE, a cancelled one included,
        // requires that the entry has no such key.
        EXPECT_EQ(entry.booleans.contains(key), dump.booleans[i] == "TRUE") << label << " " << key;
    }
    for (std::size_t i = 0; i < dump.numbers.size(); ++i) {
        const auto key = zelk::detail::term::number_keys()[i];
        const auto found = entry.numbers.find(key);
        const std::string& theirs = dump.numbers[i];
        if (theirs == "ABSENT_NUMERIC") {
            // The 32-bit format stores an absent number as all ones, which is entered.
            if (found != entry.numbers.end()) {
                // With 16-bit numbers an absent one must have no entry at all, so merely finding
                // the key is a failure there.
                EXPECT_TRUE(wide_numbers) << label << " " << key;
                EXPECT_EQ(found->second, 0xFFFFFFFFU) << label << " " << key;
            }
        } else if (theirs == "CANCELLED_NUMERIC") {
            // Fatal, since the next line dereferences the iterator. A cancelled number is stored
            // as -2 and read as unsigned in the file's own width: 65534 for 16 bits, 4294967294
            // for 32.
            ASSERT_NE(found, entry.numbers.end()) << label << " " << key;
            EXPECT_EQ(found->second, wide_numbers ? 0xFFFFFFFEU : 0xFFFEU) << label << " " << key;
        } else {
            ASSERT_NE(found, entry.numbers.end()) << label << " " << key;
            EXPECT_EQ(std::to_string(found->second), theirs) << label << " " << key;
        }
    }
    for (std::size_t i = 0; i < dump.strings.size(); ++i) {
        const auto key = zelk::detail::term::string_keys()[i];
        const auto found = entry.strings.find(key);
        if (dump.strings[i] == kAbsent) {
            EXPECT_EQ(found, entry.strings.end()) << label << " " << key;
        } else {
            ASSERT_NE(found, entry.strings.end()) << label << " " << key;
            // A cancelled string must be present but empty, unlike an absent one, which must have
            // no key.
            std::string expected = dump.strings[i] == kCancelled ? "" : dump.strings[i];
            std::string actual = found->second;
            if (key == "acsc") {
                // infocmp lists the character pairs sorted; the file keeps their order.
                expected = sorted_pairs(expected);
                actual = sorted_pairs(actual);
            }
            EXPECT_EQ(actual, expected) << label << " " << key;
        }
    }
}

TEST(InstalledDatabase, EntriesMatchInfocmp) {
    if (!term_test::have_program("infocmp")) {
        GTEST_SKIP() << "infocmp is not installed";
    }
    auto files = installed_descriptions();
    if (files.empty()) {
        GTEST_SKIP() << "no terminfo database on this machine";
    }
    // A full database has thousands of entries: an even sample keeps this quick.
    constexpr std::size_t kSample = 40;
    // 2800 files give a step of 70 and so 40 entries; up to 79 files give a step of 1, so all are
    // checked. The lower bound of 1 matters below 40 files, where the division gives 0 and the
    // loop would never advance.
    const std::size_t step = std::max<std::size_t>(1, files.size() / kSample);
    TempDir scratch;
    for (std::size_t i = 0; i < files.size(); i += step) {
        const auto& file = files[i];
        const std::string bytes = read_file(file.string());
        auto parsed = parse_bytes(bytes);
        ASSERT_TRUE(parsed) << file << ": " << parsed.error();
        // infocmp wants the database root, two levels above the file: /usr/share/terminfo for
        // /usr/share/terminfo/x/xterm.
        const auto directory = file.parent_path().parent_path().string();
        auto dump = infocmp_dump(directory, file.filename().string(), scratch);
        ASSERT_TRUE(dump.has_value()) << "infocmp failed on " << file;
        expect_matches_dump(parsed.value(), *dump, static_cast<unsigned char>(bytes[1]) == 0x02,
                            file.string());
    }
}

/// Two fixtures in terminfo source form. A number above 32767 makes the compiler use
/// the 32-bit number format for that entry; the other keeps 16-bit numbers.
constexpr const char* kFixtureSource = "zt16|zelk sixteen-bit fixture,\n"
                                       "\tam, xenl,\n"
                                       "\tcols#80, colors#8,\n"
                                       "\tbel=^G, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm,\n"
                                       "\tsgr0=\\E[0m$<2>,\n"
                                       "zt32|zelk thirty-two-bit fixture,\n"
                                       "\tcolors#65536, pairs#100000,\n"
                                       "\tsetaf=\\E[38;5;%p1%dm, op=\\E[39m,\n";

// Compiles the fixture source into a private database before each test, so these tests need tic
// but no installed database. A skip or a fatal failure in SetUp keeps the test body from running.
class CompiledFixtures : public ::testing::Test {
protected:
    void SetUp() override {
        if (!term_test::have_program("tic")) {
            GTEST_SKIP() << "tic is not installed";
        }
        const std::string source = dir_.write("fixtures.src", kFixtureSource);
        const std::string command = "tic -o '" + database() + "' '" + source + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::string database() const { return dir_ / "db"; }

    /// Loads a fixture the way the harness does: by TERM, through the lookup.
    TerminfoEntry load(const std::string& term) const {
        // Both database settings name the fixture's directory, so the lookup is pointed at the
        // entries compiled here.
        zelk::detail::term::TerminfoEnvironment environment;
        environment.term = term;
        environment.terminfo = database();
        environment.terminfo_dirs = database();
        auto result = zelk::detail::term::load_terminfo(environment);
        if (!result) {
            // Fatal gtest assertions work only in functions returning void, so the failure is
            // recorded by hand and an empty entry returned. The calling test carries on with it.
            ADD_FAILURE() << term << " did not load";
            return {};
        }
        return std::move(result).value();
    }

    // Raw contents of a fixture, used to see which number format tic chose. If the lookup finds
    // nothing the result is empty, which the size checks in the two ReadsAsWritten tests report.
    std::string bytes(const std::string& term) const {
        auto path = zelk::detail::term::find_terminfo_file(term, {.terminfo = database()});
        return path ? read_file(*path) : std::string();
    }

    // gtest builds a new fixture object for each test, so the source, the database and the infocmp
    // dump are not shared between tests.
    TempDir dir_;
};

TEST_F(CompiledFixtures, SixteenBitEntryReadsAsWritten) {
    const std::string file = bytes("zt16");
    ASSERT_GE(file.size(), 2U);
    // Settles the format first; otherwise the comparison below could pass without having exercised
    // 16-bit numbers.
    ASSERT_EQ(file.substr(0, 2), std::string("\x1a\x01", 2)) << "fixture not in 16-bit format";
    TerminfoEntry expected;
    expected.names = {"zt16", "zelk sixteen-bit fixture"};
    expected.booleans = {{"am", true}, {"xenl", true}};
    expected.numbers = {{"cols", 80}, {"colors", 8}};
    // The source's bel is filed under the key "bell". tic has turned ^G and \E into single bytes,
    // while the parameter codes and the $<2> padding are still plain text.
    expected.strings = {{"bell", "\a"},
                        {"setaf", "\x1b[3%p1%dm"},
                        {"setab", "\x1b[4%p1%dm"},
                        {"sgr0", "\x1b[0m$<2>"}};
    // Compares the whole entry, so a capability that the source doesn't set fails the test just as
    // a missing one does.
    EXPECT_EQ(load("zt16"), expected);
}

TEST_F(CompiledFixtures, ThirtyTwoBitEntryReadsAsWritten) {
    const std::string file = bytes("zt32");
    ASSERT_GE(file.size(), 2U);
    ASSERT_EQ(file.substr(0, 2), std::string("\x1e\x02", 2)) << "fixture not in 32-bit format";
    const TerminfoEntry entry = load("zt32");
    EXPECT_EQ(entry.names, (std::vector<std::string>{"zt32", "zelk thirty-two-bit fixture"}));
    EXPECT_TRUE(entry.booleans.empty());
    EXPECT_EQ(entry.numbers.at("colors"), 65536U);
    EXPECT_EQ(entry.numbers.at("pairs"), 100000U);
    // The compiler stores the unused numbers before "pairs" as all ones, which this
    // format does not treat as absent.
    for (const auto& [key, value] : entry.numbers) {
        if (key != "colors" && key != "pairs") {
            EXPECT_EQ(value, 0xFFFFFFFFU) << key;
        }
    }
    // The comparator is part of the map's type, so it has to be the one entry.strings uses for the
    // comparison to compile.
    const std::map<std::string, std::string, std::less<>> strings = {{"setaf", "\x1b[38;5;%p1%dm"},
                                                                     {"op", "\x1b[39m"}};
    EXPECT_EQ(entry.strings, strings);
}

TEST_F(CompiledFixtures, MatchInfocmp) {
    if (!term_test::have_program("infocmp")) {
        GTEST_SKIP() << "infocmp is not installed";
    }
    for (const char* term : {"zt16", "zt32"}) {
        const std::string file = bytes(term);
        auto dump = infocmp_dump(database(), term, dir_);
        ASSERT_TRUE(dump.has_value()) << "infocmp failed on " << term;
        // Goes through the lookup, unlike the installed entries, which are parsed straight from
        // their bytes. The two fixtures make sure that both number widths are compared, whatever
        // the machine has installed.
        expect_matches_dump(load(term), *dump, static_cast<unsigned char>(file[1]) == 0x02, term);
    }
}

} // namespace
