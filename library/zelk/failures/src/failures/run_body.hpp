#pragma once
/// Running the body of a test or a benchmark on the calling thread, the part the two
/// runners share: the body's output goes to a capture buffer of its own, and an
/// exception escaping it is reported and becomes its failure.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/records.hpp"
#include "failures/failure_record.hpp"
#include "output/capture.hpp"
#include "zelk/panic.hpp"
#include "zelk/types.hpp"

namespace zelk::detail {

/// What run_body leaves: how the body ended and what it printed.
struct BodyRun {
    /// Why the body failed: the failure that escaped it, or the one it gave back
    /// itself; nothing when it passed.
    std::optional<PanicPayload> failure;
    /// How long the body ran, reporting included; only when it was timed.
    std::optional<Duration> exec_time;
    /// The body's output (it stays empty without capture). Threads the body started may
    /// still hold it and write to it.
    std::shared_ptr<CaptureBuffer> capture;
    /// How many non-fatal failures (ZELK_CHECK_*) the body and the threads it started
    /// recorded while it ran. Any fails the body even when it returned normally.
    std::size_t nonfatal_failures = 0;
    /// The record the body ran with, to hand to the next body of the same thread.
    std::shared_ptr<FailureRecord> record;

    /// The captured bytes: moved out when no thread of the body holds the buffer any
    /// more (nothing can take a new hold of it then), which matters for a body that
    /// printed a lot; copied otherwise.
    std::string take_output();
};

/// The failure a body's returned result stands for, or nothing when it passed. A
/// returned error fails the body like a panic and gets the same report, at the
/// descriptor's source position, so the failures section shows why.
std::optional<PanicPayload> failure_from_result(const TestDescriptor& descriptor,
                                                TestResult result);

/// Runs `body` with its output captured unless `no_capture` is set, and timed when
/// `timed` is. `body` runs the test or benchmark itself and gives back the failure its
/// result stands for, or nothing when it passed. A panic in it has written
/// its own report; any other exception escaping it gets a report here, with the
/// descriptor's source position, into the capture like the rest of its output.
/// The body runs with a fresh record of non-fatal failures installed on the calling
/// thread. The calling thread's capture and record are reset when the body is done.
/// `capture`, when given, is the buffer to capture into (its creator may look at the
/// output while the body runs); otherwise a new one is made. `record`, when given, is an
/// earlier body's record (BodyRun::record): it is cleared and used again when nothing
/// else holds it.
BodyRun run_body(const TestDescriptor& descriptor, bool no_capture, bool timed,
                 const std::function<std::optional<PanicPayload>()>& body,
                 std::shared_ptr<CaptureBuffer> capture = nullptr,
                 std::shared_ptr<FailureRecord> record = nullptr);

} // namespace zelk::detail
