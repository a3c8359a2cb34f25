// The JSON event report: one object per event, each on a line of its own and
// written with a single write so that lines never interleave with other output.

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "output/stdstream.hpp"
#include "report/formats.hpp"
#include "report/json_text.hpp"

namespace zelk::detail {

namespace {

/// Builds one object line: "{ " members joined by ", " " }" and a line break, in the
/// writer's text buffer (its room kept from line to line: no allocation per line).
class JsonLine {
public:
    explicit JsonLine(std::string& text) : text_(text) {
        text_.clear();
        // Room for a typical event line up front, instead of regrowing as members are added.
        text_.reserve(128);
    }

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
    /// JSON has no NaN or infinity; such a value is written as null so that the line
    /// stays valid JSON.
    JsonLine& number(std::string_view key, double value) {
        begin(key);
        text_ += std::isfinite(value) ? float_text(value) : "null";
        return *this;
    }
    std::string_view finish() {
        text_ += " }\n";
        return text_;
    }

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

private:
    void begin(std::string_view key) {
        text_ += first_ ? "{ \"" : ", \"";
        first_ = false;
        text_ += key;
        text_ += "\": ";
    }

    std::string& text_;
    bool first_ = true;
};

class JsonWriter final : public ReportWriter {
public:
    explicit JsonWriter(std::unique_ptr<OutputStream> output) : output_(std::move(output)) {}

    IoStatus on_discovery_start() override {
        return emit(JsonLine(text_).word("type", "suite").word("event", "discovery"));
    }

    IoStatus on_test_discovered(const TestDescriptor& d, std::string_view kind_word) override {
        return emit(JsonLine(text_)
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
        return emit(JsonLine(text_)
                        .word("type", "suite")
                        .word("event", "completed")
                        .count("tests", tally.tests)
                        .count("benchmarks", tally.benchmarks)
                        .count("total", tally.tests + tally.benchmarks)
                        .count("ignored", tally.ignored));
    }

    IoStatus on_run_start(std::uint64_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override {
        JsonLine line(text_);
        line.word("type", "suite").word("event", "started").count("test_count", test_count);
        if (shuffle_seed) {
            line.count("shuffle_seed", *shuffle_seed);
        }
        return emit(line);
    }

    IoStatus on_test_start(const TestDescriptor& descriptor) override {
        // What JsonLine makes of the members below, in fixed pieces around the name.
        if (std::optional<IoStatus> written =
                emit_named("{ \"type\": \"test\", \"event\": \"started\", \"name\": \"",
                           descriptor.name.text(), "\" }\n")) {
            return std::move(*written);
        }
        return emit(JsonLine(text_)
                        .word("type", "test")
                        .word("event", "started")
                        .string("name", descriptor.name.text()));
    }

    IoStatus on_test_timeout(const TestDescriptor& descriptor) override {
        return emit(JsonLine(text_)
                        .word("type", "test")
                        .word("event", "timeout")
                        .string("name", descriptor.name.text()));
    }

    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>& exec_time, std::string_view output,
                            const RunTally& tally) override {
        JsonLine line(text_);
        if (outcome.kind == TestOutcome::Kind::Bench) {
            const SampleSummary& summary = outcome.bench.summary;
            line.word("type", "bench")
                .string("name", descriptor.name.text())
                .number("median", summary.median)
                .number("deviation", summary.max - summary.min);
            if (outcome.bench.megabytes_per_second != 0) {
                line.count("mib_per_second", outcome.bench.megabytes_per_second);
            }
            return emit(line);
        }

        if (outcome.kind == TestOutcome::Kind::Ok && !exec_time &&
            (output.empty() || !tally.show_output)) {
            // A passed test's line, as the members below make it, in fixed pieces.
            if (std::optional<IoStatus> written =
                    emit_named("{ \"type\": \"test\", \"name\": \"", descriptor.name.text(),
                               "\", \"event\": \"ok\" }\n")) {
                return std::move(*written);
            }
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
        return emit(line);
    }

    IoResult<bool> on_run_end(const RunTally& tally) override {
        JsonLine line(text_);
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
        ZELK_TRY(emit(line));
        return tally.failed == 0;
    }

private:
    /// Writes `head`, the name and `tail` as one line when the name stands in the line
    /// as it is (the common case), and returns the write's status; nothing, with nothing
    /// written, when the name needs escaping.
    std::optional<IoStatus> emit_named(std::string_view head, std::string_view name,
                                       std::string_view tail) {
        if (!JsonLine::is_plain(name)) {
            return std::nullopt;
        }
        text_.clear();
        text_.reserve(head.size() + name.size() + tail.size());
        text_ += head;
        text_ += name;
        text_ += tail;
        return write_kept_line(text_);
    }

    IoStatus emit(JsonLine& line) { return write_kept_line(line.finish()); }

    /// Writes a line built in `text_`: one write per object and no flush (the stream's
    /// line buffering delivers it).
    IoStatus write_kept_line(std::string_view line) {
        IoStatus written = output_->write_all(line);
        if (text_.capacity() > kKeptRoom) {
            text_ = std::string(); // a line with a large output does not stay in memory
        }
        return written;
    }

    static constexpr std::size_t kKeptRoom = std::size_t{64} * 1024;

    std::unique_ptr<OutputStream> output_;
    /// The text of the line being built; one line at a time.
    std::string text_;
};

} // namespace

std::unique_ptr<ReportWriter> make_json_writer(std::unique_ptr<OutputStream> output) {
    return std::make_unique<JsonWriter>(std::move(output));
}

} // namespace zelk::detail
