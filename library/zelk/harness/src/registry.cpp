#include "zelk/registry.hpp"

#include "base/numbers.hpp"
#include "engine/child_protocol.hpp"
#include "engine/child_runner.hpp"
#include "harness/registry_build.hpp"
#include "harness/registry_place.hpp"
#include "harness/suite_fixture.hpp"
#include "platform/env.hpp"

#include <algorithm>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace zelk::detail {
namespace {

// The declarations linked while the program starts. A plain pointer with a constant
// initialiser: it is null before any dynamic initialiser runs, whichever file's
// initialisers run first.
constinit Declaration* declarations_head = nullptr;

std::mutex& declarations_lock() {
    static std::mutex lock;
    return lock;
}

/// A test registered at run time, kept for the whole process.
struct Registered {
    TestRegistration registration;
};

struct RuntimeList {
    std::mutex lock;
    std::vector<std::unique_ptr<Registered>> tests;
};

RuntimeList& runtime_list() {
    // Never destroyed: entries refer to it until the process ends.
    static RuntimeList* list = new RuntimeList();
    return *list;
}

TestResult call_registered(const void* context) {
    return static_cast<const Registered*>(context)->registration.body();
}

/// Where one test of the registry comes from: a declaration (and one of its rows or
/// types), or a test registered at run time.
struct Found {
    /// The declaration; null for a test registered at run time.
    const Declaration* origin = nullptr;
    /// The row or type of a declaration that makes several tests; null otherwise.
    const Variant* variant = nullptr;
    const Registered* registered = nullptr;
    /// Into the built registry's list of paths (one per source file).
    std::string_view path;
    /// Its place in the records (registry_place.hpp): the record's number, and the
    /// row's or type's for a declaration that makes several tests.
    std::uint64_t record = 0;
    std::uint64_t variant_number = 0;
};

std::uint64_t count_characters(std::string_view text) {
    std::uint64_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) {
            ++n;
        }
    }
    return n;
}

/// The source name (its length in decimal and its characters) of a mangled name at
/// `i`, which is left after it.
std::optional<std::string_view> source_name(std::string_view mangled, std::size_t& i) {
    const std::size_t digits = i;
    std::size_t length = 0;
    while (i < mangled.size() && mangled[i] >= '0' && mangled[i] <= '9') {
        length = length * 10 + static_cast<std::size_t>(mangled[i] - '0');
        if (length > mangled.size()) {
            return std::nullopt;
        }
        ++i;
    }
    if (i == digits || length == 0 || length > mangled.size() - i) {
        return std::nullopt;
    }
    const std::string_view id = mangled.substr(i, length);
    i += length;
    return id;
}

/// Whether the scope type's component, ending at `i`, ends the mangled name as it must.
bool ends_scope(std::string_view mangled, std::size_t i) {
    const bool nested = mangled.front() == 'N';
    const std::size_t end = nested ? i + 1 : i;
    return end == mangled.size() && (!nested || mangled[i] == 'E');
}

/// Whether what follows `at` is the scope type's component, ending the mangled name.
bool is_scope_component(std::string_view mangled, std::size_t at) {
    const std::optional<std::string_view> id = source_name(mangled, at);
    return id && id->starts_with("zelk_scope_") && ends_scope(mangled, at);
}

/// For a scope type's mangled name of the plain form that qualifier_from_mangled_name
/// reads (namespaces, then the scope type, nothing after it): how many leading
/// characters name the namespaces. Names with the same such prefix have the same
/// qualifier.
std::optional<std::size_t> plain_prefix_length(std::string_view mangled) {
    const bool nested = !mangled.empty() && mangled.front() == 'N';
    std::size_t i = nested ? 1 : 0;
    while (i < mangled.size()) {
        const std::size_t component = i;
        const std::optional<std::string_view> id = source_name(mangled, i);
        if (!id) {
            return std::nullopt;
        }
        if (id->starts_with("zelk_scope_")) {
            return ends_scope(mangled, i) ? std::optional<std::size_t>(component) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::uint64_t line_of(const Found& found) {
    return found.origin != nullptr ? found.origin->where.line()
                                   : found.registered->registration.line;
}

/// What tells a test's body from the others: its function and its context.
using BodyKey = std::tuple<std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t>;

BodyKey body_key(const TestBody& body) {
    return {reinterpret_cast<std::uintptr_t>(body.test_fn),
            reinterpret_cast<std::uintptr_t>(body.slot_fn),
            reinterpret_cast<std::uintptr_t>(body.context_fn),
            reinterpret_cast<std::uintptr_t>(body.context)};
}

/// Texts that live as long as the registry: the full names. Each text is put in a
/// large block of its own kind, so that a name costs no allocation of its own and a
/// text once kept never moves.
class TextStore {
public:
    std::string_view keep(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        const std::size_t size = a.size() + b.size() + c.size();
        if (size > left_) {
            const std::size_t block = std::max(size, kBlockSize);
            blocks_.push_back(std::make_unique<char[]>(block));
            next_ = blocks_.back().get();
            left_ = block;
        }
        char* const start = next_;
        char* out = std::copy(a.begin(), a.end(), start);
        out = std::copy(b.begin(), b.end(), out);
        out = std::copy(c.begin(), c.end(), out);
        next_ = out;
        left_ -= size;
        return {start, size};
    }

private:
    static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

/// A declaration's full name, or the name its rows or types add their suffixes to.
std::string_view declared_name(const Declaration& d, QualifierCache& qualifiers, TextStore& texts) {
    return texts.keep(qualifiers.of(d), std::string_view(d.name));
}

} // namespace

/// The built registry. Its entries' texts refer into it, so it lives until the
/// process ends.
struct BuiltRegistry {
    /// The source paths, each made once for the declarations of one file.
    std::deque<std::string> paths;
    /// The full names.
    TextStore names;
    /// The tests in name order, and pointers to them.
    std::vector<TestEntry> entries;
    std::vector<const TestEntry*> sorted;
    /// The tests that have a suite fixture, by their bodies, in key order.
    std::vector<std::pair<BodyKey, const SuiteGroup*>> suites;
    /// Where each test comes from, in the order of the records, and the number of each
    /// entry's test in it.
    std::vector<Found> found;
    std::vector<std::size_t> origins;
};

void BuiltRegistryDelete::operator()(BuiltRegistry* registry) const noexcept {
    delete registry;
}

namespace {

using Built = BuiltRegistry;

/// The registry once declared_tests() has built it (on the thread that asked, before
/// any run).
Built* built_registry = nullptr;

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
    std::fflush(stdout);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);
    std::_Exit(kFailureExitStatus);
}

#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
// The bounds the linker gives the section of declaration pointers (zelk/declare.hpp);
// weak, so that a program without declarations links too.
extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier): the names the linker gives the bounds.
[[gnu::weak, gnu::visibility("hidden")]] extern Declaration* const __start_zelk_declarations[];
[[gnu::weak, gnu::visibility("hidden")]] extern Declaration* const __stop_zelk_declarations[];
// NOLINTEND(bugprone-reserved-identifier)
}

/// The section's slots, in the order the linker put them.
std::span<Declaration* const> section_declarations() {
    if (__start_zelk_declarations == nullptr || __stop_zelk_declarations == nullptr) {
        return {};
    }
    return {__start_zelk_declarations, __stop_zelk_declarations};
}
#else
std::span<Declaration* const> section_declarations() {
    return {};
}
#endif

// The records, numbered in one order that a run and its children agree on: first the
// declarations linked while the program started, in the order they were linked, then
// the section's slots (an empty slot keeps its number), then the tests registered at
// run time, in the order they were registered.

/// How many declarations were linked while the program started.
std::uint64_t linked_declaration_count() {
    std::uint64_t count = 0;
    for (const Declaration* d = declarations_head; d != nullptr; d = d->next) {
        ++count;
    }
    return count;
}

/// The declarations in record order (null for an empty slot of the section).
std::vector<const Declaration*> declaration_records() {
    std::vector<const Declaration*> records;
    records.reserve(linked_declaration_count() + section_declarations().size());
    for (const Declaration* d = declarations_head; d != nullptr; d = d->next) {
        records.push_back(d);
    }
    // The list holds the last one linked first.
    std::reverse(records.begin(), records.end());
    for (const Declaration* d : section_declarations()) {
        records.push_back(d);
    }
    return records;
}

/// The declaration of record `number`, found without making the list of records; null
/// past the declarations or for an empty slot.
const Declaration* declaration_record(std::uint64_t number) {
    const std::uint64_t linked = linked_declaration_count();
    if (number < linked) {
        const Declaration* d = declarations_head;
        for (std::uint64_t steps = linked - 1 - number; steps > 0; --steps) {
            d = d->next;
        }
        return d;
    }
    const std::span<Declaration* const> section = section_declarations();
    return number - linked < section.size() ? section[number - linked] : nullptr;
}

/// Fills a new entry for a test.
void fill_entry(TestEntry& entry, const Found& found, std::string_view name) {
    TestDescriptor& d = entry.descriptor;
    d.name = TestLabel::from_static(name);
    d.source_path = found.path;
    PanicExpectation::Kind panic = PanicExpectation::Kind::None;
    std::string_view panic_text;
    if (const Declaration* declaration = found.origin) {
        d.ignore = declaration->ignore;
        d.ignore_message = declaration->ignore_message;
        d.start_line = declaration->where.line();
        d.start_col = declared_name_column(*declaration);
        d.end_col = d.start_col + count_characters(std::string_view(declaration->name));
        panic = declaration->panic_expectation.kind;
        panic_text = declaration->panic_expectation.expected;
        d.kind = declaration->kind;
        entry.body = declaration->body;
        if (const Variant* variant = found.variant) {
            entry.body = variant->body;
            // A row's own marks add to the declaration's.
            const TestMarks& marks = variant->marks;
            if (marks.ignore) {
                d.ignore = true;
                if (marks.ignore_message) {
                    d.ignore_message = std::string_view(*marks.ignore_message);
                }
            }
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

/// Adds the test `found` names to the built registry (in name order).
void add_entry(Built& built, std::size_t found, std::string_view name) {
    const Found& one = built.found[found];
    fill_entry(built.entries.emplace_back(), one, name);
    built.origins.push_back(found);
    if (one.origin != nullptr && one.origin->suite != nullptr) {
        built.suites.emplace_back(body_key(built.entries.back().body), one.origin->suite);
    }
}

/// The entries' pointers and the table of suite fixtures, once every entry is added.
void finish_entries(Built& built) {
    std::sort(built.suites.begin(), built.suites.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    built.sorted.reserve(built.entries.size());
    for (const TestEntry& entry : built.entries) {
        built.sorted.push_back(&entry);
    }
}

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
        if (built->paths.empty() || d->where.file_name() != last_file || d->base_dir != last_base) {
            last_file = d->where.file_name();
            last_base = d->base_dir;
            built->paths.push_back(portable_path(last_file, std::string_view(d->base_dir)));
        }
        Found one;
        one.origin = d;
        one.path = built->paths.back();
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
            one.record = records.size() + i;
            named.push_back({registered.registration.name, found.size()});
            found.push_back(one);
        }
    }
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
            if (!same_declaration && first.path == one.path && line_of(first) == line_of(one)) {
                continue;
            }
            report_duplicate(test.name, first, one);
        }
        add_entry(*built, test.test, test.name);
        kept = &test;
    }
    finish_entries(*built);
    return built;
}

/// A record number and, for a row or type, its number: "R" or "R.V" in decimal digits.
struct Place {
    std::uint64_t record = 0;
    std::optional<std::uint64_t> variant;
};

std::optional<std::uint64_t> digits_only(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto parsed = parse_decimal_u64(text);
    if (!parsed) {
        return std::nullopt;
    }
    return parsed.value();
}

std::optional<Place> parse_place(std::string_view text) {
    const std::size_t dot = text.find('.');
    Place place;
    const std::optional<std::uint64_t> record = digits_only(text.substr(0, dot));
    if (!record) {
        return std::nullopt;
    }
    place.record = *record;
    if (dot != std::string_view::npos) {
        place.variant = digits_only(text.substr(dot + 1));
        if (!place.variant) {
            return std::nullopt;
        }
    }
    return place;
}

/// The declaration at `place` as a test of the built registry, when the place names
/// the test `name`.
bool add_declared_at(Built& built, const Declaration& d, const Place& place,
                     std::string_view name) {
    if ((d.variants == nullptr) != !place.variant) {
        return false;
    }
    QualifierCache qualifiers;
    const std::string_view declared = declared_name(d, qualifiers, built.names);
    // The declaration's own name starts every name it makes: no list of rows or types is
    // made for a declaration of another name.
    if (name.substr(0, declared.size()) != declared) {
        return false;
    }
    built.paths.push_back(portable_path(d.where.file_name(), std::string_view(d.base_dir)));
    Found one;
    one.origin = &d;
    one.path = built.paths.back();
    one.record = place.record;
    if (d.variants == nullptr) {
        if (declared != name) {
            return false;
        }
        built.found.push_back(one);
        add_entry(built, 0, declared);
        return true;
    }
    const std::span<const Variant> variants = d.variants();
    if (*place.variant >= variants.size()) {
        return false;
    }
    const Variant& variant = variants[*place.variant];
    if (name.substr(declared.size()) != variant.suffix) {
        return false;
    }
    one.variant = &variant;
    one.variant_number = *place.variant;
    built.found.push_back(one);
    add_entry(built, 0, built.names.keep(declared, variant.suffix));
    return true;
}

} // namespace

OwnedRegistry registry_at_place(std::string_view place_text, std::string_view name) {
    const std::optional<Place> place = parse_place(place_text);
    if (!place) {
        return nullptr;
    }
    OwnedRegistry built(new Built());
    const std::uint64_t declarations = linked_declaration_count() + section_declarations().size();
    if (place->record < declarations) {
        const Declaration* d = declaration_record(place->record);
        if (d == nullptr || !add_declared_at(*built, *d, *place, name)) {
            return nullptr;
        }
    } else {
        if (place->variant) {
            return nullptr;
        }
        RuntimeList& list = runtime_list();
        std::lock_guard<std::mutex> guard(list.lock);
        const std::uint64_t index = place->record - declarations;
        if (index >= list.tests.size() || list.tests[index]->registration.name != name) {
            return nullptr;
        }
        const Registered& registered = *list.tests[index];
        built->paths.push_back(portable_path(registered.registration.source_path));
        Found one;
        one.registered = &registered;
        one.path = built->paths.back();
        one.record = place->record;
        built->found.push_back(one);
        add_entry(*built, 0, registered.registration.name);
    }
    finish_entries(*built);
    return built;
}

std::span<const TestEntry* const> registry_tests(const BuiltRegistry& registry) {
    return registry.sorted;
}

std::optional<std::string> registry_place_of(std::string_view name) {
    if (built_registry == nullptr) {
        return std::nullopt;
    }
    const std::vector<const TestEntry*>& sorted = built_registry->sorted;
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), name,
                                        [](const TestEntry* entry, std::string_view n) {
                                            return entry->descriptor.name.text() < n;
                                        });
    if (found == sorted.end() || (*found)->descriptor.name.text() != name) {
        return std::nullopt;
    }
    const Found& origin =
        built_registry
            ->found[built_registry->origins[static_cast<std::size_t>(found - sorted.begin())]];
    std::string text = std::to_string(origin.record);
    if (origin.variant != nullptr) {
        text += '.';
        text += std::to_string(origin.variant_number);
    }
    return text;
}

namespace {

/// In a child of the process-per-test mode whose parent said where its test is: a
/// registry of that one test. The parent's run built the whole registry and checked
/// its names; the child need not do it again for each test. Anything amiss (no place,
/// a place out of range or naming another test, a command line of another form) leaves
/// the ordinary registry to the child.
OwnedRegistry child_registry() {
    if (!platform::env_present(kResultPipeVariable)) {
        return nullptr;
    }
    const std::optional<std::string> place = platform::env_text(kTestPlaceVariable);
    if (!place) {
        return nullptr;
    }
    std::vector<std::string> arguments;
    for (platform::RawArgument& argument : platform::process_arguments()) {
        if (!argument.valid) {
            return nullptr;
        }
        arguments.push_back(std::move(argument.bytes));
    }
    const std::optional<std::string> name = child_test_name(arguments);
    if (!name) {
        return nullptr;
    }
    return registry_at_place(*place, *name);
}

Built* registry_of_this_process() {
    if (OwnedRegistry one = child_registry()) {
        return one.release();
    }
    return build_registry();
}

} // namespace

std::string_view QualifierCache::of(const Declaration& d) {
    if (d.scope_form != ScopeForm::MangledTypeName) {
        last_qualifier_ = declared_qualifier(d);
        has_last_ = false;
        return last_qualifier_;
    }
    const std::string_view mangled = d.scope_type != nullptr ? d.scope_type->name() : d.scope();
    // The scope type of the test before in the same namespaces: only the last component
    // is read.
    if (has_last_ && mangled.starts_with(last_prefix_) &&
        is_scope_component(mangled, last_prefix_.size())) {
        return last_qualifier_;
    }
    last_qualifier_ = declared_qualifier(d);
    const std::optional<std::size_t> length = plain_prefix_length(mangled);
    has_last_ = length.has_value();
    if (length) {
        last_prefix_ = mangled.substr(0, *length);
    }
    return last_qualifier_;
}

void sort_by_name(std::vector<NamedTest>& tests) {
    const auto before = [](const NamedTest& a, const NamedTest& b) { return a.name < b.name; };
    const std::size_t n = tests.size();
    std::vector<std::size_t> runs{0};
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        if (j < n && before(tests[j], tests[i])) {
            // A descending run has no equal names: reversed, it keeps their order.
            while (j < n && before(tests[j], tests[j - 1])) {
                ++j;
            }
            std::reverse(tests.begin() + static_cast<std::ptrdiff_t>(i),
                         tests.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
            while (j < n && !before(tests[j], tests[j - 1])) {
                ++j;
            }
        }
        // A run that goes on where the one before it ended (the next file's tests)
        // lengthens it.
        if (i > 0 && !before(tests[i], tests[i - 1])) {
            runs.back() = j;
        } else {
            runs.push_back(j);
        }
        i = j;
    }
    if (runs.size() <= 2) {
        return;
    }
    std::vector<NamedTest> other(n);
    const auto at = [](std::vector<NamedTest>& v, std::size_t i) {
        return v.begin() + static_cast<std::ptrdiff_t>(i);
    };
    while (runs.size() > 2) {
        std::vector<std::size_t> merged{0};
        std::size_t r = 0;
        for (; r + 2 < runs.size(); r += 2) {
            // std::merge takes from the first run when names are equal.
            std::merge(at(tests, runs[r]), at(tests, runs[r + 1]), at(tests, runs[r + 1]),
                       at(tests, runs[r + 2]), at(other, runs[r]), before);
            merged.push_back(runs[r + 2]);
        }
        if (r + 1 < runs.size()) {
            std::copy(at(tests, runs[r]), at(tests, runs[r + 1]), at(other, runs[r]));
            merged.push_back(runs[r + 1]);
        }
        tests.swap(other);
        runs = std::move(merged);
    }
}

bool declare(Declaration& declaration) noexcept {
    // Initialisers of different files may run on different threads only if the
    // program starts threads before main(); the lock keeps the list whole then too.
    std::lock_guard<std::mutex> guard(declarations_lock());
    declaration.next = declarations_head;
    declarations_head = &declaration;
    return true;
}

std::string qualifier_from_signature(std::string_view signature, std::string_view marker) {
    std::size_t at = signature.find(marker);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string prefix(signature.substr(0, at));
    // The spellings compilers give anonymous namespaces.
    for (std::string_view anonymous :
         {std::string_view("{anonymous}::"), std::string_view("(anonymous namespace)::"),
          std::string_view("`anonymous namespace'::")}) {
        for (std::size_t pos = prefix.find(anonymous); pos != std::string::npos;
             pos = prefix.find(anonymous, pos)) {
            prefix.erase(pos, anonymous.size());
        }
    }
    // What is left is "<return type> <namespaces>": the namespaces follow the last
    // blank or "*" of the return type (and of a calling convention).
    std::size_t start = prefix.find_last_of(" *");
    return start == std::string::npos ? prefix : prefix.substr(start + 1);
}

std::optional<std::string> qualifier_from_mangled_name(std::string_view mangled) {
    // A type in namespaces is "N" <source-name>... "E", in the global namespace one
    // <source-name>; a source name is its length in decimal and its characters. Any
    // other form (templates, substitutions, local types, ABI tags) is left to the
    // demangler.
    const std::optional<std::size_t> namespaces = plain_prefix_length(mangled);
    if (!namespaces) {
        return std::nullopt;
    }
    std::string qualifier;
    for (std::size_t i = mangled.front() == 'N' ? 1 : 0; i < *namespaces;) {
        const std::string_view id = source_name(mangled, i).value_or(std::string_view());
        if (id != "_GLOBAL__N_1") { // an anonymous namespace adds nothing
            qualifier += id;
            qualifier += "::";
        }
    }
    return qualifier;
}

std::string declared_qualifier(const Declaration& declaration) {
    const char* text =
        declaration.scope_type != nullptr ? declaration.scope_type->name() : declaration.scope();
    switch (declaration.scope_form) {
    case ScopeForm::Signature:
        return qualifier_from_signature(text, "zelk_scope_text_");
    case ScopeForm::TypeName:
        return qualifier_from_signature(text, "zelk_scope_");
    case ScopeForm::MangledTypeName:
        break;
    }
    // Most names are namespaces and the scope type, which need no demangler.
    if (std::optional<std::string> fast = qualifier_from_mangled_name(text)) {
        return *std::move(fast);
    }
#if __has_include(<cxxabi.h>)
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(text, nullptr, nullptr, &status), &std::free);
    if (status == 0 && readable) {
        return qualifier_from_signature(readable.get(), "zelk_scope_");
    }
#endif
    return {};
}

std::uint64_t declared_name_column(const Declaration& declaration) {
    // The name is the first argument, or the last (ZELK_TEST_F(Fixture, name)), or the
    // second (ZELK_TABLE_F(Fixture, name, ...)).
    const std::string_view arguments(declaration.arguments);
    const std::string_view name(declaration.name);
    std::uint64_t offset = 0;
    const bool first = arguments.substr(0, name.size()) == name &&
                       (arguments.size() == name.size() || arguments[name.size()] == ',');
    if (!name.empty() && !first && arguments.size() > name.size() &&
        arguments.substr(arguments.size() - name.size()) == name) {
        const char before = arguments[arguments.size() - name.size() - 1];
        if (before == ' ' || before == ',') {
            offset = arguments.size() - name.size();
        }
    } else if (!name.empty() && !first) {
        const std::size_t comma = arguments.find(',');
        const std::size_t start = arguments.find_first_not_of(' ', comma + 1);
        if (comma != std::string_view::npos && start != std::string_view::npos &&
            arguments.substr(start, name.size()) == name &&
            (start + name.size() == arguments.size() || arguments[start + name.size()] == ',')) {
            offset = start;
        }
    }
    std::uint64_t column = declaration.where.column();
    if (declaration.position_is_end) {
        // The closing parenthesis: the arguments end just before it.
        return column > arguments.size() ? column - arguments.size() + offset : 1;
    }
    return column + std::string_view(declaration.macro).size() + 1 + offset;
}

std::vector<std::string> split_type_list(std::string_view written) {
    std::vector<std::string> parts;
    std::string part;
    // Brackets nest; angle brackets count only outside them, where a '>' may be an
    // operator of a constant expression.
    int brackets = 0;
    int angles = 0;
    auto finish = [&] {
        const std::size_t first = part.find_first_not_of(' ');
        const std::size_t last = part.find_last_not_of(' ');
        parts.push_back(first == std::string::npos ? std::string()
                                                   : part.substr(first, last - first + 1));
        part.clear();
    };
    for (char c : written) {
        if (c == '(' || c == '[' || c == '{') {
            ++brackets;
        } else if (c == ')' || c == ']' || c == '}') {
            --brackets;
        } else if (brackets == 0 && c == '<') {
            ++angles;
        } else if (brackets == 0 && c == '>') {
            --angles;
        } else if (c == ',' && brackets == 0 && angles == 0) {
            finish();
            continue;
        }
        part += c;
    }
    finish();
    return parts;
}

std::string portable_path(std::string_view path, std::string_view base_dir) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    std::string base(base_dir);
    std::replace(base.begin(), base.end(), '\\', '/');
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    if (!base.empty() && out.size() > base.size() && out.compare(0, base.size(), base) == 0) {
        out.erase(0, base.size());
    }
    return out;
}

bool registry_has_suite_groups() {
    return built_registry != nullptr && !built_registry->suites.empty();
}

const SuiteGroup* suite_group_of_test(const TestBody& body) {
    if (built_registry == nullptr) {
        return nullptr;
    }
    const auto& suites = built_registry->suites;
    const BodyKey key = body_key(body);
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
    std::lock_guard<std::mutex> guard(list.lock);
    list.tests.push_back(std::move(registered));
}

std::span<const TestEntry* const> declared_tests() {
    static detail::Built* built = detail::built_registry = detail::registry_of_this_process();
    return built->sorted;
}

} // namespace zelk
