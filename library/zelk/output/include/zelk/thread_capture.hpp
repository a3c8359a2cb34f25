#pragma once
/// The two calls through which a thread started by the harness's thread facility
/// (zelk/thread.hpp) takes on its creator's output capture. Not for test authors.

#include <memory>

namespace zelk::detail {

/// The calling thread's capture when the thread-start hook is on, else null.
std::shared_ptr<void> inheritable_capture();
/// Installs a capture obtained from inheritable_capture() on the calling thread.
void adopt_capture(std::shared_ptr<void> capture);

} // namespace zelk::detail
