/*
 * Runs one test body on the calling thread and collects its failure, time, output and failure
 * record in a BodyRun. The capture and the record are lent to the thread by address for the length
 * of the body and withdrawn before the locals go away.
 */
#include "failures/run_body.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include "failures/failure_record.hpp"
#include "zelk/thread.hpp"

namespace zelk::detail {

std::string BodyRun::take_output() {
    // A use count of one means no other owner can still write to or read the buffer, so its
    // content may be moved out.
    return capture.use_count() == 1 ? capture->take() : capture->copy();
}

std::optional<PanicPayload> failure_from_result(const TestDescriptor& descriptor,
                                                TestResult result) {
    if (result.ok()) {
        return std::nullopt;
    }
    write_failure_report(result.error(), descriptor.source_path, descriptor.start_line,
                         descriptor.start_col);
    // The error is moved out here, so the report above has to read it first.
    return PanicPayload::owned(std::move(result).take_error());
}

BodyRun run_body(const TestDescriptor& descriptor, bool no_capture, bool timed,
                 const std::function<std::optional<PanicPayload>()>& body,
                 std::shared_ptr<CaptureBuffer> capture, std::shared_ptr<FailureRecord> record) {
    BodyRun run;
    run.capture = capture ? std::move(capture) : std::make_shared<CaptureBuffer>();
    // Both lent to the thread from `run` and `record`, which outlive the body: no
    // thread-local handle is made and freed per body.
    if (!no_capture) {
        lend_current_capture(&run.capture);
    }
    if (record && record.use_count() == 1) {
        record->clear(); // nobody else holds the previous body's record any more
    } else {
        record = std::make_shared<FailureRecord>();
    }
    lend_current_failure_record(&record);
    std::optional<std::chrono::steady_clock::time_point> start;
    if (timed) {
        start = std::chrono::steady_clock::now();
    }
    try {
        run.failure = body();
    } catch (...) {
        report_escaped_exception(std::current_exception(), descriptor.source_path,
                                 descriptor.start_line, descriptor.start_col);
        // Both calls must stay inside this handler, as they read the exception being handled.
        run.failure = payload_from_current_exception();
    }
    if (start) {
        // The time includes reporting an escaped exception, but not the setup above.
        run.exec_time = Duration::from_chrono(std::chrono::steady_clock::now() - *start);
    }
    // Withdrawn before `record` is moved from, since the thread holds that variable's address.
    lend_current_failure_record(nullptr);
    run.nonfatal_failures = record->count();
    run.record = std::move(record);
    lend_current_capture(nullptr);
    return run;
}

} // namespace zelk::detail
