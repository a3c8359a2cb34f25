// The report is held back only while the scheduler is busy: when it waits, everything
// written so far is on the terminal. A hung test's name must be visible while it hangs,
// in both thread modes, on a pseudo-terminal as a person would watch it.

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

struct PtyRun {
    pid_t child = -1;
    int master = -1;
};

/// Starts the hang fixture with its standard output on a new pseudo-terminal.
PtyRun start_on_pty(const char* reuse) {
    PtyRun run;
    run.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (run.master < 0 || grantpt(run.master) != 0 || unlockpt(run.master) != 0) {
        return run;
    }
    const std::string slave = ptsname(run.master);
    const std::string program = std::string(ZELK_BINARY_DIR) + "/tests/fixtures/fixture_hang";
    run.child = fork();
    if (run.child == 0) {
        const int fd = open(slave.c_str(), O_RDWR);
        if (fd < 0) {
            _exit(126);
        }
        dup2(fd, STDOUT_FILENO);
        setenv("ZELK_TEST_REUSE_THREADS", reuse, 1);
        setenv("TERM", "dumb", 1);
        execl(program.c_str(), program.c_str(), "--test-threads", "1", "--exact", "hang::a_passes",
              "hang::blocked", static_cast<char*>(nullptr));
        _exit(127);
    }
    return run;
}

/// Reads the terminal until `wanted` has appeared or the time is up; returns what came.
std::string read_until(int master, const std::string& wanted, std::chrono::seconds limit) {
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen;
}

class HeldReport : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Modes, HeldReport, ::testing::Values("0", "1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "1" ? "ReusedThreads"
                                                                   : "FreshThreads";
                         });

TEST_P(HeldReport, AHungTestsNameIsOnTheTerminalWhileItHangs) {
    PtyRun run = start_on_pty(GetParam());
    ASSERT_GE(run.master, 0);
    ASSERT_GT(run.child, 0);
    // The pty turns line breaks into CR LF.
    const std::string wanted = "test hang::blocked ... ";
    const std::string seen = read_until(run.master, wanted, std::chrono::seconds(30));
    kill(run.child, SIGKILL);
    int status = 0;
    waitpid(run.child, &status, 0);
    close(run.master);
    EXPECT_NE(seen.find("running 2 tests"), std::string::npos) << seen;
    EXPECT_NE(seen.find("test hang::a_passes ... ok"), std::string::npos) << seen;
    EXPECT_NE(seen.find(wanted), std::string::npos) << seen;
}

} // namespace

#endif
