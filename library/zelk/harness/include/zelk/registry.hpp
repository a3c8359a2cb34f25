#pragma once
/// The program's registry of tests: what the declaration macros of zelk/declare.hpp
/// add to while the program starts, what code may add to at run time (a table of
/// cases, a front end for another framework's macros), and the sorted list a test
/// program's main() runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zelk/source_location.hpp"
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
};

/// Adds a test to the registry. Call it before the tests are listed or run: while the
/// program starts (from a namespace-scope initialiser) or in main() before run_main.
/// Safe to call from static initialisers in any order.
void register_test(TestRegistration registration);

/// The registered tests in ascending byte order of their names, built once, the
/// first time this is called. A test declared in a header that several files include
/// is one test. Two different tests with the same name are an error: the message
/// "error: the test name `NAME` is declared twice: at FILE:LINE and at FILE:LINE" is
/// written to standard error and the process ends with status 101.
std::span<const TestEntry* const> declared_tests();

namespace detail {

/// What the text a declaration's scope function returns is.
enum class ScopeForm : std::uint8_t {
    /// A function's signature: "<return type> <namespaces>::zelk_scope_text_<name>()".
    Signature = 0,
    /// A type's readable name: "struct <namespaces>::zelk_scope_<name>".
    TypeName = 1,
    /// A type's name as the Itanium C++ ABI mangles it.
    MangledTypeName = 2,
};

/// What a declaration macro records about its test, constant-initialised in the
/// declaring file and linked into the registry's list while the program starts.
struct Declaration {
    TestBody body{};
    /// Returns the name of a type or function declared next to the test; the
    /// enclosing namespaces are read from it.
    const char* (*scope)() = nullptr;
    ScopeForm scope_form = ScopeForm::Signature;
    std::string_view name{};
    /// The position the compiler reports for the macro's use, and the text of its
    /// arguments (with it the column of the name is found).
    SourceLocation where{};
    std::string_view arguments{};
    std::string_view macro{};
    /// The folder the shown path is relative to (empty: the path as compiled).
    std::string_view base_dir{};
    /// Whether the compiler reports the end of the macro's use (its closing
    /// parenthesis) rather than its start.
    bool position_is_end = false;
    bool ignore = false;
    std::optional<std::string_view> ignore_message{};
    PanicExpectation panic_expectation{};
    TestKind kind = TestKind::Unit;
    Declaration* next = nullptr;
};

/// Links a declaration into the registry's list; always returns true.
bool declare(Declaration& declaration) noexcept;

/// The namespace part ("a::b::", or "" for the global namespace) of a test's full
/// name, read from a compiler's text of `<namespaces>::<marker>...` (a signature or a
/// readable type name). Anonymous namespaces add nothing to the name.
std::string qualifier_from_signature(std::string_view signature, std::string_view marker);

/// The namespace part of a declaration's full name, from its scope text.
std::string declared_qualifier(const Declaration& declaration);

/// The column of a declared name: from the macro's position as this compiler reports
/// it, the macro's name and the text of its arguments.
std::uint64_t declared_name_column(const Declaration& declaration);

/// A path as the reports show it: relative to base_dir when it lies inside it, with
/// "/" between the parts.
std::string portable_path(std::string_view path, std::string_view base_dir = {});

} // namespace detail
} // namespace zelk
