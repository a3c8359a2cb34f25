#pragma once
/// The report-writer interface that every format implements, and the tallies of a
/// run and of a listing that the writers read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/io.hpp"
#include "base/records.hpp"

namespace zelk::detail {

/// A finished test kept by the tally: a copy of its descriptor and its captured output.
struct TallyEntry {
    TestDescriptor descriptor;
    std::string output;
};

/// The run's counters and lists (see apply_event in report/tally.hpp).
struct RunTally {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t ignored = 0;
    std::uint64_t filtered_out = 0;
    std::uint64_t measured = 0;
    std::optional<Duration> exec_time{};
    /// The passed tests, kept only with show_output (their section is all that reads
    /// them).
    std::vector<TallyEntry> successes{};
    std::vector<TallyEntry> failures{};
    std::vector<TallyEntry> time_limit_failures{};
    std::vector<TallyEntry> ignored_tests{};
    bool show_output = false;

    std::uint64_t current_test_count() const { return passed + failed + ignored + measured; }
};

/// The listing's counters.
struct DiscoveryTally {
    std::uint64_t tests = 0;
    std::uint64_t benchmarks = 0;
    std::uint64_t ignored = 0;
};

/// One report format. Every operation returns success or an I/O error.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    virtual IoStatus on_discovery_start() = 0;
    /// `kind_word` is "test" or "benchmark".
    virtual IoStatus on_test_discovered(const TestDescriptor& descriptor,
                                        std::string_view kind_word) = 0;
    virtual IoStatus on_discovery_end(const DiscoveryTally& tally) = 0;
    virtual IoStatus on_run_start(std::uint64_t test_count,
                                  std::optional<std::uint64_t> shuffle_seed) = 0;
    virtual IoStatus on_test_start(const TestDescriptor& descriptor) = 0;
    virtual IoStatus on_test_timeout(const TestDescriptor& descriptor) = 0;
    virtual IoStatus on_test_result(const TestDescriptor& descriptor, const TestOutcome& outcome,
                                    const std::optional<Duration>& exec_time,
                                    std::string_view output, const RunTally& tally) = 0;
    /// Writes the final report; true when no test failed.
    virtual IoResult<bool> on_run_end(const RunTally& tally) = 0;
};

} // namespace zelk::detail
