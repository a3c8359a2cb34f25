// Fixture tests, tables and typed tests through the registry: the order of set-up,
// body and tear-down (a failing or throwing set-up runs neither body nor tear-down; a
// failing body still tears down; the body's failure wins over the tear-down's), one
// test per row with the row's values, one test per type named after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/declare.hpp"

namespace {

// Shared log that the declared bodies and the fixture append to and the tests compare whole, so
// both the entries and their order are checked. The function-local static is built on first use,
// so it does not depend on the initialisation order of other globals. It lives for the whole
// process and has to be cleared between runs.
std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

// Linear search by full name, such as "fixtures::passes". Yields null when nothing matches, so
// callers check the pointer before they read the descriptor.
const zelk::TestEntry* find_test(std::string_view name) {
    for (const zelk::TestEntry* entry : zelk::declared_tests()) {
        if (entry->descriptor.name.text() == name) {
            return entry;
        }
    }
    return nullptr;
}

// Keeps the order in which the registry hands out its entries. The expected lists in the tests are
// sorted by name and not by declaration, so they also pin that order.
std::vector<std::string> names_starting_with(std::string_view prefix) {
    std::vector<std::string> names;
    for (const zelk::TestEntry* entry : zelk::declared_tests()) {
        std::string_view name = entry->descriptor.name.text();
        // substr clamps the count to the string's length, so a name shorter than the prefix simply
        // compares unequal.
        if (name.substr(0, prefix.size()) == prefix) {
            names.emplace_back(name);
        }
    }
    return names;
}

/// How a body ended: "ok", "panic: <text>", "error: <text>" or "exception: <what>".
std::string run(std::string_view name) {
    const zelk::TestEntry* entry = find_test(name);
    if (entry == nullptr) {
        // A misspelt name comes back as an ordinary outcome string, which makes the caller's
        // comparison fail with readable text instead of dereferencing null.
        return "no such test";
    }
    try {
        // Calls the body directly and does not consult the descriptor's marks. An ignored test
        // would therefore still run here, and a should-fail test whose body passes is reported as
        // "ok".
        zelk::TestResult result = entry->body.call_test();
        return result.ok() ? "ok" : "error: " + result.error();
    } catch (const zelk::Panic& panic) {
        // A panic whose payload has no text is shown as "?".
        return "panic: " + std::string(panic.payload().text().value_or("?"));
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    }
}

} // namespace

namespace fixtures {

// Fixture that logs its construction and destruction and can be told to fail in either. The
// switches are static because a test has no access to the object that the harness creates: it sets
// them before calling run(), and they stay set until something resets them.
struct Logged {
    Logged() {
        // Logged before any failure, so a failed set-up still leaves this entry. An exception
        // leaving the constructor means the object never existed, and its destructor, which logs
        // the tear-down, does not run.
        events().push_back("set-up");
        if (fail_set_up) {
            zelk::panic("set-up failed");
        }
        if (throw_in_set_up) {
            throw std::runtime_error("set-up threw");
        }
    }
    // Destructors are noexcept by default, and a panic leaving one would then terminate the
    // process. noexcept(false) lets it reach the caller.
    ~Logged() noexcept(false) {
        // The number is whatever the body last stored in value, which proves that the tear-down
        // ran after the body and on the same object.
        events().push_back("tear-down " + std::to_string(value));
        if (fail_tear_down) {
            zelk::panic("tear-down failed");
        }
    }
    static inline bool fail_set_up = false;
    static inline bool throw_in_set_up = false;
    static inline bool fail_tear_down = false;

protected:
    // Starts at 1 for every new fixture. The bodies use it as their own member, so protected
    // access is enough.
    int value = 1;
};

ZELK_TEST_F(Logged, passes) {
    events().push_back("body " + std::to_string(value));
    value = 2;
}

ZELK_TEST_F(Logged, fails) {
    events().push_back("body");
    // Set before the panic so that the log can show "tear-down 3": the change made by a failing
    // body is still visible to the tear-down.
    value = 3;
    zelk::panic("body failed");
}

// Fails by returning a value, so nothing unwinds. This covers the tear-down on the path of a
// normal return with an error.
ZELK_TEST_F(Logged, returns_an_error) {
    value = 4;
    return zelk::TestResult::failure("not this time");
}

} // namespace fixtures

namespace tables {

// The third row is wrong on purpose: 2 + 2 is 4, not 5, so its body takes the failure branch while
// the other two succeed.
ZELK_TABLE(sums, (int a, int b, long sum), zelk::row("small", 1, 2, 3L),
           zelk::row("negative", -1, -2, -3L), zelk::row("wrong", 2, 2, 5L)) {
    events().push_back("row " + std::to_string(a) + "+" + std::to_string(b));
    if (a + b != sum) {
        return zelk::TestResult::failure("sum differs");
    }
    return zelk::TestResult::success();
}

// Values kept as the row gave them: the view refers to the row's own string.
ZELK_TABLE(views, (std::string_view text), zelk::row("owned", std::string("kept")),
           zelk::row("literal", "static")) {
    // Copies the characters into the log, so the entry does not depend on how long the viewed
    // string lives.
    events().push_back(std::string(text));
}

} // namespace tables

namespace typed {

// Gives the typed test a class template from this namespace. The defaulted comparison is needed
// when T is itself Box<char>: the body then compares two Box<char> values. The braces on value
// zero-initialise built-in types, so Box<int>().value is 0 and equals int{}.
template <class T>
struct Box {
    T value{};
    bool operator==(const Box&) const = default;
};

// The second type contains commas of its own, so naming the tests takes more than cutting the list
// at every comma. Three tests must result, not four.
ZELK_TYPED_TEST(default_box, T, int, std::vector<std::pair<int, long>>, Box<char>) {
    events().push_back(zelk::type_name<T>());
    ZELK_ASSERT(Box<T>().value == T{});
}

using Numbers = zelk::types<short, double>;
// The list is passed through an alias, so the text written here is only "Numbers". The two tests
// are named after short and double, the types inside the list.
ZELK_TYPED_TEST(from_a_list, Number, Numbers) {
    events().push_back(zelk::type_name<Number>());
}

} // namespace typed

namespace marked {

// One row for each mark, next to a plain one. The must_fail bodies do not fail, since the tests
// look only at the descriptors and at the values a marked row runs with.
ZELK_TABLE(rows, (int n), zelk::row("plain", 1), zelk::row("ignored", 2).ignore(),
           zelk::row("ignored_because", 3).ignore("needs a printer"),
           zelk::row("must_fail", 4).should_fail(),
           zelk::row("must_fail_with", 5).should_fail_with(std::string("too big"))) {
    events().push_back("row " + std::to_string(n));
}

// The reason is given once for the table and is expected on the descriptor of each row.
ZELK_IGNORE_TABLE(whole, "not ported", (int n), zelk::row("a", 1), zelk::row("b", 2)) {
    events().push_back("whole " + std::to_string(n));
}

ZELK_IGNORE_TABLE(whole_without_reason, "", (int n), zelk::row("a", 1)) {
    events().push_back("whole " + std::to_string(n));
}

// The bodies of these three are empty because only the marks on their descriptors are examined.
ZELK_IGNORE_TYPED_TEST(ignored_types, "needs a wider type", T, int, long) {}
ZELK_SHOULD_FAIL_TYPED_TEST(failing_types, T, int) {}
ZELK_SHOULD_FAIL_TYPED_TEST_WITH(failing_with, "narrow", T, char) {}

// A fixture made for each row, its members used with the row's values.
ZELK_TABLE_F(fixtures::Logged, logged_rows, (int next), zelk::row("three", 3),
             zelk::row("four", 4)) {
    // Logs the fixture's member beside the row's parameter, for example "body 1 -> 3". Storing
    // next afterwards makes the tear-down print the row's number.
    events().push_back("body " + std::to_string(value) + " -> " + std::to_string(next));
    value = next;
}

} // namespace marked

// Plain tests, whose wrapper writes the body's result into the caller's: every return
// form a body may have.
namespace returns {

ZELK_TEST(nothing) {
    events().push_back("nothing ran");
}
ZELK_TEST(an_error) {
    return zelk::TestResult::failure("the body said no");
}
ZELK_TEST(a_success) {
    return zelk::TestResult::success();
}
// An integer return is treated as an exit status: 0 passes, and 3 below becomes an error that
// quotes the number.
ZELK_TEST(status_zero) {
    return 0;
}
ZELK_TEST(status_three) {
    return 3;
}
ZELK_TEST(a_failed_check) {
    ZELK_ASSERT_EQ(2 + 2, 5);
}

} // namespace returns

namespace {

// The log and the three switches are process-wide, so each test starts by resetting them. Without
// this, a test that leaves fail_tear_down set would break whichever fixture test runs next.
class Forms : public ::testing::Test {
protected:
    void SetUp() override {
        events().clear();
        fixtures::Logged::fail_set_up = false;
        fixtures::Logged::throw_in_set_up = false;
        fixtures::Logged::fail_tear_down = false;
    }
};

TEST_F(Forms, FixtureSetsUpRunsTheBodyAndTearsDown) {
    EXPECT_EQ(run("fixtures::passes"), "ok");
    // The body sees the initial 1 and stores 2, which the tear-down then reports.
    EXPECT_EQ(events(), (std::vector<std::string>{"set-up", "body 1", "tear-down 2"}));
}

TEST_F(Forms, FixtureTearsDownAfterAFailedBody) {
    EXPECT_EQ(run("fixtures::fails"), "panic: body failed");
    EXPECT_EQ(events(), (std::vector<std::string>{"set-up", "body", "tear-down 3"}));
    // SetUp runs once per test, so a second run() within the same test needs its own clear.
    events().clear();
    EXPECT_EQ(run("fixtures::returns_an_error"), "error: not this time");
    EXPECT_EQ(events(), (std::vector<std::string>{"set-up", "tear-down 4"}));
}

TEST_F(Forms, FailingSetUpRunsNeitherBodyNorTearDown) {
    fixtures::Logged::fail_set_up = true;
    EXPECT_EQ(run("fixtures::passes"), "panic: set-up failed");
    EXPECT_EQ(events(), (std::vector<std::string>{"set-up"}));
    events().clear();
    // The constructor checks fail_set_up first. Left on, it would panic before reaching the throw
    // that the next part is about.
    fixtures::Logged::fail_set_up = false;
    fixtures::Logged::throw_in_set_up = true;
    // An exception of the set-up's code becomes the set-up's failure.
    EXPECT_EQ(
        run("fixtures::passes"),
        "panic: set-up of Logged failed\n threw: std::runtime_error with message \"set-up threw\"");
    EXPECT_EQ(events(), (std::vector<std::string>{"set-up"}));
}

TEST_F(Forms, FailingTearDownFailsAPassedTestAndDoesNotHideTheBodysFailure) {
    fixtures::Logged::fail_tear_down = true;
    EXPECT_EQ(run("fixtures::passes"), "panic: tear-down failed");
    EXPECT_EQ(events(), (std::vector<std::string>{"set-up", "body 1", "tear-down 2"}));
    events().clear();
    // The body's panic is the one that ends the test (a tear-down panicking while the
    // body's failure unwinds would end the process).
    EXPECT_EQ(run("fixtures::fails"), "panic: body failed");
    EXPECT_EQ(events(), (std::vector<std::string>{"set-up", "body", "tear-down 3"}));
}

TEST_F(Forms, FixtureTestsAreNamedByNamespaceAndName) {
    EXPECT_EQ(names_starting_with("fixtures::"),
              (std::vector<std::string>{"fixtures::fails", "fixtures::passes",
                                        "fixtures::returns_an_error"}));
    const zelk::TestEntry* passes = find_test("fixtures::passes");
    ASSERT_NE(passes, nullptr);
    // The path is spelled out here, so moving the file means changing this string and the one in
    // the row test below.
    EXPECT_EQ(passes->descriptor.source_path, "tests/unit/harness/forms_test.cpp");
}

TEST_F(Forms, EachRowIsATestOfItsOwn) {
    EXPECT_EQ(names_starting_with("tables::sums"),
              (std::vector<std::string>{"tables::sums::negative", "tables::sums::small",
                                        "tables::sums::wrong"}));
    EXPECT_EQ(run("tables::sums::small"), "ok");
    EXPECT_EQ(run("tables::sums::negative"), "ok");
    EXPECT_EQ(run("tables::sums::wrong"), "error: sum differs");
    // The order is that of the run() calls above, not that of the registry. The last entry shows
    // that the failing row did reach its body.
    EXPECT_EQ(events(), (std::vector<std::string>{"row 1+2", "row -1+-2", "row 2+2"}));
    // Every row is at the table's position.
    const zelk::TestEntry* small = find_test("tables::sums::small");
    const zelk::TestEntry* wrong = find_test("tables::sums::wrong");
    ASSERT_NE(small, nullptr);
    ASSERT_NE(wrong, nullptr);
    // Compares the two rows with each other rather than with a number, so edits higher up in the
    // file do not break the check.
    EXPECT_EQ(small->descriptor.start_line, wrong->descriptor.start_line);
    EXPECT_EQ(small->descriptor.source_path, "tests/unit/harness/forms_test.cpp");
}

TEST_F(Forms, RowsKeepTheirOwnValues) {
    EXPECT_EQ(run("tables::views::owned"), "ok");
    EXPECT_EQ(run("tables::views::literal"), "ok");
    EXPECT_EQ(events(), (std::vector<std::string>{"kept", "static"}));
}

TEST_F(Forms, TypedTestsAreNamedAfterTheTypesAsWritten) {
    EXPECT_EQ(names_starting_with("typed::default_box"),
              (std::vector<std::string>{"typed::default_box<Box<char>>", "typed::default_box<int>",
                                        "typed::default_box<std::vector<std::pair<int, long>>>"}));
    EXPECT_EQ(run("typed::default_box<int>"), "ok");
    EXPECT_EQ(run("typed::default_box<Box<char>>"), "ok");
    // The test's name keeps the spelling used in the declaration, Box<char>, while type_name
    // inside the body gives the qualified typed::Box<char>.
    EXPECT_EQ(events(), (std::vector<std::string>{"int", "typed::Box<char>"}));
}

TEST_F(Forms, TypedTestsFromAListAreNamedByTheTypesReadableNames) {
    EXPECT_EQ(
        names_starting_with("typed::from_a_list"),
        (std::vector<std::string>{"typed::from_a_list<double>", "typed::from_a_list<short>"}));
    EXPECT_EQ(run("typed::from_a_list<double>"), "ok");
    EXPECT_EQ(events(), (std::vector<std::string>{"double"}));
}

// Expected descriptor fields for one test. A null ignore_message means that no reason was
// recorded, which is separate from whether the test is ignored.
struct Marks {
    const char* name;
    bool ignore;
    std::optional<std::string_view> ignore_message;
    zelk::PanicExpectation::Kind panic;
    std::string_view panic_text;
};

TEST_F(Forms, RowsAndTypedTestsCarryTheirMarks) {
    using Kind = zelk::PanicExpectation::Kind;
    const Marks cases[] = {
        {"marked::rows::plain", false, std::nullopt, Kind::None, ""},
        {"marked::rows::ignored", true, std::nullopt, Kind::None, ""},
        {"marked::rows::ignored_because", true, "needs a printer", Kind::None, ""},
        {"marked::rows::must_fail", false, std::nullopt, Kind::Any, ""},
        {"marked::rows::must_fail_with", false, std::nullopt, Kind::WithMessage, "too big"},
        {"marked::whole::a", true, "not ported", Kind::None, ""},
        {"marked::whole::b", true, "not ported", Kind::None, ""},
        {"marked::whole_without_reason::a", true, std::nullopt, Kind::None, ""},
        {"marked::ignored_types<int>", true, "needs a wider type", Kind::None, ""},
        {"marked::ignored_types<long>", true, "needs a wider type", Kind::None, ""},
        {"marked::failing_types<int>", false, std::nullopt, Kind::Any, ""},
        {"marked::failing_with<char>", false, std::nullopt, Kind::WithMessage, "narrow"},
        {"marked::logged_rows::three", false, std::nullopt, Kind::None, ""},
    };
    for (const Marks& c : cases) {
        // Adds the test's name to any failure inside the loop, as the checks themselves would not
        // tell which case they belong to.
        SCOPED_TRACE(c.name);
        const zelk::TestEntry* entry = find_test(c.name);
        // ASSERT rather than EXPECT, because the next line dereferences the entry. A missing test
        // ends the whole loop.
        ASSERT_NE(entry, nullptr);
        const zelk::TestDescriptor& d = entry->descriptor;
        EXPECT_EQ(d.ignore, c.ignore);
        EXPECT_EQ(d.ignore_message, c.ignore_message);
        EXPECT_EQ(d.panic_expectation.kind, c.panic);
        EXPECT_EQ(d.panic_expectation.expected, c.panic_text);
    }
    // A marked row still runs its own values.
    EXPECT_EQ(run("marked::rows::must_fail_with"), "ok");
    EXPECT_EQ(events(), (std::vector<std::string>{"row 5"}));
}

TEST_F(Forms, ATableWithAFixtureMakesOneFixturePerRow) {
    EXPECT_EQ(run("marked::logged_rows::three"), "ok");
    EXPECT_EQ(run("marked::logged_rows::four"), "ok");
    // The second body logs 1 again. A fixture shared between the rows would have carried over the
    // 3 and logged "body 3 -> 4".
    EXPECT_EQ(events(), (std::vector<std::string>{"set-up", "body 1 -> 3", "tear-down 3", "set-up",
                                                  "body 1 -> 4", "tear-down 4"}));
    events().clear();
    // A failing set-up is the row's failure, reported with the row.
    fixtures::Logged::fail_set_up = true;
    EXPECT_EQ(run("marked::logged_rows::four"), "panic: set-up failed");
    EXPECT_EQ(events(), (std::vector<std::string>{"set-up"}));
}

TEST_F(Forms, PlainTestsReturnWhatTheirBodiesReturn) {
    const struct {
        const char* name;
        const char* outcome;
    } cases[] = {
        {"returns::nothing", "ok"},
        {"returns::an_error", "error: the body said no"},
        {"returns::a_success", "ok"},
        {"returns::status_zero", "ok"},
        {"returns::status_three",
         "error: the test returned a termination value with a non-zero status code (3) which "
         "indicates a failure"},
        {"returns::a_failed_check",
         "panic: assertion `left == right` failed\n  left: 4\n right: 5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.name), c.outcome) << c.name;
    }
    // Only the first body writes to the log, so a single entry also shows that it ran exactly
    // once.
    EXPECT_EQ(events(), (std::vector<std::string>{"nothing ran"}));
}

// Needs neither the log nor the switches, so it does without the Forms fixture.
TEST(TypeList, SplitsAtTopLevelCommasOnly) {
    using zelk::detail::split_type_list;
    EXPECT_EQ(split_type_list("int"), (std::vector<std::string>{"int"}));
    // The comma inside map's angle brackets does not split, and the space after each separating
    // comma is not part of the pieces.
    EXPECT_EQ(split_type_list("int, std::map<int, long>, char"),
              (std::vector<std::string>{"int", "std::map<int, long>", "char"}));
    // Inside parentheses a > is an operator and must not close the template list: counting the one
    // in (1 > 2) would end std::array too early. The comma in (int, int) is likewise nested, so
    // two pieces remain.
    EXPECT_EQ(split_type_list("std::array<int, (1 > 2) + 3>, void (*)(int, int)"),
              (std::vector<std::string>{"std::array<int, (1 > 2) + 3>", "void (*)(int, int)"}));
    // The >> closes two levels at once, which puts the following comma at the top level. No space
    // is needed after it.
    EXPECT_EQ(split_type_list("std::vector<std::vector<int>>,long"),
              (std::vector<std::string>{"std::vector<std::vector<int>>", "long"}));
}

} // namespace
