#pragma once
/// NiceMock<M>, NaggyMock<M>, StrictMock<M>: a mock whose uninteresting calls are
/// allowed, warned about (the default) or failures. A target gets this header as
/// <gmock/gmock-nice-strict.h> only by linking zelk::gmock.

#include <utility>

#include "gmock/gmock-spec-builders.h"

namespace testing {

namespace internal {

/// The mock class itself, constructed with the arguments given, then told how to
/// react.
template <class MockClass, void (*React)(const void*)>
class ReactingMock : public MockClass {
public:
    ReactingMock() : MockClass() { React(key()); }
    template <class A, class... More>
    explicit ReactingMock(A&& arg, More&&... more)
        : MockClass(std::forward<A>(arg), std::forward<More>(more)...) {
        React(key());
    }
    ReactingMock(const ReactingMock&) = delete;
    ReactingMock& operator=(const ReactingMock&) = delete;
    ~ReactingMock() { Mock::UnregisterCallReaction(key()); }

private:
    const void* key() const { return static_cast<const MockClass*>(this); }
};

} // namespace internal

template <class MockClass>
class NiceMock : public internal::ReactingMock<MockClass, &Mock::AllowUninterestingCalls> {
    using internal::ReactingMock<MockClass, &Mock::AllowUninterestingCalls>::ReactingMock;
};
template <class MockClass>
class NaggyMock : public internal::ReactingMock<MockClass, &Mock::WarnUninterestingCalls> {
    using internal::ReactingMock<MockClass, &Mock::WarnUninterestingCalls>::ReactingMock;
};
template <class MockClass>
class StrictMock : public internal::ReactingMock<MockClass, &Mock::FailUninterestingCalls> {
    using internal::ReactingMock<MockClass, &Mock::FailUninterestingCalls>::ReactingMock;
};

} // namespace testing
