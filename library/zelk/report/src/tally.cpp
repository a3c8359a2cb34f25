// The reporting side of a run: the tally and the event handling.

#include "report/tally.hpp"

#include <type_traits>
#include <utility>
#include <variant>

namespace zelk::detail {

RunTally make_run_tally(const RunSettings& settings) {
    RunTally tally;
    tally.show_output = settings.show_output;
    return tally;
}

namespace {

IoStatus apply_result(FinishedTest&& finished, RunTally& tally, ReportWriter& writer) {
    // The writer sees the counters as they were before this test.
    ZELK_TRY(writer.on_test_result(finished.descriptor, finished.outcome, finished.exec_time,
                                   finished.output, tally));

    if (finished.outcome.kind == TestOutcome::Kind::Ok) {
        ++tally.passed;
        // Only the --show-output section reads a passed test's name and output again.
        if (tally.show_output) {
            tally.successes.push_back(
                TallyEntry{std::move(finished.descriptor), std::move(finished.output)});
        }
        return {};
    }
    TallyEntry entry{std::move(finished.descriptor), std::move(finished.output)};
    switch (finished.outcome.kind) {
    case TestOutcome::Kind::Ok:
        break; // booked above
    case TestOutcome::Kind::Failed:
        ++tally.failed;
        tally.failures.push_back(std::move(entry));
        break;
    case TestOutcome::Kind::FailedWithMessage:
        // The message reaches the failures section through the output, right after
        // whatever the test printed.
        ++tally.failed;
        entry.output += "note: ";
        entry.output += finished.outcome.message;
        tally.failures.push_back(std::move(entry));
        break;
    case TestOutcome::Kind::Ignored:
        ++tally.ignored;
        tally.ignored_tests.push_back(std::move(entry));
        break;
    case TestOutcome::Kind::Bench:
        ++tally.measured;
        break;
    case TestOutcome::Kind::TimedOut:
        ++tally.failed;
        tally.time_limit_failures.push_back(std::move(entry));
        break;
    }
    return {};
}

} // namespace

IoStatus apply_event(RunEvent&& event, RunTally& tally, ReportWriter& writer) {
    return std::visit(
        [&](auto&& e) -> IoStatus {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, FilteredEvent>) {
                tally.total = e.count;
                // Most tests pass: room for all of them at once rather than a list that
                // doubles (and copies itself) as results arrive, when they are kept.
                if (tally.show_output) {
                    tally.successes.reserve(e.count);
                }
                return writer.on_run_start(e.count, e.seed);
            } else if constexpr (std::is_same_v<E, FilteredOutEvent>) {
                tally.filtered_out = e.count;
                return {};
            } else if constexpr (std::is_same_v<E, WaitEvent>) {
                return writer.on_test_start(e.descriptor);
            } else if constexpr (std::is_same_v<E, TimeoutEvent>) {
                return writer.on_test_timeout(e.descriptor);
            } else {
                static_assert(std::is_same_v<E, ResultEvent>);
                return apply_result(std::move(e.finished), tally, writer);
            }
        },
        std::move(event));
}

} // namespace zelk::detail
