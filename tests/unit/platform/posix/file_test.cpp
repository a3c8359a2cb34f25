// The POSIX platform layer's files: creating and writing the log file, reading files,
// and the errors both give.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/file.hpp"
#include "platform/file_handle.hpp"
#include "platform/posix/os_error.hpp"
#include "platform/stdio.hpp"
#include "support/temp_dir.hpp"

namespace zelk::detail::platform {
namespace {

using test_support::TempDir;

// Runs the platform file layer against a real file system and checks that each failure comes back
// as an error value holding a kind, the errno and its text. read_all is the reading half of these
// tests: it collects bytes until a read returns 0, so that whole contents can be compared with
// what OutputFile wrote. A failed open or read is recorded as a test failure and ends the loop
// with the bytes gathered so far. Descriptor ownership is tested apart from files, on FileHandle
// with raw pipe ends, and path joining and error kinds are tested from tables.
std::string read_all(const std::string& path) {
    auto file = InputFile::open(path);
    EXPECT_TRUE(file.has_value());
    // EXPECT_TRUE does not leave the function, and the ASSERT macros cannot be used where a value
    // is returned, so the missing file needs its own way out.
    if (!file) {
        return {};
    }
    std::string out;
    char buffer[3]; // small, so that reading takes several calls
    for (;;) {
        auto n = file.value().read(buffer, sizeof(buffer));
        EXPECT_TRUE(n.has_value());
        if (!n || n.value() == 0) {
            return out;
        }
        // Appended by count, since the bytes may include NUL and the buffer has no terminator.
        out.append(buffer, n.value());
    }
}

TEST(PosixFile, CreateTruncatesAndTheBytesReadBackUnchanged) {
    TempDir dir;
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the "be"
    // of the name would become part of \xB6.
    const std::string path = dir / "zelk_pr\xC3\xB6"
                                   "be.log";
    {
        auto first = OutputFile::create(path);
        ASSERT_TRUE(first.has_value()) << render(first.error());
        ASSERT_TRUE(first.value().write_all("first line\nlonger text").has_value());
    }
    EXPECT_TRUE(path_exists(path));
    {
        // The first text is 22 bytes and the second 9, so without truncation 13 old bytes would
        // still follow the new ones. The block above has ended by now, which destroys the first
        // file object before the path is created again.
        auto second = OutputFile::create(path);
        ASSERT_TRUE(second.has_value());
        OutputFile moved = std::move(second.value());
        EXPECT_FALSE(second.value().is_open());
        EXPECT_TRUE(moved.is_open());
        ASSERT_TRUE(moved.write_all("second\r\n\xFF").has_value());
    }
    EXPECT_EQ(read_all(path), "second\r\n\xFF");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(PosixFile, CreateFailuresCarryTheSystemError) {
    TempDir dir;
    // Mode 0500 lets the owner list and enter the directory but not add a file to it.
    ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0500), 0);
    const bool privileged = ::geteuid() == 0; // permissions do not stop root
    // EISDIR has no kind of its own and falls under Other, so os_code is what still identifies it.
    // An empty path gives the same ENOENT as a missing directory.
    const struct {
        const char* label;
        std::string path;
        int code;
        IoErrorKind kind;
    } cases[] = {
        {"missing directory", dir / "no/such/dir.log", ENOENT, IoErrorKind::NotFound},
        {"a directory", dir.str(), EISDIR, IoErrorKind::Other},
        {"read-only directory", dir / "locked/x.log", EACCES, IoErrorKind::PermissionDenied},
        {"empty path", "", ENOENT, IoErrorKind::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (privileged && c.code == EACCES) {
            continue;
        }
        auto created = OutputFile::create(c.path);
        ASSERT_FALSE(created.has_value());
        EXPECT_EQ(created.error().kind, c.kind);
        EXPECT_EQ(created.error().os_code, c.code);
        EXPECT_EQ(created.error().message, std::strerror(c.code));
        // The message is the system's text alone; render adds the number. With ENOENT as 2, the
        // result ends in " (os error 2)".
        EXPECT_EQ(render(created.error()), std::string(std::strerror(c.code)) + " (os error " +
                                               std::to_string(c.code) + ")");
    }
    ::chmod((dir / "locked").c_str(), 0700);
}

TEST(PosixFile, WriteFailuresCarryTheSystemError) {
    // A full disk.
    if (::access("/dev/full", W_OK) == 0) {
        // Opening this device succeeds and only writing to it fails, so the error has to come from
        // write_all rather than from create.
        auto full = OutputFile::create("/dev/full");
        ASSERT_TRUE(full.has_value());
        auto written = full.value().write_all("x");
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind, IoErrorKind::StorageFull);
        EXPECT_EQ(written.error().os_code, ENOSPC);
    }

    // A pipe whose reader has gone: an error value, not a fatal signal.
    ignore_broken_pipe_signal();
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is opened first and without blocking: a FIFO opened for reading with O_NONBLOCK
    // returns at once, while opening one for writing would otherwise wait for a reader.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto output = OutputFile::create(fifo);
    ASSERT_TRUE(output.has_value()) << render(output.error());
    // Succeeds while the reader is open, which ties the failure of the next write to the close
    // between them.
    ASSERT_TRUE(output.value().write_all("taken").has_value());
    ::close(reader);
    auto written = output.value().write_all("lost");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, IoErrorKind::BrokenPipe);
    EXPECT_EQ(written.error().os_code, EPIPE);
}

TEST(PosixFile, OpeningForReading) {
    TempDir dir;
    auto missing = InputFile::open(dir / "no_such_file");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
    EXPECT_EQ(missing.error().os_code, ENOENT);
    // The failed open must not have created the file either.
    EXPECT_FALSE(path_exists(dir / "no_such_file"));

    // A FIFO without a writer reads as empty instead of waiting for one.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(path_exists(fifo));
    EXPECT_EQ(read_all(fifo), "");

    // The length is given because a std::string built from the bare literal would stop at the NUL
    // and hold only "a".
    EXPECT_EQ(read_all(dir.write("data", std::string("a\0b", 3))), std::string("a\0b", 3));
}

// F_GETFD changes nothing and fails for a closed descriptor. A number that a later open has reused
// counts as open again, so check right after the expected close.
bool is_open_descriptor(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(PosixFileHandle, TheLastOwnerClosesTheDescriptorOnce) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int reader = ends[0];
    const int writer = ends[1];
    {
        FileHandle kept;
        {
            FileHandle first(writer);
            kept = std::move(first);
            EXPECT_FALSE(first.is_open());
        } // the moved-from owner closes nothing
        EXPECT_TRUE(is_open_descriptor(writer));
        EXPECT_EQ(kept.get(), writer);

        // A duplicate of the read end gives the handle something to lose: closing it leaves reader
        // itself usable for the checks below.
        const int spare = ::dup(reader);
        ASSERT_GE(spare, 0);
        FileHandle replaced(spare);
        replaced = std::move(kept); // closes what it held, takes the writer
        EXPECT_FALSE(is_open_descriptor(spare));
        EXPECT_TRUE(is_open_descriptor(writer));
        FileHandle last(std::move(replaced));
        EXPECT_FALSE(replaced.is_open());
        EXPECT_EQ(last.get(), writer);
    }
    EXPECT_FALSE(is_open_descriptor(writer));
    char byte = 0;
    // An empty pipe reads as 0 only once all write descriptors are closed. If one were still open,
    // this read would block instead of failing.
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "every writer has gone";

    FileHandle given_up(reader);
    // release gives the descriptor back without closing it, so closing is again up to the caller.
    EXPECT_EQ(given_up.release(), reader);
    EXPECT_FALSE(given_up.is_open());
    given_up.reset(); // holds nothing: closes nothing
    EXPECT_TRUE(is_open_descriptor(reader));
    // Takes the descriptor back, so that the empty reset that follows has something to close.
    given_up.reset(reader);
    given_up.reset();
    EXPECT_FALSE(is_open_descriptor(reader));
}

TEST(PosixFile, JoinPathUsesSlash) {
    // One slash goes between the parts unless the base is empty or already ends in one. A
    // backslash is an ordinary character here, so "a\" still gets its slash.
    const struct {
        const char* base;
        const char* piece;
        const char* expected;
    } cases[] = {
        {"/a", "b", "/a/b"},   {"/a/", "b", "/a/b"}, {"", "b", "b"},
        {"a\\", "b", "a\\/b"}, {"/", "etc", "/etc"}, {"rel", "x/y", "rel/x/y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(join_path(c.base, c.piece), c.expected) << c.base << " + " << c.piece;
    }
}

TEST(PosixOsError, KindsFollowTheErrorCode) {
    // EACCES and EPERM share a kind, as do EISDIR and EBADF; the code kept beside the kind tells
    // them apart.
    const struct {
        int code;
        IoErrorKind kind;
    } cases[] = {
        {EPIPE, IoErrorKind::BrokenPipe},
        {ENOSPC, IoErrorKind::StorageFull},
        {EACCES, IoErrorKind::PermissionDenied},
        {EPERM, IoErrorKind::PermissionDenied},
        {ENOENT, IoErrorKind::NotFound},
        {EINTR, IoErrorKind::Interrupted},
        {EISDIR, IoErrorKind::Other},
        {EBADF, IoErrorKind::Other},
    };
    for (const auto& c : cases) {
        IoError error = os_error(c.code);
        EXPECT_EQ(error.kind, c.kind) << c.code;
        EXPECT_EQ(error.os_code, c.code);
        EXPECT_EQ(error.message, std::strerror(c.code));
    }
}

} // namespace
} // namespace zelk::detail::platform
