#pragma once
/// The program's registry of tests: what the declaration macros of zelk/declare.hpp
/// add to while the program starts (zelk/declaration.hpp), what code may add to at run
/// time (a table of cases, a front end for another framework's macros), and the
/// sorted list a test program's main() runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zelk/declaration.hpp"
#include "zelk/types.hpp"

namespace zelk {

/// A test added to the registry at run time. Every text is copied.
struct TestRegistration {
    /// The full name ("suite::case", "table::row"): unique within the program.
    std::string name;
    /// Where the test is written: the path as the compiler saw it, its line and the
    /// column of the test's name.
    std::string source_path;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    bool ignore = false;
    std::optional<std::string> ignore_message{};
    /// Whether it must panic, and with which text (copied too).
    PanicExpectation::Kind panic_expectation = PanicExpectation::Kind::None;
    std::string expected_panic_text{};
    TestKind kind = TestKind::Unit;
    /// The body; it runs on the test's own thread.
    std::function<TestResult()> body;
    /// Where a report that splits the name into class and test (JUnit) ends the class,
    /// for names without the "::" it splits at otherwise ("Suite.Name"); 0: by "::".
    std::uint32_t class_length = 0;
};

/// Adds a test to the registry. Call it before the tests are listed or run: while the
/// program starts (from a namespace-scope initialiser) or in main() before run_main.
/// Safe to call from static initialisers in any order.
void register_test(TestRegistration registration);

} // namespace zelk
