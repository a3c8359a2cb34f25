// The variables only a run reads: ZELK_TEST_THREADS, ZELK_TEST_TIMEOUT,
// ZELK_TEST_REUSE_THREADS and ZELK_TEST_ISOLATION; and a user program's start-up check
// of ZELK_MIN_STACK.

#include <limits>
#include <string>
#include <string_view>

#include "base/numbers.hpp"
#include "cli/run_variables.hpp"

namespace zelk::detail {

// A given count comes first, then the variable, then the processors. When a count is given the
// variable is not looked up, so a malformed value is not reported from here.
FromEnvironment<std::size_t> thread_count_with(std::optional<std::uint64_t> given,
                                               const EnvLookup& env, std::size_t processors) {
    if (given) {
        return static_cast<std::size_t>(*given);
    }
    if (auto value = env("ZELK_TEST_THREADS")) {
        const auto parsed = parse_decimal_u64(*value);
        if (!parsed || parsed.value() == 0) {
            return reject_variable("ZELK_TEST_THREADS is `" + *value +
                                   "`, should be a positive integer.");
        }
        return static_cast<std::size_t>(parsed.value());
    }
    // A processor count of 0, which the standard library reports when it cannot tell, becomes one
    // thread so that the tests can still run.
    return processors == 0 ? std::size_t{1} : processors;
}

namespace {

/// A variable with two spellings: `yes` is true, `no` false, unset the `fallback`;
/// anything else is rejected, naming the variable and the two choices.
FromEnvironment<bool> two_choice_variable(const EnvLookup& env, const char* name,
                                          std::string_view no, std::string_view yes,
                                          bool fallback) {
    std::optional<std::string> value = env(name);
    if (!value) {
        return fallback;
    }
    // The match is exact and case-sensitive: `Process` or `true` is rejected rather than taken as
    // the fallback.
    if (*value == yes || *value == no) {
        return *value == yes;
    }
    return reject_variable(std::string(name) + " is `" + *value + "`, should be " +
                           std::string(no) + " or " + std::string(yes) + ".");
}

} // namespace

FromEnvironment<bool> reuse_test_threads_with(const EnvLookup& env, bool fallback) {
    return two_choice_variable(env, "ZELK_TEST_REUSE_THREADS", "0", "1", fallback);
}

// True stands for `process` and false for `thread`, so the order of the two words in this call
// carries the meaning.
FromEnvironment<bool> process_isolation_with(const EnvLookup& env, bool fallback) {
    return two_choice_variable(env, "ZELK_TEST_ISOLATION", "thread", "process", fallback);
}

FromEnvironment<std::optional<std::uint64_t>> test_timeout_seconds_with(const EnvLookup& env) {
    std::optional<std::string> value = env("ZELK_TEST_TIMEOUT");
    if (!value) {
        // No timeout is an empty optional and not 0, which is refused as a value below.
        return std::optional<std::uint64_t>();
    }
    const auto parsed = parse_decimal_u64(*value);
    // A day's worth of seconds many times over is still far from overflowing a clock.
    constexpr std::uint64_t kLongest = std::uint64_t{1} << 32;
    // The upper limit itself is allowed: 4294967296 passes and 4294967297 is refused.
    if (!parsed || parsed.value() == 0 || parsed.value() > kLongest) {
        // The second text gives the upper limit, which the first does not mention.
        return reject_variable(
            "ZELK_TEST_TIMEOUT is `" + *value + "`, should be a positive integer.",
            should_be("ZELK_TEST_TIMEOUT", *value,
                      "a whole number of seconds from 1 to " + std::to_string(kLongest)));
    }
    return std::optional<std::uint64_t>(parsed.value());
}

// Only checks: success carries no value, so a caller learns that the variable is unset or well
// formed, but not the size.
FromEnvironment<std::monostate> check_min_stack_variable(const EnvLookup& env) {
    std::optional<std::string> value = env("ZELK_MIN_STACK");
    if (!value) {
        return std::monostate{};
    }
    const auto parsed = parse_decimal_u64(*value);
    // The parse is tested first, so front() and value() are reached only for text that was read as
    // a number. A leading plus sign is refused separately. The last test matters where size_t is
    // narrower than 64 bits; elsewhere no parsed value can exceed it.
    if (!parsed || value->front() == '+' ||
        parsed.value() > std::numeric_limits<std::size_t>::max()) {
        const std::string allowed = "a whole number of bytes up to " +
                                    std::to_string(std::numeric_limits<std::size_t>::max());
        return reject_variable("ZELK_MIN_STACK is `" + *value + "`, should be " + allowed + ".");
    }
    return std::monostate{};
}

// The variables are read one after another, and each result is tested before its value is taken.
// When several are malformed, the order here decides which is reported: threads, timeout, thread
// reuse, then isolation. The program's own defaults stand in only for the last two.
FromEnvironment<RunVariables> run_variables_with(const RunSettings& settings, const EnvLookup& env,
                                                 std::size_t processors,
                                                 const ProgramDefaults& program) {
    RunVariables variables;
    FromEnvironment<std::size_t> threads =
        thread_count_with(settings.thread_count, env, processors);
    ZELK_TRY(threads);
    variables.threads = threads.value();
    FromEnvironment<std::optional<std::uint64_t>> timeout = test_timeout_seconds_with(env);
    ZELK_TRY(timeout);
    variables.timeout_seconds = timeout.value();
    FromEnvironment<bool> reuse = reuse_test_threads_with(env, program.reuse_threads);
    ZELK_TRY(reuse);
    variables.reuse_threads = reuse.value();
    FromEnvironment<bool> isolate = process_isolation_with(env, program.isolate_processes);
    ZELK_TRY(isolate);
    variables.isolate_processes = isolate.value();
    return variables;
}

} // namespace zelk::detail
