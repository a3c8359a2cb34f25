#pragma once
/// The two calls through which a thread started by the harness's thread facility
/// (zelk/thread.hpp) takes on its creator's output capture, and the two through which
/// a test collects one stream of its output on its own. Not for test authors.

#include <memory>
#include <string>

namespace zelk::detail {

/// The calling thread's capture when the thread-start hook is on, else null.
std::shared_ptr<void> inheritable_capture();
/// Installs a capture obtained from inheritable_capture() on the calling thread.
void adopt_capture(std::shared_ptr<void> capture);

/// Starts collecting on their own the bytes the calling thread's test (the thread and
/// the threads sharing its capture) writes to standard output (`output`) or standard
/// error, instead of capturing them with the rest (the GoogleTest front end's
/// CaptureStdout). A thread without a capture gets one for the while.
void begin_stream_capture(bool output);
/// Ends it and returns the bytes collected (nothing when it was not begun here).
std::string end_stream_capture(bool output);

} // namespace zelk::detail
