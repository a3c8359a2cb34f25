/*
 * Settles the thread count, thread reuse, process isolation and test timeout of a run from
 * environment variables. The forms ending in `_with` hold the rules and take the lookup as an
 * argument; the plain forms hand them the process environment. An unset variable yields a fallback
 * or an empty result, while a set but malformed one panics when it is read, so a typing mistake
 * does not pass for the default.
 */
#include "cli/thread_count.hpp"

#include <string_view>

#include "base/numbers.hpp"
#include "platform/env.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {

// The first source that has a value wins: the run's settings, then the variable, then the
// processor count. With 3 in the settings and 8 in the variable the result is 3, and the variable
// is not even read.
std::size_t thread_count_with(const RunSettings& settings,
                              const std::function<std::optional<std::string>(const char*)>& env,
                              std::size_t processors) {
    if (settings.thread_count) {
        return static_cast<std::size_t>(*settings.thread_count);
    }
    if (auto value = env("ZELK_TEST_THREADS")) {
        const auto parsed = parse_decimal_u64(*value);
        if (!parsed || parsed.value() == 0) {
            panic("ZELK_TEST_THREADS is `" + *value + "`, should be a positive integer.");
        }
        return static_cast<std::size_t>(parsed.value());
    }
    // A processor count of 0 becomes 1, so this fallback gives at least one thread.
    return processors == 0 ? 1 : processors;
}

std::size_t thread_count(const RunSettings& settings) {
    return thread_count_with(
        settings, [](const char* name) { return platform::env_text(name); },
        platform::logical_processor_count());
}

namespace {

/// A variable with two spellings: `yes` is true, `no` false, unset the `fallback`;
/// anything else is a raised failure that names the variable and the two choices.
bool two_choice_variable(const std::function<std::optional<std::string>(const char*)>& env,
                         const char* name, std::string_view no, std::string_view yes,
                         bool fallback) {
    std::optional<std::string> value = env(name);
    if (!value) {
        return fallback;
    }
    // The match is exact, so "Process" for "process" panics, as does an empty value with the
    // spellings used below.
    if (*value == yes || *value == no) {
        return *value == yes;
    }
    panic(std::string(name) + " is `" + *value + "`, should be " + std::string(no) + " or " +
          std::string(yes) + ".");
}

} // namespace

bool reuse_test_threads_with(const std::function<std::optional<std::string>(const char*)>& env,
                             bool fallback) {
    return two_choice_variable(env, "ZELK_TEST_REUSE_THREADS", "0", "1", fallback);
}

bool reuse_test_threads(bool fallback) {
    return reuse_test_threads_with([](const char* name) { return platform::env_text(name); },
                                   fallback);
}

bool process_isolation_with(const std::function<std::optional<std::string>(const char*)>& env,
                            bool fallback) {
    return two_choice_variable(env, "ZELK_TEST_ISOLATION", "thread", "process", fallback);
}

bool process_isolation(bool fallback) {
    return process_isolation_with([](const char* name) { return platform::env_text(name); },
                                  fallback);
}

// An empty result means the variable is unset, which callers can tell from a limit because 0 is
// refused.
std::optional<std::uint64_t>
test_timeout_seconds_with(const std::function<std::optional<std::string>(const char*)>& env) {
    std::optional<std::string> value = env("ZELK_TEST_TIMEOUT");
    if (!value) {
        return std::nullopt;
    }
    const auto parsed = parse_decimal_u64(*value);
    // A day's worth of seconds many times over is still far from overflowing a clock.
    constexpr std::uint64_t kLongest = std::uint64_t{1} << 32;
    // The upper bound is inclusive: 4294967296 passes and 4294967297 panics.
    if (!parsed || parsed.value() == 0 || parsed.value() > kLongest) {
        panic("ZELK_TEST_TIMEOUT is `" + *value + "`, should be a positive integer.");
    }
    return parsed.value();
}

std::optional<std::uint64_t> test_timeout_seconds() {
    return test_timeout_seconds_with([](const char* name) { return platform::env_text(name); });
}

} // namespace zelk::detail
