#pragma once
/// Declaring tests and benchmarks where they are written: the umbrella of the
/// declaration headers, which a file of declared tests includes.
///
///     namespace config::parser_tests {
///     ZELK_TEST(parses_empty) {
///         ZELK_ASSERT(config::parse("").empty());
///     }
///     } // namespace config::parser_tests
///
/// declares the test "config::parser_tests::parses_empty". The compiler registers
/// what it compiles: each macro defines the body and a record of the test that joins
/// the program's registry (zelk/registry.hpp) while the program starts. The full name
/// is the enclosing namespaces and the test's name joined with "::" (an anonymous
/// namespace adds nothing; a test in the global namespace is named by itself).
///
/// | Macro | Declares |
/// |---|---|
/// | `ZELK_TEST(name, marks...)` | a test |
/// | `ZELK_TEST_F(Fixture, name, marks...)` | a test whose body uses a fresh `Fixture` |
/// | `ZELK_BENCH(name, b, marks...)` | a benchmark whose body uses the `zelk::Bencher& b` |
/// | `ZELK_TABLE(name, (parameters), (marks...), rows...)` | one test per `zelk::row`, `name::row`
/// | | `ZELK_TABLE_F(Fixture, name, (parameters), (marks...), rows...)` | the same, a fresh
/// `Fixture` per row | | `ZELK_TYPED_TEST(name, T, (marks...), types...)` | one test per type,
/// `name<type>` |
///
/// The marks are optional (`(marks...)` is left out when there are none):
/// `zelk::ignore()`, `zelk::ignore("reason")`, `zelk::should_fail()`,
/// `zelk::should_fail("text")`, `zelk::kind("integration")` (zelk/declaration.hpp).
/// The older spellings of marked declarations stay: `ZELK_IGNORE(name)`,
/// `ZELK_IGNORE_BECAUSE(name, "reason")`, `ZELK_SHOULD_FAIL(name)`,
/// `ZELK_SHOULD_FAIL_WITH(name, "text")`, `ZELK_TEST_KIND(name, Integration)`,
/// `ZELK_IGNORE_TABLE(name, "reason", (parameters), rows...)`,
/// `ZELK_IGNORE_TYPED_TEST(name, "reason", T, types...)`,
/// `ZELK_SHOULD_FAIL_TYPED_TEST(name, T, types...)` and
/// `ZELK_SHOULD_FAIL_TYPED_TEST_WITH(name, "text", T, types...)`.
///
/// A row is marked too, with `zelk::row(...).ignore()`, `.ignore("reason")`,
/// `.should_fail()` or `.should_fail_with("text")`. A fixture derived from
/// `zelk::SuiteFixture<Shared>` gives its tests one `Shared` object (`suite()`), made
/// before the first of them runs and destroyed after the last: a suite-wide set-up
/// and tear-down.
///
/// A body returns nothing, a `zelk::TestResult` (all its return statements must
/// have that type, e.g. `return zelk::TestResult::success();`), or an integer status
/// that `zelk::check_test_status` judges.
///
/// The macros may be used through macros of one's own, inside `#if`, in any namespace
/// and in a header that several files include (the test is registered once). They
/// belong at namespace scope; a second test of the same name in the same namespace
/// and file does not compile, and in another file it stops the program before any
/// test runs (and the build, through `zelk_add_test_executable`), naming both places.
/// Names beginning with `zelk_declared_`, `zelk_deferred_`, `zelk_scope_`,
/// `zelk_declaration_`, `zelk_fixture_`, `zelk_invoke_` and `zelk_variants_` belong to
/// the macros. docs/WRITING_TESTS.md shows every form.

#include "zelk/declare_table.hpp"
#include "zelk/declare_test.hpp"
#include "zelk/declare_typed.hpp"
#include "zelk/suite_fixture.hpp"
