#pragma once
#include "test/io.hpp"

namespace test::platform {
/// An I/O error value for an errno code.
IoError os_error(int code);
} // namespace test::platform
