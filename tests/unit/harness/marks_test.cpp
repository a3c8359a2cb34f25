// The marks of every declaration shape (tests/fixtures/marks_matrix.hpp) as the
// registry's entries carry them: the ignore flag and its reason, the expected failure
// and its text, the kind; and each body run on its own, which fails exactly where its
// mark says it must. The older macros (ZELK_IGNORE, ZELK_SHOULD_FAIL_WITH, ...) are
// spellings of the same marks and give the same entries.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "../../fixtures/marks_matrix.hpp"
#include "zelk/declare.hpp"

namespace legacy {
// The ignored declarations have empty bodies because run() calls a body whatever its ignore flag
// says, and the matching kMarks rows then expect "ok".
ZELK_IGNORE(ignored) {}
ZELK_IGNORE_BECAUSE(ignored_because, "slow") {}
ZELK_SHOULD_FAIL(must_fail) {
    // The text has to stay "boom": the kMarks rows for must_fail and must_fail_with expect the
    // outcome "panic: boom".
    ZELK_FAIL("boom");
}
ZELK_SHOULD_FAIL_WITH(must_fail_with, "boom") {
    ZELK_FAIL("boom");
}
ZELK_TEST_KIND(integration, Integration) {}
// The row's label ends the registered name, so this one is looked up as legacy::ignored_table::r.
ZELK_IGNORE_TABLE(ignored_table, "slow", (int), zelk::row("r", 1)) {}
ZELK_IGNORE_TABLE(ignored_table_without_reason, "", (int), zelk::row("r", 1)) {}
ZELK_IGNORE_TYPED_TEST(ignored_typed, "slow", T, int) {}
// The type is part of the registered name: with int as the only type, the entry is
// legacy::must_fail_typed<int>.
ZELK_SHOULD_FAIL_TYPED_TEST(must_fail_typed, T, int) {
    ZELK_FAIL("boom");
}
ZELK_SHOULD_FAIL_TYPED_TEST_WITH(must_fail_with_typed, "boom", T, int) {
    ZELK_FAIL("boom");
}
} // namespace legacy

namespace {

using Panic = zelk::PanicExpectation::Kind;
using zelk::TestKind;

// Scans the registry for an exact, full name, including any row label or type suffix, and gives
// nullptr when no entry has it.
const zelk::TestEntry* find_test(std::string_view name) {
    for (const zelk::TestEntry* entry : zelk::declared_tests()) {
        if (entry->descriptor.name.text() == name) {
            return entry;
        }
    }
    return nullptr;
}

/// "ok", or "panic: <text>" when the body fails (the first line of its message: a
/// row's failure goes on with the row's context).
std::string run(const zelk::TestEntry& entry) {
    // Calls the body directly, so neither the ignore flag nor the expected failure plays a part: a
    // should-fail body shows up as its raw panic.
    try {
        // A benchmark body takes a Bencher, so it goes through bench_fn; the other kinds go
        // through call_test().
        if (entry.body.kind == zelk::TestBody::Kind::StaticBenchFn) {
            zelk::Bencher bencher;
            const zelk::TestResult result = entry.body.bench_fn(bencher);
            return result.ok() ? "ok" : "error: " + result.error();
        }
        const zelk::TestResult result = entry.body.call_test();
        return result.ok() ? "ok" : "error: " + result.error();
    } catch (const zelk::Panic& panic) {
        // A payload that carries no text is reported as "panic: ?".
        const std::string_view text = panic.payload().text().value_or("?");
        // Without a newline, find gives npos and substr keeps the whole text; "boom\nrow r" would
        // become "panic: boom".
        return "panic: " + std::string(text.substr(0, text.find('\n')));
    }
}

// What one mark must leave in an entry, and what run() must return for its body. The outcome is
// independent of ignore: an ignored row still expects "ok".
struct Expected {
    const char* mark;
    bool ignore;
    // An absent reason and a given one are different values here, so nullopt matches only an entry
    // with no message at all.
    std::optional<std::string_view> ignore_message;
    Panic panic;
    std::string_view panic_text;
    TestKind kind;
    const char* outcome;
};

// Each row is looked up under each of the six shapes, so a new row needs a declaration in every
// shape of the fixture header, or the lookup fails.
constexpr Expected kMarks[] = {
    {"plain", false, std::nullopt, Panic::None, "", TestKind::Unit, "ok"},
    {"ignored", true, std::nullopt, Panic::None, "", TestKind::Unit, "ok"},
    {"ignored_because", true, "slow", Panic::None, "", TestKind::Unit, "ok"},
    {"must_fail", false, std::nullopt, Panic::Any, "", TestKind::Unit, "panic: boom"},
    {"must_fail_with", false, std::nullopt, Panic::WithMessage, "boom", TestKind::Unit,
     "panic: boom"},
    {"integration", false, std::nullopt, Panic::None, "", TestKind::Integration, "ok"},
    {"several", true, "later", Panic::None, "", TestKind::Documentation, "ok"},
};

// The text around a mark in a full name: "marks::table::" + "must_fail" + "::r" gives
// marks::table::must_fail::r.
struct Shape {
    const char* prefix;
    const char* suffix;
};

constexpr Shape kShapes[] = {
    {"marks::test::", ""},       {"marks::fixture::", ""},
    {"marks::table::", "::r"},   {"marks::fixture_table::", "::r"},
    {"marks::typed::", "<int>"}, {"marks::bench::", ""},
};

// Uses EXPECT throughout, so one call reports every field that differs; the caller's SCOPED_TRACE
// supplies the test's name.
void expect_entry(const zelk::TestEntry& entry, const Expected& c) {
    const zelk::TestDescriptor& d = entry.descriptor;
    EXPECT_EQ(d.ignore, c.ignore);
    EXPECT_EQ(d.ignore_message, c.ignore_message);
    EXPECT_EQ(d.panic_expectation.kind, c.panic);
    EXPECT_EQ(d.panic_expectation.expected, c.panic_text);
    EXPECT_EQ(d.kind, c.kind);
}

TEST(Marks, EveryShapeCarriesEveryMark) {
    for (const Shape& shape : kShapes) {
        for (const Expected& c : kMarks) {
            const std::string name = std::string(shape.prefix) + c.mark + shape.suffix;
            SCOPED_TRACE(name);
            const zelk::TestEntry* entry = find_test(name);
            // A missing entry ends the whole test here, before the pointer is dereferenced.
            ASSERT_NE(entry, nullptr);
            expect_entry(*entry, c);
            // The body is the one declared: it fails where the mark says it must.
            EXPECT_EQ(run(*entry), c.outcome);
        }
    }
}

TEST(Marks, TheOlderMacrosSpellTheSameMarks) {
    // same_as names the kMarks row whose expectations the older macro's entry must meet in full,
    // outcome included.
    const struct {
        const char* name;
        const char* same_as;
    } cases[] = {
        {"legacy::ignored", "ignored"},
        {"legacy::ignored_because", "ignored_because"},
        {"legacy::must_fail", "must_fail"},
        {"legacy::must_fail_with", "must_fail_with"},
        {"legacy::integration", "integration"},
        {"legacy::ignored_table::r", "ignored_because"},
        {"legacy::ignored_table_without_reason::r", "ignored"},
        {"legacy::ignored_typed<int>", "ignored_because"},
        {"legacy::must_fail_typed<int>", "must_fail"},
        {"legacy::must_fail_with_typed<int>", "must_fail_with"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const zelk::TestEntry* entry = find_test(c.name);
        ASSERT_NE(entry, nullptr);
        const Expected* expected = nullptr;
        for (const Expected& mark : kMarks) {
            if (std::string_view(mark.mark) == c.same_as) {
                expected = &mark;
            }
        }
        // Catches a same_as that matches no kMarks row before it is dereferenced.
        ASSERT_NE(expected, nullptr);
        expect_entry(*entry, *expected);
        EXPECT_EQ(run(*entry), expected->outcome);
    }
}

TEST(Marks, ALaterMarkOverridesAnEarlierOneOfItsKind) {
    // The marks are folded in argument order in a constant expression, so a wrong result stops the
    // build instead of failing at run time.
    constexpr zelk::detail::DeclaredMarks marks{zelk::should_fail(), zelk::ignore("first"),
                                                zelk::kind("unknown"), zelk::ignore(),
                                                zelk::should_fail("text")};
    // The later ignore() keeps the flag set but also clears the reason "first" given before it.
    static_assert(marks.ignore && !marks.ignore_message.has_value());
    // should_fail("text") replaces the Any expectation of the first argument, although marks of
    // other kinds stand between them.
    static_assert(marks.panic_expectation.kind == Panic::WithMessage &&
                  marks.panic_expectation.expected == "text");
    static_assert(marks.kind == TestKind::Unknown);
    // With no marks the defaults apply: not ignored, no expected panic, kind Unit, as in the
    // "plain" row.
    constexpr zelk::detail::DeclaredMarks none{};
    static_assert(!none.ignore && none.panic_expectation.kind == Panic::None &&
                  none.kind == TestKind::Unit);
    // Checks the mark in a registered entry only; the body is not run here.
    EXPECT_EQ(find_test("marks::unmet::must_fail_but_passes")->descriptor.panic_expectation.kind,
              Panic::Any);
}

} // namespace
