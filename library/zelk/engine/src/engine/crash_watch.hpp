#pragma once
/// Reporting a crash: a fault (fatal signal, Windows exception) or a request to stop
/// (SIGTERM, SIGINT, Ctrl-C) during a run. A thread of the run's own waits for the
/// fault handler's wake-up, sends the scheduler the results of the tests that were
/// running (the culprit as failed, the others as not finished) and then a wake-up of
/// its own; the scheduler delivers them and stops, the run finishes its reports, and
/// the process ends by the fault.

#include <optional>
#include <string>
#include <thread>

#include "base/records.hpp"
#include "engine/run_test.hpp"
#include "platform/fault.hpp"

namespace zelk::detail {

/// The id of the crash watch's wake-up, sent after the crash's results: no test has it.
inline constexpr TestId kCrashWakeId = ~TestId{0};

/// A crash reported during the run.
struct CrashReport {
    platform::FaultRecord record;
    /// The fault in plain words ("segmentation fault (SIGSEGV)").
    std::string words;
    /// The test the faulting thread belonged to, when one did.
    std::optional<std::string> culprit;
};

/// Lets the next runs watch for crashes (the harness's own runs do; the engine's unit
/// tests leave the process's signals alone).
void enable_crash_watch();

/// Watches for crashes for as long as it lives, when enabled: arms the fault handlers
/// and starts the watching thread; disarms and joins it at the end, unless a crash is
/// being reported (the process ends by it).
class CrashWatch {
public:
    explicit CrashWatch(ResultSender sender);
    ~CrashWatch();
    CrashWatch(const CrashWatch&) = delete;
    CrashWatch& operator=(const CrashWatch&) = delete;

private:
    std::optional<std::thread> watcher_;
};

/// The crash being reported, once its results have been sent; null before.
const CrashReport* reported_crash();

/// Ends the process the way the crash would have (after the reports are finished).
[[noreturn]] void end_process_after_crash();

} // namespace zelk::detail
