#pragma once
/// Files: the log file (created or truncated, written) and reading terminfo files.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/io.hpp"
#include "platform/file_handle.hpp"

namespace zelk::detail::platform {

/// A file opened for writing. Move-only; closed on destruction.
class OutputFile {
public:
    OutputFile() = default;

    /// Creates the file, or truncates it when it exists, and opens it for writing.
    static IoResult<OutputFile> create(const std::string& path);
    IoStatus write_all(std::string_view bytes);
    bool is_open() const { return handle_.is_open(); }

private:
    explicit OutputFile(FileHandle handle) : handle_(std::move(handle)) {}
    FileHandle handle_;
};

/// A file opened for reading. Move-only; closed on destruction.
class InputFile {
public:
    InputFile() = default;

    static IoResult<InputFile> open(const std::string& path);
    /// Reads up to `size` bytes; 0 means end of file.
    IoResult<std::size_t> read(char* buffer, std::size_t size);

private:
    explicit InputFile(FileHandle handle) : handle_(std::move(handle)) {}
    FileHandle handle_;
};

/// Deletes the file; an error when it cannot (a missing file is an error too).
IoStatus remove_file(const std::string& path);
/// Whether the path's metadata can be read (it exists).
bool path_exists(const std::string& path);
/// Joins two path pieces with the platform's separator.
std::string join_path(std::string_view base, std::string_view piece);

} // namespace zelk::detail::platform
