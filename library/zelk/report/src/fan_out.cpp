// The fan-out writer: every event to each writer in turn, up to the first error.

#include "report/fan_out.hpp"

#include <utility>

namespace zelk::detail {

void FanOutWriter::add(std::unique_ptr<ReportWriter> writer) {
    if (writer) {
        writers_.push_back(std::move(writer));
    }
}

template <class Call>
IoStatus FanOutWriter::each(Call call) {
    for (const std::unique_ptr<ReportWriter>& writer : writers_) {
        ZELK_TRY(call(*writer));
    }
    return {};
}

IoStatus FanOutWriter::on_discovery_start() {
    return each([](ReportWriter& w) { return w.on_discovery_start(); });
}

IoStatus FanOutWriter::on_test_discovered(const TestDescriptor& descriptor,
                                          std::string_view kind_word) {
    return each([&](ReportWriter& w) { return w.on_test_discovered(descriptor, kind_word); });
}

IoStatus FanOutWriter::on_discovery_end(const DiscoveryTally& tally) {
    return each([&](ReportWriter& w) { return w.on_discovery_end(tally); });
}

IoStatus FanOutWriter::on_run_start(std::uint64_t test_count,
                                    std::optional<std::uint64_t> shuffle_seed) {
    return each([&](ReportWriter& w) { return w.on_run_start(test_count, shuffle_seed); });
}

IoStatus FanOutWriter::on_test_start(const TestDescriptor& descriptor) {
    return each([&](ReportWriter& w) { return w.on_test_start(descriptor); });
}

IoStatus FanOutWriter::on_test_timeout(const TestDescriptor& descriptor) {
    return each([&](ReportWriter& w) { return w.on_test_timeout(descriptor); });
}

IoStatus FanOutWriter::on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                                      const std::optional<Duration>& exec_time,
                                      std::string_view output, const RunTally& tally) {
    return each([&](ReportWriter& w) {
        return w.on_test_result(descriptor, outcome, exec_time, output, tally);
    });
}

IoResult<bool> FanOutWriter::on_run_end(const RunTally& tally) {
    bool success = true;
    for (const std::unique_ptr<ReportWriter>& writer : writers_) {
        IoResult<bool> ended = writer->on_run_end(tally);
        if (!ended) {
            return std::move(ended).error();
        }
        success = success && ended.value();
    }
    return success;
}

} // namespace zelk::detail
