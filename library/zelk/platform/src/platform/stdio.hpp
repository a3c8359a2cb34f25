#pragma once
/// Raw access to the process's standard output and error, and process exit.

#include <cstddef>
#include <cstdio>

#include "base/io.hpp"

namespace zelk::detail::platform {

enum class StdHandle { Output, Error };

/// Writes some of the bytes to the handle; returns how many were taken.
IoResult<std::size_t> write_some(StdHandle handle, const char* data, std::size_t size);
/// While on, writes to StdHandle::Output go to a copy of the output descriptor taken
/// when it was turned on (POSIX; elsewhere nothing changes), so that a test that points
/// descriptor 1 at a file of its own does not take the harness's held report with it.
/// Called by one thread at a time.
void write_output_through_copy(bool on);
/// Makes a write to a closed pipe an error value instead of a fatal signal.
void ignore_broken_pipe_signal();
/// Whether the handle is a terminal (on Windows also an MSYS/Cygwin pseudo-terminal pipe).
bool is_terminal(StdHandle handle);
/// Writes out what the C stream (stdout, stderr) still holds in its buffer, for a
/// process about to end without the C library's own clean-up. Never waits long: a
/// stream that another thread keeps locked is left as it is (see the definition).
/// Not for a signal handler.
void flush_c_stream_at_exit(std::FILE* stream);
/// Ends the process at once with the status: no destructors, no further output but
/// what C stdio's standard streams still hold (flush_c_stream_at_exit).
[[noreturn]] void exit_now(int status);

} // namespace zelk::detail::platform
