/*
 * Records each refresh command, answers with success or a preset failure, and turns that answer
 * into a receipt.
 */
#include "dashboard.hpp"

#include <utility>

namespace app {

BackendResult RecordingBackend::refresh_all() const {
    {
        // The command is recorded before the failure check, so failed refreshes are listed too.
        auto list = commands.write();
        list->emplace_back("refresh-all");
    }
    auto failing = fail_refresh.read();
    if (*failing) {
        return std::string("refresh failed");
    }
    return std::nullopt;
}

UiReceipt refresh_all_from_ui(const DashboardBackend& backend) {
    BackendResult result = backend.refresh_all();
    if (!result) {
        return UiReceipt{true, std::nullopt};
    }
    return UiReceipt{false, std::move(result)};
}

} // namespace app
