#pragma once
// Helpers shared by the terminal tests: a console that logs its attribute changes into
// a fake output's event log, and a builder for compiled terminfo files whose header
// fields can be falsified one by one. Output streams and temporary directories come
// from support/.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_api.hpp"
#include "support/fake_output.hpp"

namespace term_test {

/// A console whose current attribute word is known (or absent: no console), and which
/// logs every attribute change into the output's event log.
class FakeConsole final : public zelk::detail::platform::ConsoleApi {
public:
    FakeConsole(test_support::FakeOutput& log, std::optional<std::uint16_t> attributes)
        : log_(log), attributes_(attributes) {}

    std::optional<std::uint16_t> screen_buffer_attributes() override {
        ++reads;
        return attributes_;
    }
    void set_text_attribute(std::uint16_t attribute) override {
        words.push_back(attribute);
        log_.note("attr:" + std::to_string(attribute));
    }

    std::vector<std::uint16_t> words;
    int reads = 0;

private:
    test_support::FakeOutput& log_;
    std::optional<std::uint16_t> attributes_;
};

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
