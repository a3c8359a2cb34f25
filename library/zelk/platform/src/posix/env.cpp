#include "platform/env.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "base/utf8.hpp"

namespace zelk::detail::platform {

namespace {

// glibc hands argc/argv to functions in .init_array; keep them so arguments can be
// collected without main() passing them along. /proc/self/cmdline is the fallback.
int saved_argc = 0;
char** saved_argv = nullptr;

#if defined(__GLIBC__)
void capture_arguments(int argc, char** argv, char**) {
    saved_argc = argc;
    saved_argv = argv;
}
__attribute__((section(".init_array"),
               used)) void (*const capture_arguments_entry)(int, char**,
                                                            char**) = &capture_arguments;
#endif

std::string byte_diagnostic(std::string_view bytes) {
    // Printable ASCII stays, everything else becomes \xNN, inside double quotes.
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    out += '"';
    return out;
}

RawArgument make_argument(std::string bytes) {
    RawArgument arg;
    arg.valid = utf8::is_valid(bytes);
    if (!arg.valid) {
        arg.diagnostic.push_back(DiagnosticPiece{byte_diagnostic(bytes), true});
    }
    arg.bytes = std::move(bytes);
    return arg;
}

} // namespace

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    if (!utf8::is_valid(text)) {
        return std::nullopt;
    }
    return text;
}

bool env_present(const char* name) {
    return std::getenv(name) != nullptr;
}

void env_remove(const char* name) {
    ::unsetenv(name);
}

std::optional<std::string> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::vector<RawArgument> process_arguments() {
    std::vector<RawArgument> args;
    if (saved_argv != nullptr) {
        for (int i = 0; i < saved_argc && saved_argv[i] != nullptr; ++i) {
            args.push_back(make_argument(saved_argv[i]));
        }
        return args;
    }
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string current;
    char c;
    while (in.get(c)) {
        if (c == '\0') {
            args.push_back(make_argument(std::move(current)));
            current.clear();
        } else {
            current += c;
        }
    }
    return args;
}

std::optional<std::string> home_directory() {
    // HOME alone, as the terminfo library itself looks there: the password database
    // (getpwuid) would load the name service's shared libraries into a static program,
    // which its link warns about, to find a directory HOME names everywhere else.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home);
    }
    return std::nullopt;
}

std::size_t logical_processor_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n;
}

} // namespace zelk::detail::platform
