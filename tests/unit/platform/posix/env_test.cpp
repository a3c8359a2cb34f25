// The POSIX platform layer's environment variables, process arguments and machine
// facts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/env.hpp"
#include "platform/posix/processors.hpp"
#include "support/temp_dir.hpp"

namespace zelk::detail::platform {
namespace {

/// Restores the variables a test changes.
class PosixEnv : public ::testing::Test {
protected:
    // Tests change variables through this method so that TearDown can undo it. Only the first call
    // for a name saves the old value: the HOME test sets HOME three times, and a later save would
    // keep a test value instead of the real one. A null `value` unsets the variable.
    void set(const char* name, const char* value) {
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name);
            // The old value is copied, because the pointer from getenv may not outlast the next
            // setenv. nullopt records that the variable was not set, which is different from being
            // empty.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // GoogleTest calls this after a failed assertion too, so a test that stops early leaves no
    // changed variable to the next one.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// env_text gives nullopt for an invalid value as well as for an unset one, and env_present is what
// tells them apart: "x\xFFy" has no text but is present. The bytes ED A0 80 follow the pattern of
// a three-byte sequence, but they encode the surrogate U+D800, which UTF-8 forbids.
TEST_F(PosixEnv, TextNeedsValidUtf8ButPathTakesAnyBytes) {
    const struct {
        const char* label;
        const char* value; // nullptr: unset
        std::optional<std::string> text;
        bool present;
        std::optional<std::string> path;
    } cases[] = {
        {"ascii", "plain", "plain", true, "plain"},
        {"utf-8", "caf\xC3\xA9", "caf\xC3\xA9", true, "caf\xC3\xA9"},
        {"empty", "", "", true, ""},
        {"invalid byte", "x\xFFy", std::nullopt, true, "x\xFFy"},
        {"surrogate as utf-8", "\xED\xA0\x80", std::nullopt, true, "\xED\xA0\x80"},
        {"unset", nullptr, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        set("ZELK_POSIX_PROBE", c.value);
        EXPECT_EQ(env_text("ZELK_POSIX_PROBE"), c.text);
        EXPECT_EQ(env_present("ZELK_POSIX_PROBE"), c.present);
        EXPECT_EQ(env_path("ZELK_POSIX_PROBE"), c.path);
    }
}

TEST_F(PosixEnv, HomeDirectoryIsHomeAlone) {
    set("HOME", "/home/caf\xC3\xA9");
    EXPECT_EQ(home_directory(), std::optional<std::string>("/home/caf\xC3\xA9"));

    // An empty or missing HOME names no directory: the password database is not asked
    // (a static program would load the name service's libraries for it).
    set("HOME", "");
    EXPECT_EQ(home_directory(), std::nullopt);
    set("HOME", nullptr);
    EXPECT_EQ(home_directory(), std::nullopt);
}

TEST(PosixMachine, HasLogicalProcessors) {
    EXPECT_GE(logical_processor_count(), 1U);
}

#if defined(__linux__)
// Process id 0 means the calling thread for both affinity calls. The logical count may be lower
// than the mask's, so it is only checked not to exceed it.
TEST(PosixMachine, CountsTheProcessorsOfTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const std::size_t allowed = static_cast<std::size_t>(CPU_COUNT(&all));
    EXPECT_EQ(affinity_processor_count(), allowed);
    EXPECT_LE(logical_processor_count(), allowed);
    // The calling thread alone limited to its first processor.
    int first = 0;
    // Processor 0 may be outside the mask: with 2 and 3 allowed, this stops at 2. The mask just
    // read has at least one processor, so the loop ends.
    while (!CPU_ISSET(first, &all)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    // Both counts are stored and the full mask is put back before either is checked, so that later
    // tests on this thread do not run on one processor.
    const std::size_t limited = affinity_processor_count();
    const std::size_t count = logical_processor_count();
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(limited, 1U);
    EXPECT_EQ(count, 1U);
}
#endif

// The limit is the quota divided by the period, rounded up and at least one: 250000 / 100000 is
// 2.5 and gives 3, 20000 / 100000 is 0.2 and gives 1. With several quotas the smallest wins,
// whether they lie on the way up from the group to the mount folder or in v1 and v2 side by side.
TEST(PosixMachine, ControlGroupQuotaLimitsTheProcessors) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    // A membership line is "id:controllers:path". An empty controller list marks v2, whose group
    // folder lies right under the mount. For v1 the list must hold "cpu" as a whole name, in
    // either order, and the folder is named after the list or just "cpu". A v1 quota of -1 and a
    // v2 quota of "max" both mean no limit.
    const struct {
        const char* label;
        const char* membership; // nullptr: no membership file
        Files files;            // relative to the mount folder
        std::optional<std::size_t> limit;
    } cases[] = {
        {"v2 quota of two processors", "0::/ci/job\n", {{"ci/job/cpu.max", "200000 100000\n"}}, 2},
        {"v2 quota rounded up", "0::/job\n", {{"job/cpu.max", "150000 100000\n"}}, 2},
        {"v2 quota below one processor", "0::/job\n", {{"job/cpu.max", "20000 100000\n"}}, 1},
        {"v2 no quota", "0::/job\n", {{"job/cpu.max", "max 100000\n"}}, std::nullopt},
        {"v2 the parent's quota",
         "0::/ci/job\n",
         {{"ci/cpu.max", "300000 100000\n"}, {"ci/job/cpu.max", "max 100000\n"}},
         3},
        {"v2 the smallest quota on the way up",
         "0::/ci/job\n",
         {{"ci/cpu.max", "100000 100000\n"}, {"ci/job/cpu.max", "400000 100000\n"}},
         1},
        {"v2 group not visible: the container's root",
         "0::/docker/abc\n",
         {{"cpu.max", "250000 100000\n"}},
         3},
        {"v2 no cpu controller", "0::/job\n", {{"job/cgroup.procs", "1\n"}}, std::nullopt},
        {"v2 malformed cpu.max", "0::/job\n", {{"job/cpu.max", "lots\n"}}, std::nullopt},
        {"v1 cpu,cpuacct",
         "12:memory:/job\n4:cpu,cpuacct:/job\n",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "250000\n"},
          {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 mounted as cpu",
         "3:cpuacct,cpu:/job\n",
         {{"cpu/job/cpu.cfs_quota_us", "100000\n"}, {"cpu/job/cpu.cfs_period_us", "50000\n"}},
         2},
        {"v1 no quota",
         "4:cpu,cpuacct:/job\n",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
          {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"v1 cpuacct alone is not cpu",
         "4:cpuacct:/job\n",
         {{"cpuacct/job/cpu.cfs_quota_us", "100000\n"},
          {"cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"hybrid: the smaller of v1 and v2",
         "4:cpu:/job\n0::/job\n",
         {{"cpu/job/cpu.cfs_quota_us", "400000\n"},
          {"cpu/job/cpu.cfs_period_us", "100000\n"},
          {"job/cpu.max", "200000 100000\n"}},
         2},
        {"no membership file", nullptr, {{"cpu.max", "100000 100000\n"}}, std::nullopt},
        {"malformed membership", "garbage\n\n:\n", {{"cpu.max", "100000 100000\n"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, so that no quota file of an earlier case is found on the way
        // up.
        const test_support::TempDir dir;
        ControlGroupFiles files{dir / "cgroup", dir / "mount"};
        // With null the path in `files` names a file that does not exist. That must give no limit,
        // although the case has a cpu.max in the mount folder.
        if (c.membership != nullptr) {
            dir.write("cgroup", c.membership);
        }
        for (const auto& [path, content] : c.files) {
            dir.write("mount/" + path, content);
        }
        EXPECT_EQ(control_group_processor_limit(files), c.limit);
    }
}

/// The arguments as the kernel keeps them for this process, GoogleTest's own left out.
std::vector<std::string> kernel_arguments() {
    // When the file cannot be opened the first read fails and the list stays empty, which the
    // caller takes as its reason to skip.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string current;
    char c;
    while (in.get(c)) {
        // The kernel ends each argument with a null byte, the last one too, so nothing is left
        // over after the loop. For example "prog\0--gtest_filter=x\0a\0" gives "prog" and "a". An
        // empty argument is kept as an empty string.
        if (c == '\0') {
            // GoogleTest takes its own flags out of the argument array the platform
            // layer reads, so they are left out here too.
            if (current.rfind("--gtest_", 0) != 0) {
                args.push_back(current);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    return args;
}

// The JUnit document's host: the kernel's node name, which gethostname reads on Linux.
TEST(PosixMachine, HostNameIsTheNodeName) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    const std::string name = host_name();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name, names.nodename);
    // A name built from a whole fixed-size buffer would carry the terminator and the bytes after
    // it.
    EXPECT_EQ(name.find('\0'), std::string::npos);
}

TEST(PosixArguments, MatchTheKernelsArguments) {
    const std::vector<std::string> expected = kernel_arguments();
    if (expected.empty()) {
        GTEST_SKIP() << "/proc/self/cmdline cannot be read";
    }
    const std::vector<RawArgument> args = process_arguments();
    // Stops the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(args.size(), expected.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(args[i].bytes, expected[i]) << i;
    }
}

// A child process of this test program is given arguments no shell would type; it
// writes what process_arguments() made of them to the file named by this variable.
constexpr const char* kChildVariable = "ZELK_POSIX_ARGUMENTS_REPORT";

// Writes one line for each argument: whether it is valid, whether its diagnostic is all verbatim,
// and the diagnostic. The flags come out as 1 or 0. The program's name at index 0 is left out,
// since the test does not check it.
void report_arguments(const char* report_path) {
    std::ofstream out(report_path, std::ios::binary);
    const std::vector<RawArgument> args = process_arguments();
    // GoogleTest takes its own flags out of the argument array this reads.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].bytes.rfind("--gtest_", 0) != 0) {
            // On POSIX the whole diagnostic is one verbatim piece (bytes, not text).
            std::string diagnostic;
            // One piece that is not verbatim turns this false for good. It stays true for an
            // argument with no pieces, hence the "1 1 " line of the valid one.
            bool all_verbatim = true;
            for (const DiagnosticPiece& piece : args[i].diagnostic) {
                diagnostic += piece.text;
                all_verbatim = all_verbatim && piece.verbatim;
            }
            out << args[i].valid << ' ' << all_verbatim << ' ' << diagnostic << '\n';
        }
    }
}

TEST(PosixArguments, InvalidBytesAreKeptWithAQuotedDiagnostic) {
    // The same test is both parent and child. The child is this program run again with a filter
    // for this test, and the variable sends it into this branch. Without the branch each child
    // would start another.
    if (const char* report_path = std::getenv(kChildVariable)) {
        report_arguments(report_path);
        return;
    }
    test_support::TempDir dir;
    const std::string report = dir / "arguments.txt";
    const std::vector<std::string> args = {
        "/proc/self/exe", "--gtest_filter=PosixArguments.InvalidBytesAreKeptWithAQuotedDiagnostic",
        "caf\xC3\xA9",    "a\xFF\"b\\\x01~",
        "\xC3",
    };
    // execve wants pointers to non-const characters but does not write through them. They point
    // into `args`, which must stay unchanged until the call, and a null pointer ends the list.
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const std::string variable = std::string(kChildVariable) + "=" + report;
    // The variable goes into a copy of the environment, so a repeat of this test in the same
    // process does not take the child's branch. The lists are built before the fork, since
    // allocating memory is not allowed in the child if the process has other threads.
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        envp.push_back(*e);
    }
    envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Keep the child's own test report off this process's output.
        ::dup2(null, STDOUT_FILENO);
        ::execve("/proc/self/exe", argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(null);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 127 means that execve failed, another nonzero status that the child's own test run did.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The valid argument has an empty diagnostic. In the second, the bytes FF and 01 become \xff
    // and \x01, the quote and the backslash each get a backslash in front, and the printable rest
    // stays. The lone C3 starts a sequence that never continues, so it is escaped as well.
    EXPECT_EQ(test_support::read_file(report), "1 1 \n"
                                               "0 1 \"a\\xff\\\"b\\\\\\x01~\"\n"
                                               "0 1 \"\\xc3\"\n");
}

} // namespace
} // namespace zelk::detail::platform
