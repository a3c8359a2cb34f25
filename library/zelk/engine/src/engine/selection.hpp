#pragma once
/// Which tests run and in which order: selection passes, benchmark conversion,
/// preparation of the work lists and the reproducible shuffle.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/records.hpp"

namespace zelk::detail {

/// Applies the name filters, skip filters, expected-failure exclusion and the
/// ignored selection, then takes the shard of a split run, keeping the incoming
/// relative order.
std::vector<TestEntry> select_tests(const RunSettings& settings, std::vector<TestEntry> entries);

/// Turns benchmark bodies into benchmark-run-as-test bodies.
std::vector<TestEntry> convert_benchmarks(std::vector<TestEntry> entries);

/// A selected entry with its test id.
struct PreparedEntry {
    TestId id = 0;
    TestEntry entry;
};

/// The work lists of a run.
struct PreparedRun {
    std::vector<PreparedEntry> tests;
    std::vector<PreparedEntry> benchmarks;
    std::uint64_t left_out = 0;
};

/// Aligns the labels, numbers the entries and splits them into tests and benchmarks.
/// `handed_in` is the number of entries the run received.
PreparedRun prepare_entries(std::vector<TestEntry> selected, std::uint64_t handed_in);

/// The given seed, else (when shuffling) the current system time in nanoseconds.
std::optional<std::uint64_t> shuffle_seed(const RunSettings& settings);

/// The names hash that seeds the per-position hashes of the shuffle.
std::uint64_t shuffle_names_hash(const std::vector<PreparedEntry>& list);

/// Reorders the list reproducibly from the seed.
void shuffle_entries(std::uint64_t seed, std::vector<PreparedEntry>& list);

} // namespace zelk::detail
