// The help screen, compared byte for byte with the expected screen in
// help_expected.txt (where PROGRAM stands for the program name).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli_support.hpp"
#include "support/fake_output.hpp"

namespace {

using cli_support::FakeEnvironment;
using test_support::FakeOutput;
using zelk::detail::ParseOutcome;

// Loads the stored screen and puts program_name in place of the first PROGRAM in it; a later
// occurrence would stay as it is.
std::string expected_screen(const std::string& program_name) {
    const std::string path = std::string(ZELK_SOURCE_DIR) + "/tests/unit/cli/help_expected.txt";
    // Binary mode keeps the file's line endings as they are; text mode would turn CRLF into LF on
    // Windows, and the comparison would no longer be byte for byte.
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot open " << path;
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string placeholder = "PROGRAM";
    const std::size_t at = text.find(placeholder);
    EXPECT_NE(at, std::string::npos);
    // EXPECT_NE does not stop the function, and ASSERT_NE cannot be used in one that returns a
    // value, so this guard keeps replace from throwing std::out_of_range on npos.
    if (at != std::string::npos) {
        text.replace(at, placeholder.size(), program_name);
    }
    return text;
}

TEST(HelpScreen, MatchesTheExpectedScreen) {
    for (const std::string name :
         {"C:\\Users\\dev\\app\\target\\debug\\deps\\app-3f2a.exe", "...", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(zelk::detail::help_screen_text(name), expected_screen(name));
    }
}

TEST(HelpScreen, HiddenOptionIsAcceptedButNotListed) {
    // Without this flag the test would pass silently if the option vanished from the table.
    bool found = false;
    for (const zelk::detail::OptionSpec& option : zelk::detail::option_table()) {
        if (option.long_name == "nocapture") {
            found = true;
            EXPECT_TRUE(option.hidden);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(zelk::detail::help_screen_text("p").find("--nocapture"), std::string::npos);
}

TEST(HelpScreen, WriteSendsTheScreenInOneWriteAndFlushes) {
    FakeOutput out;
    zelk::detail::write_help_screen("app.exe", out);
    EXPECT_EQ(out.bytes(), expected_screen("app.exe"));
    // Equal bytes would also result from a screen sent in pieces, so the number of writes is
    // checked separately.
    EXPECT_EQ(out.write_calls(), 1U);
    EXPECT_EQ(out.flush_calls(), 1U);
}

// -h wins over every fault found after the syntax check, and the screen names the
// program as given.
TEST(HelpScreen, HelpOptionShowsTheScreenBeforeOtherRules) {
    const std::string program = "C:\\build\\app.exe";
    const std::vector<std::vector<std::string>> command_lines = {
        {"-h"},
        {"--help"},
        {"--h"},
        {"-qh"},
        {"--color=bad", "-h"},
        {"-h", "--ignored", "--include-ignored", "--test-threads=0"},
        {"-Z", "unstable-options", "--help"},
        {"--shuffle", "--format=json", "-h", "filter"},
        {"--logfile", "out.log", "-h"},
    };
    // Copied by value, because the program name has to go in front as element 0 before parsing.
    for (std::vector<std::string> arguments : command_lines) {
        arguments.insert(arguments.begin(), program);
        SCOPED_TRACE(arguments[1]);
        // A malformed seed is set in every round, the one with --shuffle included, and must not
        // turn the help screen into an error.
        FakeEnvironment env{{"ZELK_TEST_SHUFFLE_SEED", "bad"}};
        FakeOutput out;
        FakeOutput err;
        ParseOutcome outcome =
            zelk::detail::parse_command_line(arguments, {env.lookup(), out, err});
        EXPECT_EQ(outcome.kind, ParseOutcome::Kind::HelpShown);
        EXPECT_EQ(out.bytes(), expected_screen(program));
        EXPECT_EQ(out.write_calls(), 1U);
        EXPECT_EQ(err.bytes(), "");
        // Help has to be settled before this variable is looked up, even in the row that passes -Z
        // unstable-options.
        EXPECT_FALSE(env.was_read("ZELKC_BOOTSTRAP"));
    }
}

} // namespace
