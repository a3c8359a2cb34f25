#pragma once
/// The dashboard's refresh-all path: the user-interface side asks a backend to
/// refresh and turns the answer into a receipt.

#include <optional>
#include <string>
#include <vector>

#include "zelk/cell.hpp"

namespace app {

/// Success, or the backend's owned error text.
using BackendResult = std::optional<std::string>;

/// The backend operations the refresh path uses.
class DashboardBackend {
public:
    virtual ~DashboardBackend() = default;
    /// Asks the backend to refresh everything ("refresh-all"); nothing on success,
    /// else the error text.
    virtual BackendResult refresh_all() const = 0;
};

/// A backend that records the commands it is given instead of performing them.
class RecordingBackend final : public DashboardBackend {
public:
    RecordingBackend() = default;

    BackendResult refresh_all() const override;

    /// The command texts received, oldest first.
    zelk::TrackedCell<std::vector<std::string>> commands;
    /// When true, refresh_all reports failure.
    zelk::TrackedCell<bool> fail_refresh{false};
};

/// What the user-interface side gets back from a refresh.
/// Invariant: `succeeded` is true exactly when `error` is absent.
struct UiReceipt {
    bool succeeded = false;
    std::optional<std::string> error;
};

/// Runs one refresh-all through the backend (called exactly once).
UiReceipt refresh_all_from_ui(const DashboardBackend& backend);

} // namespace app
