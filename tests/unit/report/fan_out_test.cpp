/*
 * Checks that a writer built from several report writers passes an event to them in list order,
 * hands back the first one's run verdict and stops at the first error. The tests wrap two
 * recording writers, named a and b, that append to one shared journal, so the order of calls
 * across both shows up as the order of entries. Each event method of the recording writer goes
 * through one helper that records first and then decides whether to fail. The journal is held by
 * reference and has to outlive the writers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report/fan_out.hpp"

namespace {

using zelk::detail::IoError;
using zelk::detail::IoErrorKind;
using zelk::detail::IoResult;
using zelk::detail::IoStatus;
using zelk::detail::ReportWriter;
using zelk::detail::RunTally;

/// Notes every call as "<name>:<event>" in a shared journal; fails the named event.
class JournalWriter final : public ReportWriter {
public:
    // The failing text is compared with the event without the name prefix, and it must match in
    // full: "run_start 2" fails that event, while "run_start" alone matches nothing.
    JournalWriter(std::string name, std::vector<std::string>& journal, std::string failing = {},
                  bool verdict = true)
        : name_(std::move(name)), journal_(journal), failing_(std::move(failing)),
          verdict_(verdict) {}

    IoStatus on_discovery_start() override { return note("discovery_start"); }
    IoStatus on_test_discovered(const zelk::TestDescriptor&, std::string_view kind) override {
        return note("discovered " + std::string(kind));
    }
    IoStatus on_discovery_end(const zelk::detail::DiscoveryTally&) override {
        return note("discovery_end");
    }
    IoStatus on_run_start(std::uint64_t count, std::optional<std::uint64_t>) override {
        return note("run_start " + std::to_string(count));
    }
    IoStatus on_test_start(const zelk::TestDescriptor&) override { return note("start"); }
    IoStatus on_test_timeout(const zelk::TestDescriptor&) override { return note("timeout"); }
    IoStatus on_test_result(const zelk::TestDescriptor&, const zelk::detail::TestOutcome&,
                            const std::optional<zelk::Duration>&, std::string_view output,
                            const RunTally&) override {
        return note("result " + std::string(output));
    }
    IoResult<bool> on_run_end(const RunTally&) override {
        // A failing run_end returns its error here, so the verdict is handed out only when the
        // event succeeded.
        ZELK_TRY(note("run_end"));
        return verdict_;
    }

private:
    IoStatus note(const std::string& event) {
        // Recording comes before the failure check, so a writer that fails still leaves its entry;
        // the expected journals of the error test count on that.
        journal_.push_back(name_ + ":" + event);
        if (event == failing_) {
            return zelk::detail::unexpected(IoError::custom(IoErrorKind::Other, name_ + " failed"));
        }
        return {};
    }

    std::string name_;
    std::vector<std::string>& journal_;
    std::string failing_;
    bool verdict_;
};

std::unique_ptr<ReportWriter> fan_out(std::vector<std::unique_ptr<ReportWriter>> writers) {
    return zelk::detail::make_fan_out_writer(std::move(writers));
}

TEST(FanOutWriter, EveryEventReachesEveryWriterInOrder) {
    std::vector<std::string> journal;
    std::vector<std::unique_ptr<ReportWriter>> writers;
    // With verdicts true and false, a result taken from the last writer, or from both joined by a
    // logical and, would be false and the check on the ended value would catch it.
    writers.push_back(std::make_unique<JournalWriter>("a", journal, "", true));
    writers.push_back(std::make_unique<JournalWriter>("b", journal, "", false));
    std::unique_ptr<ReportWriter> both = fan_out(std::move(writers));
    RunTally tally;
    ASSERT_TRUE(both->on_run_start(2, std::nullopt));
    ASSERT_TRUE(both->on_test_start(zelk::TestDescriptor{}));
    ASSERT_TRUE(both->on_test_timeout(zelk::TestDescriptor{}));
    ASSERT_TRUE(both->on_test_result(zelk::TestDescriptor{}, zelk::detail::TestOutcome::ok(),
                                     std::nullopt, "out", tally));
    IoResult<bool> ended = both->on_run_end(tally);
    ASSERT_TRUE(ended);
    // The first writer's verdict is the run's.
    EXPECT_TRUE(ended.value());
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "a:run_start 2", "b:run_start 2", "a:start", "b:start", "a:timeout",
                           "b:timeout", "a:result out", "b:result out", "a:run_end", "b:run_end"}));
}

TEST(FanOutWriter, TheFirstErrorStopsTheEventAndIsReturned) {
    const struct {
        std::string failing_in_a;
        std::string failing_in_b;
        // Must hold at least one entry, because the loop reads the first one to choose which event
        // to fire.
        std::vector<std::string> journal;
        std::string message;
    } cases[] = {
        {"discovery_start", "", {"a:discovery_start"}, "a failed"},
        {"", "discovery_start", {"a:discovery_start", "b:discovery_start"}, "b failed"},
        {"run_end", "run_end", {"a:run_end"}, "a failed"},
        {"", "run_end", {"a:run_end", "b:run_end"}, "b failed"},
    };
    // In the third row both writers would fail run_end, yet only a's entry and message are
    // expected: b must not be called once a has returned an error.
    for (const auto& c : cases) {
        std::vector<std::string> journal;
        std::vector<std::unique_ptr<ReportWriter>> writers;
        writers.push_back(std::make_unique<JournalWriter>("a", journal, c.failing_in_a));
        writers.push_back(std::make_unique<JournalWriter>("b", journal, c.failing_in_b));
        std::unique_ptr<ReportWriter> both = fan_out(std::move(writers));
        // The two events return different result types, so the error is copied into one optional
        // that the checks after the branch share.
        std::optional<IoError> error;
        if (c.journal.front().ends_with("discovery_start")) {
            IoStatus st = both->on_discovery_start();
            if (!st) {
                error = st.error();
            }
        } else {
            IoResult<bool> ended = both->on_run_end(RunTally{});
            if (!ended) {
                error = ended.error();
            }
        }
        EXPECT_EQ(journal, c.journal);
        ASSERT_TRUE(error.has_value()) << c.message;
        EXPECT_EQ(error->message, c.message);
    }
}

} // namespace
