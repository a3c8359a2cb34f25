// The GoogleTest front end's run time: the list of defined tests, their registration
// with the harness, running one test (fixture, suite-level set-up and tear-down, the
// listeners), the failure record of the running test and GoogleTest's flags.

#include "gtest/gtest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>

#include "zelk/harness.hpp"
#include "zelk/registry.hpp"

namespace testing {

namespace internal {

/// What the front end knows about the test running on this thread.
struct TestState {
    // run_test points this at its test before the first hook or step runs. AssertHelper reaches
    // the test's result through it, and guarded takes the file and line for an escaped exception
    // from it.
    TestInfo* info = nullptr;
    bool failed = false;
    // Where this is set, `failed` is set too: AssertHelper and guarded write both, so code that
    // asks only about `failed` also sees the fatal failures.
    bool fatal = false;
    bool skipped = false;
    // The reason of the first skip; later skips in the same test leave it alone. run_test hands it
    // to the harness once the fixture is gone.
    std::string skip_reason;
};

} // namespace internal

/// The front end's access to the private parts of the public classes.
struct internal_access {
    // The caller owns the new object; add_test puts it straight into a unique_ptr in the front
    // end's list.
    static TestInfo* new_info() { return new TestInfo(); }
    // Moves the strings, the parameter and the factory out of `definition`, so a caller that still
    // needs one of them must copy it first, as add_test does with the type parameter.
    static TestInfo& fill(TestInfo& info, internal::TestDefinition&& definition) {
        info.suite_ = std::move(definition.suite);
        info.name_ = std::move(definition.name);
        info.type_param_ = std::move(definition.type_param);
        info.value_param_ = std::move(definition.value_param);
        info.param_ = std::move(definition.param);
        info.file_ = definition.file;
        info.line_ = definition.line;
        info.factory_ = std::move(definition.factory);
        return info;
    }
    // Untyped, because the public class cannot name SuiteState. add_test stores a SuiteState
    // pointer here, and the readers cast it back to exactly that type.
    static void*& suite_state(TestInfo& info) { return info.suite_state_; }
    static bool& should_run(TestInfo& info) { return info.should_run_; }
    static const std::function<Test*()>& factory(const TestInfo& info) { return info.factory_; }
    // A raw view of the parameter that the TestInfo holds; it is good for as long as the TestInfo
    // keeps its `param_`.
    static const void* param(const TestInfo& info) { return info.param_.get(); }
    static TestResult& result(TestInfo& info) { return info.result_; }
    // Overwrites the flags rather than adding to them, so run_test can call it again after the
    // OnTestEnd listeners and the later state replaces the earlier one. The count of parts is kept
    // apart, in count_part.
    static void record(TestResult& result, const internal::TestState& state) {
        result.ran_ = true;
        result.failed_ = state.failed;
        result.fatal_ = state.fatal;
        result.skipped_ = state.skipped;
    }
    static void count_part(TestResult& result) { ++result.parts_; }
    static void set_up(Test& test) { test.SetUp(); }
    static void body(Test& test) { test.TestBody(); }
    static void tear_down(Test& test) { test.TearDown(); }
    static TestSuite& suite_init(TestSuite& suite, std::string name, std::string type_param) {
        suite.name_ = std::move(name);
        suite.type_param_ = std::move(type_param);
        return suite;
    }
    static void add(TestSuite& suite, TestInfo* info) { suite.tests_.push_back(info); }
    static std::vector<TestEventListener*>& listeners(TestEventListeners& all) {
        return all.listeners_;
    }
};

namespace {

using internal::TestState;

/// The tests of one GoogleTest suite share it: they run one at a time, and the
/// suite's set-up runs before the first of them, its tear-down after the last.
struct SuiteState {
    TestSuite reflection;
    internal::SuiteHooks hooks;
    // Held by run_test from before the suite's set-up until after its possible tear-down, so the
    // flags and the `finished` count below are changed by one test at a time. Tests of different
    // suites do not block each other here.
    std::mutex mutex;
    // Set before the set-up hook is called, so a hook that fails is not called again by the
    // suite's next test. Run clears it for each iteration.
    bool set_up = false;
    bool torn_down = false;
    // How many tests of the suite Run expects to be run: those selected and not disabled. run_test
    // tears the suite down when `finished` reaches it; if the harness leaves out more tests, the
    // count is not reached and tear_down_leftover_suites does the work.
    int expected = 0;
    int finished = 0;
};

/// A listener that stands for the harness's own report (default_result_printer).
class HarnessReport : public EmptyTestEventListener {};

// The process-wide lists behind the public classes. Tests and suites are held through unique_ptr,
// so the raw pointers kept in the suites, in `suites_by_name` and in the registered callbacks stay
// valid while the vectors grow.
struct FrontEnd {
    std::vector<std::unique_ptr<TestInfo>> tests;
    std::vector<std::unique_ptr<SuiteState>> suites;
    // The transparent comparator lets add_test look a suite up by string_view without building a
    // string.
    std::map<std::string, SuiteState*, std::less<>> suites_by_name;
    std::vector<internal::DeferredSuite*> deferred;
    std::vector<std::unique_ptr<Environment>> environments;
    // The command line without the GoogleTest flags that were taken, program name first. It stays
    // empty when InitGoogleTest was called without arguments, and translate then supplies a
    // program name.
    std::vector<std::string> arguments;
    bool initialised = false;
    bool expanded = false;
    bool registered = false;
    // Recursive, because a listener may itself make an assertion: AssertHelper then calls
    // for_each_listener again on the same thread, which would deadlock on a plain mutex.
    std::recursive_mutex listener_mutex;
    TestEventListeners listeners;
};

// The instance is made on the first call, so tests that register themselves during static
// initialisation find it ready whatever the order of the source files.
FrontEnd& front_end() {
    // Never destroyed: tests may still run on threads the harness left behind.
    static FrontEnd* instance = new FrontEnd();
    return *instance;
}

// The state of the test on this thread (a raw pointer: no destructor to run).
thread_local TestState* current_test = nullptr;

// Calls the listeners one after another in the order of the list, under the lock, so tests running
// on several threads do not enter a listener at the same time.
template <class F>
void for_each_listener(F&& call) {
    FrontEnd& all = front_end();
    const std::lock_guard<std::recursive_mutex> lock(all.listener_mutex);
    for (TestEventListener* listener : internal_access::listeners(all.listeners)) {
        call(*listener);
    }
}

// Joins an assertion's text and the user's streamed message. With the text "a\n b" and the message
// "why" the result is "a: why\n b"; if either is empty, the other is returned unchanged.
std::string with_user_message(std::string text, const std::string& user) {
    if (user.empty()) {
        return text;
    }
    if (text.empty()) {
        return user;
    }
    // The message ends the first line, as the harness's own checks put it.
    const std::size_t end_of_line = text.find('\n');
    text.insert(end_of_line == std::string::npos ? text.size() : end_of_line, ": " + user);
    return text;
}

// Matches the whole text, not a part of it. With "a*c" and "abcc", the star first stands for
// nothing, then grows to "b"; the first 'c' ends the pattern too early, so it grows to "bc" and
// the last 'c' matches.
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
            // Remembers the star and where its match began, then first tries it as matching
            // nothing. A later star replaces an earlier one, which is enough: a longer match for
            // the earlier star could not help the rest.
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and the pattern starts again
            // just after it. `resume` grows each time, so the loop ends.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be stars, which match nothing.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// `patterns` is a list separated by colons, and one match is enough. Empty pieces are passed over,
// so an empty list matches no name; translate relies on that for a filter without a negative part.
bool matches_any(std::string_view patterns, std::string_view name) {
    std::size_t start = 0;
    // `<=` lets the last piece be handled like the others: its `end` is the size of the text, so
    // `start` becomes size + 1 and the loop stops.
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
    // The last argument makes setenv replace a value that is already there, so the flag wins over
    // an inherited variable.
    setenv(name, value.c_str(), 1);
#endif
}

// Accepts both kinds of slash on each platform: "C:\bin\t.exe" gives "t". The size test keeps a
// file called just ".exe" from becoming an empty name.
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
    // The text after "KIND:"; "xml" and "xml:" both leave it empty and get the default name below.
    // For a program "bin/t", "xml:out/" gives "out/t.xml", and "xml:r.xml" gives "r.xml".
    std::string path = value.size() > kind.size() + 1 ? value.substr(kind.size() + 1) : "";
    if (path.empty()) {
        return "test_detail." + kind;
    }
    if (path.back() == '/' || path.back() == '\\') {
        return path + program_base_name(program) + "." + kind;
    }
    return path;
}

// Only the listed spellings mean false; other text, the empty one included, counts as true.
bool parse_flag_bool(const std::string& value) {
    return !(value == "0" || value == "f" || value == "F" || value == "false" || value == "FALSE" ||
             value == "False");
}

/// Takes one GoogleTest flag (without its "--gtest_" prefix); false when unknown.
bool apply_flag(const std::string& body) {
    // Without an '=', `equals` is npos and substr takes the whole body as the name. Only the first
    // '=' splits, so a value may contain others.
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
    // These flags need a value, except `output`, which alone stands for "xml". Returning false
    // leaves the argument on the command line, where init_from_arguments keeps it for the program
    // and the harness.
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
        // The whole value must be a number: "3x" stops strtol at the 'x' and is refused, and an
        // empty value is refused although strtol would return 0 for it.
        if (!has_value || value.empty() || *end != '\0') {
            return false;
        }
        *number->second = static_cast<std::int32_t>(parsed);
        return true;
    }
    // A switch given without a value is turned on: "--gtest_brief" and "--gtest_brief=1" do the
    // same, and "--gtest_brief=0" turns it off.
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

// Takes the known GoogleTest flags out of argv in place. {"t", "--gtest_brief=1", "x"} becomes
// {"t", "x"} with a count of 2, and the same two remain in `arguments` for translate.
template <class Char>
void init_from_arguments(int* argc, Char** argv) {
    FrontEnd& all = front_end();
    // A second call starts from an empty list, so its arguments replace the first call's instead
    // of following them. Flags that were already set keep their values.
    all.arguments.clear();
    int kept = 0;
    for (int i = 0; argc != nullptr && argv != nullptr && i < *argc; ++i) {
        const std::string arg = narrow(argv[i]);
        // The program name is kept whatever it looks like; translate depends on it being the first
        // argument.
        if (i > 0) {
            if (const std::optional<std::string> body = gtest_flag_body(arg);
                body && apply_flag(*body)) {
                continue;
            }
        }
        all.arguments.push_back(arg);
        // `kept` is never ahead of `i`, so an entry is overwritten only after it has been read.
        argv[kept++] = argv[i];
    }
    if (argc != nullptr) {
        *argc = kept;
        if (argv != nullptr) {
            // Ends the shortened argv with a null pointer, as main's own argv ends. When nothing
            // was taken out, this writes the null that already stands at argv[argc].
            argv[kept] = nullptr;
        }
    }
    all.initialised = true;
}

void expand_deferred(FrontEnd& all) {
    if (all.expanded) {
        return;
    }
    // Set before the loop, so the suites are expanded once even when Run is called again; a second
    // expansion would add the same tests twice.
    all.expanded = true;
    // An expansion adds tests; the list of deferred suites itself does not change.
    for (internal::DeferredSuite* suite : all.deferred) {
        suite->expand();
    }
}

// The name the harness knows the test by, "Suite::Name". translate must select by this form, since
// its exact names are compared with what register_with_harness registered.
std::string harness_name(const TestInfo& info) {
    return std::string(info.test_suite_name()) + "::" + info.name();
}

// The dotted form, "Suite.Name", which the patterns of --gtest_filter are matched against.
std::string gtest_name(const TestInfo& info) {
    return std::string(info.test_suite_name()) + "." + info.name();
}

/// Runs `step` and turns what escapes it into the test's record: a C++ exception is
/// a failure (the steps after it still run where GoogleTest runs them), the harness's
/// own signals are kept to be raised again once the fixture is cleaned up.
template <class F>
void guarded(TestState& state, std::exception_ptr& signal, const char* where, F&& step) {
    // run_test sends each piece of user code of a test through here. As nothing escapes, run_test
    // can go on to TearDown, the listeners and the suite's count whatever the step did.
    try {
        step();
    } catch (const ::zelk::detail::SkipRequest& skip) {
        // The first skip gives the reason. This handler stands before the general one, which would
        // otherwise report the skip as an unexpected exception.
        if (!state.skipped) {
            state.skipped = true;
            state.skip_reason = skip.reason();
        }
    } catch (...) {
        if (::zelk::detail::current_exception_is_harness_signal()) {
            state.failed = true;
            state.fatal = true;
            // Only the first signal is kept, as one exception can be raised again at the end.
            // run_test also reads it to decide whether the fixture is made at all.
            if (!signal) {
                signal = std::current_exception();
            }
            return;
        }
        // The assignment of a Message is what reports the failure, through
        // AssertHelper::operator=. That marks the state of `current_test`, so run_test must have
        // set it to this same `state` before any step runs. The exception is described here
        // because it is only current inside the handler.
        internal::AssertHelper(
            internal::AssertHelper::Kind::Fatal,
            std::string("unexpected exception thrown in ") + where +
                "\n threw: " + ::zelk::detail::describe_current_exception(),
            ::zelk::SourceLocation::at(state.info->file(),
                                       static_cast<std::uint_least32_t>(state.info->line()), 1)) =
            Message();
    }
}

// A suite without the hook has a null pointer and does nothing. A failure in the hook goes to the
// state of the test that happens to run it, the first or the last of the suite.
void run_suite_hook(void (*hook)(), TestState& state, std::exception_ptr& signal,
                    const char* where) {
    if (hook != nullptr) {
        guarded(state, signal, where, hook);
    }
}

::zelk::TestResult run_test(TestInfo& info) {
    SuiteState& suite = *static_cast<SuiteState*>(internal_access::suite_state(info));
    // Waits for the suite's turn. The lock covers the set-up, the whole test and the possible
    // tear-down, so the order of those steps holds even when the harness runs tests on several
    // threads.
    std::unique_lock<std::mutex> suite_lock(suite.mutex);
    TestState state;
    state.info = &info;
    // From here on, assertions on this thread count for this test, those in the suite's hooks and
    // in the listeners included.
    current_test = &state;
    std::exception_ptr signal;

    if (!suite.set_up) {
        suite.set_up = true;
        for_each_listener([&](TestEventListener& l) {
            l.OnTestSuiteStart(suite.reflection);
            l.OnTestCaseStart(suite.reflection);
        });
        run_suite_hook(suite.hooks.set_up, state, signal, "SetUpTestSuite()");
    }
    for_each_listener([&](TestEventListener& l) { l.OnTestStart(info); });
    // A harness signal from the suite's set-up means that no fixture is made. The test is still
    // recorded and counted below, so the suite can still reach its tear-down.
    if (!signal) {
        std::unique_ptr<Test> test;
        guarded(state, signal, "the test fixture's constructor",
                [&] { test.reset(internal_access::factory(info)()); });
        // Null when the factory threw; there is then nothing to set up or tear down.
        if (test) {
            guarded(state, signal, "SetUp()", [&] { internal_access::set_up(*test); });
            // A fatal failure or a skip up to this point leaves out the body, but TearDown still
            // runs to clean up what SetUp did. A nonfatal failure does not stop the body.
            if (!state.fatal && !state.skipped) {
                guarded(state, signal, "the test body", [&] { internal_access::body(*test); });
            }
            guarded(state, signal, "TearDown()", [&] { internal_access::tear_down(*test); });
            // Destroyed here and not at the end of the scope, so assertions in the destructor
            // still count for this test and are in the record made below.
            guarded(state, signal, "the test fixture's destructor", [&] { test.reset(); });
        }
    }
    // Recorded before OnTestEnd so that the listeners can read the result, and again after it
    // because an assertion in a listener may have changed the state.
    internal_access::record(internal_access::result(info), state);
    for_each_listener([&](TestEventListener& l) { l.OnTestEnd(info); });
    internal_access::record(internal_access::result(info), state);

    ++suite.finished;
    // The last expected test tears the suite down while it still holds the lock. With 3 expected
    // tests, the one that raises `finished` to 3 does it, whichever of them that is.
    if (suite.finished == suite.expected && !suite.torn_down) {
        suite.torn_down = true;
        run_suite_hook(suite.hooks.tear_down, state, signal, "TearDownTestSuite()");
        for_each_listener([&](TestEventListener& l) {
            l.OnTestSuiteEnd(suite.reflection);
            l.OnTestCaseEnd(suite.reflection);
        });
    }
    // `state` lives on this function's stack, so the pointer must be cleared before the function
    // is left by a return or by an exception.
    current_test = nullptr;
    suite_lock.unlock();

    // Raised only now, with the fixture destroyed, the suite counted and its lock released, so the
    // harness sees its own signal and the suite's next test is not held up.
    if (signal) {
        std::rethrow_exception(signal);
    }
    // A failure outweighs a skip: a test that did both is not passed to the harness as skipped.
    if (state.skipped && !state.failed) {
        ::zelk::skip(state.skip_reason);
    }
    return ::zelk::TestResult::success();
}

/// Tears down, on the calling thread, the suites whose last test did not run (left
/// out by a filter); returns false when one of them failed.
bool tear_down_leftover_suites(FrontEnd& all) {
    bool passed = true;
    for (const std::unique_ptr<SuiteState>& suite : all.suites) {
        if (suite->set_up && !suite->torn_down) {
            // Set before the hook runs, so a hook that throws is not tried again; the loop goes on
            // to the other suites.
            suite->torn_down = true;
            try {
                if (suite->hooks.tear_down != nullptr) {
                    suite->hooks.tear_down();
                }
            } catch (...) {
                // A failure outside a test raises; its report is already written.
                passed = false;
            }
        }
    }
    return passed;
}

/// The harness's options that take a value, so that free arguments can be told apart.
bool takes_value(std::string_view option) {
    for (const std::string_view known :
         {"--logfile", "--test-threads", "--skip", "--color", "--format", "-Z", "--shuffle-seed"}) {
        // Compares the whole option, so the joined form "--color=never" does not count and the
        // argument after it is not swallowed as a value.
        if (option == known) {
            return true;
        }
    }
    return false;
}

/// Whether the user's own arguments give -Z before a "--": alone, joined to its value
/// ("-Zunstable-options") or at the end of a cluster of flags ("-qZunstable-options").
bool gives_unstable_option(const std::vector<std::string>& user) {
    // Starts at 1 to pass over the program name.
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
        // Reads a cluster from the left: in "-qZunstable-options" the 'q' is passed over and the
        // 'Z' found. Any letter but 'q' and 'h' ends the search, so a 'Z' further on is not taken
        // for the option.
        for (std::size_t c = 1; c < arg.size(); ++c) {
            if (arg[c] == 'Z') {
                return true;
            }
            if (arg[c] != 'q' && arg[c] != 'h') {
                break;
            }
        }
    }
    return false;
}

// What translate hands to Run: the harness's command line, and whether it only lists or shows
// help, in which case Run starts no listeners and no environments.
struct Translated {
    std::vector<std::string> arguments;
    bool listing_or_help = false;
};

/// GoogleTest's flags as the harness's command line, and a --gtest_filter as the
/// exact names it selects (the harness's own name filters and skips applied too).
Translated translate(FrontEnd& all, const std::vector<TestInfo*>& selectable) {
    std::vector<std::string> user = all.arguments;
    if (user.empty()) {
        user.emplace_back("test");
    }
    Translated out;
    out.arguments.push_back(user.front());
    bool unstable = false;
    if (FLAGS_gtest_list_tests) {
        out.arguments.emplace_back("--list");
    }
    if (FLAGS_gtest_brief) {
        out.arguments.emplace_back("-q");
    }
    // Other values, such as "auto", add nothing and leave the choice to the harness.
    const std::string& colour = FLAGS_gtest_color;
    if (colour == "yes" || colour == "true" || colour == "t" || colour == "1") {
        out.arguments.insert(out.arguments.end(), {"--color", "always"});
    } else if (colour == "no" || colour == "false" || colour == "f" || colour == "0") {
        out.arguments.insert(out.arguments.end(), {"--color", "never"});
    }
    if (FLAGS_gtest_shuffle) {
        unstable = true;
        // A seed of 0 means that none was chosen, so the harness shuffles with a seed of its own.
        if (FLAGS_gtest_random_seed != 0) {
            out.arguments.insert(out.arguments.end(),
                                 {"--shuffle-seed", std::to_string(FLAGS_gtest_random_seed)});
        } else {
            out.arguments.emplace_back("--shuffle");
        }
    }
    if (FLAGS_gtest_fail_fast) {
        unstable = true;
        out.arguments.emplace_back("--fail-fast");
    }
    const std::string& output = FLAGS_gtest_output;
    // The report's path goes to the harness in an environment variable and not as an argument. A
    // value of another kind sets neither variable.
    if (output == "xml" || output.rfind("xml:", 0) == 0) {
        set_environment_variable("XML_OUTPUT_FILE", output_path(output, "xml", user.front()));
    } else if (output == "json" || output.rfind("json:", 0) == 0) {
        set_environment_variable("ZELK_JSON_OUTPUT_FILE",
                                 output_path(output, "json", user.front()));
    }
    // The user's own -Z (which needs the bootstrap variable, as always) also serves
    // these flags; a second one would be refused.
    if (unstable && !gives_unstable_option(user)) {
        out.arguments.insert(out.arguments.end(), {"-Z", "unstable-options"});
        ::zelk::detail::permit_unstable_options();
    }

    const std::string& filter = FLAGS_gtest_filter;
    // A filter of "*" selects everything, so it is treated like no filter and the user's arguments
    // go through unchanged.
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
        // With a filter, the harness gets a list of exact names in place of the user's own. Free
        // names, --exact and --skip are therefore taken out here and applied below; left in, they
        // would be mixed up with that list.
        if (options_ended || (arg.empty() || arg[0] != '-')) {
            free.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--exact") {
            exact = true;
        } else if (arg == "--skip" && i + 1 < user.size()) {
            // Takes the option and its value together. A --skip at the very end has no value to
            // take and is passed on as it stands.
            skips.push_back(user[++i]);
        } else if (takes_value(arg) && i + 1 < user.size()) {
            // The value goes along with its option; otherwise the "never" of "--color never" would
            // be read as a test name.
            out.arguments.push_back(arg);
            out.arguments.push_back(user[++i]);
        } else {
            out.arguments.push_back(arg);
        }
    }
    out.listing_or_help = out.listing_or_help || FLAGS_gtest_list_tests;
    if (!filtering) {
        return out;
    }
    // The first '-' separates what to run from what to leave out. "A.*-A.x:A.y" takes all tests of
    // suite A but x and y; "-A.x" has an empty positive part and takes everything but A.x.
    const std::size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    // The harness's way of matching: part of the name is enough, or the whole name with --exact.
    // `exact` is copied at this point, so the loop over the arguments must be finished.
    auto name_matches = [exact](const std::string& name, const std::string& pattern) {
        return exact ? name == pattern : name.find(pattern) != std::string::npos;
    };
    std::vector<std::string> selected;
    for (TestInfo* info : selectable) {
        const std::string dotted = gtest_name(*info);
        // A test must pass three conditions: the filter on its dotted name, and the free names and
        // the skips on its "::" name. Without free names, the second holds for every test.
        const bool chosen =
            (positive.empty() || matches_any(positive, dotted)) && !matches_any(negative, dotted);
        const std::string name = harness_name(*info);
        const bool by_filters =
            free.empty() || std::any_of(free.begin(), free.end(), [&](const std::string& f) {
                return name_matches(name, f);
            });
        const bool skipped = std::any_of(skips.begin(), skips.end(), [&](const std::string& s) {
            return name_matches(name, s);
        });
        // Writes through the returned reference into the TestInfo. Run counts `expected` from it,
        // and test_to_run_count reads it.
        internal_access::should_run(*info) = chosen && by_filters && !skipped;
        if (internal_access::should_run(*info)) {
            selected.push_back(name);
        }
    }
    // These come after all the options: behind "--" the selected names are taken as names even if
    // one begins with a dash.
    out.arguments.emplace_back("--exact");
    out.arguments.emplace_back("--");
    if (selected.empty()) {
        // No test is named by the empty text: every test is filtered out.
        out.arguments.emplace_back("");
    }
    out.arguments.insert(out.arguments.end(), selected.begin(), selected.end());
    return out;
}

// Registers each test once per process, so --gtest_also_run_disabled_tests counts as it stands at
// the first Run. The callback keeps a raw TestInfo pointer, which stays valid because the front
// end that owns it is never destroyed.
void register_with_harness(FrontEnd& all) {
    if (all.registered) {
        return;
    }
    all.registered = true;
    for (const std::unique_ptr<TestInfo>& test : all.tests) {
        TestInfo* info = test.get();
        const bool disabled = internal::is_disabled_name(info->test_suite_name(), info->name()) &&
                              !FLAGS_gtest_also_run_disabled_tests;
        ::zelk::register_test(::zelk::TestRegistration{harness_name(*info),
                                                       info->file(),
                                                       static_cast<std::uint64_t>(info->line()),
                                                       1,
                                                       disabled,
                                                       std::nullopt,
                                                       ::zelk::PanicExpectation::Kind::None,
                                                       {},
                                                       ::zelk::TestKind::Unit,
                                                       [info] { return run_test(*info); }});
    }
}

} // namespace

// ---------------------------------------------------------------------------------

AssertionResult AssertionSuccess() {
    return AssertionResult(true);
}
AssertionResult AssertionFailure() {
    return AssertionResult(false);
}
AssertionResult AssertionFailure(const Message& message) {
    return AssertionFailure() << message;
}

Test::Test() = default;
Test::~Test() = default;
void Test::SetUp() {}
void Test::TearDown() {}

// The four queries read the state of the calling thread. Where no test runs, for example in an
// environment's SetUp, they return false.
bool Test::HasFatalFailure() {
    return current_test != nullptr && current_test->fatal;
}
bool Test::HasNonfatalFailure() {
    return current_test != nullptr && current_test->failed && !current_test->fatal;
}
bool Test::HasFailure() {
    return current_test != nullptr && current_test->failed;
}
bool Test::IsSkipped() {
    return current_test != nullptr && current_test->skipped;
}
void Test::RecordProperty(const std::string&, const std::string&) {}
void Test::RecordProperty(const std::string&, std::int64_t) {}

// Counted anew at each call from the tests' recorded results, so during a run the number covers
// the tests recorded so far.
int TestSuite::successful_test_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(),
                                          [](const TestInfo* t) { return t->result()->Passed(); }));
}
int TestSuite::failed_test_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(),
                                          [](const TestInfo* t) { return t->result()->Failed(); }));
}
int TestSuite::skipped_test_count() const {
    return static_cast<int>(std::count_if(
        tests_.begin(), tests_.end(), [](const TestInfo* t) { return t->result()->Skipped(); }));
}
int TestSuite::test_to_run_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(),
                                          [](const TestInfo* t) { return t->should_run(); }));
}

// Takes ownership and returns the same pointer. The order of the calls is the order of the set-up,
// and Run tears the environments down the other way round. A null pointer is passed back without
// being stored.
Environment* AddGlobalTestEnvironment(Environment* environment) {
    if (environment != nullptr) {
        front_end().environments.emplace_back(environment);
    }
    return environment;
}

TestEventListeners::TestEventListeners()
    : default_printer_(new HarnessReport()), default_xml_(new HarnessReport()) {
    // The two placeholders are in the list like any other listener, so a program can release and
    // delete them. They are EmptyTestEventListeners, as the harness writes the reports itself.
    listeners_.push_back(default_printer_);
    listeners_.push_back(default_xml_);
}

// Deletes what is still in the list. Appended listeners therefore belong to it until Release hands
// them back.
TestEventListeners::~TestEventListeners() {
    for (TestEventListener* listener : listeners_) {
        delete listener;
    }
}

void TestEventListeners::Append(TestEventListener* listener) {
    if (listener != nullptr) {
        listeners_.push_back(listener);
    }
}

// Gives ownership back to the caller. A pointer that is not in the list yields null, so a second
// Release of the same listener does no harm.
TestEventListener* TestEventListeners::Release(TestEventListener* listener) {
    const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found == listeners_.end()) {
        return nullptr;
    }
    listeners_.erase(found);
    // Clears the remembered pointer as well, since the caller may delete the listener and it would
    // then dangle.
    if (listener == default_printer_) {
        default_printer_ = nullptr;
    }
    if (listener == default_xml_) {
        default_xml_ = nullptr;
    }
    return listener;
}

UnitTest* UnitTest::GetInstance() {
    static UnitTest* instance = new UnitTest();
    return instance;
}

// The object itself holds none of the lists: this and the counts below read the front end's state.
TestEventListeners& UnitTest::listeners() {
    return front_end().listeners;
}

const TestInfo* UnitTest::current_test_info() const {
    return current_test == nullptr ? nullptr : current_test->info;
}

const TestSuite* UnitTest::current_test_suite() const {
    if (current_test == nullptr) {
        return nullptr;
    }
    return &static_cast<SuiteState*>(internal_access::suite_state(*current_test->info))->reflection;
}

int UnitTest::random_seed() const {
    return FLAGS_gtest_random_seed;
}

int UnitTest::total_test_suite_count() const {
    return static_cast<int>(front_end().suites.size());
}

// The index follows the order in which the suites' first tests were added; one out of range gives
// null.
const TestSuite* UnitTest::GetTestSuite(int i) const {
    const FrontEnd& all = front_end();
    if (i < 0 || i >= static_cast<int>(all.suites.size())) {
        return nullptr;
    }
    return &all.suites[static_cast<std::size_t>(i)]->reflection;
}

namespace {
template <class P>
int count_tests(P&& predicate) {
    const FrontEnd& all = front_end();
    return static_cast<int>(
        std::count_if(all.tests.begin(), all.tests.end(),
                      [&](const std::unique_ptr<TestInfo>& t) { return predicate(*t); }));
}
} // namespace

int UnitTest::total_test_count() const {
    return count_tests([](const TestInfo&) { return true; });
}
int UnitTest::test_to_run_count() const {
    return count_tests([](const TestInfo& t) { return t.should_run(); });
}
int UnitTest::successful_test_count() const {
    return count_tests([](const TestInfo& t) { return t.result()->Passed(); });
}
int UnitTest::failed_test_count() const {
    return count_tests([](const TestInfo& t) { return t.result()->Failed(); });
}
int UnitTest::skipped_test_count() const {
    return count_tests([](const TestInfo& t) { return t.result()->Skipped(); });
}
// Goes by the names alone, so it counts the same tests whether or not
// --gtest_also_run_disabled_tests is given.
int UnitTest::disabled_test_count() const {
    return count_tests([](const TestInfo& t) {
        return internal::is_disabled_name(t.test_suite_name(), t.name());
    });
}
const char* UnitTest::original_working_dir() const {
    return "";
}

int UnitTest::Run() {
    FrontEnd& all = front_end();
    // Expansion comes before registration because it adds tests to the list, and registration goes
    // through that list only once.
    expand_deferred(all);
    register_with_harness(all);

    std::vector<TestInfo*> selectable;
    for (const std::unique_ptr<TestInfo>& test : all.tests) {
        // Every test starts as selected; translate changes this only when there is a filter, so a
        // choice made by an earlier Run must not remain.
        internal_access::should_run(*test) = true;
        selectable.push_back(test.get());
    }
    const Translated command = translate(all, selectable);
    for (const std::unique_ptr<SuiteState>& suite : all.suites) {
        suite->expected = 0;
    }
    for (TestInfo* info : selectable) {
        const bool disabled = internal::is_disabled_name(info->test_suite_name(), info->name()) &&
                              !FLAGS_gtest_also_run_disabled_tests;
        // Disabled tests do not reach run_test, so counting them would keep the suite from its
        // tear-down. A suite with 3 tests, one filtered out and one disabled, expects 1.
        if (info->should_run() && !disabled) {
            ++static_cast<SuiteState*>(internal_access::suite_state(*info))->expected;
        }
    }

    std::vector<::zelk::TestEntry> entries;
    // Copies the harness's entries, which include the tests registered above, so that each
    // iteration below can be given the same list.
    for (const ::zelk::TestEntry* entry : ::zelk::declared_tests()) {
        entries.push_back(*entry);
    }
    if (command.listing_or_help) {
        return ::zelk::harness_main(command.arguments, std::move(entries));
    }

    UnitTest& self = *this;
    for_each_listener([&](TestEventListener& l) { l.OnTestProgramStart(self); });
    // The global environments: set up once before the first test, torn down in reverse
    // order after the last. A failure there (reported on this thread) ends the run.
    std::size_t set_up = 0;
    bool environments_passed = true;
    for (; set_up < all.environments.size(); ++set_up) {
        try {
            all.environments[set_up]->SetUp();
        } catch (...) {
            environments_passed = false;
            ++set_up;
            break;
        }
    }
    int status = 0;
    if (environments_passed) {
        const int repeat = FLAGS_gtest_repeat;
        // A negative count repeats without end, and 0 runs nothing and leaves the status at
        // success.
        for (int iteration = 0; repeat < 0 || iteration < repeat; ++iteration) {
            if (iteration > 0) {
                std::fprintf(stdout, "\nRepeating all tests (iteration %d) . . .\n\n",
                             iteration + 1);
                std::fflush(stdout);
            }
            for (const std::unique_ptr<SuiteState>& suite : all.suites) {
                // Each iteration sets the suites up and tears them down afresh. `expected` is left
                // as it is, because the selection does not change between iterations.
                suite->set_up = false;
                suite->torn_down = false;
                suite->finished = 0;
            }
            for_each_listener(
                [&](TestEventListener& l) { l.OnTestIterationStart(self, iteration); });
            const int result = ::zelk::harness_main(command.arguments, entries);
            // The call stands first in the condition so that the leftover suites are torn down
            // even after a failed run, where `&&` would otherwise skip it. A failure there matters
            // only if the harness itself reported success.
            if (!tear_down_leftover_suites(all) && result == 0) {
                status = ::zelk::kFailureExitStatus;
            }
            // A failed iteration sets the status and a later success does not clear it, so one
            // failure in any iteration fails the program.
            if (result != 0) {
                status = result;
            }
            for_each_listener([&](TestEventListener& l) { l.OnTestIterationEnd(self, iteration); });
        }
    }
    while (set_up > 0) {
        try {
            // Counts down before indexing, so the last environment set up goes first. An exception
            // is noted and the remaining ones are still torn down.
            all.environments[--set_up]->TearDown();
        } catch (...) {
            environments_passed = false;
        }
    }
    for_each_listener([&](TestEventListener& l) { l.OnTestProgramEnd(self); });
    return environments_passed ? status : ::zelk::kFailureExitStatus;
}

void InitGoogleTest(int* argc, char** argv) {
    init_from_arguments(argc, argv);
}

void InitGoogleTest(int* argc, wchar_t** argv) {
    init_from_arguments(argc, argv);
}

void InitGoogleTest() {
    front_end().initialised = true;
}

// Also accepts a first value slightly above the second, by up to 4 units in the last place, so
// rounding does not fail a comparison of values meant to be equal.
AssertionResult FloatLE(const char* expr1, const char* expr2, float val1, float val2) {
    if (val1 < val2 || ::zelk::detail::within_ulps(val1, val2, 4).passed) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "expected " << expr1 << " <= " << expr2 << " ("
                              << ::zelk::detail::floating_form(val1) << " vs "
                              << ::zelk::detail::floating_form(val2) << ")";
}

AssertionResult DoubleLE(const char* expr1, const char* expr2, double val1, double val2) {
    if (val1 < val2 || ::zelk::detail::within_ulps(val1, val2, 4).passed) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "expected " << expr1 << " <= " << expr2 << " ("
                              << ::zelk::detail::floating_form(val1) << " vs "
                              << ::zelk::detail::floating_form(val2) << ")";
}

namespace internal {

TestState* current_state() {
    return current_test;
}

// Points into the running test's TestInfo, untyped; null when no test runs on this thread or the
// test has no parameter.
const void* current_param() {
    return current_test == nullptr ? nullptr : internal_access::param(*current_test->info);
}

// NOLINTNEXTLINE(misc-unconventional-assign-operator): see the declaration.
void AssertHelper::operator=(const Message& message) const {
    const std::string user = message.GetString();
    TestState* state = current_test;
    const char* file = where_.file_name();
    const int line = static_cast<int>(where_.line());
    if (kind_ == Kind::Success) {
        for_each_listener([&](TestEventListener& l) {
            l.OnTestPartResult(TestPartResult(TestPartResult::kSuccess, file, line, user));
        });
        return;
    }
    if (kind_ == Kind::Skip) {
        std::string reason = text_;
        if (!user.empty()) {
            reason = reason.empty() ? user : reason + ": " + user;
        }
        // Without a test there is no state to mark, so the harness's own skip is called directly.
        if (state == nullptr) {
            ::zelk::skip(reason);
        }
        // Inside a test a skip is only noted: run_test reads the flag to leave out the body and
        // passes the skip on at the end. Later skips still reach the listeners, but the first
        // reason stands.
        if (!state->skipped) {
            state->skipped = true;
            state->skip_reason = reason;
        }
        for_each_listener([&](TestEventListener& l) {
            l.OnTestPartResult(TestPartResult(TestPartResult::kSkip, file, line, reason));
        });
        return;
    }
    const bool fatal = kind_ == Kind::Fatal;
    std::string text = with_user_message(text_, user);
    if (state != nullptr) {
        state->failed = true;
        // Once set, it stays set: a nonfatal failure after a fatal one must not make run_test
        // think that the body may run.
        state->fatal = state->fatal || fatal;
        internal_access::count_part(internal_access::result(*state->info));
    }
    // Outside a test (an environment, a leftover suite tear-down) this raises.
    ::zelk::detail::report_check_failure(text, false, where_);
    // Comes after the report to the harness, so outside a test, where that report raises, the
    // listeners are not told.
    for_each_listener([&](TestEventListener& l) {
        l.OnTestPartResult(
            TestPartResult(fatal ? TestPartResult::kFatalFailure : TestPartResult::kNonFatalFailure,
                           file, line, text));
    });
}

namespace {

/// A character's code: bytes as unsigned (a char may be signed), wide characters as
/// they are.
template <class Char>
std::uint32_t code_of(Char c) {
    if constexpr (sizeof(Char) == 1) {
        // Without this step a signed char holding the byte 0xE9 is -23 and would become 4294967273
        // instead of 233.
        return static_cast<unsigned char>(c);
    } else {
        return static_cast<std::uint32_t>(c);
    }
}

template <class Char>
std::string shown_text(const Char* text) {
    if (text == nullptr) {
        return "null";
    }
    std::string utf8;
    for (; *text != 0; ++text) {
        const std::uint32_t code = code_of(*text);
        if constexpr (sizeof(Char) == 1) {
            // Byte strings are copied as they are; only wide characters are encoded as UTF-8
            // below.
            utf8 += static_cast<char>(code);
            continue;
        }
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xc0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            // Three bytes of UTF-8: the code 0x20AC becomes E2 82 AC, with the top 4 bits in the
            // first byte and 6 bits in each of the other two.
            utf8 += static_cast<char>(0xe0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            utf8 += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            utf8 += static_cast<char>(0xf0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            utf8 += static_cast<char>(0x80 | (code & 0x3f));
        }
    }
    return ::zelk::quoted(utf8);
}

template <class Char>
bool same_text(const Char* left, const Char* right, bool ignore_case) {
    // Null equals only null, so it differs from an empty string, and neither pointer is read when
    // one of them is null.
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    for (;; ++left, ++right) {
        std::uint32_t l = code_of(*left);
        std::uint32_t r = code_of(*right);
        if (ignore_case) {
            // Only ASCII letters are folded. Larger codes are compared as they are, which also
            // keeps the argument of tolower in its valid range.
            l = l < 0x80 ? static_cast<std::uint32_t>(std::tolower(static_cast<int>(l))) : l;
            r = r < 0x80 ? static_cast<std::uint32_t>(std::tolower(static_cast<int>(r))) : r;
        }
        // This check also handles texts of different length: for "ab" and "abc" the third step
        // compares 0 with 'c' and returns false before either pointer runs past its end.
        if (l != r) {
            return false;
        }
        if (l == 0) {
            return true;
        }
    }
}

template <class Char>
CheckResult compare_texts(const Char* left, const Char* right, bool equal, bool ignore_case) {
    // One comparison serves both kinds of check: it passes when the texts' being the same agrees
    // with `equal`. The message is built only on failure.
    if (same_text(left, right, ignore_case) == equal) {
        return CheckResult::pass();
    }
    return CheckResult::fail(std::string("assertion `") +
                             (equal ? "left == right" : "left != right") + "` failed" +
                             (ignore_case ? " (ignoring case)" : "") +
                             "\n  left: " + shown_text(left) + "\n right: " + shown_text(right));
}

} // namespace

CheckResult compare_c_strings(const char* left, const char* right, bool equal, bool ignore_case) {
    return compare_texts(left, right, equal, ignore_case);
}

CheckResult compare_c_strings(const wchar_t* left, const wchar_t* right, bool equal,
                              bool ignore_case) {
    return compare_texts(left, right, equal, ignore_case);
}

// Builds a failure without looking at whether `result` succeeded, so the caller must have checked
// that. The "because" line is left out when the result has no message.
CheckResult from_assertion_result(const AssertionResult& result, const std::string& call_text) {
    std::string text = "assertion failed: " + call_text;
    if (result.message()[0] != '\0') {
        text += std::string("\n because: ") + result.message();
    }
    return CheckResult::fail(std::move(text));
}

CheckResult no_new_fatal_failure(const std::function<void()>& statement, const char* text) {
    TestState* state = current_test;
    const bool before = state != nullptr && state->fatal;
    if (state != nullptr) {
        // Cleared so that a fatal failure set afterwards must come from the statement and not from
        // earlier in the test.
        state->fatal = false;
    }
    statement();
    const bool fatal = state != nullptr && state->fatal;
    if (state != nullptr) {
        // Puts the earlier mark back: if the test had already failed fatally and the statement
        // adds nothing, this check passes and the test still counts as fatally failed. `failed` is
        // not touched.
        state->fatal = before || fatal;
    }
    if (!fatal) {
        return CheckResult::pass();
    }
    return CheckResult::fail(std::string("expected `") + text + "` to have no fatal failure");
}

CheckResult floating_near(double left, double right, double tolerance) {
    return ::zelk::detail::compare_near(left, right, tolerance);
}

#if defined(_WIN32)
CheckResult check_hresult(long result, const char* expression, bool succeeded) {
    // A negative HRESULT means failure and anything else success, so 1 also counts as success.
    if ((result >= 0) == succeeded) {
        return CheckResult::pass();
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return CheckResult::fail(std::string("expected `") + expression + "` to " +
                             (succeeded ? "succeed" : "fail") + "\n HRESULT: " + code);
}
#endif

bool add_test(TestDefinition definition) {
    FrontEnd& all = front_end();
    // The hooks and the type parameter are copied before fill moves the definition away; reading
    // the type parameter from it afterwards could give an empty string.
    const SuiteHooks hooks = definition.hooks;
    const std::string type_param = definition.type_param;
    TestInfo* info = all.tests.emplace_back(internal_access::new_info()).get();
    internal_access::fill(*info, std::move(definition));
    auto found = all.suites_by_name.find(std::string_view(info->test_suite_name()));
    if (found == all.suites_by_name.end()) {
        // The first test of a suite creates it, and its hooks and type parameter become the
        // suite's. Those of later tests with the same suite name are not looked at.
        SuiteState* suite = all.suites.emplace_back(std::make_unique<SuiteState>()).get();
        internal_access::suite_init(suite->reflection, info->test_suite_name(), type_param);
        suite->hooks = hooks;
        found = all.suites_by_name.emplace(info->test_suite_name(), suite).first;
    }
    internal_access::add(found->second->reflection, info);
    // The link from the test to its suite that run_test, Run and current_test_suite follow; it
    // must be set before the test can run.
    internal_access::suite_state(*info) = found->second;
    return true;
}

void add_deferred_suite(DeferredSuite* suite) {
    front_end().deferred.push_back(suite);
}

void check_param_name(const std::string& name, const std::string& suite, const char* file,
                      int line) {
    // An empty name is refused as well. The cast to unsigned char is needed because isalnum is
    // undefined for negative values, which a plain char may hold.
    const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    });
    if (!valid) {
        std::fprintf(stderr,
                     "error: the parameter name `%s` of %s (instantiated at %s:%d) is not made "
                     "of letters, digits and underscores\n",
                     name.c_str(), suite.c_str(), file, line);
        std::fflush(stderr);
        // Ends the whole program with the failure status, so no test runs with such a name.
        std::exit(::zelk::kFailureExitStatus);
    }
}

// White space is dropped wherever it stands, and a comma at the end adds no empty name: "A, B,"
// gives "A" and "B".
std::vector<std::string> split_test_names(const char* names) {
    std::vector<std::string> out;
    std::string current;
    for (const char* c = names; *c != '\0'; ++c) {
        if (*c == ',') {
            out.push_back(current);
            current.clear();
        } else if (std::isspace(static_cast<unsigned char>(*c)) == 0) {
            current += *c;
        }
    }
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

// Either the suite or the test may carry the mark, and only at the start of its name: "DISABLED_A"
// is disabled, "A_DISABLED_" is not. Run and register_with_harness both ask here, so their counts
// agree.
bool is_disabled_name(const char* suite, const char* name) {
    auto disabled = [](std::string_view part) { return part.rfind("DISABLED_", 0) == 0; };
    // A parameterised or typed suite's name carries a prefix: "Prefix/DISABLED_Suite".
    std::string_view suite_text(suite);
    const std::size_t slash = suite_text.find('/');
    const bool suite_disabled = disabled(suite_text) || (slash != std::string_view::npos &&
                                                         disabled(suite_text.substr(slash + 1)));
    return suite_disabled || disabled(name);
}

} // namespace internal
} // namespace testing
