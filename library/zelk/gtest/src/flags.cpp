// GoogleTest's flags: InitGoogleTest takes the --gtest_ arguments off the command line
// into the FLAGS_gtest_ variables and keeps the rest for RUN_ALL_TESTS, which hands
// them to the harness (arguments.cpp).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "front_end.hpp"
#include "zelk/harness.hpp"
#include "gtest/gtest.h"

namespace testing {

namespace internal {

namespace {

// Settles GoogleTest's settings from two sources, environment variables and the command line. The
// default functions turn a variable into a text, number or switch, with a fallback. Both
// InitGoogleTest overloads that take arguments share init_from_arguments, which passes prefixed
// arguments to apply_flag, writes the rest back into argv and copies them into the shared
// FrontEnd, where translate() later reads them. A request for help, or an unknown flag with the
// prefix, prints the help before initialisation returns.
const char* variable_value(const char* variable) {
#if defined(_MSC_VER)
#pragma warning(suppress : 4996) // getenv: read once, at start-up
#endif
    return std::getenv(variable);
}

} // namespace

// The fallback is for an unset variable only; one that is set but empty gives "". Passing "" as
// the fallback, as translate() does, makes the two cases look the same.
std::string text_flag_default(const char* variable, const char* otherwise) {
    const char* value = variable_value(variable);
    return value == nullptr ? otherwise : value;
}

std::int32_t number_flag_default(const char* variable, std::int32_t otherwise) {
    const char* value = variable_value(variable);
    if (value == nullptr) {
        return otherwise;
    }
    char* end = nullptr;
    const long parsed = std::strtol(value, &end, 10);
    // "10x" fails because end stops at the 'x'. An empty text needs its own test, since end then
    // points at the terminator just as it does after a good number. The range test refuses
    // 3000000000 where long has 64 bits.
    if (*value == '\0' || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        std::fprintf(stderr,
                     "WARNING: Environment variable %s is expected to be a 32-bit integer, but "
                     "actually has value \"%s\".\nThe default value %d is used instead.\n",
                     variable, value, static_cast<int>(otherwise));
        std::fflush(stderr);
        return otherwise;
    }
    return static_cast<std::int32_t>(parsed);
}

// Only the exact text "0" switches off: a variable set to "false", or set but empty, gives true.
// The command line has its own rule in parse_flag_bool.
bool switch_flag_default(const char* variable, bool otherwise) {
    const char* value = variable_value(variable);
    return value == nullptr ? otherwise : std::string_view(value) != "0";
}

} // namespace internal

using internal::front_end;
using internal::FrontEnd;

namespace {

// Any text outside this list means true, so "no" and the empty value of "--gtest_shuffle=" both
// switch a flag on.
bool parse_flag_bool(const std::string& value) {
    return !(value == "0" || value == "f" || value == "F" || value == "false" || value == "FALSE" ||
             value == "False");
}

/// Takes one GoogleTest flag (without its "--gtest_" prefix); false when unknown.
bool apply_flag(const std::string& body) {
    // Only the first '=' splits, so "filter=A=B" gives the name "filter" and the value "A=B".
    // Without one, substr(0, npos) takes the whole body as the name.
    const std::size_t equals = body.find('=');
    const std::string name = body.substr(0, equals);
    const bool has_value = equals != std::string::npos;
    const std::string value = has_value ? body.substr(equals + 1) : "";
    // The three tables decide how a value is parsed, so a new flag belongs in the one that matches
    // its variable's type. A name found in none of them makes the argument stay in argv and brings
    // up the help.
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
        // A bare "--gtest_output" means "xml"; the other text flags need an '='. An empty value
        // after the '=' is accepted and clears the text.
        if (!has_value && name != "output") {
            return false;
        }
        *text->second = has_value ? value : "xml";
        return true;
    }
    if (const auto number = numbers.find(name); number != numbers.end()) {
        char* end = nullptr;
        const long parsed = std::strtol(value.c_str(), &end, 10);
        // A missing, empty or partly numeric value, such as "repeat=5x", returns false before the
        // variable is written, so it keeps its earlier value.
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
    // substr() clamps to the argument's length, so an argument shorter than the prefix simply
    // fails to match.
    for (const std::string_view prefix : {"--gtest_", "-gtest_", "/gtest_"}) {
        if (arg.substr(0, prefix.size()) == prefix) {
            return std::string(arg.substr(prefix.size()));
        }
    }
    return std::nullopt;
}

/// Whether an argument has GoogleTest's flag prefix ("--gtest_", "-gtest-", "/gtest_"
/// ...), outside its internal flags: one InitGoogleTest does not know shows the help.
bool has_gtest_prefix(std::string_view arg) {
    // "--" has to come before "-", since the first lead that matches decides the answer: tried
    // with "-" first, "--gtest_x" would leave "-gtest_x" and be taken for an unrelated argument.
    for (const std::string_view lead : {"--", "-", "/"}) {
        if (arg.substr(0, lead.size()) == lead) {
            const std::string_view rest = arg.substr(lead.size());
            return rest.rfind("gtest_internal_", 0) != 0 &&
                   (rest.rfind("gtest_", 0) == 0 || rest.rfind("gtest-", 0) == 0);
        }
    }
    return false;
}

// The text must be non-null and end in a zero. Parsing works on this copy, while argv keeps its
// own pointers.
template <class Char>
std::string narrow(const Char* text) {
    std::string out;
    for (; *text != 0; ++text) {
        out += static_cast<char>(*text);
    }
    return out;
}

// Filters argv in place and records what remains. When argc or argv is null the loop does not run
// and the recorded arguments stay empty, which translate() replaces with the program name "test".
template <class Char>
void init_from_arguments(int* argc, Char** argv) {
    FrontEnd& all = front_end();
    // Each call replaces the recorded arguments, so a second call does not append to those of the
    // first.
    all.arguments.clear();
    int kept = 0;
    for (int i = 0; argc != nullptr && argv != nullptr && i < *argc; ++i) {
        const std::string arg = narrow(argv[i]);
        // argv[0] is the program's name: it is kept and never read as a flag.
        if (i > 0) {
            const std::optional<std::string> body = gtest_flag_body(arg);
            // GoogleTest's help words stay in argv, as GoogleTest leaves them; so does a
            // flag with its prefix that it does not know, which shows the help too.
            const bool asks_help = arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?" ||
                                   (body && *body == "help");
            if (!asks_help && body && apply_flag(*body)) {
                continue;
            }
            // "--gtest_bogus" gets here because apply_flag refused it, and "--gtest-x" because it
            // has no flag body; both ask for help and stay in argv. A "--gtest_internal_" flag was
            // already taken above.
            if (asks_help || has_gtest_prefix(arg)) {
                all.help = true;
            }
        }
        all.arguments.push_back(arg);
        // kept never exceeds i, so this overwrites only slots already read. {prog, --gtest_brief,
        // x} becomes {prog, x} with a count of 2.
        argv[kept++] = argv[i];
    }
    if (argc != nullptr) {
        *argc = kept;
        if (argv != nullptr) {
            // When nothing was removed this writes to argv[argc], so the caller's array needs that
            // extra slot, as the one given to main() has.
            argv[kept] = nullptr;
        }
    }
    all.initialised = true;
    // Comes after argc and argv are final, so they are already consistent when the help is
    // printed.
    if (all.help) {
        // Shown here, as GoogleTest shows it, before the rest of the program's main().
        internal::print_gtest_help(all.arguments.empty() ? "test" : all.arguments.front());
    }
}

} // namespace

void InitGoogleTest(int* argc, char** argv) {
    init_from_arguments(argc, argv);
}

void InitGoogleTest(int* argc, wchar_t** argv) {
    init_from_arguments(argc, argv);
}

// Reads no command line: the flags keep their present values and the recorded arguments are left
// as they are.
void InitGoogleTest() {
    front_end().initialised = true;
}

} // namespace testing

namespace testing::internal {

void print_gtest_help(const std::string& program) {
    // GoogleTest's opening and layout; the flags are the ones this front end maps.
    static constexpr const char kHelp[] =
        "This program contains tests written using Google Test. You can use the\n"
        "following command line flags to control its behavior:\n"
        "\n"
        "Test Selection:\n"
        "  --gtest_list_tests\n"
        "      List the names of all tests instead of running them. The name of\n"
        "      TEST(Foo, Bar) is \"Foo.Bar\".\n"
        "  --gtest_filter=POSITIVE_PATTERNS[-NEGATIVE_PATTERNS]\n"
        "      Run only the tests whose name matches one of the positive patterns but\n"
        "      none of the negative patterns. '?' matches any single character; '*'\n"
        "      matches any substring; ':' separates two patterns.\n"
        "  --gtest_also_run_disabled_tests\n"
        "      Run all disabled tests too.\n"
        "\n"
        "Test Execution:\n"
        "  --gtest_repeat=[COUNT]\n"
        "      Run the tests repeatedly; use a negative count to repeat forever.\n"
        "  --gtest_shuffle\n"
        "      Randomize tests' orders on every iteration.\n"
        "  --gtest_random_seed=[NUMBER]\n"
        "      Random number seed to use for shuffling test orders (0 to use a seed\n"
        "      based on the current time).\n"
        "  --gtest_fail_fast\n"
        "      Start no new test after the first failure.\n"
        "\n"
        "Test Output:\n"
        "  --gtest_color=(yes|no|auto)\n"
        "      Enable/disable colored output. The default is auto.\n"
        "  --gtest_brief=1\n"
        "      Only print test failures.\n"
        "  --gtest_output=(json|xml)[:DIRECTORY_PATH/|:FILE_PATH]\n"
        "      Generate a JSON or XML report in the given directory or with the given\n"
        "      file name. FILE_PATH defaults to test_detail.xml.\n"
        "\n"
        "Except for --gtest_list_tests, you can alternatively set the corresponding\n"
        "environment variable of a flag (all letters in upper-case). For example, to\n"
        "disable colored text output, you can either specify --gtest_color=no or set\n"
        "the GTEST_COLOR environment variable to no. A flag on the command line wins\n"
        "over its variable. GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX run one shard of\n"
        "the tests, as TEST_TOTAL_SHARDS and TEST_SHARD_INDEX do.\n"
        "\n"
        "The tests run in the zelk test harness, whose own options this program takes\n"
        "too:\n"
        "\n";
    // sizeof counts the terminating zero, hence the - 1. The flush puts this text out before
    // harness_main adds its own part, and the surface has to be set before that call because it
    // shapes the help shown.
    std::fwrite(kHelp, 1, sizeof kHelp - 1, stdout);
    std::fflush(stdout);
    // The harness's help as a user program shows it (zelk/runtime.hpp).
    ::zelk::set_user_program_surface(true);
    ::zelk::harness_main({program, "--help"}, {});
}

} // namespace testing::internal
