#include "platform/env.hpp"
#include "platform/windows/win.hpp"

#include <bit>
#include <shellapi.h>

#include "base/utf8.hpp"

namespace zelk::detail::platform {

namespace {

/// The variable's UTF-16 value, or nothing when it is not set.
std::optional<std::wstring> env_wide(const char* name) {
    const std::wstring wide_name = win::utf8_to_utf16(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                          static_cast<DWORD>(value.size()));
        if (n == 0) {
            // 0 is both "absent" and "set to the empty text"; the error code tells which.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::wstring();
        }
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        // Too small: n is the size needed, terminating NUL included. The value may
        // grow again before the next call, hence the loop.
        value.assign(n, L'\0');
    }
}

/// The diagnostic form of an argument that is not valid Unicode, between double
/// quotes: the valid stretches as text (to be quoted), each unpaired surrogate as
/// \u{xxxx}.
std::vector<DiagnosticPiece> surrogate_diagnostic(std::wstring_view argument) {
    std::vector<DiagnosticPiece> out{{"\"", true}};
    std::size_t run_start = 0;
    auto flush_run = [&](std::size_t end) {
        if (end > run_start) {
            out.push_back(
                {*win::utf16_to_utf8(argument.substr(run_start, end - run_start)), false});
        }
    };
    for (std::size_t i = 0; i < argument.size(); ++i) {
        const wchar_t unit = argument[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < argument.size() && argument[i + 1] >= 0xDC00 &&
            argument[i + 1] <= 0xDFFF) {
            ++i; // a proper pair stays in the run
            continue;
        }
        if (high || low) {
            flush_run(i);
            DiagnosticPiece escape{{}, true};
            append_code_point_escape(escape.text, static_cast<char16_t>(unit));
            out.push_back(std::move(escape));
            run_start = i + 1;
        }
    }
    flush_run(argument.size());
    out.push_back({"\"", true});
    return out;
}

RawArgument make_argument(std::wstring_view wide) {
    RawArgument arg;
    if (std::optional<std::string> text = win::utf16_to_utf8(wide)) {
        arg.bytes = std::move(*text);
    } else {
        arg.valid = false;
        arg.bytes = win::utf16_to_wtf8(wide);
        arg.diagnostic = surrogate_diagnostic(wide);
    }
    return arg;
}

} // namespace

std::optional<std::string> env_text(const char* name) {
    std::optional<std::wstring> value = env_wide(name);
    if (!value) {
        return std::nullopt;
    }
    return win::utf16_to_utf8(*value);
}

bool env_present(const char* name) {
    return env_wide(name).has_value();
}

void env_remove(const char* name) {
    SetEnvironmentVariableW(win::utf8_to_utf16(name).c_str(), nullptr);
}

std::optional<std::string> env_path(const char* name) {
    std::optional<std::wstring> value = env_wide(name);
    if (!value) {
        return std::nullopt;
    }
    return win::utf16_to_wtf8(*value);
}

std::vector<RawArgument> process_arguments() {
    std::vector<RawArgument> args;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) {
        return args;
    }
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        args.push_back(make_argument(argv[i]));
    }
    LocalFree(argv);
    return args;
}

std::optional<std::string> home_directory() {
    if (std::optional<std::string> profile = env_path("USERPROFILE");
        profile && !profile->empty()) {
        return profile;
    }
    std::optional<std::string> drive = env_path("HOMEDRIVE");
    std::optional<std::string> path = env_path("HOMEPATH");
    if (drive && path && !(drive->empty() && path->empty())) {
        return *drive + *path;
    }
    return std::nullopt;
}

std::size_t logical_processor_count() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) &&
        process_mask != 0) {
        return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process_mask)));
    }
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

std::string host_name() {
    // The DNS host name, as a CI server's other machines know it (not the NetBIOS name).
    DWORD size = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    if (size == 0) {
        return {};
    }
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) {
        return {};
    }
    name.resize(size);
    return win::utf16_to_utf8(name).value_or(std::string());
}

} // namespace zelk::detail::platform
