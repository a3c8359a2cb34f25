#pragma once
/// The reporting side of a run: the run tally and its event handling, and the
/// choice of report writer.

#include <cstddef>
#include <memory>
#include <vector>

#include "base/events.hpp"
#include "base/io.hpp"
#include "base/records.hpp"
#include "report/writer.hpp"
#include "term/terminal.hpp"

namespace zelk::detail {

/// Creates the writer of the chosen format over the given terminal. `use_colour`
/// and `multithreaded` are decided by the caller (colour_enabled, thread_count > 1).
std::unique_ptr<ReportWriter> make_report_writer(const RunSettings& settings,
                                                 std::size_t name_width,
                                                 std::unique_ptr<term::ColourTerminal> output,
                                                 bool use_colour, bool multithreaded);

/// A new tally for the run: opens the log file when one is set (created or truncated)
/// and copies the show-output setting.
IoResult<RunTally> make_run_tally(const RunSettings& settings);

/// Books one event: log line, writer operation, counters and lists.
IoStatus apply_event(RunEvent event, RunTally& tally, ReportWriter& writer);

/// The log line of a finished test, line break included.
std::string log_line(const FinishedTest& finished);

/// Forwards run events to a tally and a writer (the scheduler's event handler).
class TallyHandler final : public RunEventHandler {
public:
    TallyHandler(RunTally& tally, ReportWriter& writer) : tally_(tally), writer_(writer) {}
    IoStatus on_event(RunEvent event) override {
        return apply_event(std::move(event), tally_, writer_);
    }

private:
    RunTally& tally_;
    ReportWriter& writer_;
};

} // namespace zelk::detail
