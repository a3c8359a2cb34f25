// Fuzz target: json_escape and the JSON event writer.
// Input: the first byte picks the outcome and flags, then three texts separated by
// NUL bytes: a test name, a message and the captured output.
// Properties: a quoted escape of valid UTF-8 is a JSON string that reads back as the
// same text; an escape never holds a raw control character, DEL, or an unescaped
// quote; every line the writer produces, through a whole run, is one strict JSON
// object whose "name", "message" and "stdout" members read back as the name, the
// message and the lossily decoded output.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "fuzz_support.hpp"
#include "json_check.hpp"
#include "report/colour.hpp"
#include "report/formats.hpp"
#include "report/json_text.hpp"
#include "report/tally.hpp"

namespace {

std::vector<std::string_view> fields(std::string_view bytes, std::size_t count) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < count) {
        const std::size_t nul = bytes.find('\0');
        if (nul == std::string_view::npos) {
            break;
        }
        out.push_back(bytes.substr(0, nul));
        bytes.remove_prefix(nul + 1);
    }
    out.push_back(bytes);
    while (out.size() < count) {
        out.emplace_back();
    }
    return out;
}

void check_escape(std::string_view text) {
    const std::string escaped = zelk::detail::json_escape(text);
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const auto c = static_cast<unsigned char>(escaped[i]);
        FUZZ_CHECK(c >= 0x20 && c != 0x7F, escaped);
        if (c == '\\') {
            ++i; // the escaped character
        } else {
            FUZZ_CHECK(c != '"', escaped);
        }
    }
    if (zelk::detail::utf8::is_valid(text)) {
        const auto parsed = fuzz::JsonReader::parse("\"" + escaped + "\"");
        FUZZ_CHECK(parsed.has_value(), escaped);
        FUZZ_CHECK(parsed->text == text, escaped);
    }
}

zelk::detail::TestOutcome outcome_for(std::uint8_t choice, std::string message) {
    switch (choice % 6) {
    case 0:
        return zelk::detail::TestOutcome::ok();
    case 1:
        return zelk::detail::TestOutcome::failed();
    case 2:
        return zelk::detail::TestOutcome::failed_with_message(std::move(message));
    case 3:
        return zelk::detail::TestOutcome::ignored();
    case 4:
        return zelk::detail::TestOutcome::timed_out();
    default: {
        zelk::BenchMeasurement m;
        m.summary.median = static_cast<double>(message.size()) / 7.0;
        m.summary.max = 1e300;
        m.summary.min = -1e-300;
        m.megabytes_per_second = message.size();
        return zelk::detail::TestOutcome::bench_result(m);
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const auto parts =
        fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 3);
    const std::string_view name = parts[0];
    const std::string_view message = parts[1];
    const std::string_view output = parts[2];
    for (std::string_view text : parts) {
        check_escape(text);
    }

    // Names, messages and source paths come from source code and are UTF-8; output is
    // any bytes. Give the writer what a run can give it.
    if (!zelk::detail::utf8::is_valid(name) || !zelk::detail::utf8::is_valid(message)) {
        return 0;
    }
    auto sink = std::make_shared<std::string>();
    auto writer = zelk::detail::make_json_writer(
        zelk::detail::terminal_output(std::make_unique<fuzz::MemoryTerminal>(sink), false).stream);
    zelk::detail::RunTally tally;
    tally.show_output = (flags & 0x40) != 0;

    zelk::TestDescriptor descriptor;
    descriptor.name = zelk::TestLabel::from_owned(std::string(name));
    descriptor.source_path = message;
    descriptor.ignore_message = message;
    zelk::detail::FinishedTest finished;
    finished.descriptor = descriptor;
    finished.outcome = outcome_for(flags & 7, std::string(message));
    finished.output = std::string(output);
    if ((flags & 0x80) != 0) {
        finished.exec_time = zelk::Duration{static_cast<std::uint64_t>(size) << 40,
                                            static_cast<std::uint32_t>(size * 7919 % 1000000000)};
    }

    const auto check = [](zelk::detail::IoStatus status) { FUZZ_CHECK(status.has_value(), ""); };
    check(writer->on_discovery_start());
    check(writer->on_test_discovered(descriptor, "test"));
    check(zelk::detail::apply_event(zelk::detail::FilteredOutEvent{0}, tally, *writer));
    check(zelk::detail::apply_event(zelk::detail::FilteredEvent{1, size}, tally, *writer));
    check(zelk::detail::apply_event(zelk::detail::WaitEvent{descriptor}, tally, *writer));
    check(zelk::detail::apply_event(zelk::detail::TimeoutEvent{descriptor}, tally, *writer));
    const zelk::detail::TestOutcome outcome = finished.outcome;
    check(
        zelk::detail::apply_event(zelk::detail::ResultEvent{std::move(finished)}, tally, *writer));
    tally.exec_time = zelk::Duration{size, 5};
    FUZZ_CHECK(writer->on_run_end(tally).has_value(), "");

    std::string_view text = *sink;
    FUZZ_CHECK(!text.empty() && text.back() == '\n', text);
    bool saw_result = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        FUZZ_CHECK(end != std::string_view::npos, text);
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const auto parsed = fuzz::JsonReader::parse(line);
        FUZZ_CHECK(parsed && parsed->type == fuzz::Json::Type::Object, line);
        if (const fuzz::Json* n = parsed->member("name")) {
            FUZZ_CHECK(n->text == name, line);
        }
        const fuzz::Json* type = parsed->member("type");
        const fuzz::Json* event = parsed->member("event");
        FUZZ_CHECK(type != nullptr && (event != nullptr || type->text == "bench"), line);
        const bool result_line =
            type->text == "bench" || (type->text == "test" && event->text != "started" &&
                                      event->text != "timeout" && event->text != "discovered");
        if (!result_line) {
            continue;
        }
        saw_result = true;
        if (const fuzz::Json* out = parsed->member("stdout")) {
            FUZZ_CHECK(out->text == zelk::detail::utf8::decode_lossy(output), line);
        }
        if (outcome.kind == zelk::detail::TestOutcome::Kind::FailedWithMessage) {
            const fuzz::Json* m = parsed->member("message");
            FUZZ_CHECK(m != nullptr && m->text == message, line);
        }
    }
    FUZZ_CHECK(saw_result, *sink);
    return 0;
}
