/*
 * Checks how a terminal name becomes the path of a terminfo file and then a parsed entry, mostly
 * against throwaway directories filled by the tests. The first group pins the ordered directory
 * list derived from the environment values, the second the subdirectory layouts tried inside those
 * directories, and the last the loading, its error kinds and the built-in mintty entry.
 * Environment values travel in a struct, so a test sets them without changing the process
 * environment. The final test alone needs an installed entry and skips itself when there is none.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.hpp"
#include "support/temp_dir.hpp"
#include "term/terminfo/searcher.hpp"
#include "term_support.hpp"

namespace {

using term_test::CompiledFile;
using test_support::TempDir;
using zelk::detail::term::find_terminfo_file;
using zelk::detail::term::load_terminfo;
using zelk::detail::term::terminfo_directories;
using zelk::detail::term::TerminfoEnvironment;
using zelk::detail::term::TerminfoError;

// Expected in two roles: as the replacement for an empty TERMINFO_DIRS piece, and as one of the
// system directories listed when that variable is unset.
constexpr const char* kSystemDefault = "/usr/share/terminfo";

/// The path the lookup builds for a file in `dir`, with the platform's separators.
std::string in_dir(const TempDir& dir, const std::string& sub, const std::string& name) {
    // Expected paths are built with the platform's own join, because the tests compare whole
    // strings and a hard-coded slash would fail where the separator differs.
    return zelk::detail::platform::join_path(zelk::detail::platform::join_path(dir.str(), sub),
                                             name);
}
// For entries one level deeper, such as .terminfo/z/NAME under a home directory. The two
// subdirectories are joined first, then the shorter overload does the rest.
std::string in_dir(const TempDir& dir, const std::string& a, const std::string& b,
                   const std::string& name) {
    return in_dir(dir, zelk::detail::platform::join_path(a, b), name);
}

/// A minimal valid description named `name`.
std::string description(const std::string& name) {
    // The other sections stay empty, so their header counts are zero. For "zt-a" the result is 12
    // header bytes, 5 bytes of terminated name and 1 padding byte, 18 in all.
    CompiledFile file;
    file.names = name;
    return file.bytes();
}

TEST(TerminfoDirectories, TerminfoComesFirstThenEveryDirsPiece) {
    TerminfoEnvironment environment;
    environment.terminfo = "/first";
    // Splitting "::/d" gives two empty pieces and "/d". Both empty pieces turn into the default
    // directory, and the duplicate is kept rather than merged. The home directory is set as well,
    // to show that it drops out once this list is present.
    environment.terminfo_dirs = "::/d";
    environment.home = "/home/someone";
    EXPECT_EQ(terminfo_directories(environment),
              (std::vector<std::string>{"/first", kSystemDefault, kSystemDefault, "/d"}));
}

TEST(TerminfoDirectories, EmptyPiecesStandForTheDefaultDirectory) {
    struct Case {
        const char* dirs;
        std::vector<std::string> expected;
    };
    // The first row separates a variable that is set but empty from one that is unset: the empty
    // string still counts as one empty piece, so it yields the default directory alone and not the
    // home and system list.
    const Case cases[] = {
        {"", {kSystemDefault}},
        {"/a", {"/a"}},
        {"/a:", {"/a", kSystemDefault}},
        {":/a", {kSystemDefault, "/a"}},
        {"/a::/b", {"/a", kSystemDefault, "/b"}},
    };
    for (const auto& c : cases) {
        TerminfoEnvironment environment;
        environment.terminfo_dirs = c.dirs;
        EXPECT_EQ(terminfo_directories(environment), c.expected) << '"' << c.dirs << '"';
    }
}

TEST(TerminfoDirectories, WithoutDirsTheHomeAndSystemDirectories) {
    TerminfoEnvironment environment;
    environment.home = "/home/someone";
    EXPECT_EQ(terminfo_directories(environment),
              (std::vector<std::string>{
                  zelk::detail::platform::join_path("/home/someone", ".terminfo"), "/etc/terminfo",
                  "/lib/terminfo", kSystemDefault, "/boot/system/data/terminfo"}));
    // An unset home contributes no piece at all, so the list starts directly with the system
    // directories.
    environment.home.reset();
    EXPECT_EQ(terminfo_directories(environment).front(), "/etc/terminfo");
}

/// TERMINFO_DIRS is split at every colon, so a list of directories can only be
/// written when their paths have none (not so for drive-letter paths).
bool listable(std::initializer_list<const TempDir*> dirs) {
    for (const TempDir* dir : dirs) {
        if (dir->str().find(':') != std::string::npos) {
            return false;
        }
    }
    return true;
}

TEST(FindTerminfoFile, SearchesDirectoriesInOrder) {
    TempDir first;
    TempDir second;
    TempDir third;
    // The first directory is not checked, since it goes into the terminfo field, which is taken
    // whole and not split at colons.
    if (!listable({&second, &third})) {
        GTEST_SKIP() << "temporary paths contain a colon";
    }
    // zt-a exists in two directories and zt-b just in the last, so the lookups below show both
    // that the earlier match wins and that a directory lacking the entry does not end the search.
    second.write("z/zt-a", description("zt-a"));
    third.write("z/zt-a", description("zt-a"));
    third.write("z/zt-b", description("zt-b"));

    TerminfoEnvironment environment;
    environment.terminfo = first.str();
    // The leading directory that does not exist must be passed over without an error.
    environment.terminfo_dirs = "/does/not/exist:" + second.str() + ":" + third.str();
    EXPECT_EQ(find_terminfo_file("zt-a", environment), in_dir(second, "z", "zt-a"));
    EXPECT_EQ(find_terminfo_file("zt-b", environment), in_dir(third, "z", "zt-b"));
    EXPECT_EQ(find_terminfo_file("zt-c", environment), std::nullopt);

    // Adding the file after earlier lookups of the same name also shows that a previous answer is
    // not reused: the new file in the terminfo directory takes over at once.
    first.write("z/zt-b", description("zt-b"));
    EXPECT_EQ(find_terminfo_file("zt-b", environment), in_dir(first, "z", "zt-b"));
}

TEST(FindTerminfoFile, FallsBackToTheHexadecimalLayout) {
    TempDir db;
    TerminfoEnvironment environment;
    environment.terminfo = db.str();

    // The character x has the code 0x78, hence the directory "78".
    db.write("78/xzt", description("xzt"));
    EXPECT_EQ(find_terminfo_file("xzt", environment), in_dir(db, "78", "xzt"));
    // Within one directory the character's own subdirectory wins.
    db.write("x/xzt", description("xzt"));
    EXPECT_EQ(find_terminfo_file("xzt", environment), in_dir(db, "x", "xzt"));

    // A character beyond ASCII names its directory by its UTF-8 bytes or its code point.
    db.write("e9/\xC3\xA9zt", description("\xC3\xA9zt"));
    // U+00E9 is C3 A9 in UTF-8. The fallback directory is named by the whole code point, "e9", and
    // not by the first byte, which would give "c3".
    EXPECT_EQ(find_terminfo_file("\xC3\xA9zt", environment), in_dir(db, "e9", "\xC3\xA9zt"));
    db.write("\xC3\xA9/\xC3\xA9zt", description("\xC3\xA9zt"));
    // Both layouts now exist for this name, and the directory named by the character itself is
    // preferred, as with x above.
    EXPECT_EQ(find_terminfo_file("\xC3\xA9zt", environment), in_dir(db, "\xC3\xA9", "\xC3\xA9zt"));
}

TEST(FindTerminfoFile, AnEarlierDirectoryWinsEvenInTheHexadecimalLayout) {
    TempDir first;
    TempDir second;
    // The first directory has just the hexadecimal form and the second just the character form.
    // Expecting the first means both layouts are tried in one directory before the search moves to
    // the next; trying one layout across all directories would pick the second.
    first.write("78/xzt", description("xzt"));
    second.write("x/xzt", description("xzt"));
    if (!listable({&first, &second})) {
        GTEST_SKIP() << "temporary paths contain a colon";
    }
    TerminfoEnvironment environment;
    environment.terminfo_dirs = first.str() + ":" + second.str();
    EXPECT_EQ(find_terminfo_file("xzt", environment), in_dir(first, "78", "xzt"));
}

TEST(FindTerminfoFile, HomeDirectoryIsSearchedOnlyWithoutDirs) {
    TempDir home;
    // A name unlikely to be installed, because the first lookup also has the system directories in
    // its list.
    const std::string name = "zelk-home-only";
    home.write(".terminfo/z/" + name, description(name));
    TerminfoEnvironment environment;
    environment.home = home.str();
    EXPECT_EQ(find_terminfo_file(name, environment), in_dir(home, ".terminfo", "z", name));

    TempDir empty;
    // An existing but empty directory is enough to displace the home directory: what matters is
    // that the variable is set, not that it leads to a match.
    environment.terminfo_dirs = empty.str();
    EXPECT_EQ(find_terminfo_file(name, environment), std::nullopt);
}

TEST(FindTerminfoFile, EmptyTermFindsNothing) {
    TempDir db;
    db.write("z/zt", description("zt"));
    // The database holds an entry, so the result comes from the empty name, which has no first
    // character to choose a subdirectory by.
    EXPECT_EQ(find_terminfo_file("", {.terminfo = db.str()}), std::nullopt);
}

/// An environment whose search touches only `db`: setting TERMINFO_DIRS keeps the
/// home and system directories out of it.
TerminfoEnvironment isolated(const TempDir& db, std::optional<std::string> term) {
    TerminfoEnvironment environment;
    environment.term = std::move(term);
    // The directory goes into both fields because they do different work: terminfo is taken whole,
    // even with a colon in the path, while a set terminfo_dirs suppresses the home and system
    // list.
    environment.terminfo = db.str();
    environment.terminfo_dirs = db.str();
    return environment;
}

TEST(LoadTerminfo, ReadsTheFileNamedByTerm) {
    TempDir db;
    CompiledFile file;
    file.names = "zt|zelk";
    // Numbers are stored by position, and 0xFFFF marks an absent one in the 16-bit format. Slot 13
    // holds "colors", so 14 slots are the fewest that reach it.
    file.numbers.assign(14, 0xFFFF);
    file.numbers[13] = 16;
    db.write("z/zt", file.bytes());
    auto result = load_terminfo(isolated(db, "zt"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().names, (std::vector<std::string>{"zt", "zelk"}));
    EXPECT_EQ(result.value().numbers.at("colors"), 16U);
}

TEST(LoadTerminfo, ReportsEachKindOfFailure) {
    TempDir db;
    db.write("b/broken", "not a terminfo file");

    auto unset = load_terminfo(isolated(db, std::nullopt));
    ASSERT_FALSE(unset);
    EXPECT_EQ(unset.error().kind, TerminfoError::Kind::TerminalUnset);

    // A name without a file is reported as an I/O error of kind NotFound, with the underlying
    // error nested in the io member.
    auto missing = load_terminfo(isolated(db, "nowhere"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, TerminfoError::Kind::Io);
    EXPECT_EQ(missing.error().io.kind, zelk::detail::IoErrorKind::NotFound);
    EXPECT_EQ(missing.error().io.message, "terminfo file not found");

    auto malformed = load_terminfo(isolated(db, "broken"));
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().kind, TerminfoError::Kind::Malformed);
    // The number is printed in octal. The first two bytes, "no", are 0x6E and 0x6F; read low byte
    // first they make 0x6F6E, which is 67556 in octal.
    EXPECT_EQ(malformed.error().message, "invalid magic number, found 67556");
}

TEST(LoadTerminfo, MinttyGetsABuiltInEntryWhenItsOwnCannotBeRead) {
    TempDir db;
    db.write("b/broken", "not a terminfo file");
    // One name has no file and the other has a malformed one, so the built-in entry has to cover a
    // failed search as well as a failed parse.
    for (const char* term : {"nowhere", "broken"}) {
        auto environment = isolated(db, term);
        environment.msyscon = "mintty.exe";
        auto result = load_terminfo(environment);
        ASSERT_TRUE(result) << term;
        EXPECT_EQ(result.value(), zelk::detail::term::mintty_entry()) << term;
    }
    const auto builtin = zelk::detail::term::mintty_entry();
    EXPECT_EQ(builtin.names, std::vector<std::string>{"cygwin"});
    EXPECT_TRUE(builtin.booleans.empty());
    EXPECT_EQ(builtin.numbers.at("colors"), 8U);
    EXPECT_EQ(builtin.strings.at("setaf"), "\x1b[3%p1%dm");
    EXPECT_EQ(builtin.strings.at("setab"), "\x1b[4%p1%dm");
    EXPECT_EQ(builtin.strings.at("sgr0"), "\x1b[0m");
    EXPECT_EQ(builtin.strings.at("bold"), "\x1b[1m");
}

// The comparison is exact: a trailing space, upper case or a missing ".exe" leaves the original
// error in place. An unset TERM is reported as such even under mintty, so the built-in entry does
// not stand in for it.
TEST(LoadTerminfo, MinttyRuleNeedsTheExactNameAndASetTerm) {
    TempDir db;
    struct Case {
        std::optional<std::string> term;
        std::optional<std::string> msyscon;
        TerminfoError::Kind kind;
    };
    const Case cases[] = {
        {std::nullopt, "mintty.exe", TerminfoError::Kind::TerminalUnset},
        {"nowhere", "mintty.exe ", TerminfoError::Kind::Io},
        {"nowhere", "MINTTY.EXE", TerminfoError::Kind::Io},
        {"nowhere", "mintty", TerminfoError::Kind::Io},
        {"nowhere", std::nullopt, TerminfoError::Kind::Io},
    };
    for (const auto& c : cases) {
        auto environment = isolated(db, c.term);
        environment.msyscon = c.msyscon;
        auto result = load_terminfo(environment);
        ASSERT_FALSE(result) << c.msyscon.value_or("<unset>");
        EXPECT_EQ(result.error().kind, c.kind) << c.msyscon.value_or("<unset>");
    }
}

TEST(LoadTerminfo, FindsAnInstalledEntryThroughTheSystemDirectories) {
    // The terminfo, terminfo_dirs and home values stay unset, which leaves the system directories
    // as the whole search list.
    TerminfoEnvironment environment;
    environment.term = "vt100";
    const auto path = find_terminfo_file("vt100", environment);
    // Whether vt100 is installed depends on the machine, so its absence skips the test. Once a
    // path is found, loading must succeed.
    if (!path) {
        GTEST_SKIP() << "vt100 is not installed";
    }
    auto result = load_terminfo(environment);
    ASSERT_TRUE(result) << *path;
    EXPECT_EQ(result.value().names.front(), "vt100");
}

} // namespace
