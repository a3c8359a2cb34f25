#pragma once
/// The reader of compiled terminfo description files (the legacy 16-bit-number and
/// the 32-bit-number variants), and the capability tables that name their fields.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/io.hpp"
#include "term/result.hpp"
#include "term/terminfo/entry.hpp"

namespace zelk::detail::term {

/// A sequential source of bytes. The parser only ever reads forward.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    /// Reads up to `size` bytes into `buffer`; 0 means the end of the input.
    virtual IoResult<std::size_t> read(char* buffer, std::size_t size) = 0;
};

/// A reader over bytes held in memory (which must outlive it).
class MemoryReader final : public ByteReader {
public:
    explicit MemoryReader(std::string_view bytes) : rest_(bytes) {}
    IoResult<std::size_t> read(char* buffer, std::size_t size) override;

private:
    std::string_view rest_;
};

/// Capability keys by position in the booleans, numbers and string-offsets sections.
/// String positions whose short name is a placeholder are keyed by their long name.
std::span<const std::string_view> boolean_keys();
std::span<const std::string_view> number_keys();
std::span<const std::string_view> string_keys();

/// Reads one compiled description from the start of `reader`. Bytes after the string
/// table (the extended sections) are not read. Fails with a message on any malformed
/// field, on a short input, or with the text of the reader's own error.
Result<TerminfoEntry> parse_terminfo(ByteReader& reader);

} // namespace zelk::detail::term
