/*
 * Packs one test's result into a byte record and unpacks it on the receiving side. The encoder
 * builds the payload first, because the header in front of it carries its length and hash. The
 * reader judges its collected bytes as a whole in finish(), so that call belongs after the last
 * byte has arrived: it checks the header, the length and the hash, and then decodes the fields. No
 * bytes at all is a success without a result, while a cut or damaged record is an error text.
 * Encoder and decoder must agree on field order and flags.
 */
#include "engine/child_protocol.hpp"

#include <algorithm>
#include <cstdint>

namespace zelk::detail {

namespace {

// A record: the magic, the payload's length and its FNV-1a hash (little-endian 64-bit
// numbers), then the payload: the outcome's kind, a byte of flags, the time (seconds,
// nanoseconds) when flagged, and the message, the skip reason (when flagged) and the
// output, each as a length and its bytes.
constexpr std::string_view kMagic = "ZELKRES1";
// 8 bytes of magic and two 8-byte numbers, 24 in all.
constexpr std::size_t kHeaderSize = kMagic.size() + 16;
// The flags are separate bits, so 3 means both fields follow. A new bit also has to join the mask
// in decode_payload, which refuses bits it does not know.
constexpr std::uint8_t kHasTime = 1;
constexpr std::uint8_t kHasSkipReason = 2;

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // The unsigned type keeps bytes from 0x80 up from being sign-extended into the hash's high
    // bits. The multiplication wraps modulo 2^64, as the hash requires.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Shifting makes the bytes independent of the host's byte order: 258 is written as 2, 1 and six
// zeros.
void put_u64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// The length in front lets the text hold any bytes, zeros included, without a terminator or
// escapes.
void put_text(std::string& out, std::string_view text) {
    put_u64(out, text.size());
    out.append(text);
}

/// Reads the payload front to back; every read checks that the bytes are there.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view bytes) : rest_(bytes) {}

    std::optional<std::uint64_t> u64() {
        if (rest_.size() < 8) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        // Starts at the last byte, the most significant one, so 2, 1 and six zeros become 258
        // again.
        for (int i = 7; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)]);
        }
        rest_.remove_prefix(8);
        return value;
    }

    std::optional<std::uint8_t> u8() {
        if (rest_.empty()) {
            return std::nullopt;
        }
        const auto value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }

    std::optional<std::string> text() {
        const std::optional<std::uint64_t> length = u64();
        // Compared with the bytes left after the length field, before the cast and the copy, so a
        // huge length is refused without allocating for it.
        if (!length || *length > rest_.size()) {
            return std::nullopt;
        }
        std::string value(rest_.substr(0, static_cast<std::size_t>(*length)));
        rest_.remove_prefix(static_cast<std::size_t>(*length));
        return value;
    }

    bool at_end() const { return rest_.empty(); }

private:
    // A view, not a copy: the payload must outlive the reader, though the strings text() returns
    // own their bytes.
    std::string_view rest_;
};

// Does not check the size: the caller must pass at least 8 bytes, which finish() ensures by
// testing for a full header first.
std::uint64_t read_header_u64(std::string_view bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

Expected<ChildResult, std::string> decode_payload(std::string_view payload) {
    auto malformed = [](std::string what) {
        return unexpected("a malformed result (" + std::move(what) + ")");
    };
    PayloadReader reader(payload);
    const std::optional<std::uint8_t> kind = reader.u8();
    const std::optional<std::uint8_t> flags = reader.u8();
    if (!kind || !flags) {
        return malformed("no outcome");
    }
    ChildResult result;
    // The cast alone proves nothing about the byte, so the accepted kinds are listed. A new kind
    // must be added here too, or its records are refused.
    switch (static_cast<TestOutcome::Kind>(*kind)) {
    case TestOutcome::Kind::Ok:
    case TestOutcome::Kind::Failed:
    case TestOutcome::Kind::FailedWithMessage:
    case TestOutcome::Kind::Ignored:
    case TestOutcome::Kind::TimedOut:
        result.outcome.kind = static_cast<TestOutcome::Kind>(*kind);
        break;
    default:
        return malformed("unknown outcome " + std::to_string(*kind));
    }
    // An unknown bit could stand for a field this code cannot place, so a flags byte of 4 is
    // refused instead of misreading what follows.
    if ((*flags & ~(kHasTime | kHasSkipReason)) != 0) {
        return malformed("unknown flags " + std::to_string(*flags));
    }
    if ((*flags & kHasTime) != 0) {
        const std::optional<std::uint64_t> secs = reader.u64();
        const std::optional<std::uint64_t> nanos = reader.u64();
        // The limit also makes the cast to 32 bits below lossless, as 999999999 fits.
        if (!secs || !nanos || *nanos >= 1000000000U) {
            return malformed("bad time");
        }
        result.exec_time = Duration{*secs, static_cast<std::uint32_t>(*nanos)};
    }
    std::optional<std::string> message = reader.text();
    if (!message) {
        return malformed("bad message");
    }
    result.outcome.message = std::move(*message);
    if ((*flags & kHasSkipReason) != 0) {
        result.skip_reason = reader.text();
        if (!result.skip_reason) {
            return malformed("bad skip reason");
        }
    }
    std::optional<std::string> output = reader.text();
    if (!output) {
        return malformed("bad output");
    }
    result.output = std::move(*output);
    // Leftover bytes mean the two sides disagree about the layout, even if every field could be
    // read.
    if (!reader.at_end()) {
        return malformed("bytes after the output");
    }
    return result;
}

} // namespace

std::string encode_child_result(const ChildResult& result) {
    std::string payload;
    payload += static_cast<char>(result.outcome.kind);
    std::uint8_t flags = 0;
    if (result.exec_time) {
        flags |= kHasTime;
    }
    if (result.skip_reason) {
        flags |= kHasSkipReason;
    }
    // Goes ahead of the optional fields, since the decoder needs it to know which of them to
    // expect.
    payload += static_cast<char>(flags);
    if (result.exec_time) {
        put_u64(payload, result.exec_time->secs);
        put_u64(payload, result.exec_time->nanos);
    }
    put_text(payload, result.outcome.message);
    if (result.skip_reason) {
        put_text(payload, *result.skip_reason);
    }
    put_text(payload, result.output);

    std::string record;
    record.reserve(kHeaderSize + payload.size());
    record.append(kMagic);
    put_u64(record, payload.size());
    put_u64(record, fnv1a(payload));
    record.append(payload);
    return record;
}

Expected<std::optional<ChildResult>, std::string> ChildResultReader::finish() const {
    const std::string_view bytes = bytes_;
    if (bytes.empty()) {
        return std::optional<ChildResult>();
    }
    if (bytes.size() < kHeaderSize) {
        // Tells a cut record from foreign bytes: "ZELK" is an incomplete result, "hello" a
        // malformed one. The min limits the comparison to the magic, so with 12 bytes just the
        // first 8 are compared.
        if (kMagic.starts_with(bytes.substr(0, std::min(bytes.size(), kMagic.size())))) {
            return unexpected("an incomplete result (" + std::to_string(bytes.size()) +
                              " bytes, cut short in its header)");
        }
        return unexpected(std::string("a malformed result (no record header)"));
    }
    if (bytes.substr(0, kMagic.size()) != kMagic) {
        return unexpected(std::string("a malformed result (no record header)"));
    }
    const std::uint64_t length = read_header_u64(bytes.substr(kMagic.size(), 8));
    const std::uint64_t hash = read_header_u64(bytes.substr(kMagic.size() + 8, 8));
    const std::size_t body = bytes.size() - kHeaderSize;
    // The length is compared with the body, not added to the header size, so a huge value cannot
    // overflow. The body size cannot wrap below zero either, as a full header is known to be
    // there.
    if (length > body) {
        return unexpected("an incomplete result (" + std::to_string(body) + " of " +
                          std::to_string(length) + " bytes)");
    }
    // One record is all the bytes may hold; a second one behind it ends up here.
    if (length < body) {
        return unexpected("a malformed result (" + std::to_string(body - length) +
                          " bytes after the record)");
    }
    const std::string_view payload = bytes.substr(kHeaderSize);
    // Checked before decoding, so changed bytes are reported as a checksum mismatch and not as
    // some odd field.
    if (fnv1a(payload) != hash) {
        return unexpected(std::string("a malformed result (checksum mismatch)"));
    }
    Expected<ChildResult, std::string> decoded = decode_payload(payload);
    if (!decoded) {
        return unexpected(std::move(decoded).error());
    }
    return std::optional<ChildResult>(std::move(decoded).value());
}

} // namespace zelk::detail
