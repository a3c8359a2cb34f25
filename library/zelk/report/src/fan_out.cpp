/*
 * Presents several report writers as one, passing every event to them in the order of the vector.
 * The first writer to fail ends the delivery of that event, so the writers after it do not see it,
 * and its error goes back to the caller. The end of a run also yields a verdict, which is why it
 * has a loop of its own instead of using the shared helper.
 */
#include "report/fan_out.hpp"

#include <utility>

namespace zelk::detail {

namespace {

class FanOutWriter final : public ReportWriter {
public:
    explicit FanOutWriter(std::vector<std::unique_ptr<ReportWriter>> writers)
        : writers_(std::move(writers)) {}

    IoStatus on_discovery_start() override {
        return each([&](ReportWriter& w) { return w.on_discovery_start(); });
    }
    IoStatus on_test_discovered(const TestDescriptor& descriptor,
                                std::string_view kind_word) override {
        return each([&](ReportWriter& w) { return w.on_test_discovered(descriptor, kind_word); });
    }
    IoStatus on_discovery_end(const DiscoveryTally& tally) override {
        return each([&](ReportWriter& w) { return w.on_discovery_end(tally); });
    }
    IoStatus on_run_start(std::uint64_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override {
        return each([&](ReportWriter& w) { return w.on_run_start(test_count, shuffle_seed); });
    }
    IoStatus on_test_start(const TestDescriptor& descriptor) override {
        return each([&](ReportWriter& w) { return w.on_test_start(descriptor); });
    }
    IoStatus on_test_timeout(const TestDescriptor& descriptor) override {
        return each([&](ReportWriter& w) { return w.on_test_timeout(descriptor); });
    }
    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>& exec_time, std::string_view output,
                            const RunTally& tally) override {
        return each([&](ReportWriter& w) {
            return w.on_test_result(descriptor, outcome, exec_time, output, tally);
        });
    }
    IoResult<bool> on_run_end(const RunTally& tally) override {
        // Empty until the first writer has answered. Later writers still get the event and can
        // still fail it, but their verdicts are ignored.
        std::optional<bool> verdict;
        for (const std::unique_ptr<ReportWriter>& writer : writers_) {
            IoResult<bool> ended = writer->on_run_end(tally);
            if (!ended) {
                return std::move(ended).error();
            }
            if (!verdict) {
                verdict = ended.value();
            }
        }
        // The fallback applies only when there are no writers: the run then passes if no test
        // failed.
        return verdict.value_or(tally.failed == 0);
    }

private:
    // Calls `call` on each writer in turn and stops at the first error. The lambdas capture the
    // event's arguments by reference, which is sound because they run before the handler returns.
    // With no writers the result is success.
    template <class Call>
    IoStatus each(Call call) {
        for (const std::unique_ptr<ReportWriter>& writer : writers_) {
            ZELK_TRY(call(*writer));
        }
        return {};
    }

    std::vector<std::unique_ptr<ReportWriter>> writers_;
};

} // namespace

// Takes over the writers, which live as long as the returned one.
std::unique_ptr<ReportWriter>
make_fan_out_writer(std::vector<std::unique_ptr<ReportWriter>> writers) {
    return std::make_unique<FanOutWriter>(std::move(writers));
}

} // namespace zelk::detail
