#pragma once
/// POSIX system calls as I/O results: errno codes as errors, interrupted calls retried.

#include <cerrno>
#include <cstddef>

#include "base/io.hpp"

namespace zelk::detail::platform {

/// An I/O error value for an errno code.
IoError os_error(int code);

/// Makes the call (a read or write returning a byte count, or -1 with errno set) and
/// makes it again as long as a signal interrupted it before any byte moved (EINTR).
template <class Call>
IoResult<std::size_t> retry_interrupted(Call call) {
    for (;;) {
        const auto n = call();
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return os_error(errno);
        }
    }
}

} // namespace zelk::detail::platform
