#pragma once
// A fresh directory under the system's temporary directory for one test, removed with
// everything in it afterwards, and reading a whole file back.
//
// Paths are UTF-8 text in the harness; std::filesystem reads a narrow string in the
// local code page on Windows, so everything here converts through char8_t explicitly.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace test_support {

inline std::filesystem::path utf8_path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

class TempDir {
public:
    TempDir() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / utf8_path("zelk-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_)) {
                break;
            }
        }
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The directory as UTF-8 text.
    std::string str() const { return utf8_text(path_); }
    /// A path inside the directory (nothing is created).
    std::string operator/(const std::string& piece) const {
        return utf8_text(path_ / utf8_path(piece));
    }

    /// Writes `bytes` to the relative path, creating its directories; returns the path.
    std::string write(const std::string& relative, const std::string& bytes) const {
        const auto file = path_ / utf8_path(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return utf8_text(file);
    }

private:
    std::filesystem::path path_;
};

/// The whole content of a file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace test_support
