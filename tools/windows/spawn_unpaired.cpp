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
#include <vector>

#include <shellapi.h>

// The harness's own quoting of a child's command line (header-only), so that this
// helper quotes as the process-per-test mode does; run_tests.sh puts the platform
// layer's internal headers on the include path.
#include "platform/command_line.hpp"

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2) {
        std::fputs("usage: spawn_unpaired PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    std::wstring bad = L"bad";
    bad += static_cast<wchar_t>(0xD800);
    bad += L"arg";
    arguments.push_back(bad);
    std::wstring command_line = zelk::detail::platform::quoted_command_line(arguments);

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
