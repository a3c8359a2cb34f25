#include "failures/run_body.hpp"

#include <chrono>
#include <exception>

#include "zelk/thread.hpp"

namespace zelk::detail {

std::string BodyRun::take_output() {
    return capture.use_count() == 1 ? capture->take() : capture->copy();
}

BodyRun run_body(const TestDescriptor& descriptor, bool no_capture, bool timed,
                 const std::function<std::optional<PanicPayload>()>& body,
                 std::shared_ptr<CaptureBuffer> capture) {
    BodyRun run;
    run.capture = capture ? std::move(capture) : std::make_shared<CaptureBuffer>();
    if (!no_capture) {
        set_current_capture(run.capture);
    }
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
    set_current_capture(nullptr);
    return run;
}

} // namespace zelk::detail
