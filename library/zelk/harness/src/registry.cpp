#include "zelk/registry.hpp"

#include "base/numbers.hpp"
#include "engine/child_protocol.hpp"
#include "engine/child_runner.hpp"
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

/// One test on its way into the sorted registry.
struct Item {
    std::string name;
    /// Into the built registry's list of paths (one per source file).
    std::string_view path;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint64_t name_chars = 0;
    bool ignore = false;
    std::optional<std::string> ignore_message;
    PanicExpectation::Kind panic = PanicExpectation::Kind::None;
    std::string panic_text;
    TestKind kind = TestKind::Unit;
    TestBody body{};
    /// The declaration it comes from; null for a test registered at run time.
    const Declaration* origin = nullptr;
    const SuiteGroup* suite = nullptr;
    /// Its place in the records (registry_place.hpp): the record's number, and the
    /// row's or type's for a declaration that makes several tests.
    std::uint64_t record = 0;
    std::optional<std::uint64_t> variant;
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

/// What tells a test's body from the others: its function and its context.
using BodyKey = std::tuple<std::uintptr_t, std::uintptr_t, std::uintptr_t>;

BodyKey body_key(const TestBody& body) {
    return {reinterpret_cast<std::uintptr_t>(body.test_fn),
            reinterpret_cast<std::uintptr_t>(body.context_fn),
            reinterpret_cast<std::uintptr_t>(body.context)};
}

} // namespace

/// The built registry. Its entries' texts refer into it, so it lives until the
/// process ends.
struct BuiltRegistry {
    /// The source paths, each made once for the declarations of one file.
    std::deque<std::string> paths;
    std::vector<Item> items;
    std::vector<TestEntry> entries;
    std::vector<const TestEntry*> sorted;
    /// The tests that have a suite fixture, by their bodies, in key order.
    std::vector<std::pair<BodyKey, const SuiteGroup*>> suites;
    /// Each entry's place in the records, in the order of `entries`.
    std::vector<std::string> places;
};

void BuiltRegistryDelete::operator()(BuiltRegistry* registry) const noexcept {
    delete registry;
}

namespace {

using Built = BuiltRegistry;

/// The registry once declared_tests() has built it (on the thread that asked, before
/// any run).
Built* built_registry = nullptr;

[[noreturn]] void report_duplicate(const Item& first, const Item& second) {
    std::string message = "error: the test name `" + first.name + "` is declared twice: ";
    if (first.origin != nullptr && first.origin == second.origin) {
        // Two rows of one table, or one type listed twice for a typed test.
        message += "by two rows (or types) of the declaration at " + std::string(first.path) + ":" +
                   std::to_string(first.line) + "\n";
    } else {
        message += "at " + std::string(first.path) + ":" + std::to_string(first.line) + " and at " +
                   std::string(second.path) + ":" + std::to_string(second.line) + "\n";
    }
    std::fflush(stdout);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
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

/// The test of a declaration of one test, or a declaration's name, marks and position
/// that each of its rows or types starts from.
Item declared_item(const Declaration& d, std::uint64_t record, std::string_view path) {
    Item item;
    item.name = declared_qualifier(d);
    item.name += d.name;
    item.path = path;
    item.line = d.where.line();
    item.column = declared_name_column(d);
    item.name_chars = count_characters(d.name);
    item.ignore = d.ignore;
    if (d.ignore_message) {
        item.ignore_message = std::string(*d.ignore_message);
    }
    item.panic = d.panic_expectation.kind;
    item.panic_text = std::string(d.panic_expectation.expected);
    item.kind = d.kind;
    item.body = d.body;
    item.origin = &d;
    item.suite = d.suite;
    item.record = record;
    return item;
}

/// One row or type of a declaration that makes several tests: at the declaration's
/// position, named after it.
Item variant_item(const Item& declared, const Variant& variant, std::uint64_t number) {
    Item one = declared;
    one.name += variant.suffix;
    one.body = variant.body;
    one.variant = number;
    // A row's own marks add to the declaration's.
    const TestMarks& marks = variant.marks;
    if (marks.ignore) {
        one.ignore = true;
        if (marks.ignore_message) {
            one.ignore_message = marks.ignore_message;
        }
    }
    if (marks.panic != PanicExpectation::Kind::None) {
        one.panic = marks.panic;
        one.panic_text = marks.panic_text;
    }
    return one;
}

Item registered_item(const Registered& registered, std::uint64_t record, std::string_view path) {
    const TestRegistration& r = registered.registration;
    Item item;
    item.name = r.name;
    item.path = path;
    item.line = r.line;
    item.column = r.column;
    item.name_chars = count_characters(r.name);
    item.ignore = r.ignore;
    item.ignore_message = r.ignore_message;
    item.panic = r.panic_expectation;
    item.panic_text = r.expected_panic_text;
    item.kind = r.kind;
    item.body = TestBody::with_context(&call_registered, &registered);
    item.record = record;
    return item;
}

std::string place_text(const Item& item) {
    std::string text = std::to_string(item.record);
    if (item.variant) {
        text += '.';
        text += std::to_string(*item.variant);
    }
    return text;
}

/// The entries of the built registry's items (which are in name order by now), with
/// their places and the table of suite fixtures.
void make_entries(Built& built) {
    built.entries.reserve(built.items.size());
    built.places.reserve(built.items.size());
    for (const Item& item : built.items) {
        TestEntry entry;
        TestDescriptor& d = entry.descriptor;
        d.name = TestLabel::from_static(item.name);
        d.ignore = item.ignore;
        if (item.ignore_message) {
            d.ignore_message = std::string_view(*item.ignore_message);
        }
        d.source_path = item.path;
        d.start_line = item.line;
        d.start_col = item.column;
        d.end_line = item.line;
        d.end_col = item.column + item.name_chars;
        switch (item.panic) {
        case PanicExpectation::Kind::None:
            d.panic_expectation = PanicExpectation::none();
            break;
        case PanicExpectation::Kind::Any:
            d.panic_expectation = PanicExpectation::any();
            break;
        case PanicExpectation::Kind::WithMessage:
            d.panic_expectation = PanicExpectation::with_message(item.panic_text);
            break;
        }
        d.kind = item.kind;
        entry.body = item.body;
        built.entries.push_back(std::move(entry));
        built.places.push_back(place_text(item));
        if (item.suite != nullptr) {
            built.suites.emplace_back(body_key(item.body), item.suite);
        }
    }
    std::sort(built.suites.begin(), built.suites.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    built.sorted.reserve(built.entries.size());
    for (const TestEntry& entry : built.entries) {
        built.sorted.push_back(&entry);
    }
}

Built* build_registry() {
    auto* built = new Built();
    std::vector<Item>& items = built->items;
    const std::vector<const Declaration*> records = declaration_records();
    // The declarations of one file follow each other: its path is made once.
    const char* last_file = nullptr;
    const char* last_base = nullptr;
    for (std::uint64_t record = 0; record < records.size(); ++record) {
        const Declaration* d = records[record];
        if (d == nullptr) {
            continue;
        }
        if (built->paths.empty() || d->where.file_name() != last_file ||
            d->base_dir.data() != last_base) {
            last_file = d->where.file_name();
            last_base = d->base_dir.data();
            built->paths.push_back(portable_path(last_file, d->base_dir));
        }
        Item item = declared_item(*d, record, built->paths.back());
        if (d->variants == nullptr) {
            items.push_back(std::move(item));
            continue;
        }
        // A table or a typed test: one test per row or type.
        const std::span<const Variant> variants = d->variants();
        for (std::size_t v = 0; v < variants.size(); ++v) {
            items.push_back(variant_item(item, variants[v], v));
        }
    }
    {
        RuntimeList& list = runtime_list();
        std::lock_guard<std::mutex> guard(list.lock);
        for (std::size_t i = 0; i < list.tests.size(); ++i) {
            built->paths.push_back(portable_path(list.tests[i]->registration.source_path));
            items.push_back(
                registered_item(*list.tests[i], records.size() + i, built->paths.back()));
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.name < b.name; });

    // The same declaration seen by several files (a header) is one test; a name used
    // by two different declarations, or twice by one (two rows of a table), is an
    // error.
    std::vector<Item> unique;
    unique.reserve(items.size());
    for (Item& item : items) {
        if (!unique.empty() && unique.back().name == item.name) {
            const Item& kept = unique.back();
            const bool same_declaration = kept.origin != nullptr && kept.origin == item.origin;
            if (!same_declaration && kept.path == item.path && kept.line == item.line) {
                continue;
            }
            report_duplicate(kept, item);
        }
        unique.push_back(std::move(item));
    }
    items = std::move(unique);
    make_entries(*built);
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

/// The item of the declaration at `place`, when the place names a test of it.
std::optional<Item> declared_item_at(const Declaration& d, const Place& place,
                                     std::string_view name, std::string_view path) {
    if ((d.variants == nullptr) != !place.variant) {
        return std::nullopt;
    }
    Item item = declared_item(d, place.record, path);
    // The declaration's own name starts every name it makes: no list of rows or types is
    // made for a declaration of another name.
    if (name.substr(0, item.name.size()) != item.name) {
        return std::nullopt;
    }
    if (d.variants == nullptr) {
        return item;
    }
    const std::span<const Variant> variants = d.variants();
    if (*place.variant >= variants.size()) {
        return std::nullopt;
    }
    return variant_item(item, variants[*place.variant], *place.variant);
}

} // namespace

OwnedRegistry registry_at_place(std::string_view place_text, std::string_view name) {
    const std::optional<Place> place = parse_place(place_text);
    if (!place) {
        return nullptr;
    }
    OwnedRegistry built(new Built());
    std::optional<Item> item;
    const std::uint64_t declarations = linked_declaration_count() + section_declarations().size();
    if (place->record < declarations) {
        const Declaration* d = declaration_record(place->record);
        if (d == nullptr) {
            return nullptr;
        }
        built->paths.push_back(portable_path(d->where.file_name(), d->base_dir));
        item = declared_item_at(*d, *place, name, built->paths.back());
    } else if (!place->variant) {
        RuntimeList& list = runtime_list();
        std::lock_guard<std::mutex> guard(list.lock);
        const std::uint64_t index = place->record - declarations;
        if (index < list.tests.size()) {
            const Registered& registered = *list.tests[index];
            built->paths.push_back(portable_path(registered.registration.source_path));
            item = registered_item(registered, place->record, built->paths.back());
        }
    }
    if (!item || item->name != name) {
        return nullptr;
    }
    built->items.push_back(*std::move(item));
    make_entries(*built);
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
    return built_registry->places[static_cast<std::size_t>(found - sorted.begin())];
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
    const bool nested = !mangled.empty() && mangled.front() == 'N';
    std::size_t i = nested ? 1 : 0;
    std::string qualifier;
    while (i < mangled.size()) {
        std::size_t length = 0;
        const std::size_t digits_start = i;
        while (i < mangled.size() && mangled[i] >= '0' && mangled[i] <= '9') {
            length = length * 10 + static_cast<std::size_t>(mangled[i] - '0');
            if (length > mangled.size()) {
                return std::nullopt;
            }
            ++i;
        }
        if (i == digits_start || length == 0 || length > mangled.size() - i) {
            return std::nullopt;
        }
        const std::string_view id = mangled.substr(i, length);
        i += length;
        if (id.starts_with("zelk_scope_")) {
            const std::size_t end = nested ? i + 1 : i;
            if (end != mangled.size() || (nested && mangled[i] != 'E')) {
                return std::nullopt;
            }
            return qualifier;
        }
        if (id != "_GLOBAL__N_1") { // an anonymous namespace adds nothing
            qualifier += id;
            qualifier += "::";
        }
    }
    return std::nullopt;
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
    const std::string_view arguments = declaration.arguments;
    const std::string_view name = declaration.name;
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
    return column + declaration.macro.size() + 1 + offset;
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
