// Fuzz target: the compiled terminfo parser on arbitrary bytes.
// Properties: no crash, no undefined behaviour, no read past the sections that the
// header declares, and the same result whether the reader hands the bytes over at
// once or a few at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "term/terminfo/parser/compiled.hpp"

namespace {

using zelk::detail::term::ByteReader;
using zelk::detail::term::MemoryReader;

/// Hands the bytes over in short pieces of varying size and counts what it gave.
class TricklingReader final : public ByteReader {
public:
    explicit TricklingReader(std::string_view bytes) : rest_(bytes) {}
    // Piece sizes cycle through 1 to 7 bytes: the first call offers 1, the seventh 7, the eighth 1
    // again. Each piece is then cut to the buffer and to what is left, so a non-empty request gets
    // 0 exactly when the input has run out, which marks its end.
    zelk::detail::IoResult<std::size_t> read(char* buffer, std::size_t size) override {
        std::size_t n = 1 + (calls_++ % 7);
        n = n < size ? n : size;
        n = n < rest_.size() ? n : rest_.size();
        std::copy_n(rest_.data(), n, buffer);
        rest_.remove_prefix(n);
        consumed_ += n;
        return n;
    }
    std::size_t consumed() const { return consumed_; }

private:
    std::string_view rest_;
    std::size_t calls_ = 0;
    std::size_t consumed_ = 0;
};

// Reads the little-endian 16-bit word at the given word index, so bytes 1A 01 give 0x011A. A
// stored -1 (FF FF) counts as size 0; other negative values are returned unchanged. The caller
// must have checked that the word lies inside the input.
std::int64_t header_field(std::string_view bytes, std::size_t index) {
    const auto lo = static_cast<unsigned char>(bytes[2 * index]);
    const auto hi = static_cast<unsigned char>(bytes[2 * index + 1]);
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    return value == -1 ? 0 : value;
}

/// The number of bytes the header allows the parser to read, or -1 when the header
/// itself is not readable.
std::int64_t declared_size(std::string_view bytes) {
    // Six 16-bit words, the magic and five sizes, make 12 bytes; header_field relies on this check
    // because it indexes without one.
    if (bytes.size() < 12) {
        return -1;
    }
    const std::int64_t magic = header_field(bytes, 0);
    if (magic != 0x011A && magic != 0x021E) {
        return -1;
    }
    std::int64_t sizes[5];
    for (std::size_t i = 0; i < 5; ++i) {
        sizes[i] = header_field(bytes, i + 1);
        if (sizes[i] < 0) {
            return -1;
        }
    }
    const std::int64_t width = magic == 0x011A ? 2 : 4;
    // One padding byte follows the first two sections when their sizes add up to an odd number,
    // which puts the numbers at an even offset. With magic 0x011A and sizes 5, 2, 3, 4, 10 the
    // total is 12 + 5 + 2 + 1 + 6 + 8 + 10 = 44.
    const std::int64_t filler = (sizes[0] + sizes[1]) % 2;
    return 12 + sizes[0] + sizes[1] + filler + sizes[2] * width + sizes[3] * 2 + sizes[4];
}

std::string describe(const zelk::detail::term::Result<zelk::detail::term::TerminfoEntry>& result) {
    if (!result) {
        return "error: " + result.error();
    }
    const auto& e = result.value();
    return "entry: " + std::to_string(e.names.size()) + " names, " +
           std::to_string(e.booleans.size()) + " booleans, " + std::to_string(e.numbers.size()) +
           " numbers, " + std::to_string(e.strings.size()) + " strings";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    MemoryReader whole(bytes);
    const auto at_once = zelk::detail::term::parse_terminfo(whole);

    TricklingReader trickle(bytes);
    const auto in_pieces = zelk::detail::term::parse_terminfo(trickle);

    // Agreement on success comes first because the checks below read the value or the error of
    // both results after testing just one of them.
    FUZZ_CHECK(at_once.has_value() == in_pieces.has_value(),
               describe(at_once) + " / " + describe(in_pieces));
    if (at_once) {
        FUZZ_CHECK(at_once.value() == in_pieces.value(), describe(at_once));
        const auto& entry = at_once.value();
        FUZZ_CHECK(entry.booleans.size() <= zelk::detail::term::boolean_keys().size(),
                   describe(at_once));
        FUZZ_CHECK(entry.numbers.size() <= zelk::detail::term::number_keys().size(),
                   describe(at_once));
        FUZZ_CHECK(entry.strings.size() <= zelk::detail::term::string_keys().size(),
                   describe(at_once));
        // Strings end at a NUL in the compiled table, so a NUL inside a value would mean that the
        // terminator was missed.
        for (const auto& [key, value] : entry.strings) {
            FUZZ_CHECK(value.find('\0') == std::string::npos, key);
        }
    } else {
        FUZZ_CHECK(at_once.error() == in_pieces.error(),
                   describe(at_once) + " / " + describe(in_pieces));
        FUZZ_CHECK(!at_once.error().empty(), describe(at_once));
    }

    // This is an upper bound, since the parser may stop early on an error or on truncated input. A
    // header without a usable size skips the check.
    const std::int64_t allowed = declared_size(bytes);
    if (allowed >= 0) {
        FUZZ_CHECK(static_cast<std::int64_t>(trickle.consumed()) <= allowed,
                   "read " + std::to_string(trickle.consumed()) + " bytes, header declares " +
                       std::to_string(allowed));
    }
    return 0;
}
