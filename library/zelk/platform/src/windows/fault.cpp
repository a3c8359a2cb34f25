#include "platform/fault.hpp"

namespace zelk::detail::platform {

bool arm_fault_handlers(FaultTagReader) {
    return false;
}

void disarm_fault_handlers() {}

std::optional<FaultRecord> wait_for_fault() {
    return std::nullopt;
}

void prepare_thread_for_faults() {}

void release_thread_fault_stack() {}

bool abort_is_reported() {
    return false;
}

std::string describe_fault(const FaultRecord& record) {
    return "fatal fault (" + std::to_string(record.signal) + ")";
}

void end_by_fault(const FaultRecord& record) {
    std::_Exit(record.signal != 0 ? 128 + record.signal : 101);
}

} // namespace zelk::detail::platform
