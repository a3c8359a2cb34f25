#include "cli/thread_count.hpp"

#include <limits>

#include "platform/env.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {

namespace {
/// An optional "+" then one or more digits, at most 2^64 - 1; nothing else.
std::optional<std::uint64_t> parse_positive(const std::string& text) {
    std::string_view digits(text);
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        auto d = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
            return std::nullopt;
        }
        value = value * 10 + d;
    }
    if (value == 0) {
        return std::nullopt;
    }
    return value;
}
} // namespace

std::size_t thread_count_with(const RunSettings& settings,
                              const std::function<std::optional<std::string>(const char*)>& env,
                              std::size_t processors) {
    if (settings.thread_count) {
        return static_cast<std::size_t>(*settings.thread_count);
    }
    if (auto value = env("ZELK_TEST_THREADS")) {
        auto parsed = parse_positive(*value);
        if (!parsed) {
            panic("ZELK_TEST_THREADS is `" + *value + "`, should be a positive integer.");
        }
        return static_cast<std::size_t>(*parsed);
    }
    return processors == 0 ? 1 : processors;
}

std::size_t thread_count(const RunSettings& settings) {
    return thread_count_with(
        settings, [](const char* name) { return platform::env_text(name); },
        platform::logical_processor_count());
}

} // namespace zelk::detail
