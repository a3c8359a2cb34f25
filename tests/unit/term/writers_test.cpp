/*
 * Checks the two ways of colouring terminal output and the choice between them. One writer expands
 * terminfo capabilities into escape sequences within the text stream; the other flushes the stream
 * and changes a console's attribute word beside it. Both offer the same calls, whose results
 * separate an error from a success that says whether anything was done. The fake output records
 * bytes and events, and the fake console logs into that same event list, so a test can check the
 * order of text, flushes and attribute changes. The last tests cover when colour is enabled and
 * which writer is opened for an environment.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "term/console_writer.hpp"
#include "term/terminal_choice.hpp"
#include "term/terminfo_writer.hpp"
#include "term_support.hpp"

namespace {

using term_test::FakeConsole;
using test_support::FakeOutput;
using test_support::TempDir;
using zelk::detail::term::ConsoleWriter;
using zelk::detail::term::strip_padding;
using zelk::detail::term::TerminfoEntry;
using zelk::detail::term::TerminfoWriter;

/// An eight-colour terminal with both colour capabilities and every reset capability.
TerminfoEntry eight_colour_entry() {
    // The "sgr" and "op" values are plain markers without percent codes, so they come through
    // expansion unchanged and show in the output which capability was used. Tests copy this entry
    // and then remove or replace single capabilities.
    TerminfoEntry entry;
    entry.names = {"zt"};
    entry.numbers = {{"colors", 8}};
    entry.strings = {{"setaf", "\x1b[3%p1%dm"},
                     {"setab", "\x1b[4%p1%dm"},
                     {"sgr0", "\x1b[0m"},
                     {"sgr", "<sgr>"},
                     {"op", "<op>"}};
    return entry;
}

TEST(TerminfoWriter, ColourCountNeedsColorsSetafAndSetab) {
    FakeOutput out;
    EXPECT_EQ(TerminfoWriter(eight_colour_entry(), out).colour_count(), 8U);
    // Losing either capability brings the count down to 0 although "colors" still says 8. This is
    // what later disables colouring as a whole, even foreground colours when just the background
    // capability is missing.
    for (const char* missing : {"setaf", "setab"}) {
        auto entry = eight_colour_entry();
        entry.strings.erase(missing);
        EXPECT_EQ(TerminfoWriter(entry, out).colour_count(), 0U) << "without " << missing;
    }
    auto entry = eight_colour_entry();
    entry.numbers.clear();
    EXPECT_EQ(TerminfoWriter(entry, out).colour_count(), 0U) << "without colors";
}

TEST(TerminfoWriter, SetForegroundExpandsSetafWithinTheColourCount) {
    struct Case {
        std::uint32_t colors;
        zelk::detail::term::Colour colour;
        bool acted;
        const char* written;
    };
    // A colour at or above the count is tried again 8 lower if it is a bright one. With 8 colours,
    // 15 becomes 7 and is written, while 16 is refused. A refused colour is a success holding
    // false, with no bytes written, and not an error.
    const Case cases[] = {
        {8, 2, true, "\x1b[32m"},  {8, 7, true, "\x1b[37m"},
        {8, 9, true, "\x1b[31m"}, // bright red falls back to red
        {8, 15, true, "\x1b[37m"}, {8, 16, false, ""},
        {16, 9, true, "\x1b[39m"},                     // sixteen colours keep the bright one
        {4, 5, false, ""},         {4, 12, false, ""}, // 12 - 8 = 4 is still out of range
        {0, 1, false, ""},
    };
    for (const auto& c : cases) {
        auto entry = eight_colour_entry();
        entry.numbers["colors"] = c.colors;
        FakeOutput out;
        TerminfoWriter writer(entry, out);
        auto acted = writer.set_foreground(c.colour);
        // The outer result tells whether an error occurred; the value inside, compared next, tells
        // whether the colour was applied.
        ASSERT_TRUE(acted) << acted.error().message;
        EXPECT_EQ(acted.value(), c.acted) << c.colors << " colours, colour " << c.colour;
        EXPECT_EQ(out.bytes(), c.written) << c.colors << " colours, colour " << c.colour;
    }
}

TEST(TerminfoWriter, WithoutSetabNothingIsColouredButResetStillWorks) {
    auto entry = eight_colour_entry();
    // Without "setab" the colour count is 0, so even the foreground colour 1 is refused. Reset
    // does not depend on the count and still sends "sgr0".
    entry.strings.erase("setab");
    FakeOutput out;
    TerminfoWriter writer(entry, out);
    auto acted = writer.set_foreground(1);
    ASSERT_TRUE(acted);
    EXPECT_FALSE(acted.value());
    EXPECT_EQ(out.bytes(), "");
    auto reset = writer.reset();
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset.value());
    EXPECT_EQ(out.bytes(), "\x1b[0m");
}

TEST(TerminfoWriter, ResetUsesSgr0ThenSgrThenOp) {
    struct Case {
        std::vector<const char*> removed;
        bool acted;
        const char* written;
    };
    // Capabilities are removed in order of preference, so each row exposes the next choice. With
    // all three gone, reset succeeds but reports that it did nothing.
    const Case cases[] = {
        {{}, true, "\x1b[0m"},
        {{"sgr0"}, true, "<sgr>"},
        {{"sgr0", "sgr"}, true, "<op>"},
        {{"sgr0", "sgr", "op"}, false, ""},
    };
    for (const auto& c : cases) {
        auto entry = eight_colour_entry();
        for (const char* name : c.removed) {
            entry.strings.erase(name);
        }
        FakeOutput out;
        TerminfoWriter writer(entry, out);
        auto acted = writer.reset();
        ASSERT_TRUE(acted);
        EXPECT_EQ(acted.value(), c.acted) << c.written;
        EXPECT_EQ(out.bytes(), c.written);
    }
}

TEST(TerminfoWriter, EveryExpansionStartsFromFreshVariables) {
    // Prints variable A, then stores the colour in it: a shared set would show the
    // previous colour on the second call.
    auto entry = eight_colour_entry();
    // In this string %gA pushes variable A, %d prints it, and %p1%PA stores the colour in A
    // without printing. A fresh A reads as 0, so both calls print "[0]"; variables kept between
    // calls would give "[0][3]".
    entry.strings["setaf"] = "[%gA%d]%p1%PA";
    FakeOutput out;
    TerminfoWriter writer(entry, out);
    ASSERT_TRUE(writer.set_foreground(3));
    ASSERT_TRUE(writer.set_foreground(5));
    EXPECT_EQ(out.bytes(), "[0][0]");
}

TEST(TerminfoWriter, ExpansionFailureIsInvalidData) {
    auto entry = eight_colour_entry();
    // %l takes the length of a string, but the parameter it finds is the colour number, so
    // expansion fails. The literal escape and bracket come before the failing code, which lets the
    // last check catch a writer that sends partial output.
    entry.strings["setaf"] = "\x1b[%p1%l";
    // Parameters are numbered from 1, so %p0 is invalid.
    entry.strings["sgr0"] = "%p0";
    FakeOutput out;
    TerminfoWriter writer(entry, out);
    auto colour = writer.set_foreground(1);
    ASSERT_FALSE(colour);
    EXPECT_EQ(colour.error().kind, zelk::detail::IoErrorKind::InvalidData);
    EXPECT_EQ(colour.error().message, "a non-str was used with %l");
    auto reset = writer.reset();
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error().kind, zelk::detail::IoErrorKind::InvalidData);
    EXPECT_EQ(reset.error().message, "bad param number");
    EXPECT_EQ(out.bytes(), "") << "nothing of a failed expansion is written";
}

TEST(TerminfoWriter, WriteErrorsPropagate) {
    FakeOutput out;
    // Failing from write 0 on means the very first write already reports the error. Its kind must
    // reach the caller unchanged from colouring and reset alike, not turned into InvalidData or
    // into a success holding false.
    out.fail_writes_from(
        0, zelk::detail::IoError::custom(zelk::detail::IoErrorKind::BrokenPipe, "pipe closed"));
    TerminfoWriter writer(eight_colour_entry(), out);
    auto colour = writer.set_foreground(1);
    ASSERT_FALSE(colour);
    EXPECT_EQ(colour.error().kind, zelk::detail::IoErrorKind::BrokenPipe);
    auto reset = writer.reset();
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error().kind, zelk::detail::IoErrorKind::BrokenPipe);
    EXPECT_FALSE(writer.write_all("text"));
}

TEST(TerminfoWriter, PaddingIsDroppedFromCapabilitiesButNotFromText) {
    auto entry = eight_colour_entry();
    // The markers sit at the end of one capability and at the start of the other, so removal is
    // checked at both edges. The $<2> inside write_all is ordinary text and has to survive.
    entry.strings["sgr0"] = "\x1b[m\x0f$<2>";
    entry.strings["setaf"] = "$<5*/>\x1b[3%p1%dm";
    FakeOutput out;
    TerminfoWriter writer(entry, out);
    ASSERT_TRUE(writer.write_all("cost $<2> "));
    ASSERT_TRUE(writer.set_foreground(2));
    ASSERT_TRUE(writer.reset());
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(out.bytes(), "cost $<2> \x1b[32m\x1b[m\x0f");
    // The last event is the flush, which shows that the request was passed on to the output.
    EXPECT_EQ(out.events().back(), "flush");
}

TEST(StripPadding, RemovesOnlyWellFormedMarkers) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A marker needs a number, with at most one decimal point, then optional * and / in either
    // order, once each. Anything else stays as written. The input is scanned once: in "$<$<4>>"
    // the inner marker goes, and the "$<>" left behind is not examined again.
    const Case cases[] = {
        {"$<2>", ""},         {"a$<5/>b", "ab"},        {"$<3*>", ""},
        {"$<2.5*/>x", "x"},   {"$<10/*>", ""},          {"$<.5>", ""},
        {"$$<2>", "$"},       {"$<2>$<3>", ""},         {"$<>", "$<>"},
        {"$<*>", "$<*>"},     {"$<2", "$<2"},           {"$<2x>", "$<2x>"},
        {"$<1**>", "$<1**>"}, {"$<1.2.3>", "$<1.2.3>"}, {"$<$<4>>", "$<>"},
        {"$", "$"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip_padding(c.in), c.out) << '"' << c.in << '"';
    }
}

TEST(ConsoleWriter, ReadsDefaultsAndAppliesAttributeWords) {
    FakeOutput out;
    FakeConsole console(out, 0x1E); // bright yellow on blue
    ConsoleWriter writer(out, console);
    // The two numberings swap red and blue: bit 1 is blue and bit 4 red in the attribute word, the
    // reverse of the terminal colours. The low digit 0xE is intensity, red and green, which gives
    // 8 + 3 = 11; the high digit 1 is blue, which is colour 4.
    EXPECT_EQ(writer.default_foreground(), 11U);
    EXPECT_EQ(writer.default_background(), 4U);
    EXPECT_TRUE(console.words.empty()) << "nothing is applied when the writer is made";

    auto green = writer.set_foreground(2);
    ASSERT_TRUE(green);
    EXPECT_TRUE(green.value());
    auto reset = writer.reset();
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset.value());
    // Green is 2 in both numberings, so the first word is 0x12 with the blue background kept.
    // Reset then writes back the word read at the start.
    EXPECT_EQ(console.words, (std::vector<std::uint16_t>{0x12, 0x1E}));
}

TEST(ConsoleWriter, ResetRestoresEveryAttributeWord) {
    // The colour mapping is its own inverse: any console colours survive a round trip.
    for (std::uint16_t word = 0; word < 256; ++word) {
        FakeOutput out;
        FakeConsole console(out, word);
        ConsoleWriter writer(out, console);
        ASSERT_TRUE(writer.set_foreground(9));
        ASSERT_TRUE(writer.reset());
        // One word for the colour and one for the reset; the size is asserted because both are
        // indexed below.
        ASSERT_EQ(console.words.size(), 2U);
        EXPECT_EQ(console.words[1], word);
        // Bright red keeps the background's bits.
        EXPECT_EQ(console.words[0], (word & 0xF0) | 0x0C) << word;
    }
}

TEST(ConsoleWriter, WithoutAConsoleItIsAPlainWriterThatStillReportsActing) {
    FakeOutput out;
    FakeConsole console(out, std::nullopt);
    ConsoleWriter writer(out, console);
    // With no attribute word to read, the defaults are light grey on black, the word 0x07, and
    // reset uses the same value.
    EXPECT_EQ(writer.default_foreground(), 7U);
    EXPECT_EQ(writer.default_background(), 0U);
    ASSERT_TRUE(writer.write_all("test a ... "));
    auto acted = writer.set_foreground(zelk::detail::term::GREEN);
    ASSERT_TRUE(acted);
    EXPECT_TRUE(acted.value());
    ASSERT_TRUE(writer.write_all("ok"));
    ASSERT_TRUE(writer.reset());
    EXPECT_EQ(out.bytes(), "test a ... ok") << "no control bytes reach the text";
    // The attribute changes are still requested although the console reported no attributes; the
    // writer does not stop at the missing word.
    EXPECT_EQ(console.words, (std::vector<std::uint16_t>{0x02, 0x07}));
}

// Text still sitting in a buffer would appear in the new colour if the attribute changed first, so
// the flush has to come before the change.
TEST(ConsoleWriter, FlushesBeforeEachAttributeChangeAndIgnoresFlushErrors) {
    FakeOutput out;
    FakeConsole console(out, 0x07);
    ConsoleWriter writer(out, console);
    ASSERT_TRUE(writer.write_all("before "));
    out.fail_flushes(
        zelk::detail::IoError::custom(zelk::detail::IoErrorKind::BrokenPipe, "pipe closed"));
    // The flush fails here, yet colouring must succeed and "attr:4" must still follow the flush in
    // the log. A failed flush costs at most the ordering of text and colour, not the colour
    // itself.
    ASSERT_TRUE(writer.set_foreground(1));
    out.flush_normally();
    ASSERT_TRUE(writer.write_all("red"));
    ASSERT_TRUE(writer.reset());
    EXPECT_EQ(out.events(), (std::vector<std::string>{"write:before ", "flush", "attr:4",
                                                      "write:red", "flush", "attr:7"}));
}

TEST(ColourEnabled, FollowsTheModeThenCaptureAndTerminal) {
    struct Case {
        zelk::detail::ColourMode mode;
        bool no_capture;
        bool terminal;
        bool expected;
    };
    using zelk::detail::ColourMode;
    // Never and Always decide by themselves, against the other two values in their rows. Auto
    // needs a terminal and captured output: no_capture turns colour off even on a terminal.
    const Case cases[] = {
        {ColourMode::Never, false, true, false}, {ColourMode::Always, true, false, true},
        {ColourMode::Auto, false, true, true},   {ColourMode::Auto, true, true, false},
        {ColourMode::Auto, false, false, false},
    };
    for (const auto& c : cases) {
        zelk::detail::RunSettings settings;
        settings.colour = c.mode;
        settings.no_capture = c.no_capture;
        EXPECT_EQ(zelk::detail::term::colour_enabled(settings, c.terminal), c.expected)
            << static_cast<int>(c.mode) << " " << c.no_capture << " " << c.terminal;
    }
    // Called without a terminal flag, just the two modes that ignore the terminal are checked, so
    // the result cannot vary with where the tests run.
    zelk::detail::RunSettings never;
    never.colour = ColourMode::Never;
    EXPECT_FALSE(zelk::detail::term::colour_enabled(never));
    zelk::detail::RunSettings always;
    always.colour = ColourMode::Always;
    EXPECT_TRUE(zelk::detail::term::colour_enabled(always));
}

TEST(OpenTerminal, PicksTheTerminfoWriterWhenAnEntryLoads) {
    TempDir db;
    term_test::CompiledFile file;
    file.names = "zt";
    file.numbers.assign(14, 0xFFFF);
    file.numbers[13] = 8;
    // String capabilities are found by position, and 0xFFFF marks an absent one. "setab" is at
    // index 360, so 361 offsets are needed to reach it.
    file.offsets.assign(361, 0xFFFF);
    // The explicit length keeps the embedded NUL bytes, since construction from a plain C string
    // would stop at the first one. The three strings take 5, 10 and 10 bytes with their
    // terminators, so they start at 0, 5 and 15 and end at 25.
    file.table = std::string("\x1b[0m\0\x1b[3%p1%dm\0\x1b[4%p1%dm\0", 25);
    file.offsets[39] = 0;
    file.offsets[359] = 5;
    file.offsets[360] = 15;
    db.write("z/zt", file.bytes());

    zelk::detail::term::TerminfoEnvironment environment;
    environment.term = "zt";
    environment.terminfo = db.str();
    environment.terminfo_dirs = db.str();
    FakeOutput out;
    FakeConsole console(out, 0x07);
    auto terminal = zelk::detail::term::open_terminal(environment, out, console);
    // The cast checks which writer was chosen, as both are returned through the same base type.
    ASSERT_NE(dynamic_cast<TerminfoWriter*>(terminal.get()), nullptr);
    ASSERT_TRUE(terminal->set_foreground(zelk::detail::term::GREEN));
    ASSERT_TRUE(terminal->write_all("ok"));
    ASSERT_TRUE(terminal->reset());
    EXPECT_EQ(out.bytes(), "\x1b[32mok\x1b[0m");
    EXPECT_TRUE(console.words.empty());
}

TEST(OpenTerminal, FallsBackToTheConsoleOnAnyFailure) {
    TempDir db;
    db.write("b/broken", "garbage");
    // The three terms fail in different ways: TERM unset, no file found, and a file that does not
    // parse. The msyscon value stays unset, so the built-in mintty entry cannot step in.
    for (std::optional<std::string> term :
         {std::optional<std::string>(), std::optional<std::string>("nowhere"),
          std::optional<std::string>("broken")}) {
        zelk::detail::term::TerminfoEnvironment environment;
        environment.term = term;
        environment.terminfo = db.str();
        environment.terminfo_dirs = db.str();
        FakeOutput out;
        FakeConsole console(out, 0x1E);
        auto terminal = zelk::detail::term::open_terminal(environment, out, console);
        auto* writer = dynamic_cast<ConsoleWriter*>(terminal.get());
        ASSERT_NE(writer, nullptr) << term.value_or("<unset>");
        // The value 11 comes from the word 0x1E, so the fallback writer has read this console and
        // is not using the default of 7.
        EXPECT_EQ(writer->default_foreground(), 11U);
    }
}

TEST(OpenTerminal, MinttyEntryDrivesColoursWhenNoFileIsFound) {
    TempDir db;
    zelk::detail::term::TerminfoEnvironment environment;
    environment.term = "xterm-mintty-missing";
    environment.terminfo = db.str();
    environment.terminfo_dirs = db.str();
    environment.msyscon = "mintty.exe";
    FakeOutput out;
    FakeConsole console(out, 0x07);
    auto terminal = zelk::detail::term::open_terminal(environment, out, console);
    ASSERT_TRUE(terminal->set_foreground(zelk::detail::term::RED));
    ASSERT_TRUE(terminal->reset());
    // These bytes can come just from the built-in entry, as the database is empty. The console
    // writer would have left the stream without escape sequences.
    EXPECT_EQ(out.bytes(), "\x1b[31m\x1b[0m");
}

} // namespace
