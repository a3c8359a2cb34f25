// GoogleTest's flags: InitGoogleTest takes the --gtest_ arguments off the command line
// into the FLAGS_gtest_ variables and keeps the rest for RUN_ALL_TESTS, which hands
// them to the harness (arguments.cpp).

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "front_end.hpp"
#include "gtest/gtest.h"

namespace testing {

using internal::front_end;
using internal::FrontEnd;

namespace {

bool parse_flag_bool(const std::string& value) {
    return !(value == "0" || value == "f" || value == "F" || value == "false" || value == "FALSE" ||
             value == "False");
}

/// Takes one GoogleTest flag (without its "--gtest_" prefix); false when unknown.
bool apply_flag(const std::string& body) {
    const std::size_t equals = body.find('=');
    const std::string name = body.substr(0, equals);
    const bool has_value = equals != std::string::npos;
    const std::string value = has_value ? body.substr(equals + 1) : "";
    const std::map<std::string, std::string*> texts = {
        {"filter", &FLAGS_gtest_filter},
        {"output", &FLAGS_gtest_output},
        {"color", &FLAGS_gtest_color},
        {"death_test_style", &FLAGS_gtest_death_test_style},
        {"stream_result_to", &FLAGS_gtest_stream_result_to},
        {"flagfile", &FLAGS_gtest_flagfile}};
    const std::map<std::string, std::int32_t*> numbers = {
        {"repeat", &FLAGS_gtest_repeat},
        {"random_seed", &FLAGS_gtest_random_seed},
        {"stack_trace_depth", &FLAGS_gtest_stack_trace_depth}};
    const std::map<std::string, bool*> switches = {
        {"shuffle", &FLAGS_gtest_shuffle},
        {"also_run_disabled_tests", &FLAGS_gtest_also_run_disabled_tests},
        {"brief", &FLAGS_gtest_brief},
        {"list_tests", &FLAGS_gtest_list_tests},
        {"fail_fast", &FLAGS_gtest_fail_fast},
        {"print_time", &FLAGS_gtest_print_time},
        {"print_utf8", &FLAGS_gtest_print_utf8},
        {"catch_exceptions", &FLAGS_gtest_catch_exceptions},
        {"break_on_failure", &FLAGS_gtest_break_on_failure},
        {"throw_on_failure", &FLAGS_gtest_throw_on_failure},
        {"death_test_use_fork", &FLAGS_gtest_death_test_use_fork},
        {"install_failure_signal_handler", &FLAGS_gtest_install_failure_signal_handler},
        {"recreate_environments_when_repeating",
         &FLAGS_gtest_recreate_environments_when_repeating}};
    if (const auto text = texts.find(name); text != texts.end()) {
        if (!has_value && name != "output") {
            return false;
        }
        *text->second = has_value ? value : "xml";
        return true;
    }
    if (const auto number = numbers.find(name); number != numbers.end()) {
        char* end = nullptr;
        const long parsed = std::strtol(value.c_str(), &end, 10);
        if (!has_value || value.empty() || *end != '\0') {
            return false;
        }
        *number->second = static_cast<std::int32_t>(parsed);
        return true;
    }
    if (const auto flag = switches.find(name); flag != switches.end()) {
        *flag->second = !has_value || parse_flag_bool(value);
        return true;
    }
    // GoogleTest's own internal flags (the death-test child's) are taken and dropped.
    return name.rfind("internal_", 0) == 0;
}

/// The part of an argument after "--gtest_" (also "-gtest_" and "/gtest_"), if any.
std::optional<std::string> gtest_flag_body(std::string_view arg) {
    for (const std::string_view prefix : {"--gtest_", "-gtest_", "/gtest_"}) {
        if (arg.substr(0, prefix.size()) == prefix) {
            return std::string(arg.substr(prefix.size()));
        }
    }
    return std::nullopt;
}

template <class Char>
std::string narrow(const Char* text) {
    std::string out;
    for (; *text != 0; ++text) {
        out += static_cast<char>(*text);
    }
    return out;
}

template <class Char>
void init_from_arguments(int* argc, Char** argv) {
    FrontEnd& all = front_end();
    all.arguments.clear();
    int kept = 0;
    for (int i = 0; argc != nullptr && argv != nullptr && i < *argc; ++i) {
        const std::string arg = narrow(argv[i]);
        if (i > 0) {
            if (const std::optional<std::string> body = gtest_flag_body(arg);
                body && apply_flag(*body)) {
                continue;
            }
        }
        all.arguments.push_back(arg);
        argv[kept++] = argv[i];
    }
    if (argc != nullptr) {
        *argc = kept;
        if (argv != nullptr) {
            argv[kept] = nullptr;
        }
    }
    all.initialised = true;
}

} // namespace

void InitGoogleTest(int* argc, char** argv) {
    init_from_arguments(argc, argv);
}

void InitGoogleTest(int* argc, wchar_t** argv) {
    init_from_arguments(argc, argv);
}

void InitGoogleTest() {
    front_end().initialised = true;
}

} // namespace testing
