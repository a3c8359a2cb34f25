#pragma once
/// The reporting side of a run: the run tally and its event handling.

#include <utility>

#include "base/events.hpp"
#include "base/io.hpp"
#include "base/records.hpp"
#include "report/writer.hpp"

namespace zelk::detail {

/// A new tally for the run, with the show-output setting copied.
RunTally make_run_tally(const RunSettings& settings);

/// Books one event: writer operation, then counters and lists. A result the writer
/// fails on is not booked.
IoStatus apply_event(RunEvent&& event, RunTally& tally, ReportWriter& writer);

/// Forwards run events to a tally and a writer (the scheduler's event handler).
class TallyHandler final : public RunEventHandler {
public:
    TallyHandler(RunTally& tally, ReportWriter& writer) : tally_(tally), writer_(writer) {}
    IoStatus on_event(RunEvent&& event) override {
        return apply_event(std::move(event), tally_, writer_);
    }

private:
    RunTally& tally_;
    ReportWriter& writer_;
};

} // namespace zelk::detail
