#pragma once
/// An open file owned alone: a POSIX file descriptor or a Windows file HANDLE, held as
/// an integer. Move-only; the file is closed once, by whichever owner holds it last.

#include <cstdint>
#include <utility>

namespace zelk::detail::platform {

class FileHandle {
public:
    /// No file: -1 is an invalid descriptor, and INVALID_HANDLE_VALUE is (HANDLE)-1.
    static constexpr std::intptr_t none = -1;

    FileHandle() = default;
    explicit FileHandle(std::intptr_t value) noexcept : value_(value) {}
    FileHandle(FileHandle&& other) noexcept : value_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { reset(); }

    std::intptr_t get() const noexcept { return value_; }
    bool is_open() const noexcept { return value_ != none; }
    /// Gives the file up without closing it; the caller owns it from now on.
    std::intptr_t release() noexcept { return std::exchange(value_, none); }
    /// Closes the file held, if any, and holds `value` instead. Defined per system
    /// (posix/file.cpp, windows/file.cpp).
    void reset(std::intptr_t value = none) noexcept;

private:
    std::intptr_t value_ = none;
};

} // namespace zelk::detail::platform
