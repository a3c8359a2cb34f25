// Child processes for the process-per-test mode, with a shell as the child: the pipe
// reaches the child alone through the named variable, the variables asked to go are
// gone, and the end (status, signal) is read back; a child given up is stopped, and
// killed when it ignores the request.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/child_runner.hpp"
#include "platform/child_process.hpp"

namespace zelk::detail::platform {
namespace {

// Runs real bash children through spawn_child and checks what comes back through the result pipe
// and from reaping them. The two shell helpers keep one order: spawn, read the pipe until a read
// gives zero bytes, wait for the end, then reap for the status or signal. In the give-up helper a
// second thread does the reading and tells a ChildControl of the end, while the calling thread
// gives the child up. One test has no child and takes the pipe variable inside this process.
constexpr const char* kVariable = "ZELK_UNIT_RESULT_PIPE";

struct Ran {
    std::string bytes;
    ChildEnd end;
};

/// Runs `script` under bash (the pipe's number in $ZELK_UNIT_RESULT_PIPE) to its end.
Ran run_shell(const std::string& script, const std::vector<std::string_view>& unset = {},
              const std::vector<std::string>& added = {}) {
    auto spawned = spawn_child({"/bin/bash", "-c", script}, unset, kVariable, added);
    EXPECT_TRUE(spawned.has_value()) << (spawned ? "" : spawned.error());
    // EXPECT_TRUE only records the failure, and ASSERT_TRUE cannot be used in a function that
    // returns a value, so the empty result is returned by hand before `value()` is touched.
    if (!spawned) {
        return {};
    }
    ChildProcess child = spawned.value();
    Ran ran;
    // Small, so that longer output takes several reads: the 19 bytes of "1|the child's|1|a=b" need
    // at least two.
    char buffer[16];
    while (true) {
        IoResult<std::size_t> got = read_child_pipe(child, buffer, sizeof buffer);
        EXPECT_TRUE(got.has_value());
        if (!got || got.value() == 0) {
            break;
        }
        ran.bytes.append(buffer, got.value());
    }
    // The pipe is drained before the wait, because a child that fills it would block in its write
    // and never end.
    await_child_end(child);
    ran.end = reap_child(child);
    return ran;
}

TEST(ChildProcess, WritesThroughThePipeAndEndsWithItsStatus) {
    Ran ran = run_shell("printf 'record bytes' >&\"$ZELK_UNIT_RESULT_PIPE\"; echo to stdout "
                        ">/dev/null; exit 3");
    EXPECT_EQ(ran.bytes, "record bytes");
    EXPECT_EQ(ran.end.signal, 0);
    EXPECT_EQ(ran.end.status, 3U);
    // A status other than zero is an ordinary end: only a signal is worded as a crash.
    EXPECT_FALSE(describe_child_crash(ran.end).has_value());
}

TEST(ChildProcess, ASignalIsReadBackAndNamed) {
    struct Case {
        int signal;
        const char* words;
    };
    // The words come in three forms: a description with the name, the bare name (SIGTERM, SIGHUP),
    // and for a real-time signal the number, put in at run time because SIGRTMIN need not be a
    // constant.
    for (const Case& c :
         {Case{SIGSEGV, "segmentation fault (SIGSEGV)"}, Case{SIGABRT, "abort() called (SIGABRT)"},
          Case{SIGKILL, "killed (SIGKILL)"}, Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"},
          Case{SIGUSR1, "user-defined signal 1 (SIGUSR1)"},
          Case{SIGXFSZ, "file size limit exceeded (SIGXFSZ)"}, Case{SIGRTMIN + 1, nullptr}}) {
        // `$$` is the shell's own process id, so bash sends the signal to itself.
        Ran ran = run_shell("kill -" + std::to_string(c.signal) + " $$");
        EXPECT_EQ(ran.end.signal, c.signal);
        const std::optional<std::string> words = describe_child_crash(ran.end);
        ASSERT_TRUE(words.has_value());
        EXPECT_EQ(*words, c.words != nullptr ? std::string(c.words)
                                             : "fatal signal " + std::to_string(c.signal));
    }
}

TEST(ChildProcess, RunWideVariablesAreLeftOutAndThePipeIsTheChildsAlone) {
    ::setenv("ZELK_UNIT_LEFT_OUT", "set in the parent", 1);
    ::setenv("ZELK_UNIT_KEPT", "kept", 1);
    // `${NAME-unset}` gives "unset" only for a missing variable. One that was merely emptied would
    // give "|kept".
    Ran ran = run_shell("printf '%s|%s' \"${ZELK_UNIT_LEFT_OUT-unset}\" \"$ZELK_UNIT_KEPT\" "
                        ">&\"$ZELK_UNIT_RESULT_PIPE\"",
                        {"ZELK_UNIT_LEFT_OUT"});
    ::unsetenv("ZELK_UNIT_LEFT_OUT");
    ::unsetenv("ZELK_UNIT_KEPT");
    EXPECT_EQ(ran.bytes, "unset|kept");
}

// The counts catch a duplicate: 2 would mean that the parent's entry was passed on beside the
// added one. The value "a=b" shows that only the first equals sign ends the name.
TEST(ChildProcess, AddedVariablesTakeThePlaceOfTheParentsOnes) {
    ::setenv("ZELK_UNIT_ADDED", "the parent's", 1);
    ::unsetenv("ZELK_UNIT_NEW");
    // How many entries of each name the child got, and their values.
    Ran ran = run_shell("printf '%s|%s|%s|%s' \"$(env | grep -c '^ZELK_UNIT_ADDED=')\" "
                        "\"$ZELK_UNIT_ADDED\" \"$(env | grep -c '^ZELK_UNIT_NEW=')\" "
                        "\"$ZELK_UNIT_NEW\" >&\"$ZELK_UNIT_RESULT_PIPE\"",
                        {}, {"ZELK_UNIT_ADDED=the child's", "ZELK_UNIT_NEW=a=b"});
    ::unsetenv("ZELK_UNIT_ADDED");
    EXPECT_EQ(ran.bytes, "1|the child's|1|a=b");
}

TEST(ChildProcess, ThePipeVariableNamesAPipeOnly) {
    ::unsetenv("ZELK_UNIT_PIPE");
    EXPECT_FALSE(result_pipe_from_environment("ZELK_UNIT_PIPE").has_value());
    const int file = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(file, 0);
    // In turn: empty, not a number, negative, a number too high to be expected open, and a
    // descriptor that is open for writing but is no pipe.
    for (const std::string& value : {std::string(), std::string("x"), std::string("-1"),
                                     std::string("999999"), std::to_string(file)}) {
        ::setenv("ZELK_UNIT_PIPE", value.c_str(), 1);
        EXPECT_FALSE(result_pipe_from_environment("ZELK_UNIT_PIPE").has_value()) << value;
    }
    ::close(file);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::setenv("ZELK_UNIT_PIPE", std::to_string(ends[1]).c_str(), 1);
    const std::optional<std::intptr_t> pipe = result_pipe_from_environment("ZELK_UNIT_PIPE");
    ASSERT_TRUE(pipe.has_value());
    EXPECT_EQ(*pipe, ends[1]);
    // Taken: the variable is gone and the test's own children do not inherit the end.
    EXPECT_EQ(std::getenv("ZELK_UNIT_PIPE"), nullptr);
    // ::pipe leaves this flag clear, so finding it set shows that taking the variable set it.
    EXPECT_EQ(::fcntl(ends[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ASSERT_TRUE(write_result_pipe(*pipe, "abc").has_value());
    char got[3];
    ASSERT_EQ(::read(ends[0], got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "abc");
    ::close(ends[0]);
    ::close(ends[1]);
}

/// Spawns a shell that sets `trap`, says it started and waits for ever, and gives it up
/// through a ChildControl with a short grace.
Ran give_up_shell(const std::string& trap, std::string& given_up_output) {
    // Bash runs a trap only once its foreground command has ended. Sleeps of 0.05 s let it answer
    // well within the 200 ms grace, which one long sleep would not.
    auto spawned = spawn_child({"/bin/bash", "-c",
                                trap + "; echo started >&\"$ZELK_UNIT_RESULT_PIPE\"; "
                                       "while true; do sleep 0.05; done"},
                               {}, kVariable);
    EXPECT_TRUE(spawned.has_value());
    ChildProcess child = spawned.value();
    auto control = std::make_shared<ChildControl>(std::chrono::milliseconds(200));
    EXPECT_TRUE(control->started(child));
    // The trap is set before the echo, so these bytes show that it is in place. "started" and its
    // newline are 8 bytes and fill the buffer exactly, which keeps them out of `output`.
    char first[8];
    EXPECT_TRUE(read_child_pipe(child, first, sizeof first).has_value()); // it runs
    std::string output;
    // Reads beside give_up, since the text give_up returns is what this thread hands to `ended`.
    std::thread reader([&] {
        char buffer[64];
        while (true) {
            IoResult<std::size_t> got = read_child_pipe(child, buffer, sizeof buffer);
            if (!got || got.value() == 0) {
                break;
            }
            output.append(buffer, got.value());
        }
        await_child_end(child);
        control->ended(output);
    });
    given_up_output = control->give_up();
    reader.join();
    // Reaped only after the join: until then the process id still belongs to this child, and
    // `output` is no longer being written.
    Ran ran{output, reap_child(child)};
    return ran;
}

TEST(ChildControl, AGivenUpChildIsAskedToStopAndItsLastWordsKept) {
    std::string kept;
    Ran ran = give_up_shell(
        "trap 'printf \"last words\" >&\"$ZELK_UNIT_RESULT_PIPE\"; exit 5' TERM", kept);
    // The trap's own exit status, not SIGTERM, shows that the shell ended itself.
    EXPECT_EQ(ran.end.status, 5U);
    EXPECT_EQ(kept, "last words");
}

TEST(ChildControl, AChildThatIgnoresTheRequestIsKilledAfterTheGrace) {
    std::string kept;
    // An empty trap makes the shell ignore SIGTERM, so the end has to come from SIGKILL.
    Ran ran = give_up_shell("trap '' TERM", kept);
    EXPECT_EQ(ran.end.signal, SIGKILL);
    EXPECT_EQ(kept, "");
}

TEST(ChildControl, AChildStartedAfterItsTestWasAbandonedIsKilledAtOnce) {
    auto spawned = spawn_child({"/bin/bash", "-c", "sleep 30"}, {}, kVariable);
    ASSERT_TRUE(spawned.has_value());
    ChildProcess child = spawned.value();
    ChildControl control;
    // Abandoned before `started` is called, so `started` must refuse the child and kill it.
    // Otherwise the wait below would last the full 30 seconds.
    control.abandon();
    EXPECT_FALSE(control.started(child));
    await_child_end(child);
    EXPECT_EQ(reap_child(child).signal, SIGKILL);
}

} // namespace
} // namespace zelk::detail::platform
