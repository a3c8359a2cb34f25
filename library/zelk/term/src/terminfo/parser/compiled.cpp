#include "term/terminfo/parser/compiled.hpp"

#include <cstdint>
#include <cstring>

#include "base/utf8.hpp"

namespace zelk::detail::term {

IoResult<std::size_t> MemoryReader::read(char* buffer, std::size_t size) {
    const std::size_t n = size < rest_.size() ? size : rest_.size();
    std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
}

namespace {

constexpr std::uint16_t kMagic16 = 0x011A;
constexpr std::uint16_t kMagic32 = 0x021E;
constexpr std::uint16_t kAbsentString = 0xFFFF;
constexpr std::uint16_t kCancelledString = 0xFFFE;
constexpr std::uint32_t kAbsentNumber = 0xFFFF;
constexpr const char* kEndOfFile = "end of file";

/// Reads the input strictly front to back, turning reader errors and short reads
/// into the parser's messages.
class Input {
public:
    explicit Input(ByteReader& reader) : reader_(reader) {}

    /// Reads up to `size` bytes, fewer only when the input ends.
    Result<std::string> read_up_to(std::size_t size) {
        std::string bytes(size, '\0');
        auto filled = fill(bytes.data(), size);
        if (!filled) {
            return Result<std::string>::fail(std::move(filled).error());
        }
        bytes.resize(filled.value());
        return Result<std::string>::ok(std::move(bytes));
    }

    /// Reads exactly `size` bytes; a shorter input is the end of the file.
    Result<std::string> read_exact(std::size_t size) {
        auto bytes = read_up_to(size);
        if (bytes && bytes.value().size() < size) {
            return Result<std::string>::fail(kEndOfFile);
        }
        return bytes;
    }

private:
    /// Reads until `size` bytes are in or the input ends; returns how many arrived.
    Result<std::size_t> fill(char* buffer, std::size_t size) {
        std::size_t filled = 0;
        while (filled < size) {
            auto n = reader_.read(buffer + filled, size - filled);
            if (!n) {
                return Result<std::size_t>::fail(render(n.error()));
            }
            if (n.value() == 0) {
                break;
            }
            filled += n.value();
        }
        return Result<std::size_t>::ok(filled);
    }

    ByteReader& reader_;
};

/// The little-endian number of `width` bytes at `bytes[at]`.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

std::string octal(std::uint32_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
        value >>= 3;
    } while (value != 0);
    return digits;
}

using Parse = Result<TerminfoEntry>;

} // namespace

Result<TerminfoEntry> parse_terminfo(ByteReader& reader) {
    Input input(reader);

    auto magic_bytes = input.read_exact(2);
    if (!magic_bytes) {
        return Parse::fail(std::move(magic_bytes).error());
    }
    const std::uint32_t magic = little_endian(magic_bytes.value(), 0, 2);
    if (magic != kMagic16 && magic != kMagic32) {
        return Parse::fail("invalid magic number, found " + octal(magic));
    }
    const std::size_t number_width = magic == kMagic16 ? 2 : 4;

    // Names size, booleans, numbers, string offsets, string table size: signed 16-bit
    // fields where -1 stands for 0 and anything lower is rejected as soon as it is read.
    std::size_t header[5] = {};
    for (std::size_t& field : header) {
        auto raw = input.read_exact(2);
        if (!raw) {
            return Parse::fail(std::move(raw).error());
        }
        const auto value =
            static_cast<std::int16_t>(static_cast<std::uint16_t>(little_endian(raw.value(), 0, 2)));
        if (value < -1) {
            return Parse::fail("incompatible file: length fields must be  >= -1");
        }
        field = value == -1 ? 0 : static_cast<std::size_t>(value);
    }
    const auto [names_size, boolean_count, number_count, offset_count, table_size] = header;

    if (names_size == 0) {
        return Parse::fail("incompatible file: names field must be at least 1 byte wide");
    }
    if (boolean_count > boolean_keys().size()) {
        return Parse::fail("incompatible file: more booleans than expected");
    }
    if (number_count > number_keys().size()) {
        return Parse::fail("incompatible file: more numbers than expected");
    }
    if (offset_count > string_keys().size()) {
        return Parse::fail("incompatible file: more string offsets than expected");
    }

    TerminfoEntry entry;

    auto names = input.read_up_to(names_size - 1);
    if (!names) {
        return Parse::fail(std::move(names).error());
    }
    if (!utf8::is_valid(names.value())) {
        return Parse::fail("input not utf-8");
    }
    std::string_view rest = names.value();
    for (;;) {
        const auto bar = rest.find('|');
        entry.names.emplace_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(bar + 1);
    }
    auto terminator = input.read_exact(1);
    if (!terminator) {
        return Parse::fail(std::move(terminator).error());
    }
    if (terminator.value()[0] != '\0') {
        return Parse::fail("incompatible file: missing null terminator for names section");
    }

    // The booleans and the filler byte that puts the numbers at an even offset.
    const bool filler = (names_size + boolean_count) % 2 != 0;
    auto flags = input.read_exact(boolean_count + (filler ? 1 : 0));
    if (!flags) {
        return Parse::fail(std::move(flags).error());
    }
    for (std::size_t i = 0; i < boolean_count; ++i) {
        if (flags.value()[i] == 1) {
            entry.booleans.emplace(boolean_keys()[i], true);
        }
    }

    auto numbers = input.read_exact(number_count * number_width);
    if (!numbers) {
        return Parse::fail(std::move(numbers).error());
    }
    for (std::size_t i = 0; i < number_count; ++i) {
        const std::uint32_t number = little_endian(numbers.value(), i * number_width, number_width);
        // Only 0xFFFF marks an absent number, in both widths.
        if (number != kAbsentNumber) {
            entry.numbers.emplace(number_keys()[i], number);
        }
    }

    if (offset_count == 0) {
        return Parse::ok(std::move(entry));
    }
    auto offsets = input.read_exact(offset_count * 2);
    if (!offsets) {
        return Parse::fail(std::move(offsets).error());
    }

    auto table_read = input.read_up_to(table_size);
    if (!table_read) {
        return Parse::fail(std::move(table_read).error());
    }
    // Holds at most table_size bytes: a short read leaves it shorter than declared.
    const std::string_view table = table_read.value();

    for (std::size_t i = 0; i < offset_count; ++i) {
        const auto offset = static_cast<std::uint16_t>(little_endian(offsets.value(), i * 2, 2));
        if (offset == kAbsentString) {
            continue;
        }
        const std::string_view key = string_keys()[i];
        if (offset == kCancelledString) {
            entry.strings.insert_or_assign(std::string(key), std::string());
            continue;
        }
        if (offset > table_size) {
            return Parse::fail("invalid file: string offset beyond string_table");
        }
        const std::string_view tail = table.substr(offset < table.size() ? offset : table.size());
        const auto nul = tail.find('\0');
        if (nul == std::string_view::npos) {
            if (table.size() < table_size) {
                // The declared table is longer than the input: the string runs off its end.
                return Parse::fail(kEndOfFile);
            }
            return Parse::fail("invalid file: missing NUL in string_table");
        }
        entry.strings.insert_or_assign(std::string(key), std::string(tail.substr(0, nul)));
    }
    return Parse::ok(std::move(entry));
}

} // namespace zelk::detail::term
