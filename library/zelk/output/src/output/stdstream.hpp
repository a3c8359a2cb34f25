#pragma once
/// Byte output streams: the interface the report writers' terminals write to, and
/// the process's shared standard output and standard error.

#include <string_view>

#include "base/io.hpp"

namespace zelk::detail {

/// A byte sink with an explicit flush.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual IoStatus write_all(std::string_view bytes) = 0;
    virtual IoStatus flush() = 0;
};

/// The process's standard output: one shared, thread-safe, line-buffered stream. Bytes
/// up to the last line break of a write leave at once; the rest waits for a flush,
/// a later line break or a full buffer.
OutputStream& stdout_stream();

/// The process's standard error: thread-safe and unbuffered.
OutputStream& stderr_stream();

/// Writes buffered standard output bytes straight to the handle, ignoring errors.
/// Used on the way out of the process, where no error can be reported any more.
void flush_standard_streams_at_exit();

/// Takes the standard error and standard output locks and never gives them back, so
/// that nothing else is written through them once the process is about to abort.
/// Returns the standard output bytes still buffered.
std::string seize_standard_streams_for_exit();

} // namespace zelk::detail
