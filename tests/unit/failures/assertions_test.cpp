// The assertion vocabulary: fatal and non-fatal checks of every family, their report
// texts, context messages, caller locations through helpers, operand printing and
// non-fatal failures from threads the test starts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "failures/failure_record.hpp"
#include "failures/failure_texts.hpp"
#include "support/raised.hpp"
#include "zelk/assertions.hpp"
#include "zelk/thread.hpp"

namespace assertion_tests {

// Has equality but neither a stream operator nor a PrintTo, so a report can only name its type:
// "<value of type assertion_tests::Point>". Giving it any way to print would change the texts
// expected below.
struct Point {
    int x;
    int y;
    bool operator==(const Point&) const = default;
};

// Printable through its operator<< alone. The defaulted three-way comparison supplies the ordering
// that the >= cases need.
struct Money {
    long cents;
    bool operator==(const Money&) const = default;
    auto operator<=>(const Money&) const = default;
};
// Whole units come from the division and the rest is padded to two digits: 205 cents gives "2",
// ".", "0", "5", so "2.05 EUR", and 1999 gives "19.99 EUR".
std::ostream& operator<<(std::ostream& os, const Money& m) {
    return os << m.cents / 100 << '.' << (m.cents % 100 < 10 ? "0" : "") << m.cents % 100 << " EUR";
}

// The enumerator values are part of the expected texts: without a printer an enumeration shows as
// its type name and number, so Green appears as "assertion_tests::Colour(2)".
enum class Colour { Red = 1, Green = 2 };

// One type per way of saying how a value prints, each with the ways below it too, so
// that the report shows which one won.

/// A specialisation of zelk::Printer (below) wins over PrintTo and operator<<.
struct Card {
    int rank;
    bool operator==(const Card&) const = default;
};
// A decoy: if this text turns up in a report, PrintTo was preferred to the zelk::Printer
// specialisation.
void PrintTo(const Card& /*card*/, std::ostream* os) {
    *os << "PrintTo of Card";
}
// The second decoy, for the case that the stream operator wins over both other ways.
std::ostream& operator<<(std::ostream& os, const Card& /*card*/) {
    return os << "operator<< of Card";
}

/// A PrintTo found next to the type wins over its operator<<.
struct Shade {
    int level;
    bool operator==(const Shade&) const = default;
};
void PrintTo(const Shade& shade, std::ostream* os) {
    *os << "Shade#" << shade.level;
}
// A decoy as well: Shade{3} must print as "Shade#3" from the PrintTo above, never as this text.
std::ostream& operator<<(std::ostream& os, const Shade& /*shade*/) {
    return os << "operator<< of Shade";
}

/// A text-like type with a PrintTo is shown by it, not quoted.
struct Label {
    std::string text;
    // The implicit conversion is what makes the type text-like. Without it Label would no longer
    // show that PrintTo takes precedence over the quoted form of a text.
    operator std::string_view() const { return text; } // NOLINT: a text-like type
    bool operator==(const Label&) const = default;
};
void PrintTo(const Label& label, std::ostream* os) {
    *os << "Label<" << label.text << ">";
}

// Shown through its Printer as lower-case words. The order of the enumerators matters too: Spades
// < Hearts has to be false for the check_lt case further down.
enum class Suit { Hearts, Spades };

// Gets its printed form from a partial specialisation of zelk::Printer, so a single definition
// serves Box<int>, Box<Card> and Box<Shade>.
template <class T>
struct Box {
    T inside;
    bool operator==(const Box&) const = default;
};

} // namespace assertion_tests

namespace elsewhere {
/// Its PrintTo is not next to it, so argument-dependent lookup does not find it.
struct Stray {
    bool operator==(const Stray&) const = default;
};
} // namespace elsewhere
// Stands in the global namespace, while lookup by argument searches the namespace of Stray, which
// is elsewhere. The expected form is therefore the fallback "<value of type elsewhere::Stray>".
// Moving this function into that namespace would defeat the case.
void PrintTo(const elsewhere::Stray& /*stray*/, std::ostream* os) {
    *os << "a PrintTo outside the type's namespace";
}

// An explicit specialisation has to be declared before the first use that would instantiate the
// template for this type, so it stands ahead of the tests.
template <>
struct zelk::Printer<assertion_tests::Card> {
    static std::string show(const assertion_tests::Card& card) {
        return "Card(" + std::to_string(card.rank) + ")";
    }
};
// Scalars (an enumeration here) take the report's by-value path; the Printer holds there.
template <>
struct zelk::Printer<assertion_tests::Suit> {
    static std::string show(assertion_tests::Suit suit) {
        return suit == assertion_tests::Suit::Hearts ? "hearts" : "spades";
    }
};
// A partial specialisation, showing what it holds by the same rules.
template <class T>
struct zelk::Printer<assertion_tests::Box<T>> {
    static std::string show(const assertion_tests::Box<T>& box) {
        // Hands the content back to debug_form, so the content's own customisation applies inside
        // the braces: Box<Card>{{2}} becomes "Box{Card(2)}" and Box<int>{5} becomes "Box{5}".
        return "Box{" + zelk::debug_form(box.inside) + "}";
    }
};

namespace {

using assertion_tests::Box;
using assertion_tests::Card;
using assertion_tests::Colour;
using assertion_tests::Label;
using assertion_tests::Money;
using assertion_tests::Point;
using assertion_tests::Shade;
using assertion_tests::Suit;
using test_support::CaptureScope;
using test_support::raised_by;

/// What a body did under a test's failure record: the failure it raised (if any),
/// how many non-fatal failures it recorded and its output with every report header
/// "\nthread 'n' (id) panicked at file:line:column:\n" shortened to "\n[line N]\n".
struct Checked {
    bool raised = false;
    // Stays empty when nothing was raised, so look at raised first to tell "no failure" from a
    // failure with an empty text.
    std::string raised_text;
    // Counts what the failure record holds. A fatal failure is not in it, which run_family relies
    // on to tell the two strengths apart.
    std::size_t nonfatal = 0;
    std::string output;
};

std::string shorten_headers(const std::string& output) {
    // Compiled once and kept, since it is used for each checked body. The path part takes
    // everything up to the last ":line:column:" of its line, so a colon inside a path does no
    // harm.
    static const std::regex header(
        "\nthread '[^']*' \\([0-9]+\\) panicked at [^\n]*:([0-9]+):[0-9]+:\n");
    return std::regex_replace(output, header, "\n[line $1]\n");
}

// Runs a body as if it were a test: it installs a fresh failure record and a capture, turns a
// raised zelk::Panic into fields of the result, and puts the former record back. Only zelk::Panic
// is caught, because that is how a fatal assertion leaves the body.
template <class F>
Checked checked(F&& body) {
    // With the thread start hook on, threads that the body starts inherit this capture, so their
    // reports end up in the same output. The scope has to live until its text is read below.
    CaptureScope scope(/*thread_start_hook=*/true);
    auto record = std::make_shared<zelk::detail::FailureRecord>();
    // The call returns the record that was current before. It is kept so that it can be put back
    // after the body, whether the body returned or panicked.
    auto previous = zelk::detail::set_current_failure_record(record);
    Checked result;
    try {
        std::forward<F>(body)();
    } catch (const zelk::Panic& p) {
        result.raised = true;
        // A payload need not be text. The placeholder then stands in the result, so a comparison
        // with the expected text fails visibly instead of reading a missing value.
        result.raised_text = std::string(p.payload().text().value_or("<not text>"));
    }
    // Put back before the results are read, so that a check made after this helper no longer
    // counts in the body's record.
    zelk::detail::set_current_failure_record(std::move(previous));
    result.nonfatal = record->count();
    result.output = shorten_headers(scope.text());
    return result;
}

// The bodies are plain function pointers, so their lambdas cannot capture. Operands have to be
// literals, temporaries or names at namespace scope. The one expected text serves both strengths
// and leaves out the header and the closing line break.
struct FamilyCase {
    const char* what;
    void (*fatal)();
    void (*nonfatal)();
    std::string expected;
};

// Both strengths of one check with the same arguments.
#define BOTH(suffix, args)                                                                         \
#suffix #args, [] { ZELK_ASSERT_##suffix args; }, [] { ZELK_CHECK_##suffix args; }

// Gives the exception checks an expression that can go both ways: '7' returns 7, while 'x' throws
// std::invalid_argument with the message "not a digit: x".
int parse_digit(char c) {
    if (c < '0' || c > '9') {
        throw std::invalid_argument("not a digit: " + std::string(1, c));
    }
    return c - '0';
}

// Holds each case to the same contract: the fatal form raises the expected text and records
// nothing, while the non-fatal form returns, records exactly one failure and prints that same text
// under its header. The case's name is attached to each expectation, as all cases share these
// lines.
void run_family(const std::vector<FamilyCase>& cases) {
    for (const FamilyCase& c : cases) {
        Checked fatal = checked(c.fatal);
        EXPECT_TRUE(fatal.raised) << c.what;
        EXPECT_EQ(fatal.raised_text, c.expected) << c.what;
        EXPECT_EQ(fatal.nonfatal, 0u) << c.what;

        Checked nonfatal = checked(c.nonfatal);
        EXPECT_FALSE(nonfatal.raised) << c.what;
        // Exactly one: zero would mean that the failure did not mark the test, two that it was
        // counted twice.
        EXPECT_EQ(nonfatal.nonfatal, 1u) << c.what;
        // The non-fatal report has the fatal one's text, at the check's line.
        EXPECT_EQ(std::regex_replace(nonfatal.output, std::regex("\\[line [0-9]+\\]"), "[line]"),
                  "\n[line]\n" + c.expected + "\n")
            << c.what;
    }
}

TEST(CheckFamilies, ComparisonsPrintBothOperands) {
    const std::vector<int> values{1, 2};
    (void)values;
    // In each row BOTH expands to the first three members of a FamilyCase (the name and the two
    // lambdas), and the string after it fills the expected text. The operands are chosen so that
    // the comparison is false. With the built-in operator -1 > 0u would hold, as -1 converts to
    // the largest unsigned value, so that row proves the comparison by value.
    run_family({
        {BOTH(EQ, (1 + 1, 3)), "assertion `left == right` failed\n  left: 2\n right: 3"},
        {BOTH(NE, (std::string("x"), "x")),
         "assertion `left != right` failed\n  left: \"x\"\n right: \"x\""},
        {BOTH(LT, (5, 3)), "assertion `left < right` failed\n  left: 5\n right: 3"},
        {BOTH(LE, (2.5, 1.0)), "assertion `left <= right` failed\n  left: 2.5\n right: 1"},
        {BOTH(GT, (std::string("apple"), "banana")),
         "assertion `left > right` failed\n  left: \"apple\"\n right: \"banana\""},
        {BOTH(GE, (Money{150}, Money{205})),
         "assertion `left >= right` failed\n  left: 1.50 EUR\n right: 2.05 EUR"},
        // Integers of mixed signedness compare by value: -1 is not greater than 0u.
        {BOTH(GT, (-1, 0u)), "assertion `left > right` failed\n  left: -1\n right: 0"},
        // Scalars that are not numbers: the verdict keeps their values for the report.
        {BOTH(EQ, (Colour::Red, Colour::Green)),
         "assertion `left == right` failed\n  left: assertion_tests::Colour(1)\n right: "
         "assertion_tests::Colour(2)"},
        {BOTH(NE, ('a', 'a')), "assertion `left != right` failed\n  left: \"a\"\n right: \"a\""},
        {BOTH(EQ, (true, 1 > 2)), "assertion `left == right` failed\n  left: true\n right: false"},
    });
}

TEST(CheckFamilies, BooleanAndExplicitFailures) {
    // Written out without BOTH, because the fatal and non-fatal macros here do not share a suffix.
    // A boolean check reports its condition as written, "2 + 2 == 5", whereas an explicit failure
    // reports just the given message, which may be a computed string.
    run_family({
        {"ZELK_ASSERT/CHECK", [] { ZELK_ASSERT(2 + 2 == 5); }, [] { ZELK_CHECK(2 + 2 == 5); },
         "assertion failed: 2 + 2 == 5"},
        {"FAIL", [] { ZELK_FAIL("unreachable state"); },
         [] { ZELK_CHECK_FAIL("unreachable state"); }, "unreachable state"},
        {"ADD_FAILURE", [] { ZELK_FAIL("bad " + std::string("row")); },
         [] { ZELK_ADD_FAILURE("bad " + std::string("row")); }, "bad row"},
    });
}

TEST(CheckFamilies, FloatingPointTolerances) {
    // A ULP distance counts the steps between representable values. Two nextafter calls from 1.0
    // give a distance of 2 against a limit of 1. From 1.0f down to zero there are 1065353216 steps
    // and as many again to -1.0f, which makes 2130706432. NaN has no distance, so its report ends
    // without the ulps line.
    run_family({
        {BOTH(NEAR, (1.0, 1.5, 0.25)),
         "assertion `|left - right| <= tolerance` failed\n     left: 1\n    right: 1.5\n"
         "     diff: 0.5\ntolerance: 0.25"},
        {BOTH(DOUBLE_EQ, (0.1 + 0.2, 0.31)),
         "assertion `left == right` (within 4 ULPs) failed\n  left: 0.30000000000000004\n"
         " right: 0.31\n  ulps: 180143985094819"},
        {BOTH(ULPS, (1.0, std::nextafter(std::nextafter(1.0, 2.0), 2.0), 1)),
         "assertion `left == right` (within 1 ULPs) failed\n  left: 1\n right: "
         "1.0000000000000004\n  ulps: 2"},
        {BOTH(FLOAT_EQ, (1.0f, -1.0f)),
         "assertion `left == right` (within 4 ULPs) failed\n  left: 1\n right: -1\n"
         "  ulps: 2130706432"},
        {BOTH(DOUBLE_EQ, (std::nan(""), std::nan(""))),
         "assertion `left == right` (within 4 ULPs) failed\n  left: NaN\n right: NaN"},
    });
}

TEST(CheckFamilies, FloatingPointPassingCases) {
    // The limits are inclusive: a distance of exactly 1 ULP passes with a limit of 1. The two
    // zeros differ in their sign bit but count as equal, and 1.0 and 1.2 lie within 0.25 of each
    // other.
    Checked passing = checked([] {
        ZELK_CHECK_NEAR(1.0, 1.2, 0.25);
        ZELK_CHECK_DOUBLE_EQ(0.1 + 0.2, 0.3); // one ULP apart
        ZELK_CHECK_FLOAT_EQ(0.0f, -0.0f);
        ZELK_CHECK_ULPS(1.0, std::nextafter(1.0, 2.0), 1);
    });
    EXPECT_EQ(passing.nonfatal, 0u) << passing.output;
    // Passing checks must also be silent; the count alone would not show a stray line.
    EXPECT_EQ(passing.output, "");
}

TEST(CheckFamilies, StringChecks) {
    // Operands are shown quoted and escaped, so a carriage return that spoils a match can be seen:
    // "line\r\n" ends in "\r\n" and not in "\n\n". The labels are padded to align at the colon,
    // which the expected texts fix to the character.
    run_family({
        {BOTH(CONTAINS, (std::string("error: disk full"), "quota")),
         "assertion `text contains part` failed\n text: \"error: disk full\"\n part: \"quota\""},
        {BOTH(STARTS_WITH, ("warning: x", "error")),
         "assertion `text starts with prefix` failed\n  text: \"warning: x\"\nprefix: \"error\""},
        {BOTH(ENDS_WITH, ("line\r\n", "\n\n")),
         "assertion `text ends with suffix` failed\n  text: \"line\\r\\n\"\nsuffix: \"\\n\\n\""},
    });
    // The same checks with matching operands, passed as a literal, a std::string_view and a
    // std::string, to show that each of these text types is accepted.
    Checked passing = checked([] {
        ZELK_CHECK_CONTAINS("error: disk full", "disk");
        ZELK_CHECK_STARTS_WITH(std::string_view("error: x"), "error");
        ZELK_CHECK_ENDS_WITH(std::string("a.txt"), ".txt");
    });
    EXPECT_EQ(passing.nonfatal, 0u) << passing.output;
}

TEST(CheckFamilies, ExceptionChecks) {
    // The "threw" line has three forms: "nothing", the type with its message for a standard
    // exception, and the type alone for something without a message, such as the int of `throw
    // 42`. The expression is quoted as written in the check.
    run_family({
        {BOTH(THROWS, (parse_digit('7'))),
         "expected `parse_digit('7')` to throw an exception\n threw: nothing"},
        {BOTH(THROWS_AS, (parse_digit('x'), std::out_of_range)),
         "expected `parse_digit('x')` to throw std::out_of_range\n threw: "
         "std::invalid_argument with message \"not a digit: x\""},
        {BOTH(THROWS_AS, (parse_digit('1'), std::invalid_argument)),
         "expected `parse_digit('1')` to throw std::invalid_argument\n threw: nothing"},
        {BOTH(THROWS_WITH, (parse_digit('x'), "out of range")),
         "expected `parse_digit('x')` to throw an exception whose message contains \"out of "
         "range\"\n threw: std::invalid_argument with message \"not a digit: x\""},
        {BOTH(THROWS_WITH, (throw 42, "answer")),
         "expected `throw 42` to throw an exception whose message contains \"answer\"\n threw: "
         "int"},
        {BOTH(NO_THROW, (parse_digit('?'))),
         "expected `parse_digit('?')` not to throw\n threw: std::invalid_argument with message "
         "\"not a digit: ?\""},
    });
    Checked passing = checked([] {
        ZELK_CHECK_THROWS(parse_digit('x'));
        ZELK_CHECK_THROWS_AS(parse_digit('x'), std::invalid_argument);
        ZELK_CHECK_THROWS_AS(parse_digit('x'), std::exception); // a base class matches
        ZELK_CHECK_THROWS_WITH(parse_digit('x'), "not a digit");
        ZELK_CHECK_NO_THROW(parse_digit('3'));
    });
    EXPECT_EQ(passing.nonfatal, 0u) << passing.output;
}

TEST(CheckFamilies, AssertionFailuresInsideExceptionChecksAreNotSwallowed) {
    // A failed assertion inside the checked expression is the test failing, not the
    // expression throwing.
    Checked c = checked([] { ZELK_CHECK_THROWS(zelk::assert_lt(2, 1)); });
    // The panic has to travel through ZELK_CHECK_THROWS and arrive as a raised failure. Had the
    // check taken it for the expected exception, the body would have returned and the failed
    // assertion would be lost.
    EXPECT_TRUE(c.raised);
    EXPECT_EQ(c.raised_text, "assertion `left < right` failed\n  left: 2\n right: 1");
    EXPECT_EQ(c.nonfatal, 0u);
}

TEST(NonFatal, AccumulatesEveryReportInOrderAndGoesOn) {
    bool reached_end = false;
    // The expected lines are computed by counting back from a __LINE__ after the body to its first
    // check, and the later reports by fixed offsets of one and three lines from there. Adding or
    // removing a line between that first check and the __LINE__ breaks the expectation, unless the
    // offsets are changed with it.
    Checked c = checked([&] {
        ZELK_CHECK_EQ(1, 2);
        ZELK_CHECK(false);
        ZELK_CHECK_LT(3, 4); // passes: no report
        ZELK_CHECK_FAIL("third");
        reached_end = true;
    });
    EXPECT_TRUE(reached_end);
    EXPECT_FALSE(c.raised);
    EXPECT_EQ(c.nonfatal, 3u);
    const int first = __LINE__ - 9;
    EXPECT_EQ(c.output, "\n[line " + std::to_string(first) +
                            "]\nassertion `left == right` failed\n  left: 1\n right: 2\n"
                            "\n[line " +
                            std::to_string(first + 1) + "]\nassertion failed: false\n\n[line " +
                            std::to_string(first + 3) + "]\nthird\n");
}

// Uses raised_by and not checked, since checked installs a failure record and the point here is a
// thread that has none.
TEST(NonFatal, WithoutATestRecordACheckRaises) {
    // Nothing would read the mark on a thread that runs no test, so the failure raises.
    auto raised = raised_by([] { ZELK_CHECK_EQ(1, 2); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->text(), "assertion `left == right` failed\n  left: 1\n right: 2");
}

TEST(NonFatal, ChecksOnAZelkThreadMarkTheTestsRecord) {
    Checked c = checked([] {
        zelk::thread worker([] {
            ZELK_CHECK_EQ(std::string("from worker"), "");
            ZELK_CHECK(true);
        });
        // The join has to come before the body ends: checked reads the count and the output right
        // after it, and an unfinished worker could still be about to report.
        worker.join();
    });
    EXPECT_FALSE(c.raised);
    EXPECT_EQ(c.nonfatal, 1u);
    EXPECT_NE(c.output.find("assertion `left == right` failed\n  left: \"from worker\"\n right: "
                            "\"\"\n"),
              std::string::npos)
        << c.output;
}

TEST(Messages, StreamedMessageEndsTheFirstLine) {
    const int row = 4;
    Checked c = checked([&] {
        // The message goes on the first line, after a colon and ahead of the operands. With row
        // being 4 the left side is 8, and the report starts "failed: row 4 of prices". The parts
        // are joined as a stream would join them, whatever their types.
        ZELK_CHECK_EQ(row * 2, 9) << "row " << row << " of " << std::string("prices");
        ZELK_CHECK(row < 0) << "rows count up";
        ZELK_CHECK_FAIL("gave up") << "after " << 3 << " tries";
        ZELK_CHECK_NE(std::string("a"), "a") << "same " << 'x';
    });
    EXPECT_EQ(c.nonfatal, 4u);
    EXPECT_EQ(std::regex_replace(c.output, std::regex("\\[line [0-9]+\\]"), "[line]"),
              "\n[line]\nassertion `left == right` failed: row 4 of prices\n  left: 8\n right: 9\n"
              "\n[line]\nassertion failed: row < 0: rows count up\n"
              "\n[line]\ngave up: after 3 tries\n"
              "\n[line]\nassertion `left != right` failed: same x\n  left: \"a\"\n right: \"a\"\n");
}

TEST(Messages, MessageIsOnlyBuiltOnFailure) {
    int built = 0;
    // The side effect makes the evaluation visible: if a passing check built its message anyway,
    // the counter would be 1.
    auto count = [&] { return ++built; };
    Checked c = checked([&] { ZELK_CHECK_EQ(1, 1) << count(); });
    EXPECT_EQ(built, 0);
    EXPECT_EQ(c.nonfatal, 0u);
}

TEST(Context, StacksAndAppearsOnlyInFailuresInsideItsScope) {
    const std::vector<std::pair<int, int>> table{{1, 1}, {2, 4}, {3, 10}};
    Checked c = checked([&] {
        ZELK_CONTEXT("squares table");
        // Rows 0 and 1 hold (1 * 1 is 1, 2 * 2 is 4) and leave no trace, context included. Row 2
        // fails with 9 against 10 and prints both contexts, the outer one first. The row's context
        // ends with its iteration, so the check after the loop shows the table's alone.
        for (std::size_t i = 0; i < table.size(); ++i) {
            ZELK_CONTEXT("row " << i << " (" << table[i].first << ")");
            ZELK_CHECK_EQ(table[i].first * table[i].first, table[i].second);
        }
        ZELK_CHECK(table.empty()); // only the outer context is active here
    });
    EXPECT_EQ(c.nonfatal, 2u);
    EXPECT_EQ(std::regex_replace(c.output, std::regex("\\[line [0-9]+\\]"), "[line]"),
              "\n[line]\nassertion `left == right` failed\n  left: 9\n right: 10\n"
              "context: squares table\ncontext: row 2 (3)\n"
              "\n[line]\nassertion failed: table.empty()\ncontext: squares table\n");
    // After the scopes ended nothing is left over.
    Checked after = checked([] { ZELK_CHECK(false); });
    EXPECT_EQ(std::regex_replace(after.output, std::regex("\\[line [0-9]+\\]"), "[line]"),
              "\n[line]\nassertion failed: false\n");
}

TEST(Context, IsPartOfAFatalFailuresMessage) {
    // A fatal failure carries its context inside the raised text itself, and not merely in the
    // printed report, so whoever catches the panic sees it too.
    Checked c = checked([] {
        ZELK_CONTEXT("user " << 7);
        ZELK_ASSERT_NE(1, 1);
    });
    EXPECT_TRUE(c.raised);
    EXPECT_EQ(c.raised_text,
              "assertion `left != right` failed\n  left: 1\n right: 1\ncontext: user 7");
}

// A helper in the documented style: it reports at its caller's line.
void check_is_origin(const Point& p, zelk::SourceLocation where = zelk::SourceLocation::current()) {
    // The location is passed on to both checks. Without it they would report lines of this helper;
    // with it the default argument, which is evaluated where the helper is called, decides. Both
    // checks are non-fatal, so the second runs even when the first has failed.
    zelk::check_eq(p, Point{0, 0}, where);
    zelk::check(p.x >= 0, "p.x >= 0", where);
}

TEST(Locations, HelpersReportTheirCallersLine) {
    int call_line = 0;
    Checked c = checked([&] {
        // Names the line directly below, so the call to the helper must stay right after this
        // statement. Point{-1, 2} fails both checks of the helper, which gives two reports with
        // the same line.
        call_line = __LINE__ + 1;
        check_is_origin(Point{-1, 2});
    });
    EXPECT_EQ(c.nonfatal, 2u);
    const std::string at = "\n[line " + std::to_string(call_line) + "]\n";
    EXPECT_EQ(c.output, at +
                            "assertion `left == right` failed\n  left: <value of type "
                            "assertion_tests::Point>\n right: <value of type "
                            "assertion_tests::Point>\n" +
                            at + "assertion failed: p.x >= 0\n");
}

TEST(Locations, FatalFunctionFormsReportTheGivenLocation) {
    const zelk::SourceLocation here = zelk::SourceLocation::current();
    // The unary plus turns each lambda into a plain function pointer. Lambdas each have a type of
    // their own, and a braced list in a range-based for needs one common type.
    for (auto raise : {+[](zelk::SourceLocation w) { zelk::assert_lt(2, 1, w); },
                       +[](zelk::SourceLocation w) { zelk::assert_le(2, 1, w); },
                       +[](zelk::SourceLocation w) { zelk::assert_gt(1, 2, w); },
                       +[](zelk::SourceLocation w) { zelk::assert_ge(1, 2, w); }}) {
        Checked c = checked([&] { raise(here); });
        EXPECT_TRUE(c.raised);
        // The location was taken before the loop, so each report must begin with that line and not
        // with the line of the lambda that raised it.
        EXPECT_TRUE(c.output.starts_with("\n[line " + std::to_string(here.line()) + "]\n"))
            << c.output;
    }
}

TEST(OperandPrinting, FormsOfEachKindOfValue) {
    // The string with the control characters is built with an explicit length of 15, as a plain
    // literal would end at the embedded null character. The map is listed by key, so "a" comes
    // before "b" although it was inserted second, and a char prints as a quoted text of one
    // character.
    const std::pair<std::string, std::string> cases[] = {
        {zelk::debug_form(Point{1, 2}), "<value of type assertion_tests::Point>"},
        {zelk::debug_form(Money{1999}), "19.99 EUR"},
        {zelk::debug_form(std::vector<Money>{{5}, {10}}), "[0.05 EUR, 0.10 EUR]"},
        {zelk::debug_form(std::pair<int, std::string>{3, "a"}), "(3, \"a\")"},
        {zelk::debug_form(std::tuple<>{}), "()"},
        {zelk::debug_form(std::tuple<bool, char, double>{true, 'q', 0.5}), "(true, \"q\", 0.5)"},
        {zelk::debug_form(std::map<std::string, int>{{"b", 2}, {"a", 1}}),
         "[(\"a\", 1), (\"b\", 2)]"},
        {zelk::debug_form(std::optional<std::vector<int>>{std::vector<int>{}}), "Some([])"},
        {zelk::debug_form(Colour::Green), "assertion_tests::Colour(2)"},
        {zelk::debug_form(std::string("bell\a nul\0 tab\t", 15)), "\"bell\\u{7} nul\\0 tab\\t\""},
        {zelk::debug_form(0.1), "0.1"},
        {zelk::debug_form(1e300), "1e+300"},
        {zelk::debug_form(-INFINITY), "-inf"},
        {zelk::debug_form(123456.7), "123456.7"},
    };
    for (const auto& [form, expected] : cases) {
        EXPECT_EQ(form, expected);
    }
}

// The order: a Printer specialisation, then a PrintTo found by argument-dependent
// lookup, then the basic values' own forms, then operator<<, then the built-in forms;
// elements of lists, optionals and tuples follow the same order.
TEST(OperandPrinting, CustomisationsInTheirOrder) {
    // Each type also has the lower-ranked ways to print, with texts of their own, so a wrong order
    // shows up as a decoy text in place of the expected one. The nested cases check that elements
    // are not printed by a different route than single values.
    const std::pair<std::string, std::string> cases[] = {
        {zelk::debug_form(Card{7}), "Card(7)"},
        {zelk::debug_form(Shade{3}), "Shade#3"},
        {zelk::debug_form(Label{"x"}), "Label<x>"},
        {zelk::debug_form(Suit::Spades), "spades"},
        {zelk::debug_form(Box<Card>{{2}}), "Box{Card(2)}"},
        {zelk::debug_form(Box<int>{5}), "Box{5}"},
        {zelk::debug_form(std::vector<Shade>{{1}, {2}}), "[Shade#1, Shade#2]"},
        {zelk::debug_form(std::optional<Card>{Card{1}}), "Some(Card(1))"},
        {zelk::debug_form(std::pair<Suit, Shade>{Suit::Hearts, {4}}), "(hearts, Shade#4)"},
        {zelk::debug_form(elsewhere::Stray{}), "<value of type elsewhere::Stray>"},
    };
    for (const auto& [form, expected] : cases) {
        EXPECT_EQ(form, expected);
    }
}

TEST(OperandPrinting, ReportsOfFailedChecksUseTheCustomisations) {
    run_family({
        {BOTH(EQ, (Card{1}, Card{2})),
         "assertion `left == right` failed\n  left: Card(1)\n right: Card(2)"},
        {BOTH(NE, (Shade{3}, Shade{3})),
         "assertion `left != right` failed\n  left: Shade#3\n right: Shade#3"},
        {BOTH(EQ, (Suit::Hearts, Suit::Spades)),
         "assertion `left == right` failed\n  left: hearts\n right: spades"},
        {BOTH(EQ, (std::vector<Shade>{{1}}, std::vector<Shade>{{2}})),
         "assertion `left == right` failed\n  left: [Shade#1]\n right: [Shade#2]"},
        {BOTH(EQ, (Label{"a"}, Label{"b"})),
         "assertion `left == right` failed\n  left: Label<a>\n right: Label<b>"},
    });
    // The function forms show operands the same way.
    const std::optional<test_support::Raised> raised =
        raised_by([] { zelk::assert_eq(Box<Shade>{{1}}, Box<Shade>{{2}}); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->text(),
              "assertion `left == right` failed\n  left: Box{Shade#1}\n right: Box{Shade#2}");
    // Spades is declared after Hearts, so "less than" is false here and the check fails as
    // intended.
    const Checked checked_function = checked([] { zelk::check_lt(Suit::Spades, Suit::Hearts); });
    EXPECT_EQ(checked_function.nonfatal, 1u);
    EXPECT_NE(checked_function.output.find("  left: spades\n right: hearts"), std::string::npos)
        << checked_function.output;
}

TEST(Skip, SkipRaisesTheReason) {
    try {
        ZELK_SKIP("needs a network");
        // Reached only if the macro returned; a skip has to leave the test at once by throwing.
        FAIL() << "ZELK_SKIP returned";
    } catch (const zelk::detail::SkipRequest& request) {
        EXPECT_EQ(request.reason(), "needs a network");
    }
}

/// A user program's failure texts for the scope's duration (the harness chooses them
/// when a run starts; the application's are the default).
class UserFailureTexts {
public:
    // The setting is global and not counted. The destructor sets it to false and does not bring
    // back an earlier value, so two of these scopes must not overlap: the end of the inner one
    // would switch the outer one's texts off.
    UserFailureTexts() { zelk::detail::set_user_failure_texts(true); }
    // Not copyable, since the destructor of a copy would switch the texts back while the original
    // is still in scope.
    UserFailureTexts(const UserFailureTexts&) = delete;
    UserFailureTexts& operator=(const UserFailureTexts&) = delete;
    ~UserFailureTexts() { zelk::detail::set_user_failure_texts(false); }
};

/// Joins with a separator after every part, the last one too (the fault the case shows).
std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    // Folds from an empty string, so no parts give an empty text. For "a", "b", "c" and ", " the
    // steps are "a, ", "a, b, " and "a, b, c, ". The accumulated string is moved along to reuse
    // its buffer.
    return std::accumulate(parts.begin(), parts.end(), std::string(),
                           [&](std::string out, const std::string& part) {
                               return std::move(out) + part + separator;
                           });
}

// A macro on purpose: the report has to show this name and not the 3 it expands to.
#define USER_TEXTS_THREE 3

// The operands of the cases below, named as a test would name them (a case's bodies
// capture nothing).
const std::vector<std::string> parts{"a", "b", "c"};
const int limit = 3;
// In doubles this is 0.30000000000000004 and not 0.3, which yields the small differences expected
// below.
const double sum = 0.1 + 0.2;

TEST(UserFailureTexts, ComparisonsNameTheirOperandsAsWritten) {
    const UserFailureTexts user;
    // Below the values the user texts add one line for each operand with its source text. That
    // separates cases whose values look alike, such as the two equal Colour operands of the !=
    // row. Only the outer comma splits the operands; commas inside a call or brackets stay with
    // their operand.
    run_family({
        {BOTH(EQ, (join(parts, ", "), "a, b, c,")),
         "assertion `left == right` failed\n  left: \"a, b, c, \"\n right: \"a, b, c,\"\n"
         " left expr: join(parts, \", \")\nright expr: \"a, b, c,\""},
        // Scalars take the by-value path; a macro in an operand is shown unexpanded
        // (written out: BOTH would expand it before the check sees it).
        {"LT with a macro", [] { ZELK_ASSERT_LT(USER_TEXTS_THREE + 2, limit); },
         [] { ZELK_CHECK_LT(USER_TEXTS_THREE + 2, limit); },
         "assertion `left < right` failed\n  left: 5\n right: 3\n left expr: USER_TEXTS_THREE + "
         "2\nright expr: limit"},
        {BOTH(NE, (Colour::Red, Colour::Red)),
         "assertion `left != right` failed\n  left: assertion_tests::Colour(1)\n right: "
         "assertion_tests::Colour(1)\n left expr: Colour::Red\nright expr: Colour::Red"},
        {BOTH(GE, (Money{150}, Money{205})),
         "assertion `left >= right` failed\n  left: 1.50 EUR\n right: 2.05 EUR\n left expr: "
         "Money{150}\nright expr: Money{205}"},
        // Commas of an operand in brackets stay in its text.
        {BOTH(EQ, ((std::pair<int, int>{1, 2}).second, 3)),
         "assertion `left == right` failed\n  left: 2\n right: 3\n left expr: (std::pair<int, "
         "int>{1, 2}).second\nright expr: 3"},
        // A string literal among the operands keeps its escapes as written.
        {BOTH(EQ, (std::string("a\tb"), "a\\tb")),
         "assertion `left == right` failed\n  left: \"a\\tb\"\n right: \"a\\\\tb\"\n left expr: "
         "std::string(\"a\\tb\")\nright expr: \"a\\\\tb\""},
    });
}

TEST(UserFailureTexts, FloatingPointComparisonsShowTheDifference) {
    const UserFailureTexts user;
    // For the comparisons and ULP checks the difference is left minus right with its sign: 1
    // against 1.5 gives -0.5. The tolerance check shows the magnitude: 0.3 against 0.5 gives about
    // 0.2, without a minus. It is printed in full precision, so even 5.551115123125783e-17 is
    // visible where the operands look nearly equal.
    run_family({
        {BOTH(EQ, (sum, 0.3)),
         "assertion `left == right` failed\n  left: 0.30000000000000004\n right: 0.3\n  diff: "
         "5.551115123125783e-17\n left expr: sum\nright expr: 0.3"},
        // In the operands' common type: an integer and a double as doubles.
        {BOTH(GT, (1, 1.5)),
         "assertion `left > right` failed\n  left: 1\n right: 1.5\n  diff: -0.5\n left expr: "
         "1\nright expr: 1.5"},
        {BOTH(EQ, (0.1f, 0.2f)),
         "assertion `left == right` failed\n  left: 0.1\n right: 0.2\n  diff: -0.1\n left expr: "
         "0.1f\nright expr: 0.2f"},
        {BOTH(NEAR, (sum, 0.5, 0.125)),
         "assertion `|left - right| <= tolerance` failed\n     left: 0.30000000000000004\n    "
         "right: 0.5\n     diff: 0.19999999999999996\ntolerance: 0.125\n left expr: sum\nright "
         "expr: 0.5"},
        {BOTH(DOUBLE_EQ, (sum, 0.31)),
         "assertion `left == right` (within 4 ULPs) failed\n  left: 0.30000000000000004\n"
         " right: 0.31\n  diff: -0.009999999999999953\n  ulps: 180143985094819\n left expr: "
         "sum\nright expr: 0.31"},
        {BOTH(FLOAT_EQ, (1.0f, -1.0f)),
         "assertion `left == right` (within 4 ULPs) failed\n  left: 1\n right: -1\n  diff: 2\n"
         "  ulps: 2130706432\n left expr: 1.0f\nright expr: -1.0f"},
        // NaN has no difference to show.
        {BOTH(ULPS, (std::nan(""), 1.0, 4)),
         "assertion `left == right` (within 4 ULPs) failed\n  left: NaN\n right: 1\n left expr: "
         "std::nan(\"\")\nright expr: 1.0"},
        // Integers have none either.
        {BOTH(EQ, (2, 3)),
         "assertion `left == right` failed\n  left: 2\n right: 3\n left expr: 2\nright expr: 3"},
    });
}

TEST(UserFailureTexts, ALongDoubleIsShownInFull) {
    const long double third = 1.0L / 3;
    // The application's texts stream it, as they always have: six digits.
    const Checked application = checked([&] { ZELK_CHECK_EQ(third, 0.5L); });
    // Run before the user texts are switched on below, so this part still sees the default form.
    EXPECT_NE(application.output.find("  left: 0.333333\n right: 0.5\n"), std::string::npos)
        << application.output;

    const UserFailureTexts user;
    const Checked c = checked([&] { ZELK_CHECK_EQ(third, 0.5L); });
    static const std::regex lines("  left: ([^\n]*)\n right: 0.5\n  diff: ([^\n]*)\n");
    // The matches refer into c.output without copying it, so c has to outlive them; it is a named
    // constant for the whole test.
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(c.output, shown, lines)) << c.output;
    // Each reads back as exactly the value it shows.
    EXPECT_EQ(std::strtold(shown[1].str().c_str(), nullptr), third) << shown[1];
    EXPECT_EQ(std::strtold(shown[2].str().c_str(), nullptr), third - 0.5L) << shown[2];
}

TEST(UserFailureTexts, OperandsAreEvaluatedOnce) {
    const UserFailureTexts user;
    int left_calls = 0;
    int right_calls = 0;
    const Checked c = checked([&] {
        // Both checks fail on purpose, so the path that builds the report runs as well. Each side
        // raises its counter once per check, which makes 2 in total; a macro that evaluated an
        // operand again for its text would push it higher. The inner parentheses keep the comma
        // operator from splitting the macro's arguments.
        ZELK_CHECK_EQ(++left_calls, (++right_calls, 5));
        ZELK_CHECK_NEAR((++left_calls, 1.0), (++right_calls, 2.0), 0.5);
    });
    EXPECT_EQ(c.nonfatal, 2u);
    EXPECT_EQ(left_calls, 2);
    EXPECT_EQ(right_calls, 2);
}

TEST(UserFailureTexts, MessagesAndContextsKeepTheirPlaces) {
    const UserFailureTexts user;
    const int rows = 1;
    const Checked c = checked([&] {
        ZELK_CONTEXT("table " << 7);
        ZELK_CHECK_EQ(rows, 2) << "after the import";
    });
    // Fixes the order of a full report: the message on the first line, then the values, the
    // expressions, and the contexts last.
    EXPECT_EQ(std::regex_replace(c.output, std::regex("\\[line [0-9]+\\]"), "[line]"),
              "\n[line]\nassertion `left == right` failed: after the import\n  left: 1\n right: "
              "2\n left expr: rows\nright expr: 2\ncontext: table 7\n");
}

TEST(UserFailureTexts, FunctionFormsKnowNoExpressionButShowTheDifference) {
    const UserFailureTexts user;
    // A function receives values and not source text, so the expression lines are left out, while
    // the difference can still be computed: 2.5 - 1.0 is 1.5.
    const Checked nonfatal = checked([] { zelk::check_lt(2.5, 1.0); });
    EXPECT_EQ(std::regex_replace(nonfatal.output, std::regex("\\[line [0-9]+\\]"), "[line]"),
              "\n[line]\nassertion `left < right` failed\n  left: 2.5\n right: 1\n  diff: 1.5\n");
    const std::optional<test_support::Raised> fatal = raised_by([] { zelk::assert_eq(0.5, 0.25); });
    ASSERT_TRUE(fatal.has_value());
    EXPECT_EQ(fatal->text(),
              "assertion `left == right` failed\n  left: 0.5\n right: 0.25\n  diff: 0.25");
}

TEST(UserFailureTexts, TheApplicationsTextsHaveNeitherExpressionsNorDifferences) {
    // No UserFailureTexts scope here, so the default texts apply. This relies on earlier tests
    // having ended theirs.
    const Checked c = checked([] {
        ZELK_CHECK_EQ(0.1 + 0.2, 0.3);
        ZELK_CHECK_DOUBLE_EQ(1.0, 2.0);
        zelk::check_ne(1.5, 1.5);
    });
    EXPECT_EQ(c.nonfatal, 3u);
    // All three checks would show a difference under the user texts, so finding neither label
    // means that the default form was used throughout.
    EXPECT_EQ(c.output.find("expr:"), std::string::npos) << c.output;
    EXPECT_EQ(c.output.find("diff:"), std::string::npos) << c.output;
}

} // namespace
