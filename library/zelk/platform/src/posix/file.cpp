#include "platform/file.hpp"
#include "platform/posix/os_error.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::detail::platform {

void FileHandle::reset(std::intptr_t value) noexcept {
    // Not retried on EINTR: Linux releases the descriptor even then, and a second close
    // could close one that another thread has opened meanwhile.
    if (value_ != none) {
        ::close(static_cast<int>(value_));
    }
    value_ = value;
}

IoResult<OutputFile> OutputFile::create(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return os_error(errno);
    }
    return OutputFile(FileHandle(fd));
}

IoStatus OutputFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const IoResult<std::size_t> written = retry_interrupted(
            [&] { return ::write(static_cast<int>(handle_.get()), bytes.data(), bytes.size()); });
        ZELK_TRY(written);
        if (written.value() == 0) {
            return IoError::custom(IoErrorKind::Other, "failed to write whole buffer");
        }
        bytes.remove_prefix(written.value());
    }
    return {};
}

IoResult<InputFile> InputFile::open(const std::string& path) {
    // Non-blocking, so that a FIFO in place of a file fails or reads as empty instead
    // of waiting forever for a writer; regular files ignore the flag.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return os_error(errno);
    }
    return InputFile(FileHandle(fd));
}

IoResult<std::size_t> InputFile::read(char* buffer, std::size_t size) {
    return retry_interrupted([&] { return ::read(static_cast<int>(handle_.get()), buffer, size); });
}

// For a symbolic link, the link itself is removed and its target stays.
IoStatus remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        return os_error(errno);
    }
    return {};
}

// Follows symbolic links, so a dangling one gives false, as does a path whose directories may not
// be searched.
bool path_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string join_path(std::string_view base, std::string_view piece) {
    std::string out(base);
    // "a" and "a/" joined with "b" both give "a/b". An empty base adds no slash, which would turn
    // a relative piece into an absolute path.
    if (!out.empty() && out.back() != '/') {
        out += '/';
    }
    out += piece;
    return out;
}

} // namespace zelk::detail::platform
