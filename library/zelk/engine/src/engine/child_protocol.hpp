#pragma once
/// The record a test's child process sends its parent in the process-per-test mode:
/// the outcome, the captured output, the failure text and the time, in one frame with
/// a length and a checksum, so that a record cut short or damaged on its way is told
/// apart from a result.

#include <cstddef>
#include <cstdint>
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

namespace zelk::detail {

/// How a worker's run ended, as its last frame tells the supervisor.
struct WorkerRunEnd {
    /// Fail-fast, a crash report or a test that ended the process stopped the run.
    bool stopped_early = false;
    /// The worker reported a crash and is about to end by its signal.
    bool crashed = false;
    /// A test ended the worker's process: the worker's exit is on its way.
    bool ending = false;
    /// The run itself failed in the worker (a panic of the harness, whose report the
    /// worker wrote): the run ends there, its reports unfinished, as in one process.
    bool panicked = false;
};

/// One frame a worker process sends its supervisor (a supervised run,
/// harness/supervisor.hpp): a run event as the scheduler delivered it, with its test
/// named by its id among the selected tests (both processes select alike); the bytes
/// the worker's standard output took; a wait of the scheduler, where the supervisor
/// writes out its held report; the run's end.
struct WorkerFrame {
    enum class Kind : std::uint8_t {
        Filtered = 'F',
        FilteredOut = 'O',
        Wait = 'W',
        Timeout = 'T',
        Result = 'R',
        Output = 'S',
        Idle = 'I',
        End = 'E',
    };
    Kind kind = Kind::Idle;
    /// The count of Filtered and FilteredOut; the test's id of Wait, Timeout and Result.
    std::uint64_t number = 0;
    /// Filtered's shuffle seed.
    std::optional<std::uint64_t> seed{};
    /// Result's outcome, time and captured output (no descriptor), or Output's bytes in
    /// `result.output`.
    FinishedTest result{};
    /// Result's skip reason, when the test skipped itself with one (the descriptor's
    /// ignore message at the worker's end).
    std::optional<std::string> skip_reason{};
    WorkerRunEnd end{};
};

/// Appends a run event's frame: `Filtered`, `FilteredOut`, `Wait`, `Timeout` or `Result`
/// (the event's test by `id`; a result's own id).
void append_wait_frame(std::string& out, WorkerFrame::Kind kind, std::uint64_t number);
void append_filtered_frame(std::string& out, std::uint64_t count,
                           std::optional<std::uint64_t> seed);
void append_result_frame(std::string& out, const FinishedTest& result);
void append_output_frame(std::string& out, std::string_view bytes);
void append_end_frame(std::string& out, const WorkerRunEnd& end);
void append_idle_frame(std::string& out);

/// Takes the worker's bytes as they come and hands out each whole frame.
class WorkerFrameReader {
public:
    void feed(std::string_view bytes);
    /// The next whole frame into `frame` (true), nothing yet (false), or what is wrong
    /// with the bytes.
    Expected<bool, std::string> next(WorkerFrame& frame);
    /// Bytes of a frame not yet whole.
    std::size_t pending() const { return bytes_.size() - read_; }

private:
    std::string bytes_;
    std::size_t read_ = 0;
};

} // namespace zelk::detail
