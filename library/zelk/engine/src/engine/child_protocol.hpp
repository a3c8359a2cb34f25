#pragma once
/// The record a test's child process sends its parent in the process-per-test mode:
/// the outcome, the captured output, the failure text and the time, in one frame with
/// a length and a checksum, so that a record cut short or damaged on its way is told
/// apart from a result.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "base/records.hpp"

namespace zelk::detail {

/// The environment variable that names the writing end of the result pipe in a child.
inline constexpr const char* kResultPipeVariable = "ZELK_INTERNAL_RESULT_PIPE";

/// The environment variable through which the parent tells a child where its test is
/// among the program's registered tests, so that the child need not build the whole
/// registry to find it (harness/registry_place.hpp). Checked by the child against the
/// name its command line asks for.
inline constexpr const char* kTestPlaceVariable = "ZELK_INTERNAL_TEST_PLACE";

/// What a child reports of its one test.
struct ChildResult {
    /// Any kind but Bench (benchmarks run in the parent).
    TestOutcome outcome{};
    std::optional<Duration> exec_time{};
    std::string output{};
    /// The reason a test gave when it skipped itself at run time (ZELK_SKIP).
    std::optional<std::string> skip_reason{};
};

/// The bytes of one record.
std::string encode_child_result(const ChildResult& result);

/// Collects what a child wrote and reads the record from it at the end.
class ChildResultReader {
public:
    void feed(std::string_view bytes) { bytes_.append(bytes); }

    /// How many bytes came.
    std::size_t size() const { return bytes_.size(); }

    /// Once the child's end of the pipe is closed: nothing when it wrote nothing, the
    /// record when exactly one whole and intact record came, else what is wrong with
    /// the bytes, in words.
    Expected<std::optional<ChildResult>, std::string> finish() const;

private:
    std::string bytes_;
};

} // namespace zelk::detail
