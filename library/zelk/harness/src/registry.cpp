#include "zelk/registry.hpp"

#include "harness/suite_fixture.hpp"

#include <algorithm>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif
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

/// The built registry. Its entries' texts refer into it, so it lives until the
/// process ends.
struct Built {
    /// The source paths, each made once for the declarations of one file.
    std::deque<std::string> paths;
    std::vector<Item> items;
    std::vector<TestEntry> entries;
    std::vector<const TestEntry*> sorted;
    /// The tests that have a suite fixture, by their bodies, in key order.
    std::vector<std::pair<BodyKey, const SuiteGroup*>> suites;
};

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

/// The records in the section, linked into the list as declare() links the others.
void link_section_declarations() {
    if (__start_zelk_declarations == nullptr || __stop_zelk_declarations == nullptr) {
        return;
    }
    for (Declaration* const* p = __start_zelk_declarations; p != __stop_zelk_declarations; ++p) {
        if (*p != nullptr) {
            declare(**p);
        }
    }
}
#else
void link_section_declarations() {}
#endif

Built* build_registry() {
    auto* built = new Built();
    std::vector<Item>& items = built->items;
    link_section_declarations();
    // The declarations of one file follow each other: its path is made once.
    const char* last_file = nullptr;
    const char* last_base = nullptr;
    for (Declaration* d = declarations_head; d != nullptr; d = d->next) {
        Item item;
        item.name = declared_qualifier(*d);
        item.name += d->name;
        if (built->paths.empty() || d->where.file_name() != last_file ||
            d->base_dir.data() != last_base) {
            last_file = d->where.file_name();
            last_base = d->base_dir.data();
            built->paths.push_back(portable_path(last_file, d->base_dir));
        }
        item.path = built->paths.back();
        item.line = d->where.line();
        item.column = declared_name_column(*d);
        item.name_chars = count_characters(d->name);
        item.ignore = d->ignore;
        if (d->ignore_message) {
            item.ignore_message = std::string(*d->ignore_message);
        }
        item.panic = d->panic_expectation.kind;
        item.panic_text = std::string(d->panic_expectation.expected);
        item.kind = d->kind;
        item.body = d->body;
        item.origin = d;
        item.suite = d->suite;
        if (d->variants == nullptr) {
            items.push_back(std::move(item));
            continue;
        }
        // A table or a typed test: one test per row or type, at the declaration's
        // position, named after it.
        for (const Variant& variant : d->variants()) {
            Item one = item;
            one.name += variant.suffix;
            one.body = variant.body;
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
            items.push_back(std::move(one));
        }
    }
    // Declarations link themselves at the front of the list: put them back in the
    // order they were declared, so that a duplicate is reported in that order.
    std::reverse(items.begin(), items.end());
    {
        RuntimeList& list = runtime_list();
        std::lock_guard<std::mutex> guard(list.lock);
        for (const auto& registered : list.tests) {
            const TestRegistration& r = registered->registration;
            Item item;
            item.name = r.name;
            built->paths.push_back(portable_path(r.source_path));
            item.path = built->paths.back();
            item.line = r.line;
            item.column = r.column;
            item.name_chars = count_characters(r.name);
            item.ignore = r.ignore;
            item.ignore_message = r.ignore_message;
            item.panic = r.panic_expectation;
            item.panic_text = r.expected_panic_text;
            item.kind = r.kind;
            item.body = TestBody::with_context(&call_registered, registered.get());
            items.push_back(std::move(item));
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

    built->entries.reserve(items.size());
    for (const Item& item : items) {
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
        built->entries.push_back(std::move(entry));
        if (item.suite != nullptr) {
            built->suites.emplace_back(body_key(item.body), item.suite);
        }
    }
    std::sort(built->suites.begin(), built->suites.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    built->sorted.reserve(built->entries.size());
    for (const TestEntry& entry : built->entries) {
        built->sorted.push_back(&entry);
    }
    return built;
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
    static detail::Built* built = detail::built_registry = detail::build_registry();
    return built->sorted;
}

} // namespace zelk
