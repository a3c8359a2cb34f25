// Starts a program with one extra argument that holds an unpaired UTF-16 surrogate,
// which no shell can type, and ends with the program's exit status. Standard output
// and error are passed through.
//
//   spawn_unpaired.exe PROGRAM [ARGUMENT...]
//
// The extra argument, "bad" U+D800 "arg", comes after the given ones.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

#include <shellapi.h>

namespace {

/// Quotes one argument so that CommandLineToArgvW and the C runtime give it back as is.
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2) {
        std::fputs("usage: spawn_unpaired PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    std::wstring command_line = quote_argument(argv[1]);
    for (int i = 2; i < argc; ++i) {
        command_line += L' ';
        command_line += quote_argument(argv[i]);
    }
    std::wstring bad = L"bad";
    bad += static_cast<wchar_t>(0xD800);
    bad += L"arg";
    command_line += L' ';
    command_line += quote_argument(bad);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[1], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "spawn_unpaired: CreateProcessW failed with error %lu\n",
                     GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    LocalFree(argv);
    return static_cast<int>(status);
}
