// The POSIX platform layer's standard output and error: raw writes, the terminal check
// and the flush of a C stream before the process ends. Each test points the descriptor at something
// else and puts it back before checking anything, since test failures are printed to standard
// output.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/console_api.hpp"
#include "platform/stdio.hpp"
#include "support/temp_dir.hpp"

namespace zelk::detail::platform {
namespace {

/// One standard descriptor pointed elsewhere for as long as it lives.
class Redirect {
public:
    // The original is duplicated before dup2 replaces fd, because afterwards that copy is the only
    // way back to it. The target still belongs to the caller, who closes it.
    Redirect(int fd, int target) : fd_(fd), saved_(::dup(fd)) { ::dup2(target, fd); }
    ~Redirect() { restore(); }
    // A copy would hold the same saved_ number, and the two destructors would each restore and
    // close it.
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;
    void restore() {
        // A value of -1 means there is nothing to put back, either because dup failed or because
        // restore() has already run. The destructor can then follow an explicit restore() without
        // closing a number that has since been reused.
        if (saved_ >= 0) {
            ::dup2(saved_, fd_);
            ::close(saved_);
            saved_ = -1;
        }
    }

private:
    int fd_;
    int saved_;
};

// Pairs the handle that the platform functions take with the descriptor number that Redirect has
// to replace.
struct Handle {
    const char* name;
    StdHandle handle;
    int fd;
};
const Handle kHandles[] = {{"output", StdHandle::Output, STDOUT_FILENO},
                           {"error", StdHandle::Error, STDERR_FILENO}};

TEST(PosixStdio, WritesReachTheDescriptorUnchanged) {
    for (const Handle& h : kHandles) {
        SCOPED_TRACE(h.name);
        test_support::TempDir dir;
        const std::string path = dir / "out.txt";
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        // The 17 bytes hold a bare newline, a byte that is not valid UTF-8 and a ready-made CR LF,
        // so newline translation or re-encoding would show in the file.
        const std::string bytes = "line\nraw \xFF byte\r\n";
        IoResult<std::size_t> first = std::size_t{0};
        IoResult<std::size_t> second = std::size_t{0};
        // Starts at the opposite of the expected answer, so the check passes only if is_terminal
        // replaced it.
        bool terminal = true;
        {
            Redirect redirect(h.fd, file);
            first = write_some(h.handle, bytes.data(), 5);
            // Continues where the first call stopped: 5 bytes, then the remaining 12.
            second = write_some(h.handle, bytes.data() + 5, bytes.size() - 5);
            terminal = is_terminal(h.handle);
        }
        ::close(file);
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(first.value(), 5U);
        EXPECT_EQ(second.value(), bytes.size() - 5);
        EXPECT_FALSE(terminal);
        EXPECT_EQ(test_support::read_file(path), bytes);
    }
}

TEST(PosixStdio, ClosedPipeIsBrokenPipe) {
    // By default, writing to a pipe without a reader raises SIGPIPE and ends the process before
    // write could return EPIPE.
    ignore_broken_pipe_signal();
    for (const Handle& h : kHandles) {
        SCOPED_TRACE(h.name);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        IoResult<std::size_t> written = std::size_t{0};
        bool terminal = true;
        {
            Redirect redirect(h.fd, ends[1]);
            written = write_some(h.handle, "x", 1);
            terminal = is_terminal(h.handle);
        }
        ::close(ends[1]);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind, IoErrorKind::BrokenPipe);
        EXPECT_EQ(written.error().os_code, EPIPE);
        EXPECT_FALSE(terminal);
    }
}

TEST(PosixStdio, PseudoTerminalIsATerminal) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    const char* name = ::ptsname(master);
    ASSERT_NE(name, nullptr);
    // A program sees the slave side as its terminal, and it can be opened only after grantpt and
    // unlockpt. The master stays open until the end, since writes to a slave without a master
    // fail.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    for (const Handle& h : kHandles) {
        SCOPED_TRACE(h.name);
        bool terminal = false;
        IoResult<std::size_t> written = std::size_t{0};
        {
            Redirect redirect(h.fd, slave);
            terminal = is_terminal(h.handle);
            // Nothing reads the master, but two bytes for each handle fit in the terminal's
            // buffer, so the write does not block.
            written = write_some(h.handle, "ok", 2);
        }
        EXPECT_TRUE(terminal);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(written.value(), 2U);
    }
    ::close(slave);
    ::close(master);
}

// While the copy is on, the output handle keeps writing where descriptor 1 was when it
// was turned on, whatever is put on descriptor 1 afterwards; off, it follows
// descriptor 1 again.
TEST(PosixStdio, OutputThroughCopyStaysWhereDescriptorOneWas) {
    test_support::TempDir dir;
    const std::string first = dir / "first.txt";
    const std::string second = dir / "second.txt";
    const int first_fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int second_fd = ::open(second.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(first_fd, 0);
    ASSERT_GE(second_fd, 0);
    {
        Redirect to_first(STDOUT_FILENO, first_fd);
        write_output_through_copy(true);
        {
            Redirect to_second(STDOUT_FILENO, second_fd);
            (void)write_some(StdHandle::Output, "held report ", 12);
            write_output_through_copy(false);
            (void)write_some(StdHandle::Output, "followed", 8);
        }
    }
    ::close(first_fd);
    ::close(second_fd);
    EXPECT_EQ(test_support::read_file(first), "held report ");
    EXPECT_EQ(test_support::read_file(second), "followed");
}

// What a stream buffers leaves before the process ends; a stream another thread keeps
// locked is left alone after a bounded while instead of being waited for, and keeps its
// bytes (they leave once the lock is free).
TEST(PosixStdio, FlushAtExitWritesOutUnlessAnotherThreadHoldsTheStream) {
    test_support::TempDir dir;
    const std::string path = dir / "buffered.txt";
    std::FILE* stream = std::fopen(path.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    char buffer[256];
    ASSERT_EQ(std::setvbuf(stream, buffer, _IOFBF, sizeof buffer), 0);
    ASSERT_EQ(std::fputs("first ", stream), 1);
    EXPECT_EQ(test_support::read_file(path), "");
    flush_c_stream_at_exit(stream);
    EXPECT_EQ(test_support::read_file(path), "first ");

    ASSERT_EQ(std::fputs("second", stream), 1);
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        ::flockfile(stream);
        locked.store(true);
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::funlockfile(stream);
    });
    while (!locked.load()) {
        std::this_thread::yield();
    }
    const auto start = std::chrono::steady_clock::now();
    flush_c_stream_at_exit(stream);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_EQ(test_support::read_file(path), "first ");
    release.store(true);
    holder.join();
    flush_c_stream_at_exit(stream);
    EXPECT_EQ(test_support::read_file(path), "first second");
    std::fclose(stream);
}

TEST(PosixConsole, ThereIsNoConsoleToColour) {
    ConsoleApi& console = system_console();
    EXPECT_EQ(&console, &system_console());
    EXPECT_EQ(console.screen_buffer_attributes(), std::nullopt);
    // The attribute must not be remembered either: the query below still has to answer that there
    // is none.
    console.set_text_attribute(0x1E);
    EXPECT_EQ(console.screen_buffer_attributes(), std::nullopt);
}

} // namespace
} // namespace zelk::detail::platform
