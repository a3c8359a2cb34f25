#pragma once
#include "base/io.hpp"

namespace zelk::detail::platform {
/// An I/O error value for an errno code.
IoError os_error(int code);
} // namespace zelk::detail::platform
