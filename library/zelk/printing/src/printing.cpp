#include "zelk/printing.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <sstream>

namespace zelk::detail {

namespace {

template <class Float>
std::string shortest_form(Float value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

/// Replaces every `from` in `text` with `to`.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

/// Where the argument that starts at `start` ends: at the first `;` or `,` outside
/// brackets, or at the unmatched closing bracket.
std::size_t argument_end(std::string_view text, std::size_t start) {
    int depth = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' || c == '(' || c == '[') {
            ++depth;
        } else if (c == '>' || c == ')' || c == ']') {
            if (depth == 0) {
                return i;
            }
            --depth;
        } else if ((c == ';' || c == ',') && depth == 0) {
            return i;
        }
    }
    return text.size();
}

template <class Number>
std::string streamed_number(Number value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

} // namespace

std::string type_name_in_signature(std::string_view signature) {
    // GCC: "... signature_naming() [with T = my::Point; std::string_view = ...]";
    // Clang: "... signature_naming() [T = my::Point]";
    // MSVC: "... signature_naming<struct my::Point>(void)".
    constexpr std::string_view msvc_marker = "signature_naming<";
    std::size_t start = std::string_view::npos;
    bool msvc = false;
    const std::string_view markers[] = {"[with T = ", "[T = ", msvc_marker};
    for (const std::string_view marker : markers) {
        if (const std::size_t at = signature.find(marker); at != std::string_view::npos) {
            start = at + marker.size();
            msvc = marker == msvc_marker;
            break;
        }
    }
    if (start == std::string_view::npos) {
        return std::string(signature);
    }
    std::string_view spelled = signature.substr(start, argument_end(signature, start) - start);
    while (!spelled.empty() && spelled.back() == ' ') {
        spelled.remove_suffix(1); // MSVC writes "<...> >" at the end of a nested template
    }
    std::string name(spelled);
    replace_all(name, "{anonymous}", "(anonymous namespace)");
    if (msvc) {
        // MSVC names a class type with its key: "struct my::Point", "class std::vector<...>".
        for (const std::string_view keyword : {"struct ", "class ", "enum ", "union "}) {
            if (name.starts_with(keyword)) {
                name.erase(0, keyword.size());
            }
            // Each pattern built by appending: GCC 12 at -O3 takes a concatenation
            // that starts with a literal for an overlapping copy (-Wrestrict).
            for (const std::string_view separator : {"<", ","}) {
                std::string pattern(separator);
                pattern += keyword;
                replace_all(name, pattern, separator);
            }
        }
    }
    return name;
}

std::string floating_form(double value) {
    return shortest_form(value);
}

std::string floating_form(float value) {
    return shortest_form(value);
}

std::string floating_form(long double value) {
    return shortest_form(value);
}

std::string number_text(long long value) {
    return streamed_number(value);
}

std::string number_text(unsigned long long value) {
    return streamed_number(value);
}

std::string number_text(long double value) {
    return streamed_number(value);
}

StreamText::StreamText() : stream_(new std::ostringstream()) {}

StreamText::~StreamText() {
    delete stream_;
}

std::string StreamText::text() const {
    return static_cast<const std::ostringstream*>(stream_)->str();
}

} // namespace zelk::detail

namespace zelk {

std::string readable_type_name(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable != nullptr) {
        std::string text(readable);
        std::free(readable);
        return text;
    }
    std::free(readable);
    return name;
}

} // namespace zelk
