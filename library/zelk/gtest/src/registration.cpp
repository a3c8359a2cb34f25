// The defined tests: the list TEST, TEST_F, the TEST_P instances and the typed tests
// add themselves to in definition order, their suites, the names they go by, and
// their registration with the harness at RUN_ALL_TESTS.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "front_end.hpp"
#include "zelk/declaration.hpp"
#include "zelk/registry.hpp"
#include "gtest/gtest.h"

namespace testing::internal {

// Collects the defined tests and suites in the shared FrontEnd and hands them to the harness.
// add_test files each definition under its suite, while add_deferred_suite only queues a suite
// whose tests are made later. UnitTest::Run calls expand_deferred before register_with_harness, so
// that the expanded tests are registered too, and then asks for the tests and the harness entries
// in GoogleTest's order. The full "Suite.Test" name built here ties a TestInfo to its harness
// entry, so registration and lookup must form it the same way.
std::string gtest_name(const TestInfo& info) {
    return std::string(info.test_suite_name()) + "." + info.name();
}

// Expands once and remembers the outcome: a later call returns the same answer without adding the
// tests again. The first failing suite stops the loop, leaving later ones unexpanded.
bool expand_deferred(FrontEnd& all) {
    if (!all.expanded) {
        all.expanded = true;
        // An expansion adds tests; the list of deferred suites itself does not change.
        for (internal::DeferredSuite* suite : all.deferred) {
            if (!suite->expand()) {
                all.invalid_param_name = true;
                break;
            }
        }
    }
    return !all.invalid_param_name;
}

// The flag makes a second RUN_ALL_TESTS harmless here, as the tests would otherwise be registered
// twice.
void register_with_harness(FrontEnd& all) {
    if (all.registered) {
        return;
    }
    all.registered = true;
    for (const std::unique_ptr<TestInfo>& test : all.tests) {
        // The raw pointer is captured by the run callback below; it stays valid because each
        // TestInfo is held by its own unique_ptr.
        TestInfo* info = test.get();
        // The flag is read at registration and its effect is fixed in the entry, so the flags must
        // be parsed before this.
        const bool disabled = internal::is_disabled_name(info->test_suite_name(), info->name()) &&
                              !FLAGS_gtest_also_run_disabled_tests;
        // The harness knows the test by GoogleTest's full name; the reports that split a
        // name into class and test split it at the suite's end.
        ::zelk::TestRegistration registration{gtest_name(*info),
                                              info->file(),
                                              static_cast<std::uint64_t>(info->line()),
                                              1,
                                              disabled,
                                              std::nullopt,
                                              ::zelk::PanicExpectation::Kind::None,
                                              {},
                                              ::zelk::TestKind::Unit,
                                              [info] { return run_test(*info); }};
        // For "Prefix/Suite.Test/0" the length is 12, the characters of "Prefix/Suite".
        registration.class_length =
            static_cast<std::uint32_t>(std::strlen(info->test_suite_name()));
        // Must come before the move below, which gives the name away.
        all.tests_by_name.emplace(registration.name, info);
        all.turn_clocks.emplace(info, std::make_unique<TurnClock>());
        ::zelk::register_test(std::move(registration));
    }
}

// Groups tests by suite, with suites in order of first definition: A.1, B.1, A.2 comes out as A.1,
// A.2, B.1.
std::vector<TestInfo*> tests_in_gtest_order(const FrontEnd& all) {
    std::vector<TestInfo*> ordered;
    ordered.reserve(all.tests.size());
    for (const std::unique_ptr<SuiteState>& suite : all.suites) {
        const TestSuite& reflection = suite->reflection;
        for (int i = 0; i < reflection.total_test_count(); ++i) {
            // The cast is legal because the objects are created non-const in add_test;
            // UnitTest::Run writes the should_run mark through these pointers.
            ordered.push_back(const_cast<TestInfo*>(reflection.GetTestInfo(i)));
        }
    }
    return ordered;
}

// If the harness declares X, S.B, S.A and the tests are S.A, S.B, the result is S.A, S.B, X.
std::vector<::zelk::TestEntry> entries_in_order(const std::vector<TestInfo*>& tests) {
    const std::span<const ::zelk::TestEntry* const> declared = ::zelk::declared_tests();
    std::unordered_map<std::string_view, const ::zelk::TestEntry*> by_name;
    by_name.reserve(declared.size());
    for (const ::zelk::TestEntry* entry : declared) {
        // The keys are views into the declared entries' own names, so no text is copied.
        by_name.emplace(entry->descriptor.name.text(), entry);
    }
    std::vector<::zelk::TestEntry> entries;
    entries.reserve(declared.size());
    for (const TestInfo* info : tests) {
        const auto found = by_name.find(gtest_name(*info));
        if (found != by_name.end()) {
            entries.push_back(*found->second);
            // Erasing marks the entry as placed: what is left in the map afterwards is what the
            // last loop appends.
            by_name.erase(found);
        }
    }
    // The program's other tests (the harness's own), in the harness's order.
    for (const ::zelk::TestEntry* entry : declared) {
        if (by_name.contains(entry->descriptor.name.text())) {
            entries.push_back(*entry);
        }
    }
    return entries;
}

bool add_test(TestDefinition definition) {
    FrontEnd& all = front_end();
    // The hooks and the type parameter are copied out first because the definition is moved into
    // the TestInfo below.
    const SuiteHooks hooks = definition.hooks;
    const std::string type_param = definition.type_param;
    TestInfo* info = all.tests.emplace_back(internal_access::new_info()).get();
    internal_access::fill(*info, std::move(definition));
    auto found = all.suites_by_name.find(std::string_view(info->test_suite_name()));
    if (found == all.suites_by_name.end()) {
        SuiteState* suite = all.suites.emplace_back(std::make_unique<SuiteState>()).get();
        internal_access::suite_init(suite->reflection, info->test_suite_name(), type_param);
        // A suite's hooks and type parameter come from its first test; those of later definitions
        // are not used.
        suite->hooks = hooks;
        found = all.suites_by_name.emplace(info->test_suite_name(), suite).first;
    }
    internal_access::add(found->second->reflection, info);
    // This link back to the suite is what RecordProperty and current_test_suite follow.
    internal_access::suite_state(*info) = found->second;
    return true;
}

// Only the pointer is kept, so the suite must live until expand_deferred runs; one added after
// that is not expanded.
void add_deferred_suite(DeferredSuite* suite) {
    front_end().deferred.push_back(suite);
}

// "case_1" passes, while "a-b" and the empty name are reported on stderr and give false. Stopping
// the run is left to the caller.
bool check_param_name(const std::string& name, const std::string& suite, const char* file,
                      int line) {
    const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    });
    if (!valid) {
        std::fprintf(stderr,
                     "error: the parameter name `%s` of %s (instantiated at %s:%d) is not made "
                     "of letters, digits and underscores\n",
                     name.c_str(), suite.c_str(), file, line);
        std::fflush(stderr);
    }
    return valid;
}

// Whitespace is dropped wherever it stands, so "Foo, Bar" gives "Foo" and "Bar".
std::vector<std::string> split_test_names(const char* names) {
    std::vector<std::string> out;
    std::string current;
    for (const char* c = names; *c != '\0'; ++c) {
        if (*c == ',') {
            out.push_back(current);
            current.clear();
        } else if (std::isspace(static_cast<unsigned char>(*c)) == 0) {
            current += *c;
        }
    }
    // The last name has no comma after it and is added here; a trailing comma adds no empty name.
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

bool is_disabled_name(const char* suite, const char* name) {
    auto disabled = [](std::string_view part) { return part.rfind("DISABLED_", 0) == 0; };
    // A parameterised or typed suite's name carries a prefix: "Prefix/DISABLED_Suite".
    std::string_view suite_text(suite);
    // Only the first slash counts: "P/DISABLED_S/0" is tested as "DISABLED_S/0" and is disabled.
    const std::size_t slash = suite_text.find('/');
    const bool suite_disabled = disabled(suite_text) || (slash != std::string_view::npos &&
                                                         disabled(suite_text.substr(slash + 1)));
    return suite_disabled || disabled(name);
}

} // namespace testing::internal
