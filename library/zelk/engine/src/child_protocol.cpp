/*
 * Turns test results into bytes for a pipe and back, in two formats. A single result travels as
 * one checksummed record: encode_child_result builds it, and ChildResultReader::finish judges the
 * collected bytes once the pipe has ended. A worker's run travels as a stream of frames: the
 * append functions add them to a buffer, WorkerFrameReader::feed collects what arrives, and next
 * takes out one frame at a time. Both formats share the time and skip-reason flags and the
 * little-endian numbers, and each writer must put its fields in the order its reader takes them.
 */
#include "engine/child_protocol.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zelk::detail {

namespace {

// A record: the magic, the payload's length and its FNV-1a hash (little-endian 64-bit
// numbers), then the payload: the outcome's kind, a byte of flags, the time (seconds,
// nanoseconds) when flagged, and the message, the skip reason (when flagged) and the
// output, each as a length and its bytes.
constexpr std::string_view kMagic = "ZELKRES1";
constexpr std::size_t kHeaderSize = kMagic.size() + 16;
constexpr std::uint8_t kHasTime = 1;
constexpr std::uint8_t kHasSkipReason = 2;

// The xor comes before the multiplication, which is what makes this FNV-1a and not FNV-1.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void put_u64(std::string& out, std::uint64_t value) {
    // One append of the eight bytes: a worker's frames put several numbers per test.
    char bytes[8];
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
    out.append(bytes, sizeof bytes);
}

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
        // The length is held against what is left after its own eight bytes, before any string is
        // made, so a damaged length can neither read past the end nor ask for a huge allocation.
        if (!length || *length > rest_.size()) {
            return std::nullopt;
        }
        std::string value(rest_.substr(0, static_cast<std::size_t>(*length)));
        rest_.remove_prefix(static_cast<std::size_t>(*length));
        return value;
    }

    bool at_end() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// The caller must have checked that eight bytes are there; neither branch does.
std::uint64_t read_header_u64(std::string_view bytes) {
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes.data(), sizeof value); // one load
    } else {
        for (int i = 7; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        }
    }
    return value;
}

// Takes the fields in the order encode_child_result writes them. Nothing in the payload names a
// field, so a changed order on one side would make the other misread lengths.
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
    // Only the listed kinds get through, so an unknown number never becomes an outcome. Bench is
    // refused here as well, since this record has no field for a measurement.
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
    // An unknown flag could announce a field this reader can't place. Flags 0 to 3 pass; 4 is
    // refused.
    if ((*flags & ~(kHasTime | kHasSkipReason)) != 0) {
        return malformed("unknown flags " + std::to_string(*flags));
    }
    if ((*flags & kHasTime) != 0) {
        const std::optional<std::uint64_t> secs = reader.u64();
        const std::optional<std::uint64_t> nanos = reader.u64();
        // The bound keeps nanos under one full second, and with it the narrowing to 32 bits below
        // loses nothing.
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
    if (!reader.at_end()) {
        return malformed("bytes after the output");
    }
    return result;
}

} // namespace

// The payload is built first because the header in front of it needs its length and hash.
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

// Has three answers: no bytes at all is a success without a result, damaged bytes are an error
// text, and a whole record is the result. Call it after the pipe's end, as a record still arriving
// would be reported as incomplete.
Expected<std::optional<ChildResult>, std::string> ChildResultReader::finish() const {
    const std::string_view bytes = bytes_;
    if (bytes.empty()) {
        return std::optional<ChildResult>();
    }
    if (bytes.size() < kHeaderSize) {
        // Tells a cut-off record from foreign output: "ZELK" alone is a beginning of the magic and
        // so incomplete, while "hello" is malformed. From 8 to 23 bytes the whole magic must
        // match.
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
    // With 50 bytes in hand and a length of 40, the body is 50 - 24 = 26, reported as "26 of 40
    // bytes". Checking this before the hash gives a shortened record its own message rather than a
    // checksum mismatch.
    if (length > body) {
        return unexpected("an incomplete result (" + std::to_string(body) + " of " +
                          std::to_string(length) + " bytes)");
    }
    if (length < body) {
        return unexpected("a malformed result (" + std::to_string(body - length) +
                          " bytes after the record)");
    }
    const std::string_view payload = bytes.substr(kHeaderSize);
    if (fnv1a(payload) != hash) {
        return unexpected(std::string("a malformed result (checksum mismatch)"));
    }
    Expected<ChildResult, std::string> decoded = decode_payload(payload);
    if (!decoded) {
        return unexpected(std::move(decoded).error());
    }
    return std::optional<ChildResult>(std::move(decoded).value());
}

// A worker's frame: its kind, the payload's length (a little-endian 64-bit number), the
// payload. A pipe between two processes of one program needs no checksum; the lengths
// are still checked, as the worker may have been stopped in the middle of a write.
namespace {

constexpr std::size_t kFrameHeaderSize = 9;
constexpr std::uint8_t kEndStopped = 1;
constexpr std::uint8_t kEndCrashed = 2;
constexpr std::uint8_t kEndEnding = 4;
constexpr std::uint8_t kEndPanicked = 8;

// The measurement is copied with memcpy in both directions, which is defined only for trivially
// copyable types.
static_assert(std::is_trivially_copyable_v<BenchMeasurement>);

/// Starts a frame; returns where its length goes.
std::size_t open_frame(std::string& out, WorkerFrame::Kind kind) {
    out += static_cast<char>(kind);
    const std::size_t at = out.size();
    // Zeros hold the place until close_frame knows the length; the position is an index because
    // later appends may move the buffer.
    out.append(8, '\0');
    return at;
}

// Must get the position open_frame returned for the same buffer. The length leaves out its own
// eight bytes: an Idle frame opened in an empty buffer has position 1 and size 9, so 9 - 1 - 8 =
// 0.
void close_frame(std::string& out, std::size_t at) {
    std::uint64_t length = out.size() - at - 8;
    for (std::size_t i = 0; i < 8; ++i) {
        out[at + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
}

} // namespace

/// Writes the eight little-endian bytes of `value` at `at`.
void store_u64(char* at, std::uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, sizeof value); // one store
    } else {
        for (std::size_t i = 0; i < 8; ++i) {
            at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
        }
    }
}

/// Makes room for a frame of `length` payload bytes with its header written; returns
/// where the payload goes. One growth of the buffer per frame.
char* frame_room(std::string& out, WorkerFrame::Kind kind, std::size_t length) {
    const std::size_t at = out.size();
    out.resize(at + kFrameHeaderSize + length);
    char* frame = out.data() + at;
    frame[0] = static_cast<char>(kind);
    store_u64(frame + 1, length);
    // This pointer holds only until the buffer grows again, so the payload must be filled in
    // before the next append.
    return frame + kFrameHeaderSize;
}

// Does no bounds check: the caller must have made room for 8 bytes plus the text. Returns the
// place right after it, for the next field.
char* store_text(char* at, std::string_view text) {
    store_u64(at, text.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty()) {
        std::memcpy(at + 8, text.data(), text.size());
    }
    return at + 8 + text.size();
}

void append_wait_frame(std::string& out, WorkerFrame::Kind kind, std::uint64_t number) {
    store_u64(frame_room(out, kind, 8), number);
}

// The seed's eight bytes are written even without a seed, so the payload is 8 + 1 + 8 = 17 bytes
// in both cases; the byte before them tells seed 0 from no seed.
void append_filtered_frame(std::string& out, std::uint64_t count,
                           std::optional<std::uint64_t> seed) {
    const std::size_t at = open_frame(out, WorkerFrame::Kind::Filtered);
    put_u64(out, count);
    out += static_cast<char>(seed ? 1 : 0);
    put_u64(out, seed.value_or(0));
    close_frame(out, at);
}

void append_result_frame(std::string& out, const FinishedTest& result) {
    // A test that skipped itself gave its reason in its descriptor.
    const bool skip_reason = result.outcome.kind == TestOutcome::Kind::Ignored &&
                             result.descriptor.ignore_message.has_value();
    const bool bench = result.outcome.kind == TestOutcome::Kind::Bench;
    // Must add up to exactly what is stored below, since the buffer is sized once and the stores
    // don't check. With no time, an empty message and the output "ok" it is 8 + 2 + 8 + 8 + 2 =
    // 28.
    const std::size_t length = 8 + 2 + (result.exec_time ? 16 : 0) + 8 +
                               result.outcome.message.size() +
                               (skip_reason ? 8 + result.descriptor.ignore_message->size() : 0) +
                               (bench ? sizeof(BenchMeasurement) : 0) + 8 + result.output.size();
    char* at = frame_room(out, WorkerFrame::Kind::Result, length);
    store_u64(at, result.id);
    at[8] = static_cast<char>(result.outcome.kind);
    at[9] =
        static_cast<char>((result.exec_time ? kHasTime : 0) | (skip_reason ? kHasSkipReason : 0));
    at += 10;
    if (result.exec_time) {
        store_u64(at, result.exec_time->secs);
        store_u64(at + 8, result.exec_time->nanos);
        at += 16;
    }
    at = store_text(at, result.outcome.message);
    if (skip_reason) {
        at = store_text(at, *result.descriptor.ignore_message);
    }
    if (bench) {
        // Both ends are the same program: the measurement travels as its bytes.
        std::memcpy(at, &result.outcome.bench, sizeof(BenchMeasurement));
        at += sizeof(BenchMeasurement);
    }
    (void)store_text(at, result.output);
}

void append_output_frame(std::string& out, std::string_view bytes) {
    const std::size_t at = open_frame(out, WorkerFrame::Kind::Output);
    out.append(bytes);
    close_frame(out, at);
}

void append_end_frame(std::string& out, const WorkerRunEnd& end) {
    const std::size_t at = open_frame(out, WorkerFrame::Kind::End);
    std::uint8_t flags = 0;
    flags |= end.stopped_early ? kEndStopped : 0;
    flags |= end.crashed ? kEndCrashed : 0;
    flags |= end.ending ? kEndEnding : 0;
    flags |= end.panicked ? kEndPanicked : 0;
    out += static_cast<char>(flags);
    close_frame(out, at);
}

void append_idle_frame(std::string& out) {
    close_frame(out, open_frame(out, WorkerFrame::Kind::Idle));
}

void WorkerFrameReader::feed(std::string_view bytes) {
    if (read_ > 0 && read_ == bytes_.size()) {
        bytes_.clear();
        read_ = 0;
    } else if (read_ > bytes_.size() / 2) {
        // Moves the unread tail to the front only once more than half was read, so fewer bytes are
        // moved than were dropped: at 600 read of 1000, 400 move; at 400 read, nothing does yet.
        bytes_.erase(0, read_);
        read_ = 0;
    }
    bytes_.append(bytes);
}

namespace {

/// Reads a frame's payload in place: each read checks that the bytes are there and
/// fills its target without a temporary (a text reuses the target's room).
class FrameCursor {
public:
    explicit FrameCursor(std::string_view bytes) : rest_(bytes) {}

    bool u64(std::uint64_t& value) {
        if (rest_.size() < 8) {
            return false;
        }
        value = read_header_u64(rest_);
        rest_.remove_prefix(8);
        return true;
    }

    bool u8(std::uint8_t& value) {
        if (rest_.empty()) {
            return false;
        }
        value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return true;
    }

    bool text(std::string& value) {
        std::uint64_t length = 0;
        if (!u64(length) || length > rest_.size()) {
            return false;
        }
        if (length == 0) {
            value.clear(); // most texts are empty: no call into the string's assignment
        } else {
            value.assign(rest_.data(), static_cast<std::size_t>(length));
        }
        rest_.remove_prefix(static_cast<std::size_t>(length));
        return true;
    }

    bool bytes(void* target, std::size_t size) {
        if (rest_.size() < size) {
            return false;
        }
        std::memcpy(target, rest_.data(), size);
        rest_.remove_prefix(size);
        return true;
    }

    bool at_end() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// The same frame object may be filled again and again, so fields that can be absent are reset
// before they are read; otherwise the time or skip reason of an earlier test would remain. Of the
// descriptor only the skip reason travels, so the id must tell which test this is.
bool read_result(FrameCursor& reader, WorkerFrame& frame) {
    std::uint8_t outcome = 0;
    std::uint8_t flags = 0;
    // The kind is checked before the cast; an enumerator added after TimedOut would be refused
    // until this bound moves.
    if (!reader.u64(frame.number) || !reader.u8(outcome) || !reader.u8(flags) ||
        outcome > static_cast<std::uint8_t>(TestOutcome::Kind::TimedOut)) {
        return false;
    }
    FinishedTest& result = frame.result;
    result.id = frame.number;
    result.outcome.kind = static_cast<TestOutcome::Kind>(outcome);
    result.exec_time.reset();
    if ((flags & kHasTime) != 0) {
        std::uint64_t secs = 0;
        std::uint64_t nanos = 0;
        if (!reader.u64(secs) || !reader.u64(nanos) || nanos >= 1000000000U) {
            return false;
        }
        result.exec_time = Duration{secs, static_cast<std::uint32_t>(nanos)};
    }
    if (!reader.text(result.outcome.message)) {
        return false;
    }
    frame.skip_reason.reset();
    if ((flags & kHasSkipReason) != 0 && !reader.text(frame.skip_reason.emplace())) {
        return false;
    }
    if (result.outcome.kind == TestOutcome::Kind::Bench &&
        !reader.bytes(&result.outcome.bench, sizeof(BenchMeasurement))) {
        return false;
    }
    return reader.text(result.output) && reader.at_end();
}

/// The payload of a frame other than a result or output: true when it is well-formed.
bool read_small_frame(FrameCursor& reader, WorkerFrame& frame) {
    switch (frame.kind) {
    case WorkerFrame::Kind::Filtered: {
        std::uint8_t has_seed = 0;
        std::uint64_t seed = 0;
        if (!reader.u64(frame.number) || !reader.u8(has_seed) || !reader.u64(seed)) {
            return false;
        }
        frame.seed = has_seed != 0 ? std::optional<std::uint64_t>(seed) : std::nullopt;
        return reader.at_end();
    }
    case WorkerFrame::Kind::FilteredOut:
    case WorkerFrame::Kind::Wait:
    case WorkerFrame::Kind::Timeout:
        return reader.u64(frame.number) && reader.at_end();
    case WorkerFrame::Kind::Idle:
        return reader.at_end();
    case WorkerFrame::Kind::End: {
        std::uint8_t flags = 0;
        if (!reader.u8(flags) || !reader.at_end()) {
            return false;
        }
        frame.end.stopped_early = (flags & kEndStopped) != 0;
        frame.end.crashed = (flags & kEndCrashed) != 0;
        frame.end.ending = (flags & kEndEnding) != 0;
        frame.end.panicked = (flags & kEndPanicked) != 0;
        return true;
    }
    // These two are handled by next itself; they and kinds without a case end in false.
    case WorkerFrame::Kind::Result:
    case WorkerFrame::Kind::Output:
        break;
    }
    return false;
}

} // namespace

// True means a frame was filled in, false that more bytes are needed, and an error that a complete
// frame didn't parse. On false nothing is consumed, so the same call can be repeated after feed.
Expected<bool, std::string> WorkerFrameReader::next(WorkerFrame& frame) {
    const std::string_view rest = std::string_view(bytes_).substr(read_);
    if (rest.size() < kFrameHeaderSize) {
        return false;
    }
    const std::uint64_t length = read_header_u64(rest.substr(1, 8));
    // Subtracting from the checked size can't wrap, whereas adding the header to a huge length
    // could. With 20 bytes present and a length of 12, 12 is more than 20 - 9 = 11, so the frame
    // is still incomplete.
    if (length > rest.size() - kFrameHeaderSize) {
        return false;
    }
    const std::string_view payload = rest.substr(kFrameHeaderSize, length);
    frame.kind = static_cast<WorkerFrame::Kind>(rest.front());
    // The position moves on before the payload is parsed, so a malformed frame counts as consumed.
    // The payload view stays valid, since nothing here changes the buffer.
    read_ += kFrameHeaderSize + static_cast<std::size_t>(length);
    FrameCursor reader(payload);
    bool intact = false;
    if (frame.kind == WorkerFrame::Kind::Result) {
        intact = read_result(reader, frame);
    } else if (frame.kind == WorkerFrame::Kind::Output) {
        // Only the kind and the output are set; the rest of the frame keeps what an earlier call
        // left.
        frame.result.output.assign(payload);
        intact = true;
    } else {
        intact = read_small_frame(reader, frame);
    }
    if (!intact) {
        return unexpected(std::string("a malformed frame from the test process (kind ") +
                          std::to_string(static_cast<unsigned>(frame.kind)) + ")");
    }
    return true;
}

} // namespace zelk::detail
