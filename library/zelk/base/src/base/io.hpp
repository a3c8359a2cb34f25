#pragma once
/// I/O errors as values: every write to standard output or a log file returns
/// an IoResult, and the first error ends the run or listing.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/expected.hpp"

namespace zelk::detail {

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
using IoResult = Expected<T, IoError>;

using IoStatus = IoResult<void>;

} // namespace zelk::detail
