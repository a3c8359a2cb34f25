#include "zelk/registry.hpp"

#include <algorithm>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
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
    std::string path;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint64_t name_chars = 0;
    bool ignore = false;
    std::optional<std::string> ignore_message;
    PanicExpectation::Kind panic = PanicExpectation::Kind::None;
    std::string panic_text;
    TestKind kind = TestKind::Unit;
    TestBody body{};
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

/// The built registry. Its entries' texts refer into it, so it lives until the
/// process ends.
struct Built {
    std::vector<Item> items;
    std::vector<TestEntry> entries;
    std::vector<const TestEntry*> sorted;
};

[[noreturn]] void report_duplicate(const Item& first, const Item& second) {
    std::string message = "error: the test name `" + first.name + "` is declared twice: at " +
                          first.path + ":" + std::to_string(first.line) + " and at " + second.path +
                          ":" + std::to_string(second.line) + "\n";
    std::fflush(stdout);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
}

#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
// The bounds the linker gives the section of declaration pointers (zelk/declare.hpp);
// weak, so that a program without declarations links too.
extern "C" {
[[gnu::weak, gnu::visibility("hidden")]] extern Declaration* const __start_zelk_declarations[];
[[gnu::weak, gnu::visibility("hidden")]] extern Declaration* const __stop_zelk_declarations[];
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
    for (Declaration* d = declarations_head; d != nullptr; d = d->next) {
        Item item;
        item.name = declared_qualifier(*d);
        item.name += d->name;
        item.path = portable_path(d->where.file_name(), d->base_dir);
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
        items.push_back(std::move(item));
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
            item.path = portable_path(r.source_path);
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
    // by two different declarations is an error.
    std::vector<Item> unique;
    unique.reserve(items.size());
    for (Item& item : items) {
        if (!unique.empty() && unique.back().name == item.name) {
            const Item& kept = unique.back();
            if (kept.path == item.path && kept.line == item.line) {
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
    }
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

std::string declared_qualifier(const Declaration& declaration) {
    const char* text = declaration.scope();
    switch (declaration.scope_form) {
    case ScopeForm::Signature:
        return qualifier_from_signature(text, "zelk_scope_text_");
    case ScopeForm::TypeName:
        return qualifier_from_signature(text, "zelk_scope_");
    case ScopeForm::MangledTypeName:
        break;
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
    std::uint64_t column = declaration.where.column();
    if (declaration.position_is_end) {
        // The closing parenthesis: the arguments end just before it.
        return column > declaration.arguments.size() ? column - declaration.arguments.size() : 1;
    }
    return column + declaration.macro.size() + 1;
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
    static detail::Built* built = detail::build_registry();
    return built->sorted;
}

} // namespace zelk
