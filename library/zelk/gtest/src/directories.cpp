// The folders a test reads its data from and writes its temporary files to.

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "gtest/gtest.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <unistd.h>
#endif

namespace testing {

namespace {

#if defined(_WIN32)
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

/// `folder` ending in the separator.
std::string as_folder(std::string folder) {
    if (folder.empty() || folder.back() != separator) {
        folder += separator;
    }
    return folder;
}

/// The first of the variables that is set and not empty, as a folder; else `fallback`.
std::string folder_from_environment(std::initializer_list<const char*> variables,
                                    const std::string& fallback) {
    for (const char* name : variables) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): read only, as GoogleTest reads them.
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return as_folder(value);
        }
    }
    return fallback;
}

/// The folder of the running program, with the separator; "./" where it is unknown.
std::string program_folder() {
    std::string path;
#if defined(_WIN32)
    char buffer[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (length > 0 && length < sizeof buffer) {
        path.assign(buffer, length);
    }
#elif defined(__linux__)
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        path.assign(buffer, static_cast<std::size_t>(length));
    }
#endif
    const std::size_t end = path.find_last_of(separator == '/' ? "/" : "\\/");
    if (end == std::string::npos) {
        return std::string(".") + separator;
    }
    return path.substr(0, end + 1);
}

} // namespace

std::string TempDir() {
#if defined(_WIN32)
    return folder_from_environment({"TEST_TMPDIR", "TEMP"}, "\\temp\\");
#else
    return folder_from_environment({"TEST_TMPDIR", "TMPDIR"}, "/tmp/");
#endif
}

std::string SrcDir() {
    return folder_from_environment({"TEST_SRCDIR"}, program_folder());
}

} // namespace testing
