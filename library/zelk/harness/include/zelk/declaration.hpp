#pragma once
/// The records the declaration macros of zelk/declare.hpp make and the registry
/// (zelk/registry.hpp) reads, and the sorted list a test program's main() runs. Kept
/// apart from registry.hpp so that a file of declared tests compiles without what only
/// the registration at run time needs.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>

#include "zelk/source_location.hpp"
#include "zelk/types.hpp"

namespace zelk {

/// The registered tests in ascending byte order of their names, built once, the
/// first time this is called. A test declared in a header that several files include
/// is one test. Two different tests with the same name are an error: the message
/// "error: the test name `NAME` is declared twice: at FILE:LINE and at FILE:LINE" is
/// written to standard error and the process ends with status 101.
std::span<const TestEntry* const> declared_tests();

/// Turns a test function's termination status into a test result (declared with the
/// rest of the running harness's services in zelk/runtime.hpp).
TestResult check_test_status(int status);

/// A mark of a declared test, written after its fixed arguments:
/// `ZELK_TEST(name, zelk::ignore("slow"), zelk::kind("integration"))`. The marks are
/// constant: the declaration's record holds them as the compiler made it.
struct Mark {
    enum class What : std::uint8_t { Ignore = 0, ShouldFail = 1, Kind = 2 };
    What what = What::Ignore;
    /// The reason it is ignored, or the text its failure message must contain.
    std::string_view text{};
    bool has_text = false;
    TestKind kind = TestKind::Unit;
};

/// The test is reported as ignored instead of run.
constexpr Mark ignore() {
    return Mark{Mark::What::Ignore, {}, false, TestKind::Unit};
}
/// The test is reported as ignored, for the reason given.
constexpr Mark ignore(std::string_view reason) {
    return Mark{Mark::What::Ignore, reason, true, TestKind::Unit};
}
/// The test passes only if it fails (panics).
constexpr Mark should_fail() {
    return Mark{Mark::What::ShouldFail, {}, false, TestKind::Unit};
}
/// The test passes only if it fails with a message that contains `text`.
constexpr Mark should_fail(std::string_view text) {
    return Mark{Mark::What::ShouldFail, text, true, TestKind::Unit};
}
/// The test is of another kind than Unit.
constexpr Mark kind(TestKind test_kind) {
    return Mark{Mark::What::Kind, {}, false, test_kind};
}
/// The same by the kind's name: "unit", "integration", "documentation" or "unknown";
/// any other name does not compile.
consteval Mark kind(std::string_view name) {
    if (name == "unit") {
        return kind(TestKind::Unit);
    }
    if (name == "integration") {
        return kind(TestKind::Integration);
    }
    if (name == "documentation") {
        return kind(TestKind::Documentation);
    }
    if (name != "unknown") {
        throw "zelk::kind: the kinds are unit, integration, documentation and unknown";
    }
    return kind(TestKind::Unknown);
}

namespace detail {

/// What a declaration's marks say of its tests. `{}` (no marks) is a test of kind Unit
/// that runs and must pass; each mark changes what it names, a later one the earlier.
struct DeclaredMarks {
    // The two one-byte fields last, so that the record is no larger than the fields
    // were when they lay in it directly.
    std::optional<std::string_view> ignore_message{};
    PanicExpectation panic_expectation{};
    bool ignore = false;
    TestKind kind = TestKind::Unit;

    constexpr DeclaredMarks() = default;
    constexpr DeclaredMarks(std::initializer_list<Mark> marks) {
        for (const Mark& mark : marks) {
            switch (mark.what) {
            case Mark::What::Ignore:
                ignore = true;
                ignore_message =
                    mark.has_text ? std::optional<std::string_view>(mark.text) : std::nullopt;
                break;
            case Mark::What::ShouldFail:
                panic_expectation = mark.has_text ? PanicExpectation::with_message(mark.text)
                                                  : PanicExpectation::any();
                break;
            case Mark::What::Kind:
                kind = mark.kind;
                break;
            }
        }
    }
};

/// What one test of a declaration that makes several is marked with, beside what the
/// declaration itself says: a table row's `.ignore(...)`, `.should_fail()`, ...
struct TestMarks {
    bool ignore = false;
    std::optional<std::string> ignore_message{};
    PanicExpectation::Kind panic = PanicExpectation::Kind::None;
    std::string panic_text{};
};

/// One of the tests a declaration makes when it makes several: a row of a table, one
/// type of a typed test.
struct Variant {
    /// What follows the declared name in the test's full name: "::row_name", "<int>".
    std::string suffix;
    TestBody body{};
    TestMarks marks{};
};

/// A suite fixture type (zelk::SuiteFixture): how to make and destroy its one object,
/// and its name for reports. One constant per type; its address names the group of
/// tests that share the object.
struct SuiteGroup {
    void* (*make)() = nullptr;
    void (*destroy)(void* object) = nullptr;
    /// typeid(type).name(), or its readable name in a build without RTTI.
    const char* (*type_name)() = nullptr;
};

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
    /// enclosing namespaces are read from it. Null when `scope_type` is set.
    const char* (*scope)() = nullptr;
    /// The type declared next to the test, whose name() is the text read: where the
    /// compiler takes `&typeid(...)` as a constant, no function per test is needed.
    const std::type_info* scope_type = nullptr;
    ScopeForm scope_form = ScopeForm::Signature;
    // The texts are plain C strings: a string view made from a literal in a constant
    // initialiser has its length counted by the compiler's constant evaluation, one
    // character at a time, in every test of every file; the registry counts them once
    // while it is built instead.
    const char* name = "";
    /// The position the compiler reports for the macro's use, and the text of its
    /// arguments (with it the column of the name is found).
    SourceLocation where{};
    const char* arguments = "";
    const char* macro = "";
    /// The folder the shown path is relative to (empty: the path as compiled).
    const char* base_dir = "";
    /// Whether the compiler reports the end of the macro's use (its closing
    /// parenthesis) rather than its start.
    bool position_is_end = false;
    /// Its marks (zelk::ignore, zelk::should_fail, zelk::kind), for every test it makes.
    DeclaredMarks marks{};
    /// For a declaration that makes several tests (ZELK_TABLE, ZELK_TYPED_TEST): lists
    /// them, once, when the registry is built; the list lives until the process ends.
    /// Null for a declaration of one test, whose body is `body`.
    std::span<const Variant> (*variants)() = nullptr;
    /// The suite fixture its tests share, or null.
    const SuiteGroup* suite = nullptr;
    Declaration* next = nullptr;
};

/// Links a declaration into the registry's list; always returns true.
bool declare(Declaration& declaration) noexcept;

/// Before a test of a suite fixture's group: makes the shared object when no test of
/// the group holds it (its set-up), or waits while another thread makes it. A set-up
/// that failed fails this test too: its output and report are written again and the
/// failure raised (a skip skips it). `where` is the test's declaration.
void enter_suite(const SuiteGroup& group, zelk::SourceLocation where);
/// After that test: destroys the object (its tear-down, on this thread, as part of
/// this test) when this was the last test of the group the run has planned. Failures
/// of the tear-down fail the test without raising.
void leave_suite(const SuiteGroup& group, zelk::SourceLocation where) noexcept;
/// The object of the group, between enter_suite and leave_suite.
void* suite_object(const SuiteGroup& group);

} // namespace detail
} // namespace zelk
