// Fuzz target: the command-line parser with a fuzzed environment, and the thread
// count that follows from the settings.
// Input: tokens separated by NUL bytes. A token that starts with byte 0x01 sets an
// environment variable: the next byte picks one of the variables the parser reads
// (its value modulo their number, so '0'...'7' name them in order), the rest is the
// value. Every other token is an argument, the program name first.
// Properties: no crash; a panic for a malformed variable is the only
// exception; the same input gives the same outcome; the help screen is written
// exactly as help_screen_text gives it for the program name; a rejection has a
// message and writes nothing; accepted settings respect the unstable gate, never
// carry a zero thread count and keep the free arguments in order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "cli/command_line.hpp"
#include "cli/run_variables.hpp"
#include "fuzz_support.hpp"
#include "zelk/panic.hpp"

namespace {

constexpr std::array<const char*, 8> kVariables = {
    "ZELKC_BOOTSTRAP",        "ZELK_TEST_NOCAPTURE", "ZELK_TEST_SHUFFLE",
    "ZELK_TEST_SHUFFLE_SEED", "ZELK_TEST_TIME_UNIT", "ZELK_TEST_TIME_INTEGRATION",
    "ZELK_TEST_TIME_DOCTEST", "ZELK_TEST_THREADS",
};

struct Input {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> env;
};

Input split(std::string_view bytes) {
    Input input;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        const std::string_view token = bytes.substr(start, end - start);
        if (!token.empty() && token[0] == '\x01') {
            if (token.size() >= 2) {
                const auto pick = static_cast<unsigned char>(token[1]) - '0';
                input.env[kVariables[static_cast<std::size_t>(pick) % kVariables.size()]] =
                    std::string(token.substr(2));
            }
        } else {
            input.arguments.emplace_back(token);
        }
        start = end + 1;
    }
    return input;
}

struct Observed {
    zelk::detail::ParseOutcome outcome;
    std::string out;
    std::string err;
    bool raised = false;
    std::optional<std::size_t> threads;
    bool threads_raised = false;
};

Observed parse(const Input& input) {
    fuzz::MemoryStream out;
    fuzz::MemoryStream err;
    const zelk::detail::EnvLookup env = [&input](const char* name) -> std::optional<std::string> {
        auto it = input.env.find(name);
        // The process's lookup treats a value that is not valid Unicode as absent.
        if (it == input.env.end() || !zelk::detail::utf8::is_valid(it->second)) {
            return std::nullopt;
        }
        return it->second;
    };
    Observed seen;
    try {
        seen.outcome = zelk::detail::parse_command_line(input.arguments, {env, out, err});
    } catch (const zelk::Panic&) {
        seen.raised = true;
    }
    seen.out = std::move(out.bytes_);
    seen.err = std::move(err.bytes_);
    if (!seen.raised && seen.outcome.kind == zelk::detail::ParseOutcome::Kind::Accepted) {
        const zelk::detail::FromEnvironment<std::size_t> threads = zelk::detail::thread_count_with(
            seen.outcome.configuration.settings.thread_count, env, 3);
        if (threads) {
            seen.threads = threads.value();
        } else {
            seen.threads_raised = true;
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::QuietThread quiet; // failure reports of malformed variables
    const Input input = split(std::string_view(reinterpret_cast<const char*>(data), size));
    const Observed first = parse(input);
    const Observed second = parse(input);

    using Kind = zelk::detail::ParseOutcome::Kind;
    // A malformed variable is a value now: nothing the parse does raises.
    FUZZ_CHECK(!first.raised && !second.raised, "the command line raised");
    FUZZ_CHECK(first.out == second.out && first.err == second.err, first.out);
    if (first.raised) {
        return 0;
    }
    FUZZ_CHECK(first.outcome.kind == second.outcome.kind, first.outcome.message);
    FUZZ_CHECK(first.outcome.message == second.outcome.message, first.outcome.message);

    switch (first.outcome.kind) {
    case Kind::HelpShown: {
        const std::string program = input.arguments.empty() ? "..." : input.arguments[0];
        FUZZ_CHECK(first.out == zelk::detail::help_screen_text(program), first.out);
        break;
    }
    case Kind::Rejected:
        FUZZ_CHECK(!first.outcome.message.empty(), "");
        FUZZ_CHECK(first.out.empty(), first.out);
        break;
    case Kind::VariableRejected:
        FUZZ_CHECK(!first.outcome.message.empty(), "");
        FUZZ_CHECK(first.out.empty(), first.out);
        FUZZ_CHECK(*first.outcome.site.file_name() != '\0', "a rejection without its place");
        break;
    case Kind::Accepted: {
        const zelk::detail::RunSettings& s = first.outcome.configuration.settings;
        FUZZ_CHECK(first.out.empty(), first.out);
        const bool unstable_used = s.format == zelk::detail::ReportFormat::Json ||
                                   s.format == zelk::detail::ReportFormat::Junit || s.fail_fast ||
                                   s.time_limits.has_value() || s.exclude_should_panic ||
                                   s.shuffle || s.shuffle_seed.has_value();
        if (unstable_used) {
            const auto gate = input.env.find("ZELKC_BOOTSTRAP");
            FUZZ_CHECK(gate != input.env.end() && zelk::detail::utf8::is_valid(gate->second),
                       "unstable option accepted without the bootstrap variable");
        }
        FUZZ_CHECK(!s.thread_count || *s.thread_count > 0, "");
        FUZZ_CHECK(first.threads_raised || (first.threads && *first.threads > 0), "");
        FUZZ_CHECK(first.threads_raised == second.threads_raised && first.threads == second.threads,
                   "");
        FUZZ_CHECK(s.log_file.has_value() == (first.err == "warning: `--logfile` is deprecated"),
                   first.err);
        // Every filter is one of the arguments, in their order.
        std::size_t next = 1;
        for (const std::string& filter : s.filters) {
            while (next < input.arguments.size() && input.arguments[next] != filter) {
                ++next;
            }
            FUZZ_CHECK(next < input.arguments.size(), filter);
            ++next;
        }
        break;
    }
    }
    return 0;
}
