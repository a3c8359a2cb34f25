// GoogleTest's flags as the harness's command line: the harness's options for the
// flags that have one, the report variables for --gtest_output, and a --gtest_filter
// as the exact names of the tests it selects.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front_end.hpp"
#include "zelk/harness.hpp"
#include "gtest/gtest.h"

namespace testing::internal {

namespace {

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative '*' and '?' matching with one backtracking point.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool matches_any(std::string_view patterns, std::string_view name) {
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(':', start);
        if (end == std::string_view::npos) {
            end = patterns.size();
        }
        const std::string_view pattern = patterns.substr(start, end - start);
        if (!pattern.empty() && glob_match(pattern, name)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

void set_environment_variable(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

std::string program_base_name(const std::string& program) {
    const std::size_t slash = program.find_last_of("/\\");
    std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".exe") == 0) {
        base.resize(base.size() - 4);
    }
    return base;
}

/// A report file named by --gtest_output: `KIND`, `KIND:FILE`, or `KIND:FOLDER/`.
std::string output_path(const std::string& value, const std::string& kind,
                        const std::string& program) {
    std::string path = value.size() > kind.size() + 1 ? value.substr(kind.size() + 1) : "";
    if (path.empty()) {
        return "test_detail." + kind;
    }
    if (path.back() == '/' || path.back() == '\\') {
        return path + program_base_name(program) + "." + kind;
    }
    return path;
}

/// Whether `option` is a harness option that takes a value, so that free arguments can
/// be told apart: the harness's option table answers.
bool takes_value(std::string_view option) {
    return ::zelk::harness_option(option) == ::zelk::HarnessOption::TakesValue;
}

/// Whether the short option `c` is a harness flag, which other short options may follow.
bool short_flag(char c) {
    const char written[] = {'-', c, '\0'};
    return ::zelk::harness_option(written) == ::zelk::HarnessOption::Flag;
}

/// Whether the user's own arguments give -Z before a "--": alone, joined to its value
/// ("-Zunstable-options") or at the end of a cluster of flags ("-qZunstable-options").
bool gives_unstable_option(const std::vector<std::string>& user) {
    for (std::size_t i = 1; i < user.size(); ++i) {
        const std::string& arg = user[i];
        if (arg == "--") {
            return false;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            continue;
        }
        if (arg[1] == '-') {
            if (takes_value(arg)) {
                ++i; // its value, whatever it looks like
            }
            continue;
        }
        for (std::size_t c = 1; c < arg.size(); ++c) {
            if (arg[c] == 'Z') {
                return true;
            }
            if (!short_flag(arg[c])) {
                break;
            }
        }
    }
    return false;
}

/// GoogleTest's seed for a --gtest_random_seed value: in 1 to 99999, the clock's
/// milliseconds when the value is 0.
int gtest_random_seed(int flag) {
    constexpr unsigned kLargest = 99999;
    const auto raw =
        flag != 0 ? static_cast<unsigned>(flag)
                  : static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    return static_cast<int>((raw - 1U) % kLargest + 1U);
}

} // namespace

ListingDocument listing_document(const std::string& output, const std::string& program) {
    for (const bool json : {false, true}) {
        const std::string kind = json ? "json" : "xml";
        if (output == kind || output.rfind(kind + ":", 0) == 0) {
            return {output_path(output, kind, program), json};
        }
    }
    return {};
}

/// GoogleTest's flags as the harness's command line, and a --gtest_filter as the
/// exact names it selects (the harness's own name filters and skips applied too).
Translated translate(FrontEnd& all, const std::vector<TestInfo*>& selectable) {
    std::vector<std::string> user = all.arguments;
    if (user.empty()) {
        user.emplace_back("test");
    }
    Translated out;
    out.arguments.push_back(user.front());
    // GoogleTest's sharding variables stand for the harness's (which win when both are set).
    for (const auto& [gtest, harness] :
         {std::pair{"GTEST_TOTAL_SHARDS", "TEST_TOTAL_SHARDS"},
          std::pair{"GTEST_SHARD_INDEX", "TEST_SHARD_INDEX"},
          std::pair{"GTEST_SHARD_STATUS_FILE", "TEST_SHARD_STATUS_FILE"}}) {
        const std::string value = text_flag_default(gtest, "");
        if (!value.empty() && text_flag_default(harness, "").empty()) {
            set_environment_variable(harness, value);
        }
    }
    bool unstable = false;
    if (FLAGS_gtest_brief) {
        out.arguments.emplace_back("-q");
    }
    const std::string& colour = FLAGS_gtest_color;
    if (colour == "yes" || colour == "true" || colour == "t" || colour == "1") {
        out.arguments.insert(out.arguments.end(), {"--color", "always"});
    } else if (colour == "no" || colour == "false" || colour == "f" || colour == "0") {
        out.arguments.insert(out.arguments.end(), {"--color", "never"});
    }
    if (FLAGS_gtest_shuffle) {
        // GoogleTest's seed, 1 to 99999: the flag's, else one from the clock. The run
        // shuffles with it, and the reports and UnitTest::random_seed() give it.
        unstable = true;
        all.random_seed = gtest_random_seed(FLAGS_gtest_random_seed);
        out.arguments.insert(out.arguments.end(),
                             {"--shuffle-seed", std::to_string(all.random_seed)});
    }
    if (FLAGS_gtest_fail_fast) {
        unstable = true;
        out.arguments.emplace_back("--fail-fast");
    }
    // The report files, --gtest_output's and XML_OUTPUT_FILE alike, get GoogleTest's
    // documents, which list the tests in GoogleTest's order with their parameters.
    std::vector<::zelk::detail::GoogletestReportTest> reported;
    reported.reserve(selectable.size());
    for (const TestInfo* info : selectable) {
        reported.push_back({gtest_name(*info), info->type_param() ? info->type_param() : "",
                            info->value_param() ? info->value_param() : "", info->file(),
                            info->line()});
    }
    ::zelk::detail::use_googletest_reports(reported);
    const std::string& output = FLAGS_gtest_output;
    if (output == "xml" || output.rfind("xml:", 0) == 0) {
        set_environment_variable("XML_OUTPUT_FILE", output_path(output, "xml", user.front()));
    } else if (output == "json" || output.rfind("json:", 0) == 0) {
        set_environment_variable("ZELK_JSON_OUTPUT_FILE",
                                 output_path(output, "json", user.front()));
    }
    // The user's own -Z (accepted and changing nothing, as in every user program) also
    // serves these flags; a second one would be refused.
    if (unstable && !gives_unstable_option(user)) {
        out.arguments.insert(out.arguments.end(), {"-Z", "unstable-options"});
        ::zelk::detail::permit_unstable_options();
    }

    const std::string& filter = FLAGS_gtest_filter;
    const bool filtering = !filter.empty() && filter != "*";
    std::vector<std::string> free;
    std::vector<std::string> skips;
    bool exact = false;
    bool options_ended = false;
    for (std::size_t i = 1; i < user.size(); ++i) {
        const std::string& arg = user[i];
        if (arg == "--list" || arg == "-h" || arg == "--help") {
            out.listing_or_help = true;
        }
        if (!filtering) {
            out.arguments.push_back(arg);
            continue;
        }
        if (options_ended || (arg.empty() || arg[0] != '-')) {
            free.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--exact") {
            exact = true;
        } else if (arg == "--skip" && i + 1 < user.size()) {
            skips.push_back(user[++i]);
        } else if (takes_value(arg) && i + 1 < user.size()) {
            out.arguments.push_back(arg);
            out.arguments.push_back(user[++i]);
        } else {
            out.arguments.push_back(arg);
        }
    }
    if (!filtering) {
        return out;
    }
    const std::size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    auto name_matches = [exact](const std::string& name, const std::string& pattern) {
        return exact ? name == pattern : name.find(pattern) != std::string::npos;
    };
    std::vector<std::string> selected;
    for (TestInfo* info : selectable) {
        const std::string name = gtest_name(*info);
        const bool chosen =
            (positive.empty() || matches_any(positive, name)) && !matches_any(negative, name);
        const bool by_filters =
            free.empty() || std::any_of(free.begin(), free.end(), [&](const std::string& f) {
                return name_matches(name, f);
            });
        const bool skipped = std::any_of(skips.begin(), skips.end(), [&](const std::string& s) {
            return name_matches(name, s);
        });
        internal_access::should_run(*info) = chosen && by_filters && !skipped;
        if (internal_access::should_run(*info)) {
            selected.push_back(name);
        }
    }
    out.arguments.emplace_back("--exact");
    out.arguments.emplace_back("--");
    if (selected.empty()) {
        // No test is named by the empty text: every test is filtered out.
        out.arguments.emplace_back("");
    }
    out.arguments.insert(out.arguments.end(), selected.begin(), selected.end());
    return out;
}

} // namespace testing::internal
