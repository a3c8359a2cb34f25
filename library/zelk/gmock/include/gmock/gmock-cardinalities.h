#pragma once
/// How many times an expected call may happen: Exactly(n), AtLeast(n), AtMost(n),
/// Between(m, n), AnyNumber(), and a user's CardinalityInterface. A target gets this
/// header as <gmock/gmock-cardinalities.h> only by linking zelk::gmock.

#include <climits>
#include <memory>
#include <ostream>

namespace testing {

/// A user's cardinality: which call counts satisfy it and which saturate it.
class CardinalityInterface {
public:
    virtual ~CardinalityInterface() = default;
    virtual int ConservativeLowerBound() const { return 0; }
    virtual int ConservativeUpperBound() const { return INT_MAX; }
    virtual bool IsSatisfiedByCallCount(int call_count) const = 0;
    virtual bool IsSaturatedByCallCount(int call_count) const = 0;
    /// "called twice": completes "Expected: to be ...".
    virtual void DescribeTo(std::ostream* os) const = 0;
};

/// A cardinality; copies share one implementation.
class Cardinality {
public:
    Cardinality() = default;
    explicit Cardinality(const CardinalityInterface* impl) : impl_(impl) {}

    int ConservativeLowerBound() const { return impl_->ConservativeLowerBound(); }
    int ConservativeUpperBound() const { return impl_->ConservativeUpperBound(); }
    bool IsSatisfiedByCallCount(int call_count) const {
        return impl_->IsSatisfiedByCallCount(call_count);
    }
    bool IsSaturatedByCallCount(int call_count) const {
        return impl_->IsSaturatedByCallCount(call_count);
    }
    /// Whether one more call than call_count would be too many.
    bool IsOverSaturatedByCallCount(int call_count) const {
        return impl_->IsSaturatedByCallCount(call_count) &&
               !impl_->IsSatisfiedByCallCount(call_count);
    }
    void DescribeTo(std::ostream* os) const { impl_->DescribeTo(os); }
    /// "called once", "never called": the count of calls that did happen.
    static void DescribeActualCallCountTo(int actual_call_count, std::ostream* os);

private:
    std::shared_ptr<const CardinalityInterface> impl_;
};

Cardinality AtLeast(int n);
Cardinality AtMost(int n);
Cardinality AnyNumber();
Cardinality Between(int min, int max);
Cardinality Exactly(int n);

inline Cardinality MakeCardinality(const CardinalityInterface* c) {
    return Cardinality(c);
}

} // namespace testing
