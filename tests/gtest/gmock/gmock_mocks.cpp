// A suite in the style of real ones: interfaces, their mocks, and code under test that
// talks to them. Every feature is shown passing and, in the tests named *Fails*,
// failing: tests/gtest/CMakeLists.txt builds this file against the front end and
// against real gMock and compares every test's outcome and failure texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::AtLeast;
using ::testing::AtMost;
using ::testing::Between;
using ::testing::DoAll;
using ::testing::DoDefault;
using ::testing::Eq;
using ::testing::Expectation;
using ::testing::ExpectationSet;
using ::testing::Gt;
using ::testing::HasSubstr;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::InvokeWithoutArgs;
using ::testing::Lt;
using ::testing::Mock;
using ::testing::NaggyMock;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::ReturnRef;
using ::testing::Sequence;
using ::testing::StrictMock;

// ---------------------------------------------------------------------------------
// The interfaces and the code under test.

class Store {
public:
    virtual ~Store() = default;
    virtual bool Put(const std::string& key, int value) = 0;
    virtual int Get(const std::string& key) const = 0;
    virtual bool Lookup(const std::string& key, int* value) const = 0;
    virtual void Remove(const std::string& key) = 0;
    virtual std::pair<int, int> Range() const noexcept = 0;
    virtual std::map<std::string, int> Snapshot() = 0;
    virtual const std::string& Name() const = 0;
    virtual void Fill(std::vector<int>& out) = 0;
    virtual int Size() = 0;
};

class MockStore : public Store {
public:
    MOCK_METHOD(bool, Put, (const std::string& key, int value), (override));
    MOCK_METHOD(int, Get, (const std::string& key), (const, override));
    MOCK_METHOD(bool, Lookup, (const std::string& key, int* value), (const, override));
    MOCK_METHOD(void, Remove, (const std::string& key), (override));
    // The return type sits in its own parentheses because its comma would otherwise split it into
    // two macro arguments; Snapshot below needs the same. noexcept is repeated since an override
    // may not have a looser exception specification than Range in the interface.
    MOCK_METHOD((std::pair<int, int>), Range, (), (const, noexcept, override));
    MOCK_METHOD((std::map<std::string, int>), Snapshot, (), (override));
    MOCK_METHOD(const std::string&, Name, (), (const, override));
    MOCK_METHOD(void, Fill, (std::vector<int> & out), (override));
    MOCK_METHOD(int, Size, (), (override));
};

// The older macros, and reference-qualified methods.
class Counter {
public:
    virtual ~Counter() = default;
    virtual int Add(int n) = 0;
    virtual int Total() const = 0;
};

class MockCounter : public Counter {
public:
    // The older macros carry the argument count in their name and take the method name first, then
    // the whole signature; constness is in the macro name too, as with Total below.
    MOCK_METHOD1(Add, int(int n));
    MOCK_CONST_METHOD0(Total, int());
    // Peek can be called only on an lvalue and Take only on an rvalue, so an expectation on Take
    // has to be set through std::move as well.
    MOCK_METHOD(int, Peek, (), (ref(&)));
    MOCK_METHOD(int, Take, (), (ref(&&)));
};

class Calculator {
public:
    virtual ~Calculator() = default;
    virtual int Combine(int a, int b) = 0;
    virtual void Store(int* out, int& ref) = 0;
    virtual int Apply(const std::function<int(int)>& f, int x) = 0;
    virtual std::unique_ptr<int> Make() = 0;
};

class MockCalculator : public Calculator {
public:
    MOCK_METHOD(int, Combine, (int a, int b), (override));
    MOCK_METHOD(void, Store, (int* out, int& ref), (override));
    MOCK_METHOD(int, Apply, (const std::function<int(int)>& f, int x), (override));
    // The result is move-only, so an action that hands out a pointer must move it rather than copy
    // it.
    MOCK_METHOD(std::unique_ptr<int>, Make, (), (override));
};

/// Code under test: a cache in front of a store.
class Cache {
public:
    // Keeps the bare pointer without owning it: the store has to outlive the cache.
    explicit Cache(Store* store) : store_(store) {}
    // Answers from the map if it can. Otherwise it asks Lookup first and falls back to Get only
    // when Lookup returns false, then remembers the value either way, so a second Read of the same
    // key does not reach the store.
    int Read(const std::string& key) {
        auto found = cached_.find(key);
        if (found != cached_.end()) {
            return found->second;
        }
        int value = 0;
        if (!store_->Lookup(key, &value)) {
            value = store_->Get(key);
        }
        cached_[key] = value;
        return value;
    }
    bool Write(const std::string& key, int value) {
        // The entry is dropped rather than updated, so the next Read asks the store again whatever
        // Put returned.
        cached_.erase(key);
        return store_->Put(key, value);
    }
    void Move(const std::string& from, const std::string& to) {
        // The value is read before Remove, as on a cache miss the store is its only source. On a
        // miss the store therefore sees Lookup, perhaps Get, then Remove and Put, the order
        // SequencesOrderCalls expects.
        const int value = Read(from);
        store_->Remove(from);
        store_->Put(to, value);
    }

private:
    Store* store_;
    std::map<std::string, int> cached_;
};

// ---------------------------------------------------------------------------------
// Expectations met.

TEST(MockStoreTest, ExpectedCallsAreMet) {
    MockStore store;
    // Returning false without writing through the pointer sends Read on to Get. Both expectations
    // allow one call, so the second Read passes only because the first one filled the cache.
    EXPECT_CALL(store, Lookup("a", _)).WillOnce(Return(false));
    EXPECT_CALL(store, Get("a")).WillOnce(Return(7));
    Cache cache(&store);
    EXPECT_EQ(cache.Read("a"), 7);
    EXPECT_EQ(cache.Read("a"), 7);
}

TEST(MockStoreTest, NewestExpectationMatchesFirst) {
    MockStore store;
    EXPECT_CALL(store, Get(_)).WillRepeatedly(Return(1));
    // gMock tries expectations from the newest to the oldest, so the specific one has to come
    // after the wildcard. In the other order Get(_) would take the call for "b" and leave this one
    // unmet.
    EXPECT_CALL(store, Get("b")).WillOnce(Return(2));
    EXPECT_EQ(store.Get("b"), 2);
    EXPECT_EQ(store.Get("c"), 1);
    EXPECT_EQ(store.Get("d"), 1);
}

TEST(MockStoreTest, RetiresOnSaturationFallsBackToOlder) {
    MockStore store;
    EXPECT_CALL(store, Get(_)).WillRepeatedly(Return(1));
    // A saturated expectation normally stays active and would turn the second Get("b") into a call
    // too many. Retired after its single call, it lets that call through to Get(_), which returns
    // 1.
    EXPECT_CALL(store, Get("b")).WillOnce(Return(2)).RetiresOnSaturation();
    EXPECT_EQ(store.Get("b"), 2);
    EXPECT_EQ(store.Get("b"), 1);
}

// The counts made are 0 for "never", 2 for "twice", 2 for "least", 0 for "most", 1 for "between"
// and 0 for "any", each within its limits. No action is given, so the calls return the default 0.
TEST(MockStoreTest, Cardinalities) {
    MockStore store;
    EXPECT_CALL(store, Get("never")).Times(0);
    EXPECT_CALL(store, Get("twice")).Times(2);
    EXPECT_CALL(store, Get("least")).Times(AtLeast(1));
    EXPECT_CALL(store, Get("most")).Times(AtMost(2));
    EXPECT_CALL(store, Get("between")).Times(Between(1, 3));
    EXPECT_CALL(store, Get("any")).Times(AnyNumber());
    store.Get("twice");
    store.Get("twice");
    store.Get("least");
    store.Get("least");
    store.Get("between");
}

TEST(MockStoreTest, WithMatchesAllArguments) {
    MockStore store;
    EXPECT_CALL(store, Put(_, _))
        .With(::testing::AllArgs(::testing::Truly([](const auto& args) {
            // The predicate gets both arguments as one tuple: "abc" has 3 characters and the value
            // is 3, so the call matches.
            return std::get<0>(args).size() == static_cast<std::size_t>(std::get<1>(args));
        })))
        .WillOnce(Return(true));
    EXPECT_TRUE(store.Put("abc", 3));
    MockCalculator calc;
    // Args<1, 0> swaps the arguments before Lt compares them: Combine(5, 2) is tested as 2 < 5,
    // which holds, where the plain order would not.
    EXPECT_CALL(calc, Combine(_, _)).With(::testing::Args<1, 0>(Lt())).WillOnce(Return(1));
    EXPECT_EQ(calc.Combine(5, 2), 1);
}

TEST(MockStoreTest, SequencesOrderCalls) {
    MockStore store;
    {
        // Expectations set while this object lives are chained in the order written. The chain
        // outlasts the scope, so the calls made after it are still checked. Remove has neither a
        // count nor an action and so must come exactly once.
        InSequence in_order;
        EXPECT_CALL(store, Lookup("x", _)).WillOnce(Return(false));
        EXPECT_CALL(store, Get("x")).WillOnce(Return(3));
        EXPECT_CALL(store, Remove("x"));
        EXPECT_CALL(store, Put("y", 3)).WillOnce(Return(true));
    }
    Cache cache(&store);
    cache.Move("x", "y");
}

TEST(MockStoreTest, AfterAndExpectationSets) {
    MockStore store;
    Expectation first = EXPECT_CALL(store, Put("a", _)).WillOnce(Return(true));
    ExpectationSet both;
    both += EXPECT_CALL(store, Put("b", _)).WillOnce(Return(true));
    both += first;
    // Remove may come only once both members of the set are satisfied. The set puts no order
    // between the two Puts, so "b" can come before "a".
    EXPECT_CALL(store, Remove("a")).After(both);
    store.Put("b", 1);
    store.Put("a", 1);
    store.Remove("a");
}

TEST(MockStoreTest, SequenceObjects) {
    MockStore store;
    Sequence s1;
    Sequence s2;
    // Size belongs to both sequences and has to come before either Get. The Gets share no
    // sequence, so "b" may come before "a".
    EXPECT_CALL(store, Size()).InSequence(s1, s2).WillOnce(Return(1));
    EXPECT_CALL(store, Get("a")).InSequence(s1).WillOnce(Return(2));
    EXPECT_CALL(store, Get("b")).InSequence(s2).WillOnce(Return(3));
    EXPECT_EQ(store.Size(), 1);
    EXPECT_EQ(store.Get("b"), 3);
    EXPECT_EQ(store.Get("a"), 2);
}

TEST(MockStoreTest, OnCallSetsDefaults) {
    NiceMock<MockStore> store;
    ON_CALL(store, Get(_)).WillByDefault(Return(5));
    // ON_CALL, too, is searched from the newest, so "zero" gets 0 and other keys fall back to 5.
    ON_CALL(store, Get("zero")).WillByDefault(Return(0));
    EXPECT_EQ(store.Get("zero"), 0);
    EXPECT_EQ(store.Get("b"), 5);
    // Set only after the calls above: once Get has an expectation, a call with another key would
    // be unexpected and no longer merely uninteresting. DoDefault takes the ON_CALL action, hence
    // 5.
    EXPECT_CALL(store, Get("a")).WillOnce(DoDefault());
    EXPECT_EQ(store.Get("a"), 5);
    EXPECT_EQ(store.Size(), 0);
}

TEST(MockStoreTest, VerifyAndClearExpectations) {
    MockStore store;
    EXPECT_CALL(store, Size()).WillOnce(Return(1));
    EXPECT_EQ(store.Size(), 1);
    // Checks the expectations now instead of in the destructor and removes them, so the next one
    // on Size starts with a fresh count.
    EXPECT_TRUE(Mock::VerifyAndClearExpectations(&store));
    EXPECT_CALL(store, Size()).WillOnce(Return(2));
    EXPECT_EQ(store.Size(), 2);
}

TEST(MockStoreTest, ReferenceQualifiedAndLegacyMethods) {
    MockCounter counter;
    EXPECT_CALL(counter, Add(2)).WillOnce(Return(2));
    EXPECT_CALL(counter, Total()).WillOnce(Return(2));
    EXPECT_CALL(counter, Peek()).WillOnce(Return(4));
    // std::move is only a cast here that selects the && overload; nothing is moved out, and
    // counter stays usable for the calls below.
    EXPECT_CALL(std::move(counter), Take()).WillOnce(Return(5));
    EXPECT_EQ(counter.Add(2), 2);
    EXPECT_EQ(counter.Total(), 2);
    EXPECT_EQ(counter.Peek(), 4);
    EXPECT_EQ(std::move(counter).Take(), 5);
}

TEST(MockStoreTest, CallsFromSeveralThreads) {
    MockStore store;
    // Four threads making 100 calls each give 400. The expectation is set before the first thread
    // starts, and the threads are joined before the mock is destroyed and its count checked.
    EXPECT_CALL(store, Put(_, _)).Times(400).WillRepeatedly(Return(true));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, as the loop changes it while the threads run.
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 100; ++i) {
                store.Put("k" + std::to_string(t), i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

TEST(MockStoreTest, MockFunction) {
    ::testing::MockFunction<int(int)> callback;
    EXPECT_CALL(callback, Call(3)).WillOnce(Return(9));
    // The std::function forwards to Call on the mock and does not own it, so callback has to
    // outlive f.
    std::function<int(int)> f = callback.AsStdFunction();
    EXPECT_EQ(f(3), 9);
}

// ---------------------------------------------------------------------------------
// Actions.

ACTION(ReturnSum) {
    // arg0 and arg1 are the arguments of the mocked call, supplied by the macro. The result type
    // comes from the mocked method.
    return arg0 + arg1;
}
ACTION_P(AddTo, total) {
    *total += arg1;
}
ACTION_P2(Scaled, factor, offset) {
    // args is the tuple of all arguments, so this reads the same value as arg1: with factor 10 and
    // offset 1, Combine(1, 4) gives 4 * 10 + 1 = 41.
    return std::get<1>(args) * factor + offset;
}
ACTION_P3(Affine, a, b, c) {
    return a * arg0 + b * arg1 + c;
}

int Multiply(int a, int b) {
    return a * b;
}

// Each WillOnce serves one call, in the order written, so the calls below must keep the same order
// as the actions: Combine(1, 4) alone gives -3, 5 and 41 from three neighbouring actions.
TEST(ActionsTest, ReturnForms) {
    MockCalculator calc;
    int pointee = 11;
    EXPECT_CALL(calc, Combine(1, _))
        .WillOnce(Return(3))
        .WillOnce(::testing::ReturnArg<1>())
        .WillOnce(::testing::ReturnPointee(&pointee))
        .WillOnce(Invoke(Multiply))
        .WillOnce(InvokeWithoutArgs([] { return 42; }))
        .WillOnce([](int a, int b) { return a - b; })
        .WillOnce(ReturnSum())
        .WillOnce(Scaled(10, 1))
        .WillOnce(Affine(2, 3, 4));
    EXPECT_EQ(calc.Combine(1, 2), 3);
    EXPECT_EQ(calc.Combine(1, 5), 5);
    // ReturnPointee reads the variable when the call is made, not when the expectation is set, so
    // the changed value 12 comes back.
    pointee = 12;
    EXPECT_EQ(calc.Combine(1, 0), 12);
    EXPECT_EQ(calc.Combine(1, 6), 6);
    EXPECT_EQ(calc.Combine(1, 0), 42);
    EXPECT_EQ(calc.Combine(1, 4), -3);
    EXPECT_EQ(calc.Combine(1, 4), 5);
    EXPECT_EQ(calc.Combine(1, 4), 41);
    // Affine(2, 3, 4) gives 2 * 1 + 3 * 2 + 4 = 12.
    EXPECT_EQ(calc.Combine(1, 2), 12);
}

// Three calls, each using what the one before left behind. The first writes 5 and 6 into a and b;
// the second saves the 5 behind the pointer and adds b to total, giving 6; the third saves b after
// it has been set to 9.
TEST(ActionsTest, ArgumentActions) {
    MockCalculator calc;
    int saved = 0;
    int total = 0;
    EXPECT_CALL(calc, Store(_, _))
        .WillOnce(DoAll(::testing::SetArgPointee<0>(5), ::testing::SetArgReferee<1>(6)))
        .WillOnce(DoAll(::testing::SaveArgPointee<0>(&saved), AddTo(&total)))
        .WillOnce(::testing::SaveArg<1>(&saved));
    int a = 0;
    int b = 0;
    calc.Store(&a, b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    calc.Store(&a, b);
    EXPECT_EQ(saved, 5);
    EXPECT_EQ(total, 6);
    b = 9;
    calc.Store(&a, b);
    EXPECT_EQ(saved, 9);
}

TEST(ActionsTest, InvokeArgumentThrowAssignIgnoreResult) {
    MockCalculator calc;
    int assigned = 0;
    EXPECT_CALL(calc, Apply(_, _))
        .WillOnce(::testing::InvokeArgument<0>(4))
        .WillOnce(::testing::Throw(std::runtime_error("boom")))
        .WillOnce(DoAll(::testing::Assign(&assigned, 3), Return(1)));
    // Store returns void, so the 5 has to be dropped before Return fits as its action.
    EXPECT_CALL(calc, Store(_, _)).WillOnce(::testing::IgnoreResult(Return(5)));
    // InvokeArgument<0>(4) calls the passed function with 4 and not with x, which is 0: the result
    // is 4 * 4 = 16.
    EXPECT_EQ(calc.Apply([](int x) { return x * x; }, 0), 16);
    // nullptr becomes an empty std::function. That is harmless here, since neither of the two
    // remaining actions calls it.
    EXPECT_THROW(calc.Apply(nullptr, 0), std::runtime_error);
    EXPECT_EQ(calc.Apply(nullptr, 0), 1);
    EXPECT_EQ(assigned, 3);
    int b = 0;
    calc.Store(nullptr, b);
}

TEST(ActionsTest, DefaultValues) {
    NiceMock<MockStore> store;
    EXPECT_EQ(store.Get("a"), 0);
    EXPECT_EQ(store.Snapshot().size(), 0U);
    // A default value is the whole program's: set for a type no other test's calls
    // return, as tests of this program may run at the same time.
    using Entries = std::map<std::string, int>;
    ::testing::DefaultValue<Entries>::Set(Entries{{"a", 8}});
    EXPECT_EQ(store.Snapshot().size(), 1U);
    ::testing::DefaultValue<Entries>::Clear();
    EXPECT_EQ(store.Snapshot().size(), 0U);
    const std::string name = "store";
    EXPECT_CALL(store, Name()).WillOnce(ReturnRef(name));
    // Comparing addresses shows that ReturnRef hands out the object itself and no copy, so name
    // has to live as long as the expectation may be used.
    EXPECT_EQ(&store.Name(), &name);
    // The temporary string is gone after this statement; ReturnRefOfCopy keeps a copy inside the
    // action and returns a reference to that.
    EXPECT_CALL(store, Name()).WillOnce(::testing::ReturnRefOfCopy(std::string("copy")));
    EXPECT_EQ(store.Name(), "copy");
}

TEST(ActionsTest, MoveOnlyResults) {
    MockCalculator calc;
    // ByMove gives its pointer away on the first call, so it belongs in a WillOnce and not in a
    // repeated action.
    EXPECT_CALL(calc, Make())
        .WillOnce(Return(::testing::ByMove(std::make_unique<int>(3))))
        .WillOnce(::testing::ReturnNull());
    EXPECT_EQ(*calc.Make(), 3);
    EXPECT_EQ(calc.Make(), nullptr);
}

// Passes, with warnings only. Size allows three calls but has two actions, so the third returns
// the default 0; Get allows one call, so its WillRepeatedly is never reached.
TEST(ActionsTest, WarningsWhenActionsRunOut) {
    MockStore store;
    EXPECT_CALL(store, Size()).Times(3).WillOnce(Return(1)).WillOnce(Return(2));
    EXPECT_CALL(store, Get(_)).Times(1).WillOnce(Return(1)).WillRepeatedly(Return(2));
    EXPECT_EQ(store.Size(), 1);
    EXPECT_EQ(store.Size(), 2);
    EXPECT_EQ(store.Size(), 0);
    EXPECT_EQ(store.Get("a"), 1);
}

// ---------------------------------------------------------------------------------
// Failures, each as gMock words it.

TEST(MockFailuresTest, UnsatisfiedExpectationFails) {
    // Both failures come when the mock is destroyed: Get was never called, and Put matched once (4
    // > 3) where at least two calls are wanted.
    MockStore store;
    EXPECT_CALL(store, Get("a")).WillOnce(Return(1));
    EXPECT_CALL(store, Put(_, Gt(3))).Times(AtLeast(2));
    store.Put("x", 4);
}

TEST(MockFailuresTest, UnexpectedCallFails) {
    MockStore store;
    EXPECT_CALL(store, Get("a")).WillRepeatedly(Return(1));
    EXPECT_CALL(store, Put(HasSubstr("key"), Lt(10))).WillRepeatedly(Return(true));
    // Neither matcher accepts its argument: "other" does not contain "key", and 20 is not below
    // 10. The call still returns a default value and the test goes on to the next one.
    store.Put("other", 20);
    store.Get("b");
}

TEST(MockFailuresTest, TooManyCallsFail) {
    MockStore store;
    EXPECT_CALL(store, Size()).WillOnce(Return(1));
    store.Size();
    store.Size();
}

// The expectation has already retired when the second call comes, so the call finds no active
// match and fails as unexpected, unlike the excess call in TooManyCallsFail.
TEST(MockFailuresTest, RetiredExpectationFails) {
    MockStore store;
    EXPECT_CALL(store, Get(_)).WillOnce(Return(1)).RetiresOnSaturation();
    store.Get("a");
    store.Get("b");
}

TEST(MockFailuresTest, OutOfSequenceFails) {
    MockStore store;
    InSequence in_order;
    EXPECT_CALL(store, Remove("a"));
    EXPECT_CALL(store, Remove("b"));
    // Its predecessor, Remove("a"), has not happened yet, so this call fails and does not count.
    // The expectation for "b" is thus still unmet at the end, a second failure.
    store.Remove("b");
    store.Remove("a");
}

// Both calls fail in a With clause. Combine(3, 1) reaches only the older expectation, where 3 < 1
// is false. Combine(0, -2) fails the newer one, as -2 > 0 is false after the swap, and then the
// older one, as 0 < -2 is false.
TEST(MockFailuresTest, WithClauseFails) {
    MockCalculator calc;
    EXPECT_CALL(calc, Combine(_, _)).With(Lt()).WillRepeatedly(Return(0));
    EXPECT_CALL(calc, Combine(0, _)).With(::testing::Args<1, 0>(Gt())).WillRepeatedly(Return(1));
    calc.Combine(3, 1);
    calc.Combine(0, -2);
}

TEST(MockFailuresTest, StrictMockFailsOnUninterestingCall) {
    StrictMock<MockStore> store;
    static const std::string name = "store";
    // Name returns a reference, for which gMock has no built-in default, so the call needs this
    // action. An ON_CALL does not make the call expected: the strict mock still reports it.
    ON_CALL(store, Name()).WillByDefault(ReturnRef(name));
    store.Get("a");
    store.Remove("b");
    store.Name();
}

TEST(MockFailuresTest, NaggyAndNiceMocksPass) {
    NaggyMock<MockStore> naggy;
    NiceMock<MockStore> nice;
    MockStore plain;
    naggy.Size();
    nice.Size();
    plain.Get("a");
}

TEST(MockFailuresTest, VerifyAndClearReportsAtOnce) {
    MockStore store;
    EXPECT_CALL(store, Size()).Times(2).WillRepeatedly(Return(1));
    store.Size();
    // One of two calls was made, so the failure is reported here and false returned. The
    // expectation is removed with it, and the destructor does not report it again.
    EXPECT_FALSE(Mock::VerifyAndClearExpectations(&store));
    EXPECT_CALL(store, Size()).WillOnce(Return(3));
    EXPECT_EQ(store.Size(), 3);
}

TEST(MockFailuresTest, ExcessFromAThreadFails) {
    MockStore store;
    EXPECT_CALL(store, Remove(_)).Times(1);
    std::thread t1([&] { store.Remove("a"); });
    // Joined before the second thread starts, so it is always the call from t2 that is one too
    // many.
    t1.join();
    std::thread t2([&] { store.Remove("a"); });
    t2.join();
}

TEST(MockFailuresTest, UnmetOnAThreadThatDestroysTheMock) {
    auto store = std::make_unique<MockStore>();
    EXPECT_CALL(*store, Size()).Times(2).WillRepeatedly(Return(1));
    store->Size();
    // The last owner lets go on this thread, so the missing second call is found and reported
    // there. The join keeps store alive until the lambda is done with it.
    std::thread([&store] { store.reset(); }).join();
}

TEST(MockFailuresTest, LeakAllowed) {
    auto* store = new MockStore;
    // The mock is never deleted. Without this, gMock would report it as leaked when the program
    // ends. WillRepeatedly alone accepts any number of calls, so no check is lost.
    Mock::AllowLeak(store);
    EXPECT_CALL(*store, Size()).WillRepeatedly(Return(0));
    store->Size();
}

} // namespace
