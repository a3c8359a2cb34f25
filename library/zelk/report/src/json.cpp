// The JSON event report: one object per event, each on a line of its own and
// written with a single write so that lines never interleave with other output.

#include <charconv>
#include <string>

#include "base/utf8.hpp"
#include "report/formats.hpp"

namespace zelk::detail {

std::string json_escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case 0x08:
            out += "\\b";
            break;
        case 0x09:
            out += "\\t";
            break;
        case 0x0A:
            out += "\\n";
            break;
        case 0x0C:
            out += "\\f";
            break;
        case 0x0D:
            out += "\\r";
            break;
        case 0x22:
            out += "\\\"";
            break;
        case 0x5C:
            out += "\\\\";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string float_text(double value) {
    // The scientific form carries exactly the shortest significant digits. The plain
    // to_chars overload is no substitute: when it picks positional notation for a
    // large integer-valued double it prints all of its exact digits (2720304603577990144
    // rather than 2720304603577990000), which is longer than the shortest form.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string shortest(buffer, result.ptr);
    const std::size_t e = shortest.find('e');
    if (e == std::string::npos) {
        // "inf" and "nan" have no digits to move.
        return shortest;
    }

    // "[-]D[.DDD]e±XX": re-expand the same significant digits into positional
    // notation, so the value read back is unchanged.
    const bool negative = shortest[0] == '-';
    const std::string_view mantissa =
        std::string_view(shortest).substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    std::string digits;
    std::size_t integer_digits = mantissa.size();
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.') {
            integer_digits = i;
        } else {
            digits += mantissa[i];
        }
    }
    std::string_view exponent_text = std::string_view(shortest).substr(e + 1);
    const bool exponent_negative = !exponent_text.empty() && exponent_text[0] == '-';
    if (!exponent_text.empty() && (exponent_text[0] == '-' || exponent_text[0] == '+')) {
        exponent_text.remove_prefix(1);
    }
    long exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (exponent_negative) {
        exponent = -exponent;
    }

    // Position of the decimal point counted in digits from the left.
    const long point = static_cast<long>(integer_digits) + exponent;
    std::string out = negative ? "-" : "";
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

namespace {

/// Builds one object line: "{ " members joined by ", " " }" and a line break.
class JsonLine {
public:
    /// Room for a typical event line up front, instead of regrowing as members are added.
    JsonLine() { text_.reserve(128); }

    JsonLine& string(std::string_view key, std::string_view value) {
        begin(key);
        text_ += '"';
        if (is_plain(value)) {
            // Printable ASCII other than the quote and backslash stands as it is: the
            // common case (test names), without the two copies below.
            text_ += value;
        } else {
            // Decoding first keeps the line valid JSON even for bytes that are not UTF-8.
            text_ += json_escape(utf8::decode_lossy(value));
        }
        text_ += '"';
        return *this;
    }
    JsonLine& word(std::string_view key, std::string_view value) {
        begin(key);
        text_ += '"';
        text_ += value;
        text_ += '"';
        return *this;
    }
    JsonLine& count(std::string_view key, std::uint64_t value) {
        begin(key);
        text_ += std::to_string(value);
        return *this;
    }
    JsonLine& flag(std::string_view key, bool value) {
        begin(key);
        text_ += value ? "true" : "false";
        return *this;
    }
    JsonLine& number(std::string_view key, double value) {
        begin(key);
        text_ += float_text(value);
        return *this;
    }
    std::string finish() && {
        text_ += " }\n";
        return std::move(text_);
    }

private:
    /// True when decoding and escaping would leave `value` unchanged.
    static bool is_plain(std::string_view value) {
        for (char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
                return false;
            }
        }
        return true;
    }

    void begin(std::string_view key) {
        text_ += first_ ? "{ \"" : ", \"";
        first_ = false;
        text_ += key;
        text_ += "\": ";
    }

    std::string text_;
    bool first_ = true;
};

class JsonWriter final : public ReportWriter {
public:
    explicit JsonWriter(std::unique_ptr<term::ColourTerminal> output)
        : output_(std::move(output)) {}

    IoStatus on_discovery_start() override {
        return emit(JsonLine().word("type", "suite").word("event", "discovery"));
    }

    IoStatus on_test_discovered(const TestDescriptor& d, std::string_view kind_word) override {
        return emit(JsonLine()
                        .word("type", kind_word)
                        .word("event", "discovered")
                        .string("name", d.name.text())
                        .flag("ignore", d.ignore)
                        .string("ignore_message", d.ignore_message.value_or(""))
                        .string("source_path", d.source_path)
                        .count("start_line", d.start_line)
                        .count("start_col", d.start_col)
                        .count("end_line", d.end_line)
                        .count("end_col", d.end_col));
    }

    IoStatus on_discovery_end(const DiscoveryTally& tally) override {
        return emit(JsonLine()
                        .word("type", "suite")
                        .word("event", "completed")
                        .count("tests", tally.tests)
                        .count("benchmarks", tally.benchmarks)
                        .count("total", tally.tests + tally.benchmarks)
                        .count("ignored", tally.ignored));
    }

    IoStatus on_run_start(std::uint64_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override {
        JsonLine line;
        line.word("type", "suite").word("event", "started").count("test_count", test_count);
        if (shuffle_seed) {
            line.count("shuffle_seed", *shuffle_seed);
        }
        return emit(std::move(line));
    }

    IoStatus on_test_start(const TestDescriptor& descriptor) override {
        return emit(JsonLine()
                        .word("type", "test")
                        .word("event", "started")
                        .string("name", descriptor.name.text()));
    }

    IoStatus on_test_timeout(const TestDescriptor& descriptor) override {
        return emit(JsonLine()
                        .word("type", "test")
                        .word("event", "timeout")
                        .string("name", descriptor.name.text()));
    }

    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>& exec_time, std::string_view output,
                            const RunTally& tally) override {
        JsonLine line;
        if (outcome.kind == TestOutcome::Kind::Bench) {
            const SampleSummary& summary = outcome.bench.summary;
            line.word("type", "bench")
                .string("name", descriptor.name.text())
                .number("median", summary.median)
                .number("deviation", summary.max - summary.min);
            if (outcome.bench.megabytes_per_second != 0) {
                line.count("mib_per_second", outcome.bench.megabytes_per_second);
            }
            return emit(std::move(line));
        }

        line.word("type", "test").string("name", descriptor.name.text());
        switch (outcome.kind) {
        case TestOutcome::Kind::Ok:
            line.word("event", "ok");
            break;
        case TestOutcome::Kind::Ignored:
            line.word("event", "ignored");
            break;
        default:
            line.word("event", "failed");
            break;
        }
        if (exec_time) {
            line.number("exec_time", exec_time->as_secs_f64());
        }
        if (!output.empty() && (tally.show_output || outcome.kind != TestOutcome::Kind::Ok)) {
            line.string("stdout", output);
        }
        if (outcome.kind == TestOutcome::Kind::FailedWithMessage) {
            line.string("message", outcome.message);
        } else if (outcome.kind == TestOutcome::Kind::Ignored && descriptor.ignore_message) {
            line.string("message", *descriptor.ignore_message);
        } else if (outcome.kind == TestOutcome::Kind::TimedOut) {
            line.word("reason", "time limit exceeded");
        }
        return emit(std::move(line));
    }

    IoResult<bool> on_run_end(const RunTally& tally) override {
        JsonLine line;
        line.word("type", "suite")
            .word("event", tally.failed == 0 ? "ok" : "failed")
            .count("passed", tally.passed)
            .count("failed", tally.failed)
            .count("ignored", tally.ignored)
            .count("measured", tally.measured)
            .count("filtered_out", tally.filtered_out);
        if (tally.exec_time) {
            line.number("exec_time", tally.exec_time->as_secs_f64());
        }
        ZELK_TRY(emit(std::move(line)));
        return tally.failed == 0;
    }

private:
    /// One write per object and no flush: the stream's line buffering delivers it.
    IoStatus emit(JsonLine&& line) { return output_->write_all(std::move(line).finish()); }
    IoStatus emit(JsonLine& line) { return emit(std::move(line)); }

    std::unique_ptr<term::ColourTerminal> output_;
};

} // namespace

std::unique_ptr<ReportWriter> make_json_writer(std::unique_ptr<term::ColourTerminal> output) {
    return std::make_unique<JsonWriter>(std::move(output));
}

} // namespace zelk::detail
