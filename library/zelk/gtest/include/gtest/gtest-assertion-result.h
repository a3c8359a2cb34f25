/*
 * Pairs a pass or fail verdict with the text that explains it: streaming appends to the text and
 * leaves the verdict alone, while negation flips the verdict on a copy and keeps the text.
 */
#pragma once
/// AssertionResult: what a predicate-formatter or a boolean check's function returns.

#include <ostream>
#include <string>
#include <type_traits>

#include "gtest/gtest-message.h"

namespace testing {

/// What a predicate-formatter returns: success, or failure with a message.
class AssertionResult {
public:
    AssertionResult(const AssertionResult&) = default;
    AssertionResult& operator=(const AssertionResult&) = default;
    // The constraint leaves copies, and types that already convert to AssertionResult, to the copy
    // constructor; other values need only convert to bool, explicitly or not.
    template <class T, class = std::enable_if_t<!std::is_convertible_v<T, AssertionResult> &&
                                                !std::is_same_v<std::decay_t<T>, AssertionResult>>>
    explicit AssertionResult(const T& success) : success_(static_cast<bool>(success)) {}

    explicit operator bool() const { return success_; }
    AssertionResult operator!() const {
        AssertionResult negated(*this);
        negated.success_ = !success_;
        return negated;
    }
    const char* message() const { return message_.c_str(); }
    const char* failure_message() const { return message(); }

    template <class T>
    AssertionResult& operator<<(const T& value) {
        Message m;
        m << value;
        message_ += m.GetString();
        return *this;
    }
    // std::endl is a function template, so the overload above cannot deduce T from it; this exact
    // signature picks the instantiation.
    AssertionResult& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        Message m;
        m << manipulator;
        message_ += m.GetString();
        return *this;
    }

private:
    bool success_ = false;
    std::string message_;
};

AssertionResult AssertionSuccess();
AssertionResult AssertionFailure();
AssertionResult AssertionFailure(const Message& message);

} // namespace testing
