/*
 * Turns the program's declarations and the tests registered at run time into one table of entries
 * in name order, built at the first declared_tests() call and kept until the process ends.
 * build_registry() first gathers a Found and a full name for each test, then sorts the names, and
 * only then makes entries, so duplicates meet as neighbours. A child process that was told its
 * test's place gets a table of that one test instead. Suite fixture lookups search a side table by
 * test body, and answer as if there were none until the registry exists.
 */
#include "zelk/registry.hpp"

#include "harness/declaration_list.hpp"
#include "harness/registry_build.hpp"
#include "harness/registry_built.hpp"
#include "harness/registry_names.hpp"
#include "harness/registry_place.hpp"
#include "harness/suite_fixture.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zelk::detail {
namespace {

// The plain function behind the body of a run-time test: fill_entry passes the Registered object
// as the context, and the cast here must match that type.
TestResult call_registered(const void* context) {
    return static_cast<const Registered*>(context)->registration.body();
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is the bytes C3 A9, of
// which only C3 counts, so the result is 1.
std::uint64_t count_characters(std::string_view text) {
    std::uint64_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) {
            ++n;
        }
    }
    return n;
}

// A Found without an origin must have `registered` set, as it is read unchecked here.
std::uint64_t line_of(const Found& found) {
    return found.origin != nullptr ? found.origin->where.line()
                                   : found.registered->registration.line;
}

} // namespace

// Defined here because the header only forward-declares BuiltRegistry, and delete needs the
// complete type to run its destructor.
void BuiltRegistryDelete::operator()(BuiltRegistry* registry) const noexcept {
    delete registry;
}

BuiltRegistry* built_registry = nullptr;

namespace {

using Built = BuiltRegistry;

[[noreturn]] void report_duplicate(std::string_view name, const Found& first, const Found& second) {
    std::string message = "error: the test name `" + std::string(name) + "` is declared twice: ";
    if (first.origin != nullptr && first.origin == second.origin) {
        // Two rows of one table, or one type listed twice for a typed test.
        message += "by two rows (or types) of the declaration at " + std::string(first.path) + ":" +
                   std::to_string(line_of(first)) + "\n";
    } else {
        message += "at " + std::string(first.path) + ":" + std::to_string(line_of(first)) +
                   " and at " + std::string(second.path) + ":" + std::to_string(line_of(second)) +
                   "\n";
    }
    // Output already buffered for stdout goes out before the error, since _Exit below flushes no
    // streams and runs no destructors or exit handlers.
    std::fflush(stdout);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);
    std::_Exit(kFailureExitStatus);
}

/// Fills a new entry for a test.
void fill_entry(TestEntry& entry, const Found& found, std::string_view name) {
    TestDescriptor& d = entry.descriptor;
    d.name = TestLabel::from_static(name);
    d.source_path = found.path;
    PanicExpectation::Kind panic = PanicExpectation::Kind::None;
    std::string_view panic_text;
    if (const Declaration* declaration = found.origin) {
        const DeclaredMarks& declared = declaration->marks;
        d.ignore = declared.ignore;
        d.ignore_message = declared.ignore_message;
        d.start_line = declaration->where.line();
        d.start_col = declared_name_column(*declaration);
        // The end column is one past the name: a name of 3 characters at column 6 ends at 9.
        d.end_col = d.start_col + count_characters(std::string_view(declaration->name));
        panic = declared.panic_expectation.kind;
        panic_text = declared.panic_expectation.expected;
        d.kind = declared.kind;
        entry.body = declaration->body;
        if (const Variant* variant = found.variant) {
            entry.body = variant->body;
            // A row's own marks add to the declaration's.
            const TestMarks& marks = variant->marks;
            // A row can add an ignore mark but not clear the declaration's, and the declaration's
            // message stays unless the row brings its own.
            if (marks.ignore) {
                d.ignore = true;
                if (marks.ignore_message) {
                    d.ignore_message = std::string_view(*marks.ignore_message);
                }
            }
            // A row's expectation replaces the declaration's kind and text together; None means
            // the row says nothing, so the declaration's stands.
            if (marks.panic != PanicExpectation::Kind::None) {
                panic = marks.panic;
                panic_text = marks.panic_text;
            }
        }
    } else {
        const TestRegistration& r = found.registered->registration;
        d.ignore = r.ignore;
        if (r.ignore_message) {
            d.ignore_message = std::string_view(*r.ignore_message);
        }
        d.start_line = r.line;
        d.start_col = r.column;
        d.end_col = r.column + count_characters(r.name);
        panic = r.panic_expectation;
        panic_text = r.expected_panic_text;
        d.kind = r.kind;
        d.class_length = r.class_length;
        // The pointer stays good for the whole process: the Registered object is owned through a
        // unique_ptr in a list that is never destroyed, so growth of the list does not move it.
        entry.body = TestBody::with_context(&call_registered, found.registered);
    }
    d.end_line = d.start_line;
    switch (panic) {
    case PanicExpectation::Kind::None:
        d.panic_expectation = PanicExpectation::none();
        break;
    case PanicExpectation::Kind::Any:
        d.panic_expectation = PanicExpectation::any();
        break;
    case PanicExpectation::Kind::WithMessage:
        d.panic_expectation = PanicExpectation::with_message(panic_text);
        break;
    }
}

} // namespace

/// Adds the test `found` names to the built registry (in name order).
void add_entry(Built& built, std::size_t found, std::string_view name) {
    const Found& one = built.found[found];
    fill_entry(built.entries.emplace_back(), one, name);
    // Kept in step with `entries`: origins[i] is the index in `found` of the test of entries[i].
    built.origins.push_back(found);
    if (one.origin != nullptr && one.origin->suite != nullptr) {
        built.suites.emplace_back(body_key(built.entries.back().body), one.origin->suite);
    }
}

/// The entries' pointers and the table of suite fixtures, once every entry is added.
void finish_entries(Built& built) {
    // suite_group_of_test finds a body by binary search, which needs this order.
    std::sort(built.suites.begin(), built.suites.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    built.sorted.reserve(built.entries.size());
    // Pointers are taken only now because adding an entry may reallocate the vector and leave
    // earlier pointers dangling.
    for (const TestEntry& entry : built.entries) {
        built.sorted.push_back(&entry);
    }
}

namespace {

Built* build_registry() {
    auto* built = new Built();
    std::vector<Found>& found = built->found;
    std::vector<NamedTest> named;
    const std::vector<const Declaration*> records = declaration_records();
    found.reserve(records.size());
    named.reserve(records.size());
    QualifierCache qualifiers;
    // The declarations of one file follow each other: its path is made once.
    const char* last_file = nullptr;
    const char* last_base = nullptr;
    for (std::uint64_t record = 0; record < records.size(); ++record) {
        const Declaration* d = records[record];
        if (d == nullptr) {
            continue;
        }
        // The pointers are compared, not the texts: equal texts at different addresses merely cost
        // another copy of the path. `paths` is a deque, so the views that Found records hold
        // survive later additions.
        if (built->paths.empty() || d->where.file_name() != last_file || d->base_dir != last_base) {
            last_file = d->where.file_name();
            last_base = d->base_dir;
            built->paths.push_back(portable_path(last_file, std::string_view(d->base_dir)));
        }
        Found one;
        one.origin = d;
        one.path = built->paths.back();
        // The number counts empty slots too, so it differs from the index in `found`: with records
        // A, null, B, the test B has record 2 but index 1.
        one.record = record;
        const std::string_view name = declared_name(*d, qualifiers, built->names);
        if (d->variants == nullptr) {
            named.push_back({name, found.size()});
            found.push_back(one);
            continue;
        }
        // A table or a typed test: one test per row or type.
        const std::span<const Variant> variants = d->variants();
        for (std::size_t v = 0; v < variants.size(); ++v) {
            one.variant = &variants[v];
            one.variant_number = v;
            // The name joined with the row's suffix is stored anew, and `one` is reused, so only
            // the variant fields change between rows.
            named.push_back({built->names.keep(name, variants[v].suffix), found.size()});
            found.push_back(one);
        }
    }
    {
        RuntimeList& list = runtime_list();
        std::lock_guard<std::mutex> guard(list.lock);
        for (std::size_t i = 0; i < list.tests.size(); ++i) {
            const Registered& registered = *list.tests[i];
            built->paths.push_back(portable_path(registered.registration.source_path));
            Found one;
            one.registered = &registered;
            one.path = built->paths.back();
            // Run-time tests are numbered after the declaration records: with 5 records, the
            // second registered test gets 6.
            one.record = records.size() + i;
            named.push_back({registered.registration.name, found.size()});
            found.push_back(one);
        }
    }
    // Equal names keep their record order, so the loop below keeps the earliest record of a
    // repeated name.
    sort_by_name(named);

    // The same declaration seen by several files (a header) is one test; a name used
    // by two different declarations, or twice by one (two rows of a table), is an
    // error.
    built->entries.reserve(named.size());
    built->origins.reserve(named.size());
    const NamedTest* kept = nullptr;
    for (const NamedTest& test : named) {
        const Found& one = found[test.test];
        if (kept != nullptr && kept->name == test.name) {
            const Found& first = found[kept->test];
            const bool same_declaration = first.origin != nullptr && first.origin == one.origin;
            // Rows of one declaration share its path and line, so they must be ruled out first or
            // a repeated row would be dropped silently. Run-time tests have no origin: two with
            // the same name, path and line count as one.
            if (!same_declaration && first.path == one.path && line_of(first) == line_of(one)) {
                continue;
            }
            report_duplicate(test.name, first, one);
        }
        add_entry(*built, test.test, test.name);
        // Not reached for a skipped copy, so a third copy is again compared with the first.
        kept = &test;
    }
    finish_entries(*built);
    return built;
}

Built* registry_of_this_process() {
    if (OwnedRegistry one = child_registry()) {
        // Ownership is given up on purpose: entries are handed out as plain pointers, so neither
        // kind of registry is deleted.
        return one.release();
    }
    return build_registry();
}

} // namespace

bool registry_has_suite_groups() {
    return built_registry != nullptr && !built_registry->suites.empty();
}

const SuiteGroup* suite_group_of_test(const TestBody& body) {
    if (built_registry == nullptr) {
        return nullptr;
    }
    const auto& suites = built_registry->suites;
    const BodyKey key = body_key(body);
    // lower_bound gives the first key not less than the wanted one, so equality must still be
    // checked; a body without a suite fixture ends in null.
    const auto found = std::lower_bound(suites.begin(), suites.end(), key,
                                        [](const std::pair<BodyKey, const SuiteGroup*>& item,
                                           const BodyKey& k) { return item.first < k; });
    return found != suites.end() && found->first == key ? found->second : nullptr;
}

} // namespace zelk::detail

namespace zelk {

void register_test(TestRegistration registration) {
    detail::RuntimeList& list = detail::runtime_list();
    auto registered = std::make_unique<detail::Registered>();
    registered->registration = std::move(registration);
    // Only the append needs the lock, so the object is allocated and filled before it is taken. A
    // test registered after declared_tests() has built the registry does not appear in it.
    std::lock_guard<std::mutex> guard(list.lock);
    list.tests.push_back(std::move(registered));
}

std::span<const TestEntry* const> declared_tests() {
    // The static's initialiser runs once, even with several threads calling, and also sets the
    // global that the suite fixture lookups read.
    static detail::Built* built = detail::built_registry = detail::registry_of_this_process();
    return built->sorted;
}

} // namespace zelk
