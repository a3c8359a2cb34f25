#include "failures/run_body.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include "failures/failure_record.hpp"
#include "zelk/thread.hpp"

namespace zelk::detail {

std::string BodyRun::take_output() {
    return capture.use_count() == 1 ? capture->take() : capture->copy();
}

std::optional<PanicPayload> failure_from_result(const TestDescriptor& descriptor,
                                                TestResult result) {
    if (result.ok()) {
        return std::nullopt;
    }
    write_failure_report(result.error(), descriptor.source_path, descriptor.start_line,
                         descriptor.start_col);
    return PanicPayload::owned(std::move(result).take_error());
}

BodyRun run_body(const TestDescriptor& descriptor, bool no_capture, bool timed,
                 const std::function<std::optional<PanicPayload>()>& body,
                 std::shared_ptr<CaptureBuffer> capture) {
    BodyRun run;
    run.capture = capture ? std::move(capture) : std::make_shared<CaptureBuffer>();
    if (!no_capture) {
        set_current_capture(run.capture);
    }
    auto record = std::make_shared<FailureRecord>();
    set_current_failure_record(record);
    std::optional<std::chrono::steady_clock::time_point> start;
    if (timed) {
        start = std::chrono::steady_clock::now();
    }
    try {
        run.failure = body();
    } catch (...) {
        report_escaped_exception(std::current_exception(), descriptor.source_path,
                                 descriptor.start_line, descriptor.start_col);
        run.failure = payload_from_current_exception();
    }
    if (start) {
        run.exec_time = Duration::from_chrono(std::chrono::steady_clock::now() - *start);
    }
    set_current_failure_record(nullptr);
    run.nonfatal_failures = record->count();
    set_current_capture(nullptr);
    return run;
}

} // namespace zelk::detail
