// TestLabel forms and padding, and the descriptor's mode word.

#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <string_view>

#include "zelk/types.hpp"

namespace {

using zelk::LabelPadding;
using zelk::PanicExpectation;
using zelk::TestDescriptor;
using zelk::TestLabel;

// Checks three value types of the public header: labels, test descriptors and durations. The label
// tests go from the padded text to the form and mode a label reports, and then to where its
// characters live, by comparing data() pointers before and after padding, moving and copying. The
// descriptor tests set plain fields and read back the mode word derived from them. The duration
// test mixes run-time comparisons with static_asserts, so part of it fails at compile time.
struct PaddedTextCase {
    std::size_t width;
    LabelPadding mode;
    std::string expected;
};

TEST(TestLabel, PaddedTextFillsOnlyOnRightAndOnlyUpToWidth) {
    // Width 10 adds seven blanks to the three bytes of "abc". A width of 2 is shorter than the
    // text, which is then returned whole and not cut.
    const PaddedTextCase cases[] = {
        {10, LabelPadding::OnRight, "abc       "},
        {2, LabelPadding::OnRight, "abc"},
        {3, LabelPadding::OnRight, "abc"},
        {10, LabelPadding::None, "abc"},
    };
    // The third label carries the mode None itself, yet must give the same results as the others:
    // the padding follows the mode passed to padded_text, not the one stored in the label.
    const TestLabel labels[] = {TestLabel::from_static("abc"), TestLabel::from_owned("abc"),
                                TestLabel::from_static("abc").with_padding(LabelPadding::None)};
    for (const TestLabel& label : labels) {
        for (const PaddedTextCase& c : cases) {
            EXPECT_EQ(label.padded_text(c.width, c.mode), c.expected)
                << "width " << c.width << ", form " << static_cast<int>(label.form());
        }
    }
}

TEST(TestLabel, PaddedTextCountsBytesNotCharacters) {
    // "é" is two bytes, so "aé" already takes three of the four columns.
    EXPECT_EQ(TestLabel::from_static("a\xC3\xA9").padded_text(4, LabelPadding::OnRight),
              "a\xC3\xA9 ");
}

TEST(TestLabel, OnlyPaddedLabelsHaveAPaddingMode) {
    TestLabel static_label = TestLabel::from_static("tests::a");
    TestLabel owned_label = TestLabel::from_owned("tests::b");
    EXPECT_EQ(static_label.form(), TestLabel::Form::StaticText);
    EXPECT_EQ(owned_label.form(), TestLabel::Form::OwnedText);
    EXPECT_EQ(static_label.padding(), LabelPadding::None);
    EXPECT_EQ(owned_label.padding(), LabelPadding::None);

    // Padding a named label gives a new label in the Padded form, with the text unchanged.
    TestLabel padded = static_label.with_padding(LabelPadding::OnRight);
    EXPECT_EQ(padded.form(), TestLabel::Form::Padded);
    EXPECT_EQ(padded.padding(), LabelPadding::OnRight);
    EXPECT_EQ(padded.text(), "tests::a");
}

TEST(TestLabel, CopyOfPaddedLabelKeepsItsMode) {
    const TestLabel original =
        TestLabel::from_owned("bench::x").with_padding(LabelPadding::OnRight);
    const TestLabel copy = original;
    EXPECT_EQ(copy.form(), TestLabel::Form::Padded);
    EXPECT_EQ(copy.padding(), LabelPadding::OnRight);
    EXPECT_EQ(copy.text(), "bench::x");
}

TEST(TestLabel, PaddingAPaddedLabelTakesTheNewMode) {
    TestLabel label = TestLabel::from_static("t")
                          .with_padding(LabelPadding::OnRight)
                          .with_padding(LabelPadding::None);
    // Mode None does not turn the label back into a plain one: it stays in the Padded form, and
    // the last mode given wins.
    EXPECT_EQ(label.form(), TestLabel::Form::Padded);
    EXPECT_EQ(label.padding(), LabelPadding::None);
    EXPECT_EQ(label.text(), "t");
}

TEST(TestLabel, PaddingStaticTextKeepsTheReference) {
    // Static storage keeps the characters alive for as long as any label refers to them, which
    // from_static relies on since it stores a reference.
    static constexpr std::string_view kName = "tests::static_name";
    const TestLabel label = TestLabel::from_static(kName);

    const TestLabel from_copy = label.with_padding(LabelPadding::OnRight);
    // Comparing data() compares addresses, so a label that copied equal text into a buffer of its
    // own would fail here.
    EXPECT_EQ(from_copy.text().data(), kName.data());
    EXPECT_TRUE(from_copy.is_static_reference());

    TestLabel moved_from = TestLabel::from_static(kName);
    // The move turns the label into an rvalue, so this checks padding a label that is given up,
    // beside the named one above.
    const TestLabel from_move = std::move(moved_from).with_padding(LabelPadding::OnRight);
    EXPECT_EQ(from_move.text().data(), kName.data());

    // Copying a padded static label keeps referring to the same characters too.
    const TestLabel copy = from_move;
    EXPECT_EQ(copy.text().data(), kName.data());
}

TEST(TestLabel, PaddingOwnedTextMovesTheString) {
    // Long enough to live on the heap, so a move keeps the same buffer.
    TestLabel owned = TestLabel::from_owned(std::string(64, 'n'));
    // Taken before the move and used afterwards only as an address to compare, never read through.
    const char* buffer = owned.text().data();
    const TestLabel padded = std::move(owned).with_padding(LabelPadding::OnRight);
    EXPECT_EQ(padded.text().data(), buffer);
    EXPECT_EQ(padded.text(), std::string(64, 'n'));
    EXPECT_FALSE(padded.is_static_reference());

    // A copy owns its own characters.
    const TestLabel copy = padded;
    // `padded` still holds the first buffer at this point, so a copy with characters of its own
    // must have a different address.
    EXPECT_NE(copy.text().data(), buffer);
    EXPECT_EQ(copy.text(), padded.text());
}

struct ModeWordCase {
    const char* what;
    bool ignore;
    PanicExpectation expectation;
    bool compile_fail;
    bool build_only;
    std::string_view expected;
};

TEST(TestDescriptor, ModeWordFollowsPrecedence) {
    // The rows fix the order of the choice: ignore gives no word at all, then an expected panic,
    // then compile_fail, then build_only. The row expecting "boom" sets the last three together
    // and still reads "should panic".
    const ModeWordCase cases[] = {
        {"plain test", false, PanicExpectation::none(), false, false, ""},
        {"ignored with Any", true, PanicExpectation::any(), false, false, ""},
        {"ignored compile fail", true, PanicExpectation::none(), true, true, ""},
        {"should panic (Any)", false, PanicExpectation::any(), false, false, "should panic"},
        {"should panic (message) over compile fail", false, PanicExpectation::with_message("boom"),
         true, true, "should panic"},
        {"compile fail over compile", false, PanicExpectation::none(), true, true, "compile fail"},
        {"compile", false, PanicExpectation::none(), false, true, "compile"},
    };
    for (const ModeWordCase& c : cases) {
        TestDescriptor d;
        d.name = TestLabel::from_static("t");
        d.ignore = c.ignore;
        d.panic_expectation = c.expectation;
        d.compile_fail = c.compile_fail;
        d.build_only = c.build_only;
        EXPECT_EQ(d.mode_word(), c.expected) << c.what;
    }
}

TEST(TestDescriptor, AbsentIgnoreMessageIsNotEmptyText) {
    TestDescriptor without;
    // No message and an empty message are different states, so code that reads the field must test
    // has_value() and not only whether the text is empty.
    EXPECT_EQ(without.ignore_message, std::nullopt);

    TestDescriptor with_empty;
    with_empty.ignore_message = "";
    EXPECT_TRUE(with_empty.ignore_message.has_value());
    EXPECT_NE(with_empty.ignore_message, without.ignore_message);
}

// Durations come in as std::chrono values, read through their members (types.hpp has
// no <chrono>): exact conversions only, as std::chrono::nanoseconds takes them.
TEST(Duration, FromChronoTakesEveryExactDuration) {
    using namespace std::chrono_literals;
    // The two members are whole seconds and the remaining nanoseconds: 1500 ms splits into 1 s and
    // 500,000,000 ns.
    EXPECT_EQ(zelk::Duration::from_chrono(1500ms), (zelk::Duration{1, 500000000}));
    EXPECT_EQ(zelk::Duration::from_chrono(2min), (zelk::Duration{120, 0}));
    EXPECT_EQ(zelk::Duration::from_chrono(7ns), (zelk::Duration{0, 7}));
    // This line counts on a steady clock that ticks in nanoseconds.
    EXPECT_EQ(zelk::Duration::from_chrono(std::chrono::steady_clock::duration(42)),
              (zelk::Duration{0, 42}));
    // A negative duration becomes zero instead of wrapping round to a huge one.
    EXPECT_EQ(zelk::Duration::from_chrono(-5ns), zelk::Duration{});
    // Being inside a static_assert, this also requires that the conversion can run at compile
    // time.
    static_assert(zelk::detail::nanoseconds_of(3us) == 3000);
    static_assert(zelk::detail::NanosecondsExactly<std::chrono::hours>);
    // Inexact in nanoseconds: a floating count, or a third of a nanosecond.
    static_assert(!zelk::detail::NanosecondsExactly<std::chrono::duration<double>>);
    static_assert(!zelk::detail::NanosecondsExactly<
                  std::chrono::duration<long long, std::ratio<1, 3'000'000'000>>>);
    static_assert(!zelk::detail::NanosecondsExactly<int>);
}

} // namespace
