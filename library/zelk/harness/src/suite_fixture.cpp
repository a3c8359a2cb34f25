// Suite fixtures: one shared object per group of tests, made by the first test of the
// group that runs and destroyed by the last. The run counts beforehand how many tests
// of each group it will start (plan_suite_fixtures); each test takes its place in the
// group before its fixture is made (enter_suite) and leaves it after the fixture is
// gone (leave_suite), and the one that leaves a group with no test running and none
// left to start destroys the object. Which thread runs a test does not matter: the
// group's lock makes the set-up happen once while the others wait for it. A test run
// outside a planned run (a program of its own, a child process per test) finds no
// count and gets a set-up and tear-down of its own.

#include "harness/suite_fixture.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/selection.hpp"
#include "failures/failure_record.hpp"
#include "output/capture.hpp"
#include "zelk/assertions.hpp"
#include "zelk/panic.hpp"

namespace zelk::detail {
namespace {

/// What became of a group's set-up.
enum class SetUp : std::uint8_t { NotRun, Made, Failed, Skipped };

struct SuiteState {
    std::mutex lock;
    void* object = nullptr;
    SetUp set_up = SetUp::NotRun;
    /// The set-up recorded non-fatal failures: each test of the group fails too.
    bool set_up_checks_failed = false;
    /// What the set-up wrote (its report included), written again by the other tests.
    std::string output;
    std::optional<PanicPayload> failure;
    std::string skip_reason;
    /// Tests of the group the run will still start, and tests inside the group now.
    std::size_t planned = 0;
    std::size_t active = 0;
};

struct SuiteStates {
    std::mutex lock;
    std::map<const SuiteGroup*, std::unique_ptr<SuiteState>> groups;
};

SuiteStates& suite_states() {
    // Never destroyed: a test thread may still leave a group while the process ends.
    static SuiteStates* states = new SuiteStates();
    return *states;
}

SuiteState& state_of(const SuiteGroup& group) {
    SuiteStates& states = suite_states();
    std::lock_guard<std::mutex> guard(states.lock);
    std::unique_ptr<SuiteState>& state = states.groups[&group];
    if (!state) {
        state = std::make_unique<SuiteState>();
    }
    return *state;
}

std::string shown_name(const SuiteGroup& group) {
    return readable_type_name(group.type_name());
}

/// Runs a group's set-up or tear-down with `what` as the context of its failures; an
/// exception of the code under test becomes a failure `what failed`, at `where`.
template <class Step>
void run_step(const std::string& what, zelk::SourceLocation where, Step step) {
    try {
        const ContextScope scope(Message() << what);
        step();
    } catch (...) {
        if (current_exception_is_harness_signal()) {
            throw;
        }
        report_check_failure(what + " failed\n threw: " + describe_current_exception(),
                             CheckSeverity::Fatal, where);
    }
}

/// Makes the object on the calling thread. What the set-up writes is captured apart
/// (so the other tests of the group can show it too) and then written where the
/// thread's output goes.
void run_set_up(SuiteState& state, const SuiteGroup& group, zelk::SourceLocation where) {
    CaptureHandle own = set_current_capture(std::make_shared<CaptureBuffer>());
    const std::shared_ptr<FailureRecord> record = current_failure_record();
    const std::size_t failures_before = record ? record->count() : 0;
    state.failure.reset();
    state.skip_reason.clear();
    try {
        run_step("suite set-up of " + shown_name(group), where, [&] {
            state.object = group.make();
            state.set_up = SetUp::Made;
        });
    } catch (const SkipRequest& skip) {
        state.set_up = SetUp::Skipped;
        state.skip_reason = skip.reason();
    } catch (...) {
        state.set_up = SetUp::Failed;
        state.failure = payload_from_current_exception();
    }
    CaptureHandle mine = set_current_capture(std::move(own));
    state.output = mine->take();
    state.set_up_checks_failed = record && record->count() != failures_before;
    print_stderr(state.output);
}

/// Destroys the object on the calling thread, as part of its test: a failure there
/// fails the test (its report is written) without raising.
void run_tear_down(SuiteState& state, const SuiteGroup& group, zelk::SourceLocation where) {
    void* object = std::exchange(state.object, nullptr);
    state.set_up = SetUp::NotRun;
    state.set_up_checks_failed = false;
    state.output.clear();
    state.failure.reset();
    if (object == nullptr) {
        return;
    }
    try {
        run_step("suite tear-down of " + shown_name(group), where, [&] { group.destroy(object); });
    } catch (...) {
        // The report is written; the test fails through its record. With no test
        // running (the end of a run) there is nothing left to fail.
        if (const std::shared_ptr<FailureRecord> record = current_failure_record()) {
            record->mark();
        }
    }
}

/// The test leaves the group; the last one out destroys the object.
void leave_locked(SuiteState& state, const SuiteGroup& group, zelk::SourceLocation where) {
    if (state.active > 0) {
        --state.active;
    }
    if (state.planned > 0) {
        --state.planned;
    }
    if (state.planned == 0 && state.active == 0) {
        run_tear_down(state, group, where);
    }
}

} // namespace

void enter_suite(const SuiteGroup& group, zelk::SourceLocation where) {
    SuiteState& state = state_of(group);
    // Held while the set-up runs: the group's other tests wait for the object.
    std::unique_lock<std::mutex> guard(state.lock);
    ++state.active;
    bool ran_here = false;
    if (state.set_up == SetUp::NotRun) {
        run_set_up(state, group, where);
        ran_here = true;
    }
    if (!ran_here && (state.set_up != SetUp::Made || state.set_up_checks_failed)) {
        // The set-up's output and report once more, in this test's output.
        print_stderr(state.output);
    }
    if (state.set_up == SetUp::Made) {
        if (state.set_up_checks_failed && !ran_here) {
            if (const std::shared_ptr<FailureRecord> record = current_failure_record()) {
                record->mark();
            }
        }
        return;
    }
    const SetUp outcome = state.set_up;
    const std::optional<PanicPayload> failure = state.failure;
    const std::string reason = state.skip_reason;
    leave_locked(state, group, where);
    guard.unlock();
    if (outcome == SetUp::Skipped) {
        throw SkipRequest(reason);
    }
    throw Panic(failure ? *failure : PanicPayload::static_text("suite set-up failed"));
}

void leave_suite(const SuiteGroup& group, zelk::SourceLocation where) noexcept {
    SuiteState& state = state_of(group);
    std::lock_guard<std::mutex> guard(state.lock);
    leave_locked(state, group, where);
}

void* suite_object(const SuiteGroup& group) {
    SuiteState& state = state_of(group);
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.object == nullptr) {
        panic("the suite fixture " + shown_name(group) + " is used outside the tests of its group");
    }
    return state.object;
}

void plan_suite_fixtures(const RunSettings& settings, const std::vector<TestEntry>& entries) {
    if (!settings.run_tests || !registry_has_suite_groups()) {
        return;
    }
    std::map<const SuiteGroup*, std::size_t> counts;
    for (const TestEntry& entry : select_tests(settings, entries)) {
        if (!entry.body.is_test() || entry.descriptor.ignore) {
            continue;
        }
        if (const SuiteGroup* group = suite_group_of_test(entry.body)) {
            ++counts[group];
        }
    }
    for (const auto& [group, count] : counts) {
        SuiteState& state = state_of(*group);
        std::lock_guard<std::mutex> guard(state.lock);
        state.planned = count;
    }
}

void finish_suite_fixtures() {
    SuiteStates& states = suite_states();
    std::lock_guard<std::mutex> guard(states.lock);
    for (auto& [group, state] : states.groups) {
        std::lock_guard<std::mutex> group_guard(state->lock);
        state->planned = 0;
        if (state->active == 0) {
            run_tear_down(*state, *group, zelk::SourceLocation());
        }
    }
}

} // namespace zelk::detail
