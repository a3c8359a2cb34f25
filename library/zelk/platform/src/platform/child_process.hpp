#pragma once
/// Child processes of the test program for the process-per-test mode: the program
/// started again with other arguments, a pipe from the child back to the parent whose
/// writing end only the child inherits (its number or handle in an environment
/// variable), stopping, killing and reaping the child.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "base/io.hpp"

namespace zelk::detail::platform {

/// A started child: its process id (POSIX) or process handle (Windows), and the
/// reading end of its result pipe.
struct ChildProcess {
    std::intptr_t process = 0;
    std::intptr_t reader = -1;
};

/// How a child ended.
struct ChildEnd {
    /// POSIX: ended by this signal (0: it exited).
    int signal = 0;
    /// POSIX: the exit status; Windows: the exit code (an exception code when it crashed).
    std::uint32_t status = 0;
};

/// The program's own executable file.
std::string current_executable_path();

/// Starts `arguments` (the executable first) with the environment of this process less
/// the variables in `unset`, plus `pipe_variable` naming the writing end of a new pipe
/// that the child alone inherits, plus the entries of `added` ("NAME=value", each in
/// place of this process's variable of that name). The error is the reason in words.
Expected<ChildProcess, std::string> spawn_child(const std::vector<std::string>& arguments,
                                                const std::vector<std::string_view>& unset,
                                                const char* pipe_variable,
                                                const std::vector<std::string>& added = {});

/// Reads what the child wrote; 0 at the end (every writer has gone).
IoResult<std::size_t> read_child_pipe(const ChildProcess& child, char* buffer, std::size_t size);

/// Asks the child to stop (SIGTERM, so that it can still report; Windows has no such
/// request and ends it at once).
void stop_child(const ChildProcess& child);

/// Ends the child at once (SIGKILL, TerminateProcess).
void kill_child(const ChildProcess& child);

/// Waits until the child has ended, without reaping it: its id stays its own, so that
/// stop_child and kill_child are still safe.
void await_child_end(const ChildProcess& child);

/// Reaps the ended child, closes its pipe and process handle, and says how it ended.
/// Call once per child, after await_child_end.
ChildEnd reap_child(ChildProcess& child);

/// The end in plain words when it was a crash ("segmentation fault (SIGSEGV)",
/// "access violation (0xC0000005)"); nothing for an ordinary exit.
std::optional<std::string> describe_child_crash(const ChildEnd& end);

/// In a child: the writing end named by `pipe_variable`, kept from the child's own
/// children from now on; nothing when the variable is unset or names no open pipe.
std::optional<std::intptr_t> result_pipe_from_environment(const char* pipe_variable);

/// Writes all of `bytes` to the result pipe.
IoStatus write_result_pipe(std::intptr_t pipe, std::string_view bytes);

} // namespace zelk::detail::platform
