// A supervised run needs fork: on Windows the run stays in one process, as before.

#include "platform/worker_process.hpp"

#include <cstdlib>

namespace zelk::detail::platform {

std::optional<WorkerSide> fork_worker() {
    return std::nullopt;
}

bool worker_events_intact(const FileHandle&) {
    return true;
}

IoResult<std::size_t> read_worker_events(const FileHandle&, char*, std::size_t) {
    return std::size_t{0};
}

bool wait_for_worker_events(const FileHandle&, int) {
    return false;
}

WorkerEnd collect_worker(int) {
    return WorkerEnd{};
}

void point_output_at_error() {}

void note_stop_requests_in_supervisor() {}

int take_stop_request() {
    return 0;
}

void signal_worker(int, int) {}

void end_like_worker(int signal) {
    std::_Exit(128 + signal);
}

} // namespace zelk::detail::platform
