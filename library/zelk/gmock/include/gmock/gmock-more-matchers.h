#pragma once
/// The matchers gMock keeps apart from the others: IsEmpty, IsTrue and IsFalse.

#include "gmock/gmock-matchers.h"

namespace testing {

/// Matches a container (or text) with no elements.
MATCHER(IsEmpty, negation ? "isn't empty" : "is empty") {
    if (arg.empty()) {
        return true;
    }
    *result_listener << "whose size is " << arg.size();
    return false;
}

/// Matches what converts to true.
MATCHER(IsTrue, negation ? "is false" : "is true") {
    return static_cast<bool>(arg);
}

/// Matches what converts to false.
MATCHER(IsFalse, negation ? "is true" : "is false") {
    return !static_cast<bool>(arg);
}

} // namespace testing
