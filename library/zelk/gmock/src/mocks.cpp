// The parts of the mocks that do not depend on a function's type: cardinalities,
// the expectations' bookkeeping, sequences, the registry of mock objects (their
// verification and their reactions to uninteresting calls) and the messages.

#include <climits>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "zelk/thread.hpp"
#include "gmock/gmock.h"

namespace testing {

// ---------------------------------------------------------------------------------
// Cardinalities.

namespace {

/// "once", "twice", "3 times".
std::string format_times(int n) {
    if (n == 1) {
        return "once";
    }
    if (n == 2) {
        return "twice";
    }
    return std::to_string(n) + " times";
}

class BetweenCardinality final : public CardinalityInterface {
public:
    // Bad bounds are reported as a test failure, but the object still gets a usable range: a
    // negative min becomes 0, and a max below min_ becomes min_. Between(5, 2) thus acts as
    // exactly 5. max_ is computed from min_, so min_ must stay declared first. The messages test
    // the raw arguments.
    BetweenCardinality(int min, int max) : min_(min < 0 ? 0 : min), max_(max >= min_ ? max : min_) {
        std::stringstream ss;
        if (min < 0) {
            ss << "The invocation lower bound must be >= 0, but is actually " << min << ".";
        } else if (max < 0) {
            ss << "The invocation upper bound must be >= 0, but is actually " << max << ".";
        } else if (min > max) {
            ss << "The invocation upper bound (" << max
               << ") must be >= the invocation lower bound (" << min << ").";
        }
        if (!ss.str().empty()) {
            internal::Expect(false, __FILE__, __LINE__, ss.str());
        }
    }
    int ConservativeLowerBound() const override { return min_; }
    int ConservativeUpperBound() const override { return max_; }
    bool IsSatisfiedByCallCount(int call_count) const override {
        return min_ <= call_count && call_count <= max_;
    }
    // Saturated means that no further call fits, so it also holds beyond the maximum, where
    // IsSatisfiedByCallCount is already false. For Between(1, 3), 2 calls satisfy, 3 satisfy and
    // saturate, and 4 only saturate.
    bool IsSaturatedByCallCount(int call_count) const override { return call_count >= max_; }
    void DescribeTo(std::ostream* os) const override {
        if (min_ == 0) {
            if (max_ == 0) {
                *os << "never called";
            } else if (max_ == INT_MAX) {
                *os << "called any number of times";
            } else {
                *os << "called at most " << format_times(max_);
            }
        } else if (min_ == max_) {
            *os << "called " << format_times(min_);
        } else if (max_ == INT_MAX) {
            *os << "called at least " << format_times(min_);
        } else {
            *os << "called between " << min_ << " and " << max_ << " times";
        }
    }

private:
    int min_;
    int max_;
};

} // namespace

void Cardinality::DescribeActualCallCountTo(int actual_call_count, std::ostream* os) {
    if (actual_call_count > 0) {
        *os << "called " << format_times(actual_call_count);
    } else {
        *os << "never called";
    }
}

// INT_MAX stands for "no upper limit"; DescribeTo recognises it and leaves the number out of the
// text.
Cardinality AtLeast(int n) {
    return Between(n, INT_MAX);
}
Cardinality AtMost(int n) {
    return Between(0, n);
}
Cardinality AnyNumber() {
    return AtLeast(0);
}
Cardinality Between(int min, int max) {
    return Cardinality(new BetweenCardinality(min, max));
}
Cardinality Exactly(int n) {
    return Between(n, n);
}

namespace internal {

// ---------------------------------------------------------------------------------
// Messages.

[[noreturn]] void no_default_value(const std::string& type) {
    throw std::runtime_error("DefaultValue<T>::Get() has no value to return for " + type);
}

// Recursive, because a thread that holds it may come to code that locks it again, for instance
// when clearing expectations destroys an action that owns another mock. A function-local static
// exists from its first use, so mocks built during static initialization can lock it.
std::recursive_mutex& gmock_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// A negative line means that no line is known: a null file with -1 gives "unknown file:", while
// "a.cpp" with 12 gives "a.cpp:12:".
std::string FormatFileLocation(const char* file, int line) {
    const std::string where = file == nullptr ? "unknown file" : file;
    if (line < 0) {
        return where + ":";
    }
    return where + ":" + std::to_string(line) + ":";
}

void Expect(bool condition, const char* file, int line, const std::string& message) {
    if (condition) {
        return;
    }
    // A negative line becomes 0 here, since the cast to an unsigned type would turn -1 into a huge
    // line number.
    const auto where =
        ::zelk::SourceLocation::at(file == nullptr ? "unknown file" : file,
                                   static_cast<std::uint_least32_t>(line < 0 ? 0 : line));
    AssertHelper(AssertHelper::Kind::NonFatal, message, where) = Message();
}

void ExpectFor(const std::shared_ptr<void>& record, const char* file, int line,
               const std::string& message) {
    // Reports directly if the thread already has a place for failures or if no record was kept.
    // Otherwise the record is adopted just for the report. The thread had none before, so setting
    // it back to null restores its state and later failures are not charged to this test.
    if (current_state() != nullptr || record == nullptr ||
        ::zelk::detail::inheritable_failure_record() != nullptr) {
        Expect(false, file, line, message);
        return;
    }
    // A thread the test started: its failure is the test's.
    ::zelk::detail::adopt_failure_record(record);
    Expect(false, file, line, message);
    ::zelk::detail::adopt_failure_record(nullptr);
}

namespace {

// Separate from gmock_mutex: it only keeps warnings from different threads from mixing in the
// output.
std::mutex& log_mutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

void LogWarning(const std::string& message, bool with_stack_trace) {
    const std::lock_guard<std::mutex> lock(log_mutex());
    std::string text = "\nGMOCK WARNING:";
    // Makes sure that the text starts on its own line without adding a blank one when the message
    // already begins with a line break.
    if (message.empty() || message[0] != '\n') {
        text += "\n";
    }
    text += message;
    if (with_stack_trace) {
        if (!message.empty() && message.back() != '\n') {
            text += "\n";
        }
        // GoogleTest's stack trace is empty where it has no unwinder.
        text += "Stack trace:\n";
    }
    std::cout << text << std::flush;
}

void ReportUninterestingCall(CallReaction reaction, const std::string& message,
                             const std::shared_ptr<void>& record) {
    switch (reaction) {
    case kAllow:
        return;
    case kWarn:
        LogWarning(message + "\nNOTE: You can safely ignore the above warning unless this call "
                             "should not happen.  Do not suppress it by blindly adding an "
                             "EXPECT_CALL() if you don't mean to enforce the call.  See "
                             "https://github.com/google/googletest/blob/master/docs/"
                             "gmock_cook_book.md#knowing-when-to-expect for details.\n",
                   false);
        return;
    case kFail:
        // An uninteresting call has no expectation to point at, so the failure goes out without a
        // file or line. The record lets it reach the right test even from another thread.
        ExpectFor(record, nullptr, -1, message);
        return;
    }
}

// ---------------------------------------------------------------------------------
// Expectations.

ExpectationBase::ExpectationBase(const char* file, int line, std::string source_text)
    : file_(file), line_(line), source_text_(std::move(source_text)), cardinality_(Exactly(1)) {}

// The states overlap, so they are tested from the strongest down: an over-saturated expectation is
// also saturated, and one expected exactly once is both saturated and satisfied after its call.
// Between(1, 3) reads "satisfied" after 2 calls and "saturated" after 3.
void ExpectationBase::DescribeCallCountTo(std::ostream* os) const {
    *os << "         Expected: to be ";
    cardinality().DescribeTo(os);
    *os << "\n           Actual: ";
    Cardinality::DescribeActualCallCountTo(call_count(), os);
    *os << " - "
        << (IsOverSaturated() ? "over-saturated"
            : IsSaturated()   ? "saturated"
            : IsSatisfied()   ? "satisfied"
                              : "unsatisfied")
        << " and " << (is_retired() ? "retired" : "active");
}

void ExpectationBase::AddPrerequisite(const Expectation& expectation) {
    if (expectation.expectation_base() != nullptr) {
        immediate_prerequisites_.push_back(expectation.expectation_base());
    }
}

// Walks the prerequisites at every depth with an explicit stack; the expectation itself is not
// tested. In a sequence A, B, C, a call on C checks B and then A. A prerequisite reached by two
// paths is checked twice, which does no harm. The walk ends only because the links form no cycle.
bool ExpectationBase::AllPrerequisitesAreSatisfied() const {
    std::vector<const ExpectationBase*> pending(1, this);
    while (!pending.empty()) {
        const ExpectationBase* expectation = pending.back();
        pending.pop_back();
        for (const auto& next : expectation->immediate_prerequisites_) {
            if (!next->IsSatisfied()) {
                return false;
            }
            pending.push_back(next.get());
        }
    }
    return true;
}

// Collects the nearest unsatisfied prerequisites and does not look behind them: in a sequence A,
// B, C with neither A nor B called, C reports only B. Behind a satisfied one the search goes on,
// unless it is retired.
void ExpectationBase::FindUnsatisfiedPrerequisites(ExpectationSet* result) const {
    std::vector<const ExpectationBase*> pending(1, this);
    while (!pending.empty()) {
        const ExpectationBase* expectation = pending.back();
        pending.pop_back();
        for (const auto& next : expectation->immediate_prerequisites_) {
            if (next->IsSatisfied()) {
                // Its own prerequisites may not be.
                if (!next->is_retired()) {
                    pending.push_back(next.get());
                }
            } else {
                *result += Expectation(next);
            }
        }
    }
}

// Retires what comes before this expectation but not the expectation itself. An already retired
// prerequisite is skipped together with those behind it, so one reached by two paths is handled
// once.
void ExpectationBase::RetireAllPreRequisites() {
    if (is_retired()) {
        return;
    }
    std::vector<ExpectationBase*> pending(1, this);
    while (!pending.empty()) {
        ExpectationBase* expectation = pending.back();
        pending.pop_back();
        for (const auto& next : expectation->immediate_prerequisites_) {
            if (!next->is_retired()) {
                next->Retire();
                pending.push_back(next.get());
            }
        }
    }
}

void ExpectationBase::CheckActionCountIfNotDone() {
    if (action_count_checked_) {
        return;
    }
    // Set before the early returns, so the check runs at most once and the warning cannot repeat
    // with later calls.
    action_count_checked_ = true;
    if (!cardinality_specified_) {
        return;
    }
    const int upper_bound = cardinality().ConservativeUpperBound();
    const int lower_bound = cardinality().ConservativeLowerBound();
    bool too_many = false;
    // With Times(2), three WillOnce() are too many, and so are two plus a WillRepeatedly(), which
    // would have no call left to serve. With Times(3), a single WillOnce() and no WillRepeatedly()
    // is too few. No WillOnce() at all is not reported as too few.
    if (action_count_ > upper_bound ||
        (action_count_ == upper_bound && repeated_action_specified_)) {
        too_many = true;
    } else if (0 < action_count_ && action_count_ < lower_bound && !repeated_action_specified_) {
        too_many = false;
    } else {
        return;
    }
    std::stringstream ss;
    DescribeLocationTo(&ss);
    ss << "Too " << (too_many ? "many" : "few") << " actions specified in " << source_text()
       << "...\n"
       << "Expected to be ";
    cardinality().DescribeTo(&ss);
    ss << ", but has " << (too_many ? "" : "only ") << action_count_ << " WillOnce()"
       << (action_count_ == 1 ? "" : "s");
    if (repeated_action_specified_) {
        ss << " and a WillRepeatedly()";
    }
    ss << ".";
    LogWarning(ss.str(), false);
}

// The order check relies on the clause enumerators being declared in the order in which the
// clauses may appear. After either check the clause and the cardinality are still stored, so the
// last .Times() counts.
void ExpectationBase::UntypedTimes(const Cardinality& cardinality) {
    if (last_clause_ == kTimes) {
        ExpectSpecProperty(false, ".Times() cannot appear more than once in an EXPECT_CALL().");
    } else {
        ExpectSpecProperty(last_clause_ < kTimes,
                           ".Times() may only appear *before* .InSequence(), .WillOnce(), "
                           ".WillRepeatedly(), or .RetiresOnSaturation(), not after.");
    }
    last_clause_ = kTimes;
    SpecifyCardinality(cardinality);
}

// Kept per thread, so an InSequence on one thread does not order expectations set on another. It
// returns a reference to the pointer because InSequence sets and clears it through this function.
Sequence*& implicit_sequence() {
    thread_local Sequence* sequence = nullptr;
    return sequence;
}

// ---------------------------------------------------------------------------------
// The registry of mock objects.

namespace {

// The line of -1 goes with a null file and means that no use is recorded yet. function_mockers
// holds plain pointers, so a mocker has to leave the set through UnregisterLocked before it is
// destroyed.
struct MockObjectState {
    const char* first_used_file = nullptr;
    int first_used_line = -1;
    std::string first_used_test_suite;
    std::string first_used_test;
    bool leakable = false;
    std::set<UntypedFunctionMockerBase*> function_mockers;
};

/// The living mock objects; what is left of them at exit was leaked.
class MockObjectRegistry {
public:
    MockObjectRegistry() = default;
    MockObjectRegistry(const MockObjectRegistry&) = delete;
    MockObjectRegistry& operator=(const MockObjectRegistry&) = delete;
    // Runs when the static registry is destroyed at exit. An object's entry goes away with its
    // last mocker, so an entry still present is a leak unless it was marked leakable. With none
    // the exit goes on as usual; otherwise the errors are printed and the exit status becomes 1.
    ~MockObjectRegistry() {
        int leaked_count = 0;
        std::string text;
        for (const auto& [object, state] : states) {
            if (state.leakable) {
                continue;
            }
            text += "\n";
            if (state.first_used_file != nullptr) {
                text += FormatFileLocation(state.first_used_file, state.first_used_line) + " ";
            }
            text += "ERROR: this mock object";
            if (!state.first_used_test.empty()) {
                text += " (used in test " + state.first_used_test_suite + "." +
                        state.first_used_test + ")";
            }
            std::stringstream address;
            address << object;
            text += " should be deleted but never is. Its address is @" + address.str() + ".";
            ++leaked_count;
        }
        if (leaked_count == 0) {
            return;
        }
        text += "\nERROR: " + std::to_string(leaked_count) + " leaked mock " +
                (leaked_count == 1 ? "object" : "objects") +
                " found at program exit. Expectations on a mock object are verified when the "
                "object is destructed. Leaking a mock means that its expectations aren't "
                "verified, which is usually a test bug. If you really intend to leak a mock, "
                "you can suppress this error using testing::Mock::AllowLeak(mock_object), or "
                "you may use a fake or stub instead of a mock.\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        // _exit does not flush stdio buffers, so without this the message could be lost.
        std::fflush(stdout);
        // The program is ending: its ordinary exit has already begun.
        _exit(1);
    }

    std::map<const void*, MockObjectState> states;
    // Kept apart from states, so that a reaction set for an object does not count as a leak.
    std::map<const void*, CallReaction> reactions;
};

MockObjectRegistry& registry() {
    static MockObjectRegistry instance;
    return instance;
}

/// Under the lock: verifies (and maybe clears the ON_CALLs of) every function of the object.
bool verify_and_clear_locked(const void* mock_obj, bool clear_default_actions) {
    auto& states = registry().states;
    const auto found = states.find(mock_obj);
    if (found == states.end()) {
        // An object without an entry has no registered functions, so there is nothing that could
        // have failed.
        return true;
    }
    bool met = true;
    // Copied: verifying may end the object's bookkeeping.
    const std::set<UntypedFunctionMockerBase*> mockers = found->second.function_mockers;
    // The loop goes on after a failure, because verifying also clears: stopping early would leave
    // the remaining functions with their old expectations.
    for (UntypedFunctionMockerBase* mocker : mockers) {
        if (!mocker->VerifyAndClearExpectationsLocked()) {
            met = false;
        }
        if (clear_default_actions) {
            mocker->ClearDefaultActionsLocked();
        }
    }
    return met;
}

void set_reaction(const void* mock_obj, CallReaction reaction) {
    const std::lock_guard<std::recursive_mutex> lock(gmock_mutex());
    registry().reactions[mock_obj] = reaction;
}

} // namespace

// An object with no entry warns, which is why a plain mock needs no call to set_reaction.
CallReaction reaction_on_uninteresting_calls(const void* mock_obj) {
    const std::lock_guard<std::recursive_mutex> lock(gmock_mutex());
    const auto& reactions = registry().reactions;
    const auto found = reactions.find(mock_obj);
    return found == reactions.end() ? kWarn : found->second;
}

void UntypedFunctionMockerBase::RegisterOwner(const void* mock_obj) {
    const std::lock_guard<std::recursive_mutex> lock(gmock_mutex());
    mock_obj_ = mock_obj;
    // Remembers the test's failure record, so that a failure found later on another thread can
    // still be charged to that test. A thread without a record leaves the stored one alone.
    if (std::shared_ptr<void> record = ::zelk::detail::inheritable_failure_record()) {
        failure_record_ = std::move(record);
    }
    MockObjectState& state = registry().states[mock_obj];
    state.function_mockers.insert(this);
    // The first test seen is kept for the leak message. Outside a test there is no current test,
    // so the names stay empty and a later registration may fill them.
    if (state.first_used_test.empty()) {
        if (const TestInfo* test = UnitTest::GetInstance()->current_test_info(); test != nullptr) {
            state.first_used_test_suite = test->test_suite_name();
            state.first_used_test = test->name();
        }
    }
}

// Sets only the fields: unlike RegisterOwner, it adds no entry to the registry.
void UntypedFunctionMockerBase::SetOwnerAndName(const void* mock_obj, const char* name) {
    const std::lock_guard<std::recursive_mutex> lock(gmock_mutex());
    mock_obj_ = mock_obj;
    name_ = name;
}

// The caller must hold gmock_mutex. Only the first location is kept, and the leak message points
// to it.
void UntypedFunctionMockerBase::RegisterUseLocked(const char* file, int line) {
    MockObjectState& state = registry().states[mock_obj_];
    if (state.first_used_file == nullptr) {
        state.first_used_file = file;
        state.first_used_line = line;
    }
}

void UntypedFunctionMockerBase::UnregisterLocked() {
    if (mock_obj_ == nullptr) {
        return;
    }
    auto& states = registry().states;
    const auto found = states.find(mock_obj_);
    if (found == states.end()) {
        return;
    }
    // Once the last mocker is gone the object is taken as destroyed. Dropping its entry keeps it
    // out of the leak report and keeps a later mock at the same address from inheriting its test
    // name or leakable mark.
    found->second.function_mockers.erase(this);
    if (found->second.function_mockers.empty()) {
        states.erase(found);
    }
}

// A failed expectation is reported at its own file and line, not where the verification happens.
// Over-saturation is tested first because such an expectation is unsatisfied too and would be
// reported a second time.
bool UntypedFunctionMockerBase::VerifyAndClearExpectationsLocked() {
    bool expectations_met = true;
    for (const auto& expectation : untyped_expectations_) {
        if (expectation->IsOverSaturated()) {
            // Reported when the call happened.
            expectations_met = false;
        } else if (!expectation->IsSatisfied()) {
            expectations_met = false;
            std::stringstream ss;
            ss << "Actual function call count doesn't match " << expectation->source_text()
               << "...\n";
            expectation->MaybeDescribeExtraMatcherTo(&ss);
            expectation->DescribeCallCountTo(&ss);
            ExpectFor(failure_record_, expectation->file(), expectation->line(), ss.str());
        }
    }
    // Destroyed outside the loop: an action may own other mocks.
    std::vector<std::shared_ptr<ExpectationBase>> expectations;
    // The member is empty before the old expectations are destroyed at the return, so code run by
    // their destructors does not see a half-cleared list. A second verification finds nothing and
    // returns true, so a failure is not repeated.
    expectations.swap(untyped_expectations_);
    return expectations_met;
}

} // namespace internal

// ---------------------------------------------------------------------------------
// Sequences.

void Sequence::AddExpectation(const Expectation& expectation) const {
    // Adding A, B and C makes A a prerequisite of B, and B one of C; the first has none, since
    // last_ is still empty. Adding the same expectation twice in a row changes nothing. Otherwise
    // it would become its own prerequisite, and the walk over satisfied prerequisites would not
    // end.
    if (*last_ != expectation) {
        if (last_->expectation_base() != nullptr) {
            expectation.expectation_base()->AddPrerequisite(*last_);
        }
        *last_ = expectation;
    }
}

// Only the outermost InSequence on a thread creates the sequence; a nested one finds it set and
// joins it. The flag makes the same object delete it, so the end of an inner scope does not cut
// the outer sequence short.
InSequence::InSequence() : sequence_created_(internal::implicit_sequence() == nullptr) {
    if (sequence_created_) {
        internal::implicit_sequence() = new Sequence;
    }
}

InSequence::~InSequence() {
    if (sequence_created_) {
        delete internal::implicit_sequence();
        internal::implicit_sequence() = nullptr;
    }
}

// ---------------------------------------------------------------------------------
// Mock.

bool Mock::VerifyAndClearExpectations(void* mock_obj) {
    const std::lock_guard<std::recursive_mutex> lock(internal::gmock_mutex());
    // Passing false keeps the ON_CALL actions, so the mock goes on with its default behaviour. The
    // reaction to uninteresting calls is untouched too.
    return internal::verify_and_clear_locked(mock_obj, false);
}

bool Mock::VerifyAndClear(void* mock_obj) {
    const std::lock_guard<std::recursive_mutex> lock(internal::gmock_mutex());
    return internal::verify_and_clear_locked(mock_obj, true);
}

void Mock::AllowLeak(const void* mock_obj) {
    const std::lock_guard<std::recursive_mutex> lock(internal::gmock_mutex());
    // Creates the entry if the object has none yet, so the mark can be set before its functions
    // are registered; RegisterOwner then uses the same entry.
    internal::registry().states[mock_obj].leakable = true;
}

bool Mock::IsNaggy(void* mock_obj) {
    return internal::reaction_on_uninteresting_calls(mock_obj) == internal::kWarn;
}
bool Mock::IsNice(void* mock_obj) {
    return internal::reaction_on_uninteresting_calls(mock_obj) == internal::kAllow;
}
bool Mock::IsStrict(void* mock_obj) {
    return internal::reaction_on_uninteresting_calls(mock_obj) == internal::kFail;
}

void Mock::AllowUninterestingCalls(const void* mock_obj) {
    internal::set_reaction(mock_obj, internal::kAllow);
}
void Mock::WarnUninterestingCalls(const void* mock_obj) {
    internal::set_reaction(mock_obj, internal::kWarn);
}
void Mock::FailUninterestingCalls(const void* mock_obj) {
    internal::set_reaction(mock_obj, internal::kFail);
}
void Mock::UnregisterCallReaction(const void* mock_obj) {
    const std::lock_guard<std::recursive_mutex> lock(internal::gmock_mutex());
    // Reactions are found by address alone, so an entry left behind would apply to a later mock at
    // the same place. Erasing one that is not there does nothing.
    internal::registry().reactions.erase(mock_obj);
}

} // namespace testing
