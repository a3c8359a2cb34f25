#pragma once
/// One event stream sent to several report writers, each with its own destination.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/io.hpp"
#include "base/records.hpp"
#include "report/writer.hpp"

namespace zelk::detail {

/// Passes every event on to its writers in the order they were added. An event stops
/// at the first writer that fails: that writer's error is returned and the writers
/// after it do not see the event. on_run_end is true only when every writer says so.
class FanOutWriter final : public ReportWriter {
public:
    /// Adds a writer after the others; a null writer is left out.
    void add(std::unique_ptr<ReportWriter> writer);
    std::size_t size() const { return writers_.size(); }

    IoStatus on_discovery_start() override;
    IoStatus on_test_discovered(const TestDescriptor& descriptor,
                                std::string_view kind_word) override;
    IoStatus on_discovery_end(const DiscoveryTally& tally) override;
    IoStatus on_run_start(std::uint64_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override;
    IoStatus on_test_start(const TestDescriptor& descriptor) override;
    IoStatus on_test_timeout(const TestDescriptor& descriptor) override;
    IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                            const std::optional<Duration>& exec_time, std::string_view output,
                            const RunTally& tally) override;
    IoResult<bool> on_run_end(const RunTally& tally) override;

private:
    template <class Call>
    IoStatus each(Call call);

    std::vector<std::unique_ptr<ReportWriter>> writers_;
};

} // namespace zelk::detail
