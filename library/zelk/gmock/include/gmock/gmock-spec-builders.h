#pragma once
/// Expectations on mock functions: EXPECT_CALL and ON_CALL with their clauses, the
/// mock functions' bookkeeping (FunctionMocker), sequences (Sequence, InSequence,
/// Expectation, ExpectationSet) and Mock's verification. A target gets this header
/// as <gmock/gmock-spec-builders.h> only by linking zelk::gmock.
///
/// A call is matched against its function's expectations newest first, under one
/// lock for all mocks (expectations of several mocks are ordered against each other
/// through sequences); the action runs after the lock is released, as it may call
/// other mocks. What a call did wrong is reported through the front end's failures,
/// so the test fails in every report format.

#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "gmock/gmock-actions.h"
#include "gmock/gmock-cardinalities.h"
#include "gmock/gmock-matchers.h"

// Mocks throw where a call has no value to return, as gMock does with exceptions on.
#ifndef GTEST_HAS_EXCEPTIONS
#define GTEST_HAS_EXCEPTIONS 1
#endif

namespace testing {

class Expectation;
class ExpectationSet;
class Sequence;

namespace internal {

class ExpectationBase;
class UntypedFunctionMockerBase;

/// What GoogleTest throws for a failure under --gtest_throw_on_failure; the front end
/// never throws it, and a mock's missing default value is a std::runtime_error.
class GoogleTestFailureException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The lock over every mock function's expectations and the mock registry.
std::recursive_mutex& gmock_mutex();

/// How a mock object answers a call nobody expected.
enum CallReaction { kAllow, kWarn, kFail };

/// "file:line:" as GoogleTest writes a position ("unknown file:" without one).
std::string FormatFileLocation(const char* file, int line);
/// A non-fatal failure of the running test at file:line (no position: "unknown file").
void Expect(bool condition, const char* file, int line, const std::string& message);
/// As Expect, for a call on any thread: a thread that runs no test reports into the
/// record of the test that set the expectations (`record`).
void ExpectFor(const std::shared_ptr<void>& record, const char* file, int line,
               const std::string& message);
/// A GMOCK WARNING on the standard output, with the stack trace GoogleTest gives.
void LogWarning(const std::string& message, bool with_stack_trace);
void ReportUninterestingCall(CallReaction reaction, const std::string& message,
                             const std::shared_ptr<void>& record);

/// `(1, @0x... "a")`: the arguments of a call as GoogleTest prints a tuple (a
/// reference with the address it refers to).
template <class... A, std::size_t... I>
void print_arguments(const std::tuple<A...>& args, std::ostream* os,
                     std::index_sequence<I...> /*unused*/) {
    [[maybe_unused]] const auto print = [os](const auto& value, bool by_reference,
                                             std::size_t index) {
        if (index > 0) {
            *os << ", ";
        }
        if (by_reference) {
            *os << "@" << static_cast<const void*>(&value) << " ";
        }
        print_into(value, os);
    };
    (print(std::get<I>(args), std::is_reference_v<A>, I), ...);
}
template <class... A>
void PrintArguments(const std::tuple<A...>& args, std::ostream* os) {
    *os << "(";
    print_arguments(args, os, std::index_sequence_for<A...>());
    *os << ")";
}

/// The call-count bookkeeping and clauses of one EXPECT_CALL, whatever its type.
class ExpectationBase : public std::enable_shared_from_this<ExpectationBase> {
public:
    ExpectationBase(const char* file, int line, std::string source_text);
    ExpectationBase(const ExpectationBase&) = delete;
    ExpectationBase& operator=(const ExpectationBase&) = delete;
    virtual ~ExpectationBase() = default;

    const char* file() const { return file_; }
    int line() const { return line_; }
    const char* source_text() const { return source_text_.c_str(); }
    const Cardinality& cardinality() const { return cardinality_; }
    void DescribeLocationTo(std::ostream* os) const {
        *os << FormatFileLocation(file(), line()) << " ";
    }
    void DescribeCallCountTo(std::ostream* os) const;
    virtual void MaybeDescribeExtraMatcherTo(std::ostream* os) = 0;

    // The state below is read and written under gmock_mutex().
    bool IsSatisfied() const { return cardinality_.IsSatisfiedByCallCount(call_count_); }
    bool IsSaturated() const { return cardinality_.IsSaturatedByCallCount(call_count_); }
    bool IsOverSaturated() const { return cardinality_.IsOverSaturatedByCallCount(call_count_); }
    bool AllPrerequisitesAreSatisfied() const;
    void FindUnsatisfiedPrerequisites(ExpectationSet* result) const;
    int call_count() const { return call_count_; }
    void IncrementCallCount() { ++call_count_; }
    bool is_retired() const { return retired_; }
    void Retire() { retired_ = true; }
    void RetireAllPreRequisites();
    void CheckActionCountIfNotDone();

protected:
    friend class ::testing::Expectation;
    friend class ::testing::Sequence;
    enum Clause {
        kNone,
        kWith,
        kTimes,
        kInSequence,
        kAfter,
        kWillOnce,
        kWillRepeatedly,
        kRetiresOnSaturation
    };

    void SpecifyCardinality(const Cardinality& cardinality) {
        cardinality_specified_ = true;
        cardinality_ = cardinality;
    }
    void UntypedTimes(const Cardinality& cardinality);
    void ExpectSpecProperty(bool property, const std::string& failure) const {
        if (!property) {
            Expect(false, file_, line_, failure);
        }
    }
    void AddPrerequisite(const Expectation& expectation);

    const char* file_;
    int line_;
    std::string source_text_;
    bool cardinality_specified_ = false;
    Cardinality cardinality_;
    int call_count_ = 0;
    bool retired_ = false;
    std::vector<std::shared_ptr<ExpectationBase>> immediate_prerequisites_;
    bool extra_matcher_specified_ = false;
    bool repeated_action_specified_ = false;
    bool retires_on_saturation_ = false;
    Clause last_clause_ = kNone;
    bool action_count_checked_ = false;
    int action_count_ = 0;
};

} // namespace internal

/// A handle of an EXPECT_CALL, for After() and ExpectationSet.
class Expectation {
public:
    Expectation() = default;
    template <class E>
    requires std::is_base_of_v<internal::ExpectationBase, E> Expectation(E& expectation) // NOLINT
        : base_(expectation.shared_from_this()) {}
    explicit Expectation(std::shared_ptr<internal::ExpectationBase> base)
        : base_(std::move(base)) {}

    bool operator==(const Expectation& rhs) const { return base_ == rhs.base_; }
    bool operator!=(const Expectation& rhs) const { return base_ != rhs.base_; }
    bool operator<(const Expectation& rhs) const { return base_.get() < rhs.base_.get(); }
    const std::shared_ptr<internal::ExpectationBase>& expectation_base() const { return base_; }

private:
    std::shared_ptr<internal::ExpectationBase> base_;
};

/// A set of expectations, for After().
class ExpectationSet {
public:
    using const_iterator = std::set<Expectation>::const_iterator;
    using value_type = Expectation;

    ExpectationSet() = default;
    ExpectationSet(const Expectation& e) { *this += e; } // NOLINT(google-explicit-constructor)
    template <class E>
    requires std::is_base_of_v<internal::ExpectationBase, E> ExpectationSet(E& e) { // NOLINT
        *this += Expectation(e);
    }
    ExpectationSet& operator+=(const Expectation& e) {
        expectations_.insert(e);
        return *this;
    }
    bool operator==(const ExpectationSet& rhs) const { return expectations_ == rhs.expectations_; }
    bool operator!=(const ExpectationSet& rhs) const { return !(*this == rhs); }
    int size() const { return static_cast<int>(expectations_.size()); }
    const_iterator begin() const { return expectations_.begin(); }
    const_iterator end() const { return expectations_.end(); }

private:
    std::set<Expectation> expectations_;
};

/// Expectations added to a sequence must be met in the order they were added.
class Sequence {
public:
    Sequence() : last_(std::make_shared<Expectation>()) {}
    void AddExpectation(const Expectation& expectation) const;

private:
    std::shared_ptr<Expectation> last_;
};

/// While one lives, every EXPECT_CALL of this thread goes into one sequence.
class InSequence {
public:
    InSequence();
    InSequence(const InSequence&) = delete;
    InSequence& operator=(const InSequence&) = delete;
    ~InSequence();

private:
    bool sequence_created_;
};

namespace internal {

/// The sequence of the living InSequence on this thread, or null.
Sequence*& implicit_sequence();

/// The bookkeeping of one mock function that does not depend on its type.
class UntypedFunctionMockerBase {
public:
    UntypedFunctionMockerBase() = default;
    UntypedFunctionMockerBase(const UntypedFunctionMockerBase&) = delete;
    UntypedFunctionMockerBase& operator=(const UntypedFunctionMockerBase&) = delete;
    virtual ~UntypedFunctionMockerBase() = default;

    /// Ties this function to its mock object, for Mock's verification.
    void RegisterOwner(const void* mock_obj);
    void SetOwnerAndName(const void* mock_obj, const char* name);
    const void* MockObject() const { return mock_obj_; }
    const char* Name() const { return name_; }

    /// Under gmock_mutex(): reports the unmet expectations, then forgets them all.
    bool VerifyAndClearExpectationsLocked();
    virtual void ClearDefaultActionsLocked() = 0;

protected:
    /// Where the object was first given an EXPECT_CALL or ON_CALL (for a leak's report).
    void RegisterUseLocked(const char* file, int line);
    /// Forgets this function in the registry (its destructor, under the lock).
    void UnregisterLocked();

    const void* mock_obj_ = nullptr;
    const char* name_ = "";
    std::vector<std::shared_ptr<ExpectationBase>> untyped_expectations_;
    /// The failure record of the test that set this function's expectations.
    std::shared_ptr<void> failure_record_;
};

template <class F>
class FunctionMocker;
template <class F>
class MockSpec;

/// The matchers of a call's arguments, one for each.
template <class... Args>
using ArgumentMatcherTuple = std::tuple<Matcher<Args>...>;

template <class... Args, std::size_t... I>
bool tuple_matches(const std::tuple<Matcher<Args>...>& matchers, const std::tuple<Args...>& args,
                   std::index_sequence<I...> /*unused*/) {
    return (std::get<I>(matchers).Matches(std::get<I>(args)) && ...);
}

/// "  Expected arg #0: ...\n           Actual: ...": the arguments that did not match.
template <class... Args, std::size_t... I>
void explain_argument_failures(const std::tuple<Matcher<Args>...>& matchers,
                               const std::tuple<Args...>& args, std::ostream* os,
                               std::index_sequence<I...> /*unused*/) {
    [[maybe_unused]] const auto explain = [&](const auto& matcher, auto&& value,
                                              std::size_t index) {
        StringMatchResultListener listener;
        if (matcher.MatchAndExplain(value, &listener)) {
            return;
        }
        *os << "  Expected arg #" << index << ": ";
        matcher.DescribeTo(os);
        *os << "\n           Actual: ";
        print_into(value, os);
        PrintIfNotEmpty(listener.str(), os);
        *os << "\n";
    };
    (explain(std::get<I>(matchers), std::get<I>(args), I), ...);
}

/// One ON_CALL: the arguments it applies to and the default action it sets.
template <class F>
class OnCallSpec;

template <class R, class... Args>
class OnCallSpec<R(Args...)> {
public:
    using ArgumentTuple = std::tuple<Args...>;
    OnCallSpec(const char* file, int line, ArgumentMatcherTuple<Args...> matchers)
        : file_(file), line_(line), matchers_(std::move(matchers)),
          extra_matcher_(A<const ArgumentTuple&>()) {}

    OnCallSpec& With(const Matcher<const ArgumentTuple&>& m) {
        extra_matcher_ = m;
        return *this;
    }
    OnCallSpec& WillByDefault(const Action<R(Args...)>& action) {
        action_ = action;
        return *this;
    }
    bool Matches(const ArgumentTuple& args) const {
        return tuple_matches(matchers_, args, std::index_sequence_for<Args...>()) &&
               extra_matcher_.Matches(args);
    }
    const Action<R(Args...)>& GetAction() const { return action_; }
    const char* file() const { return file_; }
    int line() const { return line_; }

private:
    const char* file_;
    int line_;
    ArgumentMatcherTuple<Args...> matchers_;
    Matcher<const ArgumentTuple&> extra_matcher_;
    Action<R(Args...)> action_;
};

template <class F>
class TypedExpectation;

/// One EXPECT_CALL of a function of type R(Args...), and its clauses.
template <class R, class... Args>
class TypedExpectation<R(Args...)> : public ExpectationBase {
public:
    using F = R(Args...);
    using ArgumentTuple = std::tuple<Args...>;

    TypedExpectation(FunctionMocker<F>* owner, const char* file, int line, std::string source_text,
                     ArgumentMatcherTuple<Args...> matchers)
        : ExpectationBase(file, line, std::move(source_text)), owner_(owner),
          matchers_(std::move(matchers)), extra_matcher_(A<const ArgumentTuple&>()) {}
    ~TypedExpectation() override { CheckActionCountIfNotDone(); }

    TypedExpectation& With(const Matcher<const ArgumentTuple&>& m) {
        if (last_clause_ == kWith) {
            ExpectSpecProperty(false, ".With() cannot appear more than once in an EXPECT_CALL().");
        } else {
            ExpectSpecProperty(last_clause_ < kWith,
                               ".With() must be the first clause in an EXPECT_CALL().");
        }
        last_clause_ = kWith;
        extra_matcher_ = m;
        extra_matcher_specified_ = true;
        return *this;
    }
    TypedExpectation& Times(const Cardinality& cardinality) {
        UntypedTimes(cardinality);
        return *this;
    }
    TypedExpectation& Times(int n) { return Times(Exactly(n)); }
    TypedExpectation& InSequence(const Sequence& s) {
        ExpectSpecProperty(last_clause_ <= kInSequence,
                           ".InSequence() cannot appear after .After(), .WillOnce(), "
                           ".WillRepeatedly(), or .RetiresOnSaturation().");
        last_clause_ = kInSequence;
        s.AddExpectation(Expectation(*this));
        return *this;
    }
    template <class... S>
    TypedExpectation& InSequence(const Sequence& s, const S&... more) {
        InSequence(s);
        return (InSequence(more), ...);
    }
    TypedExpectation& After(const ExpectationSet& s) {
        ExpectSpecProperty(last_clause_ <= kAfter,
                           ".After() cannot appear after .WillOnce(), .WillRepeatedly(), "
                           "or .RetiresOnSaturation().");
        last_clause_ = kAfter;
        for (const Expectation& e : s) {
            AddPrerequisite(e);
        }
        return *this;
    }
    template <class... S>
    TypedExpectation& After(const ExpectationSet& s, const S&... more) {
        After(s);
        return (After(ExpectationSet(more)), ...);
    }
    TypedExpectation& WillOnce(Action<F> action) {
        ExpectSpecProperty(last_clause_ <= kWillOnce,
                           ".WillOnce() cannot appear after .WillRepeatedly() or "
                           ".RetiresOnSaturation().");
        last_clause_ = kWillOnce;
        actions_.push_back(std::move(action));
        action_count_ = static_cast<int>(actions_.size());
        if (!cardinality_specified_) {
            cardinality_ = Exactly(action_count_);
        }
        return *this;
    }
    TypedExpectation& WillRepeatedly(Action<F> action) {
        if (last_clause_ == kWillRepeatedly) {
            ExpectSpecProperty(false, ".WillRepeatedly() cannot appear more than once in an "
                                      "EXPECT_CALL().");
        } else {
            ExpectSpecProperty(last_clause_ < kWillRepeatedly,
                               ".WillRepeatedly() cannot appear after .RetiresOnSaturation().");
        }
        last_clause_ = kWillRepeatedly;
        repeated_action_specified_ = true;
        repeated_action_ = std::move(action);
        if (!cardinality_specified_) {
            cardinality_ = AtLeast(action_count_);
        }
        CheckActionCountIfNotDone();
        return *this;
    }
    TypedExpectation& RetiresOnSaturation() {
        ExpectSpecProperty(last_clause_ < kRetiresOnSaturation,
                           ".RetiresOnSaturation() cannot appear more than once.");
        last_clause_ = kRetiresOnSaturation;
        retires_on_saturation_ = true;
        CheckActionCountIfNotDone();
        return *this;
    }

    void MaybeDescribeExtraMatcherTo(std::ostream* os) override {
        if (extra_matcher_specified_) {
            *os << "    Expected args: ";
            extra_matcher_.DescribeTo(os);
            *os << "\n";
        }
    }

    // Under gmock_mutex().
    bool Matches(const ArgumentTuple& args) const {
        return tuple_matches(matchers_, args, std::index_sequence_for<Args...>()) &&
               extra_matcher_.Matches(args);
    }
    bool ShouldHandleArguments(const ArgumentTuple& args) {
        CheckActionCountIfNotDone();
        return !is_retired() && AllPrerequisitesAreSatisfied() && Matches(args);
    }
    void ExplainMatchResultTo(const ArgumentTuple& args, std::ostream* os) const;
    /// Counts the call; the action to take, or null for the default one.
    const Action<F>* GetActionForArguments(const ArgumentTuple& args, std::ostream* what,
                                           std::ostream* why);

private:
    FunctionMocker<F>* owner_;
    ArgumentMatcherTuple<Args...> matchers_;
    Matcher<const ArgumentTuple&> extra_matcher_;
    std::vector<Action<F>> actions_;
    Action<F> repeated_action_;
};

/// The tag of the spec functions MOCK_METHOD defines, for EXPECT_CALL(mock, F).
struct WithoutMatchers {};
inline WithoutMatchers GetWithoutMatchers() {
    return {};
}

/// What EXPECT_CALL and ON_CALL build on: the function and the argument matchers.
template <class R, class... Args>
class MockSpec<R(Args...)> {
public:
    using F = R(Args...);
    MockSpec(FunctionMocker<F>* mocker, ArgumentMatcherTuple<Args...> matchers)
        : mocker_(mocker), matchers_(std::move(matchers)) {}

    OnCallSpec<F>& InternalDefaultActionSetAt(const char* file, int line, const char* obj,
                                              const char* call) {
        static_cast<void>(obj);
        static_cast<void>(call);
        return mocker_->AddNewOnCallSpec(file, line, matchers_);
    }
    TypedExpectation<F>& InternalExpectedAt(const char* file, int line, const char* obj,
                                            const char* call) {
        const std::string source_text = std::string("EXPECT_CALL(") + obj + ", " + call + ")";
        return mocker_->AddNewExpectation(file, line, source_text, matchers_);
    }
    /// `(mock.gmock_F(matchers))(WithoutMatchers(), nullptr)`: the spec itself.
    MockSpec& operator()(const WithoutMatchers& /*unused*/, void* const /*unused*/) {
        return *this;
    }

private:
    FunctionMocker<F>* mocker_;
    ArgumentMatcherTuple<Args...> matchers_;
};

/// A mock function of type R(Args...): its ON_CALLs, its EXPECT_CALLs, and what
/// a call does.
template <class R, class... Args>
class FunctionMocker<R(Args...)> final : public UntypedFunctionMockerBase {
public:
    using F = R(Args...);
    using ArgumentTuple = std::tuple<Args...>;

    FunctionMocker() = default;
    ~FunctionMocker() override {
        std::vector<std::shared_ptr<ExpectationBase>> expectations;
        std::vector<std::unique_ptr<OnCallSpec<F>>> on_calls;
        {
            const std::lock_guard<std::recursive_mutex> lock(gmock_mutex());
            VerifyAndClearExpectationsLocked();
            UnregisterLocked();
            on_calls.swap(on_call_specs_);
        }
    }

    MockSpec<F> With(Matcher<Args>... m) {
        return MockSpec<F>(this, ArgumentMatcherTuple<Args...>(std::move(m)...));
    }

    OnCallSpec<F>& AddNewOnCallSpec(const char* file, int line,
                                    const ArgumentMatcherTuple<Args...>& m) {
        const std::lock_guard<std::recursive_mutex> lock(gmock_mutex());
        RegisterUseLocked(file, line);
        on_call_specs_.push_back(std::make_unique<OnCallSpec<F>>(file, line, m));
        return *on_call_specs_.back();
    }
    TypedExpectation<F>& AddNewExpectation(const char* file, int line,
                                           const std::string& source_text,
                                           const ArgumentMatcherTuple<Args...>& m) {
        const std::lock_guard<std::recursive_mutex> lock(gmock_mutex());
        RegisterUseLocked(file, line);
        auto expectation = std::make_shared<TypedExpectation<F>>(this, file, line, source_text, m);
        untyped_expectations_.push_back(expectation);
        if (Sequence* sequence = implicit_sequence(); sequence != nullptr) {
            sequence->AddExpectation(Expectation(*expectation));
        }
        return *expectation;
    }
    void ClearDefaultActionsLocked() override { on_call_specs_.clear(); }

    /// The call: matched, counted, acted on and reported.
    R Invoke(Args... args) { return InvokeWith(ArgumentTuple(std::forward<Args>(args)...)); }
    R InvokeWith(ArgumentTuple&& args);

    void DescribeDefaultActionTo(const ArgumentTuple& args, std::ostream* os) const {
        const OnCallSpec<F>* spec = FindOnCallSpec(args);
        if (spec == nullptr) {
            *os << (std::is_void_v<R> ? "returning directly.\n" : "returning default value.\n");
        } else {
            *os << "taking default action specified at:\n"
                << FormatFileLocation(spec->file(), spec->line()) << "\n";
        }
    }

private:
    const OnCallSpec<F>* FindOnCallSpec(const ArgumentTuple& args) const {
        const std::lock_guard<std::recursive_mutex> lock(gmock_mutex());
        for (auto it = on_call_specs_.rbegin(); it != on_call_specs_.rend(); ++it) {
            if ((*it)->Matches(args)) {
                return it->get();
            }
        }
        return nullptr;
    }

    R PerformDefaultAction(ArgumentTuple&& args, const std::string& call_description) const {
        const OnCallSpec<F>* spec = FindOnCallSpec(args);
        if (spec != nullptr && !spec->GetAction().IsDoDefault()) {
            return spec->GetAction().Perform(std::move(args));
        }
        if (!DefaultValue<R>::Exists()) {
            throw std::runtime_error(call_description +
                                     "\n    The mock function has no default action "
                                     "set, and its return type has no default value set.");
        }
        return DefaultValue<R>::Get();
    }
    R PerformAction(const Action<F>* action, ArgumentTuple&& args,
                    const std::string& call_description) const {
        if (action == nullptr) {
            return PerformDefaultAction(std::move(args), call_description);
        }
        const Action<F> copy = *action; // the action may delete the mock
        return copy.Perform(std::move(args));
    }
    /// Performs the action and writes "Returns: ..." where the result can be shown.
    R PerformActionAndPrintResult(const Action<F>* action, ArgumentTuple&& args,
                                  const std::string& call_description, std::ostream& os) const {
        if constexpr (!std::is_void_v<R> && std::is_move_constructible_v<R>) {
            R result = PerformAction(action, std::move(args), call_description);
            os << "\n          Returns: ";
            print_into(result, &os);
            return std::forward<R>(result);
        } else {
            return PerformAction(action, std::move(args), call_description);
        }
    }
    TypedExpectation<F>* FindMatchingExpectationLocked(const ArgumentTuple& args) const {
        for (auto it = untyped_expectations_.rbegin(); it != untyped_expectations_.rend(); ++it) {
            auto* expectation = static_cast<TypedExpectation<F>*>(it->get());
            if (expectation->ShouldHandleArguments(args)) {
                return expectation;
            }
        }
        return nullptr;
    }
    void PrintTriedExpectationsLocked(const ArgumentTuple& args, std::ostream* why) const {
        const std::size_t count = untyped_expectations_.size();
        *why << "Google Mock tried the following " << count << " "
             << (count == 1 ? "expectation, but it didn't match" : "expectations, but none matched")
             << ":\n";
        for (std::size_t i = 0; i < count; i++) {
            auto* expectation = static_cast<TypedExpectation<F>*>(untyped_expectations_[i].get());
            *why << "\n";
            expectation->DescribeLocationTo(why);
            if (count > 1) {
                *why << "tried expectation #" << i << ": ";
            }
            *why << expectation->source_text() << "...\n";
            expectation->ExplainMatchResultTo(args, why);
            expectation->DescribeCallCountTo(why);
        }
    }

    CallReaction ReactionOnUninterestingCalls() const;

    std::vector<std::unique_ptr<OnCallSpec<F>>> on_call_specs_;
};

/// Reports what a call did wrong once its action has run (or thrown).
class CallReport {
public:
    explicit CallReport(std::function<void()> report) : report_(std::move(report)) {}
    CallReport(const CallReport&) = delete;
    CallReport& operator=(const CallReport&) = delete;
    ~CallReport() { report_(); }

private:
    std::function<void()> report_;
};

CallReaction reaction_on_uninteresting_calls(const void* mock_obj);

template <class R, class... Args>
CallReaction FunctionMocker<R(Args...)>::ReactionOnUninterestingCalls() const {
    return reaction_on_uninteresting_calls(MockObject());
}

template <class R, class... Args>
R FunctionMocker<R(Args...)>::InvokeWith(ArgumentTuple&& args) {
    std::unique_lock<std::recursive_mutex> lock(gmock_mutex());
    if (untyped_expectations_.empty()) {
        lock.unlock();
        const CallReaction reaction = ReactionOnUninterestingCalls();
        const std::shared_ptr<void> record = failure_record_;
        if (reaction == kAllow) {
            return PerformDefaultAction(std::move(args), "Function call: " + std::string(Name()));
        }
        std::stringstream ss;
        ss << "Uninteresting mock function call - ";
        DescribeDefaultActionTo(args, &ss);
        ss << "    Function call: " << Name();
        PrintArguments(args, &ss);
        const CallReport report([&] { ReportUninterestingCall(reaction, ss.str(), record); });
        return PerformActionAndPrintResult(nullptr, std::move(args), ss.str(), ss);
    }
    std::stringstream what;
    std::stringstream why;
    TypedExpectation<F>* expectation = FindMatchingExpectationLocked(args);
    const Action<F>* action = nullptr;
    bool is_excessive = false;
    if (expectation == nullptr) {
        what << "\nUnexpected mock function call - ";
        DescribeDefaultActionTo(args, &what);
        PrintTriedExpectationsLocked(args, &why);
    } else {
        is_excessive = expectation->IsSaturated();
        action = expectation->GetActionForArguments(args, &what, &why);
        if (action != nullptr && action->IsDoDefault()) {
            action = nullptr;
        }
    }
    // The expectation stays alive through the call: the action may clear it.
    std::shared_ptr<ExpectationBase> keep =
        expectation == nullptr ? nullptr : expectation->shared_from_this();
    const std::shared_ptr<void> record = failure_record_;
    lock.unlock();
    if (expectation != nullptr && !is_excessive) {
        return PerformAction(action, std::move(args), "");
    }
    what << "    Function call: " << Name();
    PrintArguments(args, &what);
    const CallReport report([&] {
        what << "\n" << why.str();
        if (expectation == nullptr) {
            ExpectFor(record, nullptr, -1, what.str());
        } else {
            ExpectFor(record, keep->file(), keep->line(), what.str());
        }
    });
    return PerformActionAndPrintResult(action, std::move(args), what.str(), what);
}

template <class R, class... Args>
void TypedExpectation<R(Args...)>::ExplainMatchResultTo(const ArgumentTuple& args,
                                                        std::ostream* os) const {
    if (is_retired()) {
        *os << "         Expected: the expectation is active\n"
            << "           Actual: it is retired\n";
    } else if (!Matches(args)) {
        if (!tuple_matches(matchers_, args, std::index_sequence_for<Args...>())) {
            explain_argument_failures(matchers_, args, os, std::index_sequence_for<Args...>());
        }
        StringMatchResultListener listener;
        if (!extra_matcher_.MatchAndExplain(args, &listener)) {
            *os << "    Expected args: ";
            extra_matcher_.DescribeTo(os);
            *os << "\n           Actual: don't match";
            PrintIfNotEmpty(listener.str(), os);
            *os << "\n";
        }
    } else if (!AllPrerequisitesAreSatisfied()) {
        *os << "         Expected: all pre-requisites are satisfied\n"
            << "           Actual: the following immediate pre-requisites "
            << "are not satisfied:\n";
        ExpectationSet unsatisfied;
        FindUnsatisfiedPrerequisites(&unsatisfied);
        int i = 0;
        for (const Expectation& e : unsatisfied) {
            e.expectation_base()->DescribeLocationTo(os);
            *os << "pre-requisite #" << i++ << "\n";
        }
        *os << "                   (end of pre-requisites)\n";
    } else {
        *os << "The call matches the expectation.\n";
    }
}

template <class R, class... Args>
auto TypedExpectation<R(Args...)>::GetActionForArguments(const ArgumentTuple& args,
                                                         std::ostream* what, std::ostream* why)
    -> const Action<F>* {
    if (IsSaturated()) {
        IncrementCallCount();
        *what << "Mock function called more times than expected - ";
        owner_->DescribeDefaultActionTo(args, what);
        DescribeCallCountTo(why);
        return nullptr;
    }
    IncrementCallCount();
    RetireAllPreRequisites();
    if (retires_on_saturation_ && IsSaturated()) {
        Retire();
    }
    *what << "Mock function call matches " << source_text() << "...\n";
    const int count = call_count();
    if (action_count_ > 0 && !repeated_action_specified_ && count > action_count_) {
        std::stringstream ss;
        DescribeLocationTo(&ss);
        ss << "Actions ran out in " << source_text() << "...\n"
           << "Called " << count << " times, but only " << action_count_ << " WillOnce()"
           << (action_count_ == 1 ? " is" : "s are") << " specified - ";
        owner_->DescribeDefaultActionTo(args, &ss);
        LogWarning(ss.str(), true);
    }
    return count <= action_count_ ? &actions_[static_cast<std::size_t>(count - 1)]
                                  : &repeated_action_;
}

} // namespace internal

/// AllArgs(m): m, matching the tuple of all the arguments (reads well in With()).
template <class M>
M AllArgs(const M& matcher) {
    return matcher;
}

namespace internal {

/// Args<k...>(m): the fields k... of a tuple (a call's arguments) matched by m.
template <class ArgsTuple, std::size_t... K>
class ArgsMatcherImpl : public MatcherInterface<const ArgsTuple&> {
public:
    using SelectedArgs = std::tuple<std::tuple_element_t<K, ArgsTuple>...>;
    template <class M>
    explicit ArgsMatcherImpl(const M& inner)
        : inner_(SafeMatcherCast<const SelectedArgs&>(inner)) {}

    bool MatchAndExplain(const ArgsTuple& args, MatchResultListener* listener) const override {
        static_cast<void>(args);
        const SelectedArgs selected(std::get<K>(args)...);
        if (!listener->IsInterested()) {
            return inner_.Matches(selected);
        }
        PrintIndices(listener->stream());
        *listener << "are ";
        PrintArguments(selected, listener->stream());
        StringMatchResultListener inner_listener;
        const bool match = inner_.MatchAndExplain(selected, &inner_listener);
        PrintIfNotEmpty(inner_listener.str(), listener->stream());
        return match;
    }
    void DescribeTo(std::ostream* os) const override {
        *os << "are a tuple ";
        PrintIndices(os);
        inner_.DescribeTo(os);
    }
    void DescribeNegationTo(std::ostream* os) const override {
        *os << "are a tuple ";
        PrintIndices(os);
        inner_.DescribeNegationTo(os);
    }

private:
    static void PrintIndices(std::ostream* os) {
        *os << "whose fields (";
        const char* separator = "";
        ((*os << separator << "#" << K, separator = ", "), ...);
        static_cast<void>(separator);
        *os << ") ";
    }

    Matcher<const SelectedArgs&> inner_;
};

template <class M, std::size_t... K>
class ArgsMatcher {
public:
    explicit ArgsMatcher(M inner) : inner_(std::move(inner)) {}
    template <class T>
    operator Matcher<T>() const { // NOLINT(google-explicit-constructor)
        using Tuple = std::remove_cvref_t<T>;
        return Matcher<T>(std::shared_ptr<const MatcherInterface<const Tuple&>>(
            std::make_shared<ArgsMatcherImpl<Tuple, K...>>(inner_)));
    }

private:
    M inner_;
};

} // namespace internal

template <std::size_t... K, class M>
internal::ArgsMatcher<M, K...> Args(const M& matcher) {
    return internal::ArgsMatcher<M, K...>(matcher);
}

/// The registry of mock objects: verification and the reactions to uninteresting calls.
class Mock {
public:
    /// Reports the unmet expectations on the object and forgets them; false if any.
    static bool VerifyAndClearExpectations(void* mock_obj);
    /// As VerifyAndClearExpectations, and forgets the ON_CALLs too.
    static bool VerifyAndClear(void* mock_obj);
    /// The object may outlive the program without its expectations being verified.
    static void AllowLeak(const void* mock_obj);
    static bool IsNaggy(void* mock_obj);
    static bool IsNice(void* mock_obj);
    static bool IsStrict(void* mock_obj);

    // NiceMock, NaggyMock, StrictMock.
    static void AllowUninterestingCalls(const void* mock_obj);
    static void WarnUninterestingCalls(const void* mock_obj);
    static void FailUninterestingCalls(const void* mock_obj);
    static void UnregisterCallReaction(const void* mock_obj);
};

} // namespace testing

// EXPECT_CALL(mock, Method(matchers...)) and ON_CALL: `Method` alone matches any
// arguments.
#define ZELK_GMOCK_CALL_IMPL(mock_expr, Setter, call)                                              \
    ((mock_expr).gmock_##call)(::testing::internal::GetWithoutMatchers(), nullptr)                 \
        .Setter(__FILE__, __LINE__, #mock_expr, #call)

#define ON_CALL(obj, call) ZELK_GMOCK_CALL_IMPL(obj, InternalDefaultActionSetAt, call)
#define EXPECT_CALL(obj, call) ZELK_GMOCK_CALL_IMPL(obj, InternalExpectedAt, call)
