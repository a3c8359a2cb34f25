#pragma once
// Helpers shared by the terminal tests: an in-memory output stream and console that
// log what happens to them in order, temporary directories, and a builder for
// compiled terminfo files whose header fields can be falsified one by one.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "output/stdstream.hpp"
#include "platform/console_api.hpp"

namespace term_test {

/// Records written bytes, and every write, flush and console call in one event log.
class MemoryOutput final : public zelk::detail::OutputStream {
public:
    zelk::detail::IoStatus write_all(std::string_view bytes) override {
        if (fail_writes) {
            return zelk::detail::IoError::custom(zelk::detail::IoErrorKind::BrokenPipe,
                                                 "pipe closed");
        }
        text.append(bytes);
        events.push_back("write:" + std::string(bytes));
        return {};
    }
    zelk::detail::IoStatus flush() override {
        events.push_back("flush");
        if (fail_flush) {
            return zelk::detail::IoError::custom(zelk::detail::IoErrorKind::BrokenPipe,
                                                 "pipe closed");
        }
        return {};
    }

    std::string text;
    std::vector<std::string> events;
    bool fail_writes = false;
    bool fail_flush = false;
};

/// A console whose current attribute word is known (or absent: no console), and which
/// logs every attribute change into the output's event log.
class FakeConsole final : public zelk::detail::platform::ConsoleApi {
public:
    FakeConsole(MemoryOutput& log, std::optional<std::uint16_t> attributes)
        : log_(log), attributes_(attributes) {}

    std::optional<std::uint16_t> screen_buffer_attributes() override {
        ++reads;
        return attributes_;
    }
    void set_text_attribute(std::uint16_t attribute) override {
        words.push_back(attribute);
        log_.events.push_back("attr:" + std::to_string(attribute));
    }

    std::vector<std::uint16_t> words;
    int reads = 0;

private:
    MemoryOutput& log_;
    std::optional<std::uint16_t> attributes_;
};

/// A fresh directory under the system's temporary directory, removed afterwards.
/// Paths are UTF-8 text in the harness; std::filesystem reads a narrow string in the
/// local code page on Windows, so convert through char8_t explicitly.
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
            path_ = base / utf8_path("zelk-term-" + std::to_string(random()));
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

    std::string str() const { return utf8_text(path_); }
    std::string operator/(const std::string& piece) const {
        return utf8_text(path_ / utf8_path(piece));
    }

    /// Writes `bytes` to the relative path, creating its directories.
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

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr std::uint16_t kMagic16 = 0x011A;
constexpr std::uint16_t kMagic32 = 0x021E;

/// The sections of a compiled description. The header normally describes them
/// truthfully; each override replaces one header field while the body stays as is.
struct CompiledFile {
    std::uint16_t magic = kMagic16;
    std::string names = "zt|zelk test terminal";
    std::vector<std::uint8_t> booleans{};
    std::vector<std::uint32_t> numbers{};
    std::vector<std::uint16_t> offsets{};
    std::string table{};
    /// Bytes after the string table (an extended section, say).
    std::string trailer{};

    std::optional<std::int16_t> names_size{};
    std::optional<std::int16_t> boolean_count{};
    std::optional<std::int16_t> number_count{};
    std::optional<std::int16_t> offset_count{};
    std::optional<std::int16_t> table_size{};

    /// The bytes of the file.
    std::string bytes() const { return build(nullptr); }
    /// How many bytes precede the trailer: the part the parser may read.
    std::size_t legacy_size() const {
        std::size_t size = 0;
        build(&size);
        return size;
    }

private:
    static void put16(std::string& out, std::uint32_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    std::string build(std::size_t* legacy) const {
        std::string out;
        const auto natural_names = static_cast<std::int16_t>(names.size() + 1);
        const auto field = [&](std::optional<std::int16_t> override, std::size_t natural) {
            put16(out, static_cast<std::uint16_t>(override ? *override
                                                           : static_cast<std::int16_t>(natural)));
        };
        put16(out, magic);
        field(names_size, static_cast<std::size_t>(natural_names));
        field(boolean_count, booleans.size());
        field(number_count, numbers.size());
        field(offset_count, offsets.size());
        field(table_size, table.size());
        out += names;
        out.push_back('\0');
        for (auto b : booleans) {
            out.push_back(static_cast<char>(b));
        }
        if ((names.size() + 1 + booleans.size()) % 2 != 0) {
            out.push_back('\0');
        }
        for (auto n : numbers) {
            put16(out, n & 0xFFFF);
            if (magic == kMagic32) {
                put16(out, n >> 16);
            }
        }
        for (auto o : offsets) {
            put16(out, o);
        }
        out += table;
        if (legacy != nullptr) {
            *legacy = out.size();
        }
        out += trailer;
        return out;
    }
};

/// Whether a program can be run through the shell.
inline bool have_program(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace term_test
