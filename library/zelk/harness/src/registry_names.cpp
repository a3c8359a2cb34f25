#include "harness/registry_names.hpp"

#include <algorithm>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif
#include <cstdlib>
#include <memory>
#include <utility>

#include "zelk/declare_typed.hpp"

namespace zelk::detail {
namespace {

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

} // namespace zelk::detail
