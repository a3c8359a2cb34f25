// What GoogleTest's XML and JSON reports are made of: the run gathered into suites and
// tests by the writer both share, the names split as GoogleTest names them, the failed
// checks read back from a test's captured output, and GoogleTest's forms of times.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

#include "report/formats.hpp"
#include "report/gtest_reports.hpp"

namespace zelk::detail {

namespace {

// Used for the timestamps shown in the report. Durations come from the steady clock instead, so
// that setting the system's time during a run does not distort them.
std::int64_t wall_clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// These values have no meaning as a date; only the difference between two of them is used.
std::int64_t steady_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Keeps the last two decimal digits and expects a value that is not negative: 7 gives "07" and 123
// gives "23".
std::string two_digits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

/// The check reports in captured output begin with this, after the thread's name.
constexpr std::string_view kReportStart = ") panicked at ";

/// Where a check report's text ends: the next report or the end of the output.
std::size_t report_end(std::string_view output, std::size_t from) {
    const std::size_t next = output.find("\nthread '", from);
    return next == std::string_view::npos ? output.size() : next;
}

/// "FILE:LINE:COLUMN" as GoogleTest's "FILE:LINE".
std::string without_column(std::string_view location) {
    // The last part is cut only if it is all digits, so "a.cpp:12:5" becomes "a.cpp:12". The
    // location must still have its column: "a.cpp:12" would lose its line number instead.
    const std::size_t colon = location.rfind(':');
    if (colon != std::string_view::npos && colon + 1 < location.size() &&
        location.find_first_not_of("0123456789", colon + 1) == std::string_view::npos) {
        location = location.substr(0, colon);
    }
    // Line 0 is no line: GoogleTest writes such a position as its file alone.
    if (location.size() > 2 && location.substr(location.size() - 2) == ":0") {
        // So "a.cpp:0:0", cut to "a.cpp:0" above, ends as "a.cpp". The size check keeps a bare
        // ":0" from becoming empty.
        location.remove_suffix(2);
    }
    return std::string(location);
}

std::string trimmed_line_feeds(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

} // namespace

// Splits at the first dot, so "S.A.b" gives "S" and "A.b". Both parts are views into the given
// name and are valid only as long as its text is.
std::pair<std::string_view, std::string_view> gtest_suite_and_name(std::string_view full) {
    const std::size_t dot = full.find('.');
    if (dot != std::string_view::npos) {
        return {full.substr(0, dot), full.substr(dot + 1)};
    }
    // Without a dot the last "::" splits, so "a::b::c" gives "a::b" and "c". The position found is
    // applied to the full name, which holds only because the searched text is its beginning. With
    // neither separator the suite is empty.
    const std::size_t colons = before_type_bracket(full).rfind("::");
    if (colons == std::string_view::npos) {
        return {std::string_view{}, full};
    }
    return {full.substr(0, colons), full.substr(colons + 2)};
}

// Each check report in the output becomes one failure: the rest of its first line is the location,
// and the lines up to report_end are the text. The outcome itself is used only when no report was
// found.
std::vector<GtestFailure> gtest_failures(const TestDescriptor& descriptor,
                                         const TestOutcome& outcome, std::string_view output) {
    std::vector<GtestFailure> failures;
    for (std::size_t hit = output.find(kReportStart); hit != std::string_view::npos;) {
        const std::size_t where = hit + kReportStart.size();
        const std::size_t line_end = output.find('\n', where);
        if (line_end == std::string_view::npos) {
            // A report cut off before the end of its first line has no complete location, so
            // reading stops here.
            break;
        }
        std::string_view location = output.substr(where, line_end - where);
        if (!location.empty() && location.back() == ':') {
            // The first line ends with a colon after the column, as in "a.cpp:12:5:". It must go
            // first, or without_column would find no digits after the last colon and leave the
            // column in.
            location.remove_suffix(1);
        }
        const std::size_t end = report_end(output, line_end);
        failures.push_back(
            GtestFailure{without_column(location),
                         trimmed_line_feeds(output.substr(line_end + 1, end - line_end - 1))});
        // The search goes on from the end of this report, so the same words inside its text are
        // not taken for another report.
        hit = output.find(kReportStart, end);
    }
    // A failed test needs at least one entry, since the JSON report shows a failure only through
    // this list. A timeout gets its fixed text even if the outcome has a message, and the location
    // falls back to the test's own declaration.
    if (failures.empty() && outcome.is_failure()) {
        std::string text = outcome.message;
        if (outcome.kind == TestOutcome::Kind::TimedOut) {
            text = "the test ran longer than its time limit";
        } else if (text.empty()) {
            text = "the test failed";
        }
        failures.push_back(GtestFailure{std::string(descriptor.source_path) + ":" +
                                            std::to_string(descriptor.start_line),
                                        std::move(text)});
    }
    return failures;
}

// This adds up the tests' own times, so when tests run at once it can exceed the time that really
// passed.
std::int64_t GtestSuite::duration_ms() const {
    std::int64_t total = 0;
    for (const GtestCase& test : cases) {
        total += test.duration_ms;
    }
    return total;
}

std::string local_time_text(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    // The caller's own struct is filled in, which avoids the buffer std::localtime shares between
    // threads. The two functions take their arguments in opposite order and report failure
    // differently: a nonzero code on Windows, a null pointer elsewhere. Either way the caller gets
    // an empty string.
    std::tm local{};
#if defined(_WIN32)
    if (localtime_s(&local, &seconds) != 0) {
        return {};
    }
#else
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
#endif
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    return std::to_string(local.tm_year + 1900) + "-" + two_digits(local.tm_mon + 1) + "-" +
           two_digits(local.tm_mday) + "T" + two_digits(local.tm_hour) + ":" +
           two_digits(local.tm_min) + ":" + two_digits(local.tm_sec);
}

std::string gtest_timestamp(std::int64_t ms, bool with_millis) {
    std::string text = local_time_text(ms);
    // A time that could not be converted stays empty, so that no lone "Z" or fraction is written.
    if (text.empty()) {
        return text;
    }
    if (!with_millis) {
        return text + "Z";
    }
    // The fraction has three digits: 5 ms gives 0 and "05", so ".005", and 234 ms gives ".234".
    const int millis = static_cast<int>(ms % 1000);
    return text + "." + std::to_string(millis / 100) + two_digits(millis % 100);
}

// Gives whole seconds, with a fraction only if there is one: 2000 gives "2", 1500 gives "1.5".
std::string gtest_seconds(std::int64_t ms) {
    std::string text = std::to_string(ms / 1000);
    const std::int64_t fraction = ms % 1000;
    if (fraction != 0) {
        // Adding 1000 keeps the leading zeros: 50 becomes "1050", then "050", then "05", so the
        // result is "0.05". The loop stops before the string is empty, because a fraction other
        // than 0 has a digit other than 0.
        std::string digits = std::to_string(1000 + fraction).substr(1);
        while (digits.back() == '0') {
            digits.pop_back();
        }
        text += "." + digits;
    }
    return text;
}

GtestReportWriter::GtestReportWriter(std::unique_ptr<OutputStream> output,
                                     const GtestTestOrder& order, GtestPropertyLookup properties,
                                     GtestDocumentText text)
    : output_(std::move(output)), text_(text), order_(order), properties_(properties) {
    // Each test's group: itself, or for a value parameter the first test of its suite
    // and pattern; the ranks follow the groups' first tests, then the program's order.
    std::unordered_map<std::string, std::size_t> group_start;
    // Each pair holds the group's first index and the test's own index.
    std::vector<std::pair<std::size_t, std::size_t>> keys;
    keys.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::size_t group = i;
        if (!order[i].value_param.empty()) {
            const std::string_view name = order[i].name;
            const std::size_t slash = name.rfind('/');
            // The pattern is the name up to its last slash. With "S.A/0", "S.B" and "S.A/1"
            // declared in that order, where the A tests have values, the keys are (0,0), (1,1) and
            // (0,2). Sorted, they rank "S.A/1" second, ahead of "S.B". emplace leaves an existing
            // entry alone, so the group stays at its first test.
            const std::string pattern(name.substr(0, slash == std::string_view::npos ? 0 : slash));
            group = group_start.emplace(pattern, i).first->second;
        }
        keys.emplace_back(group, i);
    }
    std::sort(keys.begin(), keys.end());
    ranks_.reserve(order.size());
    for (std::size_t rank = 0; rank < keys.size(); ++rank) {
        // Maps a name to its rank and its index in the order. If a name occurs twice, the entry
        // with the lower rank stays.
        ranks_.emplace(order[keys[rank].second].name, std::make_pair(rank, keys[rank].second));
    }
}

// Both clocks are read here: one for the report's timestamp, the other for on_run_end to measure
// the run. The announced test count is ignored, because the tests are counted as their results
// arrive.
IoStatus GtestReportWriter::on_run_start(std::uint64_t, std::optional<std::uint64_t> shuffle_seed) {
    document_.random_seed = shuffle_seed;
    document_.start_ms = wall_clock_ms();
    steady_start_ns_ = steady_clock_ns();
    return {};
}

// Finds the suite or appends it, taking the size before the append as the new index. Suites are
// only appended until on_run_end, so an index handed out here stays right for the whole run. The
// suite's start time is that of its first test.
std::size_t GtestReportWriter::suite_index(std::string_view suite, std::int64_t start_ms) {
    const auto [found, added] =
        suites_by_name_.try_emplace(std::string(suite), document_.suites.size());
    if (added) {
        GtestSuite begun;
        begun.name = std::string(suite);
        begun.start_ms = start_ms;
        document_.suites.push_back(std::move(begun));
    }
    return found->second;
}

// Reserves the test's entry before its result is known; it stays unreported until on_test_result
// fills it. Started refers to it by indices, since references would break when the vectors grow.
GtestReportWriter::Started GtestReportWriter::keep_place(std::string_view full,
                                                         std::int64_t start_ms) {
    const std::size_t suite = suite_index(gtest_suite_and_name(full).first, start_ms);
    GtestCase place;
    place.start_ms = start_ms;
    const auto rank = ranks_.find(std::string(full));
    if (rank != ranks_.end()) {
        const GtestTestInfo& declared = order_[rank->second.second];
        place.rank = rank->second.first;
        place.type_param = declared.type_param;
        place.value_param = declared.value_param;
        place.file = declared.file;
        place.line = declared.line;
    } else {
        // Ranks run from 0 to one less than the order's size, so a test the order does not list
        // sorts after those it does.
        place.rank = order_.size();
    }
    document_.suites[suite].cases.push_back(std::move(place));
    return Started{std::string(full), suite, document_.suites[suite].cases.size() - 1,
                   steady_clock_ns()};
}

IoStatus GtestReportWriter::on_test_start(const TestDescriptor& descriptor) {
    running_.push_back(keep_place(descriptor.name.text(), wall_clock_ms()));
    return {};
}

IoStatus GtestReportWriter::on_test_result(const TestDescriptor& descriptor,
                                           const TestOutcome& outcome,
                                           const std::optional<Duration>& exec_time,
                                           std::string_view output, const RunTally&) {
    if (outcome.kind == TestOutcome::Kind::Bench) {
        // A benchmark is not part of the report. If it got a place at its start, that place stays
        // unreported and on_run_end drops it.
        return {};
    }
    const std::string_view full = descriptor.name.text();
    // Results arrive in any order when tests run at once; a result without a start
    // (as a crash reports the tests it cut short) gets its place now.
    std::optional<Started> started;
    // Counts down from the newest start; testing before the decrement keeps the unsigned index
    // from running below 0. The entry is moved out before the erase, and the loop must end there.
    for (std::size_t i = running_.size(); i-- > 0;) {
        if (running_[i].full_name == full) {
            started = std::move(running_[i]);
            running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (!started) {
        started = keep_place(full, wall_clock_ms());
    }
    // These references are taken only after keep_place, whose push_back could otherwise leave them
    // dangling.
    GtestSuite& into = document_.suites[started->suite];
    GtestCase& test = into.cases[started->place];
    test.reported = true;
    test.name = std::string(gtest_suite_and_name(full).second);
    if (test.line == 0) {
        test.file = std::string(descriptor.source_path);
        test.line = descriptor.start_line;
    }
    if (properties_ != nullptr) {
        test.properties = properties_(kGtestTestProperties, full);
    }
    // A given execution time wins: 1 s and 500000000 ns make 1500 ms. Otherwise the time since the
    // start is taken, which is close to 0 for a test that got its place only just now.
    test.duration_ms = exec_time ? static_cast<std::int64_t>(exec_time->secs) * 1000 +
                                       static_cast<std::int64_t>(exec_time->nanos / 1000000)
                                 : (steady_clock_ns() - started->steady_start_ns) / 1000000;
    if (outcome.kind == TestOutcome::Kind::Ignored) {
        // An ignored test counts as disabled if its descriptor says so, and otherwise as skipped
        // while running. Disabled tests are counted for the suite and the run, skipped ones only
        // for the suite.
        if (descriptor.ignore) {
            test.disabled = true;
            test.duration_ms = 0;
            ++into.disabled;
            ++document_.disabled;
        } else {
            test.skipped = true;
            test.skip_reason = std::string(descriptor.ignore_message.value_or(""));
            ++into.skipped;
        }
    } else {
        test.failures = gtest_failures(descriptor, outcome, output);
        // Counted once for each failed test, however many failures its output held.
        if (outcome.is_failure()) {
            ++into.failed;
            ++document_.failed;
        }
    }
    // Disabled and skipped tests are included in this total.
    ++document_.tests;
    return {};
}

// The order of steps matters: unreported tests go first, then empty suites, then the sorting, and
// only then the text. Erasing makes the indices kept in running_ stale, so no result may arrive
// after this.
IoResult<bool> GtestReportWriter::on_run_end(const RunTally& tally) {
    document_.duration_ms = (steady_clock_ns() - steady_start_ns_) / 1000000;
    // Tests started and never reported (the run ended early) are left out.
    for (GtestSuite& suite : document_.suites) {
        std::erase_if(suite.cases, [](const GtestCase& test) { return !test.reported; });
    }
    // Must come before the suites are sorted, as that comparison reads the first test of each
    // suite.
    std::erase_if(document_.suites, [](const GtestSuite& suite) { return suite.cases.empty(); });
    if (properties_ != nullptr) {
        for (GtestSuite& suite : document_.suites) {
            suite.properties = properties_(kGtestSuiteProperties, suite.name);
        }
        document_.properties = properties_(kGtestRunProperties, {});
    }
    // GoogleTest's order: each suite's tests as declared, the suites by their first.
    const auto by_rank = [](const GtestCase& a, const GtestCase& b) { return a.rank < b.rank; };
    for (GtestSuite& suite : document_.suites) {
        // Each suite has to be in order before the suites are compared, so that its first test is
        // the one with the lowest rank. The stable sort leaves unlisted tests, which share one
        // rank, in the order they got their places.
        std::stable_sort(suite.cases.begin(), suite.cases.end(), by_rank);
    }
    std::stable_sort(document_.suites.begin(), document_.suites.end(),
                     [](const GtestSuite& a, const GtestSuite& b) {
                         return a.cases.front().rank < b.cases.front().rank;
                     });
    // The report is written in one piece here; the writer puts nothing out while tests run.
    ZELK_TRY(output_->write_all(text_(document_)));
    ZELK_TRY(output_->flush());
    // Success is decided by the runner's tally, not by the counts gathered for the report.
    return tally.failed == 0;
}

} // namespace zelk::detail
