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
    /// Writes out what the stream holds even where flush() may wait for a later point
    /// (standard output while it is held); the same as flush() elsewhere.
    virtual IoStatus flush_now() { return flush(); }
    /// write_all and then flush, as one call (a stream may do both under one lock).
    virtual IoStatus write_flushed(std::string_view bytes) {
        if (IoStatus st = write_all(bytes); !st) {
            return st;
        }
        return flush();
    }
};

/// The process's standard output: one shared, thread-safe, line-buffered stream. Bytes
/// up to the last line break of a write leave at once; the rest waits for a flush,
/// a later line break or a full buffer.
OutputStream& stdout_stream();

/// The process's standard error: thread-safe and unbuffered. Held standard output is
/// written out before each write to it.
OutputStream& stderr_stream();

/// Holds standard output back (true) or gives it its line buffering again (false,
/// writing out what was held). While held, writes only go into the buffer (a full
/// buffer is written out) and flush() does nothing: the bytes leave at flush_now(),
/// before a write to standard error, at exit, or when holding ends. A run holds its
/// report so that what is written between two waits of the scheduler leaves in one
/// write.
IoStatus hold_standard_output(bool held);

/// In the worker process of a supervised run: every byte standard output would write to
/// descriptor 1 goes to `sink` instead (null: descriptor 1 again), so the supervisor shows
/// it in order with the report. The sink may be called from any thread, under the
/// stream's lock.
void send_standard_output_to(OutputStream* sink);

/// flush_now() of standard output when its buffer holds anything; nothing (and no lock)
/// when it is empty.
IoStatus flush_held_output_if_any();

/// Writes buffered standard output bytes straight to the handle, ignoring errors.
/// Used on the way out of the process, where no error can be reported any more.
void flush_standard_streams_at_exit();

/// Takes the standard error and standard output locks and never gives them back, so
/// that nothing else is written through them once the process is about to abort.
/// Returns the standard output bytes still buffered.
std::string seize_standard_streams_for_exit();

} // namespace zelk::detail
