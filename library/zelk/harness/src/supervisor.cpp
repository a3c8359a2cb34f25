// The supervisor of a run and its worker's side of the pipe between them.

#include "harness/supervisor.hpp"

#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>
#include <variant>

#include "engine/child_protocol.hpp"
#include "engine/run_test.hpp"
#include "engine/selection.hpp"
#include "platform/child_process.hpp"
#include "platform/worker_process.hpp"

namespace zelk::detail {

namespace {

/// The frames leave when this much is waiting, whatever the scheduler does.
constexpr std::size_t kSendThreshold = std::size_t{64} * 1024;

/// How long the supervisor waits, after a stop request, for the worker to end by the
/// same request (sent to the process group, it reaches both) before it hands it on.
constexpr std::chrono::milliseconds kStopGrace{1000};

} // namespace

WorkerEventSender::WorkerEventSender(platform::FileHandle events, bool at_once)
    : events_(std::move(events)), owner_(std::this_thread::get_id()), at_once_(at_once) {
    buffer_.reserve(kSendThreshold + 4096);
}

IoStatus WorkerEventSender::send() {
    if (buffer_.empty()) {
        return {};
    }
    std::lock_guard lock(write_mutex_);
    IoStatus sent = platform::write_result_pipe(events_.get(), buffer_);
    buffer_.clear();
    return sent;
}

IoStatus WorkerEventSender::on_event(RunEvent&& event) {
    // What the test printed outside its capture comes before its result.
    if (std::holds_alternative<ResultEvent>(event)) {
        (void)flush_held_output_if_any();
    }
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, FilteredEvent>) {
                append_filtered_frame(buffer_, e.count, e.seed);
            } else if constexpr (std::is_same_v<E, FilteredOutEvent>) {
                append_wait_frame(buffer_, WorkerFrame::Kind::FilteredOut, e.count);
            } else if constexpr (std::is_same_v<E, WaitEvent>) {
                append_wait_frame(buffer_, WorkerFrame::Kind::Wait, e.id);
            } else if constexpr (std::is_same_v<E, TimeoutEvent>) {
                append_wait_frame(buffer_, WorkerFrame::Kind::Timeout, e.id);
            } else {
                append_result_frame(buffer_, e.finished);
            }
        },
        event);
    return at_once_ || buffer_.size() >= kSendThreshold ? send() : IoStatus{};
}

IoStatus WorkerEventSender::on_idle() {
    (void)flush_held_output_if_any();
    append_idle_frame(buffer_);
    return send();
}

IoStatus WorkerEventSender::write_all(std::string_view bytes) {
    if (std::this_thread::get_id() == owner_) {
        // The scheduler's own thread: after the frames before it.
        append_output_frame(buffer_, bytes);
        return send();
    }
    // Any other thread (a test's, with capture off): at once, in a frame of its own.
    // The frames the scheduler holds are of events before this write or beside it.
    std::string frame;
    append_output_frame(frame, bytes);
    std::lock_guard lock(write_mutex_);
    return platform::write_result_pipe(events_.get(), frame);
}

IoStatus WorkerEventSender::end(const WorkerRunEnd& end) {
    (void)flush_held_output_if_any();
    if (!platform::worker_events_intact(events_)) {
        return IoError::custom(IoErrorKind::Other, "the pipe to the supervisor was closed");
    }
    append_end_frame(buffer_, end);
    return send();
}

namespace {

using Clock = std::chrono::steady_clock;

/// What the supervisor knows of each selected test.
enum class TestState : std::uint8_t { NotStarted, Started, Reported };

/// The words for the tests a worker was running when it died: `single` for the one test
/// that ran then (the culprit), else those every running test gets.
struct DeathWords {
    std::string single;
    std::string several;
};

DeathWords death_words(const platform::WorkerEnd& end) {
    switch (end.kind) {
    case platform::WorkerEnd::Kind::Signalled: {
        const std::string fault =
            platform::describe_child_crash(platform::ChildEnd{end.value, 0}).value_or("a signal");
        return {"the test crashed: " + fault,
                "not finished: the process running the tests crashed: " + fault};
    }
    case platform::WorkerEnd::Kind::Replaced:
        return {"the test replaced the process (exec)",
                "not finished: a test replaced the process running the tests (exec)"};
    case platform::WorkerEnd::Kind::Abandoned:
        return {"the test closed the harness's pipe to the report",
                "not finished: a test closed the harness's pipe to the report"};
    case platform::WorkerEnd::Kind::Exited:
        break;
    }
    if (end.value == kWorkerLostPipeStatus) {
        return {"the test closed the harness's pipe to the report",
                "not finished: a test closed the harness's pipe to the report"};
    }
    const std::string status = std::to_string(end.value);
    return {"the test ended the process (exit status " + status + ")",
            "not finished: a test ended the process running the tests (exit status " + status +
                ")"};
}

class Supervisor {
public:
    Supervisor(const RunPlan& plan, RunEventHandler& handler, bool console_output)
        : plan_(plan), handler_(handler), console_output_(console_output) {}

    /// The selected tests as the worker's scheduler numbers them.
    void learn_tests(std::vector<TestEntry> entries) {
        const std::uint64_t handed_in = entries.size();
        std::vector<TestEntry> selected = select_tests(plan_.settings, std::move(entries));
        if (!plan_.settings.run_benchmarks) {
            selected = convert_benchmarks(std::move(selected));
        }
        prepared_ = prepare_entries(std::move(selected), handed_in);
        by_id_.assign(prepared_.tests.size() + prepared_.benchmarks.size(), nullptr);
        for (std::vector<PreparedEntry>* list : {&prepared_.tests, &prepared_.benchmarks}) {
            for (PreparedEntry& p : *list) {
                if (p.id < by_id_.size()) {
                    by_id_[p.id] = &p;
                }
            }
        }
        state_.assign(by_id_.size(), TestState::NotStarted);
    }

    /// Reads one worker's frames to the pipe's end and hands the events on.
    IoResult<bool> read_worker(const platform::FileHandle& events, int pid, WorkerRunEnd& end) {
        WorkerFrameReader reader;
        WorkerFrame frame;
        std::string chunk(std::size_t{64} * 1024, '\0');
        bool ended = false;
        int stop = 0;
        bool stop_handed_on = false;
        Clock::time_point stop_at{};
        while (true) {
            if (const int noted = platform::take_stop_request(); noted != 0 && stop == 0) {
                stop = noted;
                stop_at = Clock::now();
            }
            if (stop != 0 && !stop_handed_on && !ended) {
                if (Clock::now() - stop_at >= kStopGrace) {
                    platform::signal_worker(pid, stop);
                    stop_handed_on = true;
                } else if (!platform::wait_for_worker_events(events, 50)) {
                    continue;
                }
            }
            IoResult<std::size_t> got =
                platform::read_worker_events(events, chunk.data(), chunk.size());
            if (!got) {
                if (got.error().kind == IoErrorKind::Interrupted) {
                    continue;
                }
                break;
            }
            if (got.value() == 0) {
                break;
            }
            reader.feed(std::string_view(chunk.data(), got.value()));
            while (true) {
                Expected<bool, std::string> next = reader.next(frame);
                if (!next || !next.value()) {
                    break;
                }
                if (frame.kind == WorkerFrame::Kind::End) {
                    ended = true;
                    end = frame.end;
                    continue;
                }
                if (IoStatus st = apply(frame); !st) {
                    platform::signal_worker(pid, 9);
                    (void)platform::collect_worker(pid);
                    return std::move(st).error();
                }
            }
        }
        return ended;
    }

    std::optional<IoResult<SupervisedEnd>> run(std::vector<TestEntry>& entries,
                                               SupervisedWorker& worker) {
        // The seed is chosen here, so a new worker runs the rest in the same order.
        RunPlan plan = plan_;
        seed_ = shuffle_seed(plan.settings);
        plan.settings.shuffle_seed = seed_;
        std::optional<platform::WorkerSide> side = platform::fork_worker();
        if (!side) {
            return std::nullopt;
        }
        if (side->in_worker) {
            worker.run(std::move(side->events), plan, std::move(entries));
        }
        learn_tests(std::move(entries));
        platform::note_stop_requests_in_supervisor();
        SupervisedEnd outcome;
        int pid = side->pid;
        platform::FileHandle events = std::move(side->events);
        while (true) {
            WorkerRunEnd end;
            const std::size_t reported_before = reported_;
            IoResult<bool> ended = read_worker(events, pid, end);
            if (!ended) {
                return IoResult<SupervisedEnd>(std::move(ended).error());
            }
            const platform::WorkerEnd how = platform::collect_worker(pid);
            if (ended.value()) {
                outcome.stopped_early = outcome.stopped_early || end.stopped_early;
                outcome.panicked = end.panicked;
                if (end.crashed && how.kind == platform::WorkerEnd::Kind::Signalled) {
                    outcome.crash_signal = how.value;
                }
                return IoResult<SupervisedEnd>(outcome);
            }
            outcome.worker_died = true;
            IoResult<bool> failed = fail_running(how, reported_ > reported_before);
            if (!failed) {
                return IoResult<SupervisedEnd>(std::move(failed).error());
            }
            if (failed.value() && plan_.settings.fail_fast) {
                outcome.stopped_early = true;
                return IoResult<SupervisedEnd>(outcome);
            }
            std::vector<TestEntry> rest = remaining_entries();
            if (rest.empty()) {
                return IoResult<SupervisedEnd>(outcome);
            }
            RunPlan next = plan_;
            next.settings.filters.clear();
            next.settings.skip.clear();
            next.settings.exclude_should_panic = false;
            next.settings.ignored_selection = IgnoredSelection::Exclude;
            next.settings.shard.reset();
            next.settings.shuffle = false;
            next.settings.shuffle_seed.reset();
            std::optional<platform::WorkerSide> again = platform::fork_worker();
            if (!again) {
                return IoResult<SupervisedEnd>(
                    IoError::custom(IoErrorKind::Other, "failed to start a new test process"));
            }
            if (again->in_worker) {
                worker.run(std::move(again->events), next, std::move(rest));
            }
            pid = again->pid;
            events = std::move(again->events);
            ++generation_;
        }
    }

private:
    /// The supervisor's id of a test the current worker numbered `number`.
    std::optional<TestId> id_of(std::uint64_t number) const {
        const std::uint64_t id =
            generation_ == 0 ? number : (number < remap_.size() ? remap_[number] : by_id_.size());
        if (id >= by_id_.size() || by_id_[id] == nullptr) {
            return std::nullopt;
        }
        return id;
    }

    IoStatus apply(WorkerFrame& frame) {
        switch (frame.kind) {
        case WorkerFrame::Kind::Filtered:
            if (generation_ > 0) {
                return {};
            }
            return handler_.on_event(FilteredEvent{frame.number, frame.seed});
        case WorkerFrame::Kind::FilteredOut:
            if (generation_ > 0) {
                return {};
            }
            return handler_.on_event(FilteredOutEvent{frame.number});
        case WorkerFrame::Kind::Wait:
        case WorkerFrame::Kind::Timeout: {
            const std::optional<TestId> id = id_of(frame.number);
            if (!id) {
                return {};
            }
            const TestDescriptor& descriptor = by_id_[*id]->entry.descriptor;
            if (frame.kind == WorkerFrame::Kind::Timeout) {
                return handler_.on_event(TimeoutEvent{descriptor, *id});
            }
            state_[*id] = TestState::Started;
            return handler_.on_event(WaitEvent{descriptor, *id});
        }
        case WorkerFrame::Kind::Result: {
            const std::optional<TestId> id = id_of(frame.number);
            if (!id || state_[*id] == TestState::Reported) {
                return {};
            }
            state_[*id] = TestState::Reported;
            ++reported_;
            frame.result.id = *id;
            frame.result.descriptor = by_id_[*id]->entry.descriptor;
            if (frame.skip_reason) {
                frame.result.descriptor.ignore_message =
                    keep_for_the_run(std::move(*frame.skip_reason));
            }
            return handler_.on_event(
                RunEvent(std::in_place_type<ResultEvent>, std::move(frame.result)));
        }
        case WorkerFrame::Kind::Output: {
            OutputStream& stream = console_output_ ? stdout_stream() : stderr_stream();
            // A failed write of what a test printed is the test's, as it would be
            // without the harness; the report's own writes tell of a broken stream.
            (void)stream.write_all(frame.result.output);
            return {};
        }
        case WorkerFrame::Kind::Idle:
            return handler_.on_idle();
        case WorkerFrame::Kind::End:
            break;
        }
        return {};
    }

    /// The tests that were running when the worker died fail with its cause. When none
    /// was known to run and the worker reported nothing either, the first test not yet
    /// reported is taken to be the culprit, so that every new worker gets further.
    /// Returns whether a test failed.
    IoResult<bool> fail_running(const platform::WorkerEnd& how, bool progressed) {
        const DeathWords words = death_words(how);
        std::vector<TestId> running;
        for (TestId id = 0; id < state_.size(); ++id) {
            if (state_[id] == TestState::Started) {
                running.push_back(id);
            }
        }
        if (running.empty() && !progressed) {
            for (TestId id : run_order()) {
                if (state_[id] == TestState::NotStarted) {
                    ZELK_TRY(handler_.on_event(WaitEvent{by_id_[id]->entry.descriptor, id}));
                    running.push_back(id);
                    break;
                }
            }
        }
        for (TestId id : running) {
            FinishedTest failed;
            failed.id = id;
            failed.descriptor = by_id_[id]->entry.descriptor;
            failed.outcome = TestOutcome::failed_with_message(running.size() == 1 ? words.single
                                                                                  : words.several);
            state_[id] = TestState::Reported;
            ++reported_;
            ZELK_TRY(
                handler_.on_event(RunEvent(std::in_place_type<ResultEvent>, std::move(failed))));
        }
        ZELK_TRY(handler_.on_idle());
        return !running.empty();
    }

    /// The ids in the order the first worker ran them: the tests (shuffled with the
    /// run's seed), then the benchmarks.
    std::vector<TestId> run_order() const {
        std::vector<PreparedEntry> tests;
        tests.reserve(prepared_.tests.size());
        for (const PreparedEntry& p : prepared_.tests) {
            tests.push_back(PreparedEntry{p.id, TestEntry{}});
            tests.back().entry.descriptor.name = p.entry.descriptor.name;
        }
        if (seed_) {
            shuffle_entries(*seed_, tests);
        }
        std::vector<TestId> order;
        order.reserve(by_id_.size());
        for (const PreparedEntry& p : tests) {
            order.push_back(p.id);
        }
        for (const PreparedEntry& p : prepared_.benchmarks) {
            order.push_back(p.id);
        }
        return order;
    }

    /// What a new worker runs: the tests not started yet, in the run's order, numbered
    /// from 0 in the new worker (remap_ gives the supervisor's ids back).
    std::vector<TestEntry> remaining_entries() {
        remap_.clear();
        std::vector<TestEntry> rest;
        for (TestId id : run_order()) {
            if (state_[id] == TestState::NotStarted) {
                remap_.push_back(id);
                rest.push_back(by_id_[id]->entry);
            }
        }
        return rest;
    }

    const RunPlan& plan_;
    RunEventHandler& handler_;
    bool console_output_;
    PreparedRun prepared_;
    std::vector<const PreparedEntry*> by_id_;
    std::vector<TestState> state_;
    std::vector<TestId> remap_;
    std::optional<std::uint64_t> seed_;
    std::size_t generation_ = 0;
    std::size_t reported_ = 0;
};

} // namespace

std::optional<IoResult<SupervisedEnd>>
supervise_run(const RunPlan& plan, std::vector<TestEntry>& entries, RunEventHandler& handler,
              SupervisedWorker& worker, bool console_output) {
    Supervisor supervisor(plan, handler, console_output);
    return supervisor.run(entries, worker);
}

} // namespace zelk::detail
