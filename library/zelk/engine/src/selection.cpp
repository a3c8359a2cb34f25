/*
 * Decides which tests a run executes and in what order. Entries are first narrowed by name, panic
 * expectation, ignore flag and shard, then numbered and split into tests and benchmarks by the
 * kind of their body, so convert_benchmarks has an effect on that split only when it runs before
 * prepare_entries. Shuffling works on prepared entries, which keep the ids they were given before
 * it.
 */
#include "engine/selection.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "engine/shard.hpp"
#include "engine/siphash.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {

namespace {

// Without `exact` a filter matches anywhere in the name: "io" picks both "io::read" and "ratio".
bool matches(std::string_view name, const std::string& filter, bool exact) {
    return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

// False for an empty list, so select_tests must check for filters first, or a run without them
// would lose every entry.
bool any_match(std::string_view name, const std::vector<std::string>& filters, bool exact) {
    return std::any_of(filters.begin(), filters.end(),
                       [&](const std::string& f) { return matches(name, f, exact); });
}

template <class Keep>
void retain(std::vector<TestEntry>& entries, Keep keep) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const TestEntry& e) { return !keep(e); }),
                  entries.end());
}

} // namespace

// The shard is taken last, so shards divide what the other settings leave; runs meant to
// complement each other need the same settings. An entry matched by both a filter and a skip is
// dropped.
std::vector<TestEntry> select_tests(const RunSettings& settings, std::vector<TestEntry> entries) {
    if (!settings.filters.empty()) {
        retain(entries, [&](const TestEntry& e) {
            return any_match(e.descriptor.name.text(), settings.filters, settings.exact_match);
        });
    }
    if (!settings.skip.empty()) {
        retain(entries, [&](const TestEntry& e) {
            return !any_match(e.descriptor.name.text(), settings.skip, settings.exact_match);
        });
    }
    if (settings.exclude_should_panic) {
        retain(entries, [](const TestEntry& e) {
            return e.descriptor.panic_expectation.kind == PanicExpectation::Kind::None;
        });
    }
    switch (settings.ignored_selection) {
    case IgnoredSelection::Include:
        for (TestEntry& e : entries) {
            // A set flag would make the worker report the test as ignored instead of running it.
            e.descriptor.ignore = false;
        }
        break;
    case IgnoredSelection::Only:
        // Must come before the flags are cleared, since it selects by them.
        retain(entries, [](const TestEntry& e) { return e.descriptor.ignore; });
        for (TestEntry& e : entries) {
            e.descriptor.ignore = false;
        }
        break;
    // Ignored entries stay in the list with their flag set, so they are still reported.
    case IgnoredSelection::Exclude:
        break;
    }
    if (settings.shard) {
        entries = take_shard(*settings.shard, std::move(entries));
    }
    return entries;
}

std::vector<TestEntry> convert_benchmarks(std::vector<TestEntry> entries) {
    for (TestEntry& e : entries) {
        if (e.body.kind == TestBody::Kind::StaticBenchFn) {
            e.body = TestBody::bench_as_test(e.body.bench_fn);
        }
    }
    return entries;
}

// `handed_in` is the count before selection: 10 handed in and 7 selected give 3 left out. It must
// not be below the selected count, as the unsigned subtraction would wrap.
PreparedRun prepare_entries(std::vector<TestEntry> selected, std::uint64_t handed_in) {
    PreparedRun run;
    // Nearly every entry is a test: one allocation instead of a list that doubles.
    run.tests.reserve(selected.size());
    // One sequence for both lists, so ids within either list can have gaps.
    TestId next_id = 0;
    for (TestEntry& e : selected) {
        LabelPadding padding = e.body.padding();
        e.descriptor.name = std::move(e.descriptor.name).with_padding(padding);
        PreparedEntry prepared{next_id++, std::move(e)};
        // Asked of `prepared`, because `e` has been moved from by now.
        if (prepared.entry.body.kind == TestBody::Kind::StaticBenchFn) {
            run.benchmarks.push_back(std::move(prepared));
        } else {
            run.tests.push_back(std::move(prepared));
        }
    }
    run.left_out = handed_in - (run.tests.size() + run.benchmarks.size());
    return run;
}

// An explicit seed wins even when `shuffle` is off; no value means the order is kept.
std::optional<std::uint64_t> shuffle_seed(const RunSettings& settings) {
    if (settings.shuffle_seed) {
        return settings.shuffle_seed;
    }
    if (!settings.shuffle) {
        return std::nullopt;
    }
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A negative count would turn into a huge seed in the cast below.
    if (nanos < 0) {
        panic("Failed to get system time: the system clock reads " + std::to_string(-nanos) +
              " ns before 1970-01-01T00:00:00Z");
    }
    return static_cast<std::uint64_t>(nanos);
}

// Depends on the names, their padding and their order.
std::uint64_t shuffle_names_hash(const std::vector<PreparedEntry>& list) {
    SipHasher h = SipHasher::sip13_zero_key();
    h.write_u64_le(list.size());
    for (const PreparedEntry& p : list) {
        const TestLabel& name = p.entry.descriptor.name;
        h.write_u64_le(static_cast<std::uint64_t>(TestLabel::Form::Padded));
        h.write(name.text());
        // Ends the name, so that "ab", "c" and "a", "bc" feed different bytes.
        h.write_u8(0xff);
        h.write_u64_le(static_cast<std::uint64_t>(name.padding()));
    }
    return h.finish();
}

// A Fisher-Yates shuffle: the same seed and list give the same order. The names are hashed before
// the first swap, since swaps would change the hash.
void shuffle_entries(std::uint64_t seed, std::vector<PreparedEntry>& list) {
    const std::uint64_t names_hash = shuffle_names_hash(list);
    const std::size_t n = list.size();
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < n; ++i) {
        SipHasher h = SipHasher::sip13_zero_key();
        h.write_u64_le(state);
        h.write_u64_le(names_hash);
        state = h.finish();
        // Picks from the positions not yet settled: with n = 5 and i = 2, j is 2, 3 or 4. The
        // divisor is at least 1.
        std::size_t j = i + static_cast<std::size_t>(state % (n - i));
        std::swap(list[i], list[j]);
    }
}

} // namespace zelk::detail
