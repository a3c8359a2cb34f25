// The checks' run time: where a failed check goes (AssertHelper), and the checks
// whose comparison is not a template in the header (C strings, floating point,
// predicate-formatters, EXPECT_NO_FATAL_FAILURE, HRESULTs).

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "front_end.hpp"
#include "gtest/gtest.h"

namespace testing {

// Decides the outcome of checks that need no template in the header and records it on the running
// test. The comparison functions build a CheckResult or AssertionResult and touch no test state.
// AssertHelper's assignment adds the user's message to a failure, marks the test in current_test,
// reports to the harness and then tells the listeners. no_new_fatal_failure depends on that path:
// it reads the same fatal flag that the assignment sets while the statement runs.
AssertionResult AssertionSuccess() {
    return AssertionResult(true);
}
AssertionResult AssertionFailure() {
    return AssertionResult(false);
}
AssertionResult AssertionFailure(const Message& message) {
    return AssertionFailure() << message;
}

AssertionResult FloatLE(const char* expr1, const char* expr2, float val1, float val2) {
    // The ULP test matters only when val1 is not below val2: a val1 slightly above val2 still
    // passes if the two lie within 4 units in the last place.
    if (val1 < val2 || ::zelk::detail::within_ulps(val1, val2, 4).passed) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "expected " << expr1 << " <= " << expr2 << " ("
                              << ::zelk::detail::floating_form(val1) << " vs "
                              << ::zelk::detail::floating_form(val2) << ")";
}

AssertionResult DoubleLE(const char* expr1, const char* expr2, double val1, double val2) {
    if (val1 < val2 || ::zelk::detail::within_ulps(val1, val2, 4).passed) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "expected " << expr1 << " <= " << expr2 << " ("
                              << ::zelk::detail::floating_form(val1) << " vs "
                              << ::zelk::detail::floating_form(val2) << ")";
}

namespace internal {

namespace {

std::string with_user_message(std::string text, const std::string& user) {
    if (user.empty()) {
        return text;
    }
    if (text.empty()) {
        return user;
    }
    // The message ends the first line, as the harness's own checks put it.
    const std::size_t end_of_line = text.find('\n');
    // With the text "a\n  left: 1" and the user message "hint" the result is "a: hint\n  left: 1",
    // so the operand lines stay together below the message.
    text.insert(end_of_line == std::string::npos ? text.size() : end_of_line, ": " + user);
    return text;
}

} // namespace

// NOLINTNEXTLINE(misc-unconventional-assign-operator): see the declaration.
void AssertHelper::operator=(const Message& message) const {
    const std::string user = message.GetString();
    TestState* state = current_test;
    const char* file = where_.file_name();
    const int line = static_cast<int>(where_.line());
    // A success only reaches the listeners. It leaves the test's state and its count of parts
    // alone, and works with no test running.
    if (kind_ == Kind::Success) {
        for_each_listener([&](TestEventListener& l) {
            l.OnTestPartResult(TestPartResult(TestPartResult::kSuccess, file, line, user));
        });
        return;
    }
    if (kind_ == Kind::Skip) {
        std::string reason = text_;
        if (!user.empty()) {
            // A check text "a" and a user message "b" give "a: b"; if either is empty the other
            // stands alone, without the colon.
            reason = reason.empty() ? user : reason + ": " + user;
        }
        // The lines below dereference state, so with no current test this branch relies on skip()
        // not returning.
        if (state == nullptr) {
            ::zelk::skip(reason);
        }
        // The first skip fixes the reason kept for the test. Later ones still reach the console
        // and the listeners with their own reason.
        if (!state->skipped) {
            state->skipped = true;
            state->skip_reason = reason;
        }
        if (front_end().gtest_console) {
            // GoogleTest's console report shows the skip where the test printed it.
            const std::string part =
                std::string(file) + ":" + std::to_string(line) + ": Skipped\n" + reason + "\n";
            std::fwrite(part.data(), 1, part.size(), stdout);
            std::fflush(stdout);
        }
        for_each_listener([&](TestEventListener& l) {
            l.OnTestPartResult(TestPartResult(TestPartResult::kSkip, file, line, reason));
        });
        return;
    }
    // Fatality lives in state->fatal and in the part type given to listeners; the harness is told
    // NonFatal either way. This operator does not itself end the test body after a fatal failure.
    const bool fatal = kind_ == Kind::Fatal;
    std::string text = with_user_message(text_, user);
    // The state is updated before the report, because the report may raise, and before the
    // listeners run, so they find the test already marked failed. Fatal is only ever added here: a
    // later non-fatal failure does not clear it.
    if (state != nullptr) {
        state->failed = true;
        state->fatal = state->fatal || fatal;
        internal_access::count_part(internal_access::result(*state->info));
    }
    // Outside a test (an environment, a leftover suite tear-down) this raises.
    ::zelk::detail::report_check_failure(text, ::zelk::detail::CheckSeverity::NonFatal, where_);
    for_each_listener([&](TestEventListener& l) {
        l.OnTestPartResult(
            TestPartResult(fatal ? TestPartResult::kFatalFailure : TestPartResult::kNonFatalFailure,
                           file, line, text));
    });
}

namespace {

/// A character's code: bytes as unsigned (a char may be signed), wide characters as
/// they are.
template <class Char>
std::uint32_t code_of(Char c) {
    if constexpr (sizeof(Char) == 1) {
        // Where char is signed, the byte 0xE9 is -23 and would widen directly to 0xFFFFFFE9; going
        // through unsigned char gives 0xE9.
        return static_cast<unsigned char>(c);
    } else {
        return static_cast<std::uint32_t>(c);
    }
}

/// A C text as GoogleTest's string comparisons show it: quoted with C's escapes, or NULL.
template <class Char>
std::string shown_text(const Char* text) {
    return PrintToString(text);
}

// Compares character by character up to the terminating zero. A null pointer equals only another
// null pointer, so null and "" differ.
template <class Char>
bool same_text(const Char* left, const Char* right, bool ignore_case) {
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    for (;; ++left, ++right) {
        std::uint32_t l = code_of(*left);
        std::uint32_t r = code_of(*right);
        // Only codes below 0x80 are folded, which keeps wide values inside the range std::tolower
        // accepts. Letters above it must match exactly: 0xC9 and 0xE9 differ even when case is
        // ignored.
        if (ignore_case) {
            l = l < 0x80 ? static_cast<std::uint32_t>(std::tolower(static_cast<int>(l))) : l;
            r = r < 0x80 ? static_cast<std::uint32_t>(std::tolower(static_cast<int>(r))) : r;
        }
        // Testing for a difference before the end keeps both pointers inside their texts: "ab"
        // against "abc" stops where 0 meets 'c'.
        if (l != r) {
            return false;
        }
        if (l == 0) {
            return true;
        }
    }
}

// Serves both the equal and the not-equal checks: the check passes when the outcome of same_text
// is the one that `equal` asks for.
template <class Char>
CheckResult compare_texts(const Char* left, const Char* right, bool equal, bool ignore_case) {
    if (same_text(left, right, ignore_case) == equal) {
        return CheckResult::pass();
    }
    return CheckResult::fail(std::string("assertion `") +
                             (equal ? "left == right" : "left != right") + "` failed" +
                             (ignore_case ? " (ignoring case)" : "") +
                             "\n  left: " + shown_text(left) + "\n right: " + shown_text(right));
}

} // namespace

CheckResult compare_c_strings(const char* left, const char* right, bool equal, bool ignore_case) {
    return compare_texts(left, right, equal, ignore_case);
}

CheckResult compare_c_strings(const wchar_t* left, const wchar_t* right, bool equal,
                              bool ignore_case) {
    return compare_texts(left, right, equal, ignore_case);
}

// Builds a failure whatever the result holds, so it is meant for a result already found to be the
// wrong one. The "because" line is left out when the message is empty.
CheckResult from_assertion_result(const AssertionResult& result, const std::string& call_text) {
    std::string text = "assertion failed: " + call_text;
    if (result.message()[0] != '\0') {
        text += std::string("\n because: ") + result.message();
    }
    return CheckResult::fail(std::move(text));
}

// Clears the fatal flag so that only the statement can set it, then merges the earlier value back.
// If the flag was true and the statement raises no fatal failure, this check passes and the flag
// returns to true. With no current test there is no flag to read, so the check passes once the
// statement returns.
CheckResult no_new_fatal_failure(const std::function<void()>& statement, const char* text) {
    TestState* state = current_test;
    const bool before = state != nullptr && state->fatal;
    if (state != nullptr) {
        state->fatal = false;
    }
    statement();
    const bool fatal = state != nullptr && state->fatal;
    if (state != nullptr) {
        state->fatal = before || fatal;
    }
    if (!fatal) {
        return CheckResult::pass();
    }
    return CheckResult::fail(std::string("expected `") + text + "` to have no fatal failure");
}

CheckResult floating_near(double left, double right, double tolerance) {
    return ::zelk::detail::compare_near(left, right, tolerance);
}

#if defined(_WIN32)
CheckResult check_hresult(long result, const char* expression, bool succeeded) {
    // An HRESULT carries failure in its sign bit, so zero and positive values, S_FALSE among them,
    // count as success.
    if ((result >= 0) == succeeded) {
        return CheckResult::pass();
    }
    // A Windows long has 32 bits, so the text is "0x", eight digits and the terminator: 11 of the
    // 16 bytes.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return CheckResult::fail(std::string("expected `") + expression + "` to " +
                             (succeeded ? "succeed" : "fail") + "\n HRESULT: " + code);
}
#endif

} // namespace internal
} // namespace testing
