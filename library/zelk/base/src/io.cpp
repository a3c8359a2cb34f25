/*
 * Turns an I/O error into display text: its message, followed by the operating system's error
 * number when that is nonzero, or else by the name of its kind.
 */
#include "base/io.hpp"

namespace zelk::detail {

const char* kind_name(IoErrorKind kind) {
    switch (kind) {
    case IoErrorKind::NotFound:
        return "NotFound";
    case IoErrorKind::PermissionDenied:
        return "PermissionDenied";
    case IoErrorKind::BrokenPipe:
        return "BrokenPipe";
    case IoErrorKind::StorageFull:
        return "StorageFull";
    case IoErrorKind::InvalidData:
        return "InvalidData";
    case IoErrorKind::UnexpectedEof:
        return "UnexpectedEof";
    case IoErrorKind::Interrupted:
        return "Interrupted";
    case IoErrorKind::Other:
        // Leaves the switch so that Other and any value outside the enumerators share the final
        // return, and render always gets a string.
        break;
    }
    return "Other";
}

std::string render(const IoError& error) {
    if (error.os_code != 0) {
        return error.message + " (os error " + std::to_string(error.os_code) + ")";
    }
    return error.message + " (kind: " + kind_name(error.kind) + ")";
}

} // namespace zelk::detail
