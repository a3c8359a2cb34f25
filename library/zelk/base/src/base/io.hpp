#pragma once
/// I/O errors as values: every write to standard output or a log file returns
/// an IoResult, and the first error ends the run or listing.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zelk {

enum class IoErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    BrokenPipe,
    StorageFull,
    InvalidData,
    UnexpectedEof,
    Interrupted,
    Other,
};

/// One I/O failure: its kind, the operating system's code (0 when none) and a text.
struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    int os_code = 0;
    std::string message{};

    static IoError from_os(int code, std::string message, IoErrorKind kind) {
        return IoError{kind, code, std::move(message)};
    }
    static IoError custom(IoErrorKind kind, std::string message) {
        return IoError{kind, 0, std::move(message)};
    }
};

/// The kind's name, such as "BrokenPipe".
const char* kind_name(IoErrorKind kind);

/// The diagnostic rendering printed after "error: io error when listing tests: ".
/// OS errors read "{message} (os error {code})"; other errors
/// "{message} (kind: {kind})".
std::string render(const IoError& error);

/// A value or an I/O error.
template <class T = void>
class [[nodiscard]] IoResult {
public:
    IoResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    IoResult(IoError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const IoError& error() const& { return std::get<1>(state_); }
    IoError&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, IoError> state_;
};

/// Success or an I/O error.
template <>
class [[nodiscard]] IoResult<void> {
public:
    IoResult() = default;
    IoResult(IoError error) : error_(std::move(error)) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const IoError& error() const& { return *error_; }
    IoError&& error() && { return std::move(*error_); }

private:
    std::optional<IoError> error_;
};

using IoStatus = IoResult<void>;

} // namespace zelk
