#pragma once
/// The events a run reports, in the order the scheduler delivers them.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "base/io.hpp"
#include "base/records.hpp"

namespace zelk::detail {

struct FilteredEvent {
    std::uint64_t count = 0;
    std::optional<std::uint64_t> seed{};
};
struct WaitEvent {
    TestDescriptor descriptor;
    /// The test's id among the selected tests.
    TestId id = 0;
};
struct ResultEvent {
    ResultEvent() = default;
    /// Lets a run event be made in place around a result, which is moved once.
    explicit ResultEvent(FinishedTest&& result) : finished(std::move(result)) {}
    FinishedTest finished;
};
struct TimeoutEvent {
    TestDescriptor descriptor;
    TestId id = 0;
};
struct FilteredOutEvent {
    std::uint64_t count = 0;
};

/// Filtered, Wait, Result, Timeout, FilteredOut.
using RunEvent =
    std::variant<FilteredEvent, WaitEvent, ResultEvent, TimeoutEvent, FilteredOutEvent>;

/// The reporting side of a run: called on the scheduling thread for every event,
/// strictly in sequence and never again after it returned an error.
class RunEventHandler {
public:
    virtual ~RunEventHandler() = default;
    virtual IoStatus on_event(RunEvent&& event) = 0;
    /// Called when the scheduler is about to wait for a test: whatever the report holds
    /// back must reach its destination now.
    virtual IoStatus on_idle() { return {}; }
};

} // namespace zelk::detail
