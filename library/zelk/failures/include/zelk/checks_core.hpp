#pragma once
/// The machinery under the check macros of zelk/assertions.hpp: how a check decides
/// (its verdict), how a failed one reports (inline, the comparison and a branch; out of
/// line, the report's text), the context messages, and the checks' results for the
/// function forms. Tests include zelk/assertions.hpp; the GoogleTest front end builds
/// its own checks on this.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

#include "zelk/printing.hpp"
#include "zelk/source_location.hpp"

namespace zelk {

namespace detail {

// A check's failing branch is compiled once per pair of operand types, out of line
// and marked unlikely, so that each use of a check adds a comparison and a call to
// the function that contains it and not a copy of the report's text building.
#if defined(__GNUC__) || defined(__clang__)
#define ZELK_DETAIL_COLD __attribute__((noinline, cold))
#elif defined(_MSC_VER)
#define ZELK_DETAIL_COLD __declspec(noinline)
#else
#define ZELK_DETAIL_COLD
#endif

/// Whether a failed check ends the test (ZELK_ASSERT_*) or lets it go on (ZELK_CHECK_*).
enum class CheckSeverity : std::uint8_t { Fatal, NonFatal };

/// How a check came out: passed, or the text of its failure (without context).
/// Its special members are defined in the library, so that a check's use builds no
/// inline string code of its own: a test file with thousands of checks compiles
/// several times faster.
struct CheckResult {
    bool passed = true;
    std::string message{};

    CheckResult() noexcept;
    CheckResult(bool passed_, std::string message_) noexcept;
    CheckResult(const CheckResult& other);
    CheckResult(CheckResult&& other) noexcept;
    CheckResult& operator=(const CheckResult& other);
    CheckResult& operator=(CheckResult&& other) noexcept;
    ~CheckResult();

    static CheckResult pass() noexcept { return CheckResult(); }
    static CheckResult fail(std::string text) noexcept {
        return CheckResult(false, std::move(text));
    }
};

/// Writes the failure report for `message` at `where`, the active contexts appended.
/// Fatal: raises it like zelk::panic. Non-fatal: marks the running test as failed and
/// returns; on a thread that belongs to no test (nothing would notice the mark) it
/// raises instead.
void report_check_failure(std::string message, CheckSeverity severity, zelk::SourceLocation where);

/// One value of a streamed context message: a text as it is, anything else as
/// streamed_text shows it.
template <class T>
decltype(auto) context_part(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string_view(value);
    } else {
        return streamed_text(value);
    }
}

/// A stream-style context message: ZELK_CONTEXT(...) builds one for its scope.
class Message {
public:
    Message() noexcept;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message();

    template <class T>
    Message& operator<<(const T& value) {
        append(context_part(value));
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    void append(std::string_view part);

    std::string text_;
};

/// Where a check is written. Where the library has std::source_location, that is one
/// pointer to a constant the compiler makes for the check's position, so the failing
/// branch of each check passes a single address; elsewhere it is the location itself.
#if defined(__cpp_lib_source_location)
using CheckSite = std::source_location;
#define ZELK_DETAIL_CHECK_SITE ::std::source_location::current()
#else
using CheckSite = zelk::SourceLocation;
#define ZELK_DETAIL_CHECK_SITE ::zelk::SourceLocation::current()
#endif

class PendingFailure;

/// A failed check on its way to its report, made by its verdict's failure(). The
/// caller's streamed context message is appended to it (`<< ...`), and
/// `CheckReport{} & ...` writes it. Until then the library holds its text; when
/// building the context message throws, that text is not freed (a few bytes, and only
/// then).
struct FailedCheck {
    PendingFailure* pending;

    template <class T>
    FailedCheck operator<<(const T& value) const;
};

/// Whether the failure texts are a user program's (ProgramDefaults::user_surface, which
/// the harness hands on when a run starts): a comparison's report then names the source
/// text of its operands, a floating-point one shows the difference too, and a long
/// double is shown in full. Read only on a failing check's way to its report.
bool user_failure_texts() noexcept;

/// Starts the report of a failed check with its text (without context). `operands`,
/// when not null, is the source text of a comparison's operands as one literal, the
/// left one's and the right one's with a NUL between them (zelk/assertions.hpp); a
/// user program's report names them on two lines of their own after the values.
ZELK_DETAIL_COLD FailedCheck begin_failure(std::string text, CheckSeverity severity, CheckSite site,
                                           const char* operands = nullptr);
/// The same for a failure text on the heap, which this takes over (null: no text).
ZELK_DETAIL_COLD FailedCheck begin_failure(std::string* text, CheckSeverity severity,
                                           CheckSite site, const char* operands = nullptr);
/// Appends one value's text to a pending failure's context message.
void append_context(PendingFailure* pending, std::string_view part);

/// The end of a check's failing branch: `CheckReport{} & verdict.failure(...)`, to which
/// the caller's `<< ...` binds first (`&` binds after every `<<`, whose left side is
/// evaluated before its right). So each check adds a comparison, a branch and two
/// out-of-line calls that take the operands and one pointer, with nothing to destroy
/// on the way out: the fewer instructions each check gives the compiler, the faster a
/// file of thousands of tests builds.
struct CheckReport {};
/// Writes the report, the context message at the end of its first line. Raises when
/// the check is fatal (see report_check_failure).
void operator&(CheckReport /*end*/, FailedCheck check);

/// What a check macro holds while it decides: nothing when the check passed, else the
/// failure's text on the heap, which the failing branch's report takes over. It needs
/// no clean-up, so a check's use compiles to a comparison and a branch.
class CheckVerdict {
public:
    constexpr CheckVerdict() noexcept = default;
    /// A failed check with `text` as its report.
    static CheckVerdict failed(std::string text);
    constexpr bool passed() const noexcept { return failure_ == nullptr; }
    /// The failure's text, which the caller now owns (null when the check passed).
    std::string* release() noexcept {
        std::string* failure = failure_;
        failure_ = nullptr;
        return failure;
    }
    FailedCheck failure(CheckSeverity severity, CheckSite site, const char* operands = nullptr) {
        return begin_failure(release(), severity, site, operands);
    }

private:
    std::string* failure_ = nullptr;
};

/// The verdict of a check that produced a CheckResult.
CheckVerdict verdict(CheckResult&& result);
constexpr CheckVerdict verdict(CheckVerdict verdict) noexcept {
    return verdict;
}

/// The verdict of a boolean check: the text of the condition that was false, else null.
/// Its report is built only when it is written.
struct ConditionVerdict {
    const char* expression = nullptr;
    constexpr bool passed() const noexcept { return expression == nullptr; }
    ZELK_DETAIL_COLD FailedCheck failure(CheckSeverity severity, CheckSite site) const;
};
constexpr ConditionVerdict verdict(ConditionVerdict verdict) noexcept {
    return verdict;
}
constexpr ConditionVerdict condition_verdict(bool condition, const char* expression) noexcept {
    return ConditionVerdict{condition ? nullptr : expression};
}

template <class T>
FailedCheck FailedCheck::operator<<(const T& value) const {
    append_context(pending, context_part(value));
    return *this;
}

enum class Comparison : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

/// The text between the backquotes of a comparison's report, such as "left < right".
const char* comparison_text(Comparison op);

/// An integer operand as std::cmp_* takes it: `bool` as the integer 0 or 1 (false <
/// true), the character types as their integer values (a plain `char` is signed where
/// the platform makes it so), every other integer as it is.
template <class T>
constexpr auto integer_value(T value) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        return static_cast<int>(value);
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<std::make_signed_t<T>>(value);
    } else {
        return static_cast<std::make_unsigned_t<T>>(value);
    }
}

/// Whether `left OP right` holds. Two integers compare by their mathematical values
/// whatever their types (-1 < 0u holds and -1 == 0xFFFFFFFFu does not), where the
/// built-in operators would convert first; two of the same signedness compare as they
/// are, which is exact. Only the operator the check names is used, so a type with ==
/// alone can be checked for equality.
template <Comparison Op, class L, class R>
bool holds(const L& left, const R& right) {
    if constexpr (std::is_integral_v<L> && std::is_integral_v<R> &&
                  std::is_signed_v<L> != std::is_signed_v<R>) {
        if constexpr (Op == Comparison::Eq) {
            return std::cmp_equal(integer_value(left), integer_value(right));
        } else if constexpr (Op == Comparison::Ne) {
            return std::cmp_not_equal(integer_value(left), integer_value(right));
        } else if constexpr (Op == Comparison::Lt) {
            return std::cmp_less(integer_value(left), integer_value(right));
        } else if constexpr (Op == Comparison::Le) {
            return std::cmp_less_equal(integer_value(left), integer_value(right));
        } else if constexpr (Op == Comparison::Gt) {
            return std::cmp_greater(integer_value(left), integer_value(right));
        } else {
            return std::cmp_greater_equal(integer_value(left), integer_value(right));
        }
    } else if constexpr (Op == Comparison::Eq) {
        return static_cast<bool>(left == right);
    } else if constexpr (Op == Comparison::Ne) {
        return static_cast<bool>(left != right);
    } else if constexpr (Op == Comparison::Lt) {
        return static_cast<bool>(left < right);
    } else if constexpr (Op == Comparison::Le) {
        return static_cast<bool>(left <= right);
    } else if constexpr (Op == Comparison::Gt) {
        return static_cast<bool>(left > right);
    } else {
        return static_cast<bool>(left >= right);
    }
}

/// How a comparison's report shows an operand: its debug_form, a long double in full
/// precision in a user program's report (a stream shows six digits).
template <class T>
std::string operand_form(const T& value) {
    if constexpr (std::is_same_v<T, long double>) {
        if (user_failure_texts()) {
            return floating_form(value);
        }
    }
    return debug_form(value);
}

/// Whether a comparison of L and R is one of numbers, one of them floating-point.
template <class L, class R>
inline constexpr bool floating_comparison = std::is_arithmetic_v<L>&& std::is_arithmetic_v<R> &&
                                            (std::is_floating_point_v<L> ||
                                             std::is_floating_point_v<R>);

/// "assertion `left OP right` failed\n  left: ...\n right: ..." unless it holds; in a
/// user program's report, a comparison of floating-point numbers adds "\n  diff: ...",
/// left - right in the operands' common type.
template <Comparison Op, class L, class R>
ZELK_DETAIL_COLD CheckResult compare_failed(const L& left, const R& right) {
    std::string text = std::string("assertion `") + comparison_text(Op) +
                       "` failed\n  left: " + operand_form(left) +
                       "\n right: " + operand_form(right);
    if constexpr (floating_comparison<L, R>) {
        if (user_failure_texts()) {
            using Common = std::common_type_t<L, R>;
            const Common difference = static_cast<Common>(left) - static_cast<Common>(right);
            text += "\n  diff: " + operand_form(difference);
        }
    }
    return CheckResult::fail(std::move(text));
}

template <Comparison Op, class L, class R>
CheckResult compare(const L& left, const R& right) {
    if (holds<Op>(left, right)) {
        return CheckResult::pass();
    }
    return compare_failed<Op>(left, right);
}

template <Comparison Op, class L, class R>
ZELK_DETAIL_COLD CheckVerdict comparison_verdict_failed(const L& left, const R& right) {
    return verdict(compare_failed<Op>(left, right));
}

template <Comparison Op, class L, class R>
ZELK_DETAIL_COLD FailedCheck scalar_failure(L left, R right, CheckSeverity severity, CheckSite site,
                                            const char* operands) {
    return begin_failure(std::move(compare_failed<Op>(left, right).message), severity, site,
                         operands);
}

/// The verdict of a comparison of two scalars (numbers, pointers, enumerations): whether
/// it failed and the operands' values, from which the report is built only when it is
/// written. Passed by value, the operands need no memory of their own in the test.
template <Comparison Op, class L, class R>
struct ScalarVerdict {
    bool failed;
    L left;
    R right;
    constexpr bool passed() const noexcept { return !failed; }
    // The operands go to the report one by one: the verdict itself would have to be
    // kept in memory for its address.
    FailedCheck failure(CheckSeverity severity, CheckSite site,
                        const char* operands = nullptr) const {
        return scalar_failure<Op>(left, right, severity, site, operands);
    }
};
template <Comparison Op, class L, class R>
constexpr ScalarVerdict<Op, L, R> verdict(ScalarVerdict<Op, L, R> verdict) noexcept {
    return verdict;
}

/// What the comparison macros expand to: the comparison inline, its report out of line.
template <Comparison Op, class L, class R>
auto comparison_verdict(const L& left, const R& right) {
    if constexpr (std::is_scalar_v<L> && std::is_scalar_v<R>) {
        using Verdict = ScalarVerdict<Op, std::remove_cv_t<L>, std::remove_cv_t<R>>;
        return Verdict{!holds<Op>(left, right), left, right};
    } else {
        if (holds<Op>(left, right)) {
            return CheckVerdict();
        }
        return comparison_verdict_failed<Op>(left, right);
    }
}

// The entry points the macros expand to.
template <class L, class R>
CheckResult compare_eq(const L& l, const R& r) {
    return compare<Comparison::Eq>(l, r);
}
template <class L, class R>
CheckResult compare_ne(const L& l, const R& r) {
    return compare<Comparison::Ne>(l, r);
}
template <class L, class R>
CheckResult compare_lt(const L& l, const R& r) {
    return compare<Comparison::Lt>(l, r);
}
template <class L, class R>
CheckResult compare_le(const L& l, const R& r) {
    return compare<Comparison::Le>(l, r);
}
template <class L, class R>
CheckResult compare_gt(const L& l, const R& r) {
    return compare<Comparison::Gt>(l, r);
}
template <class L, class R>
CheckResult compare_ge(const L& l, const R& r) {
    return compare<Comparison::Ge>(l, r);
}

CheckResult check_condition(bool condition, std::string_view expression);
CheckResult compare_near(double left, double right, double tolerance);
/// Equal within `max_ulps` units in the last place (the same sign and at most that
/// many representable values apart; +0 and -0 are equal, NaN equals nothing).
CheckResult within_ulps(double left, double right, std::uint64_t max_ulps);
CheckResult within_ulps(float left, float right, std::uint64_t max_ulps);
CheckResult contains(std::string_view haystack, std::string_view needle);
CheckResult starts_with(std::string_view text, std::string_view prefix);
CheckResult ends_with(std::string_view text, std::string_view suffix);

/// What the exception being handled is, for a report: "nothing" is never returned;
/// "std::runtime_error with message \"disk full\"", "int", ... Call only in a catch block.
std::string describe_current_exception();

/// Whether the exception being handled is a panic (zelk::Panic) or a
/// skipping request: those pass through the exception checks untouched, since they
/// are the harness's own signals rather than the code's exceptions.
bool current_exception_is_harness_signal();

template <class F>
CheckResult throws(F&& run, std::string_view expression) {
    try {
        run();
    } catch (...) {
        if (current_exception_is_harness_signal()) {
            throw;
        }
        return CheckResult::pass();
    }
    return CheckResult::fail("expected `" + std::string(expression) +
                             "` to throw an exception\n threw: nothing");
}

template <class E, class F>
CheckResult throws_as(F&& run, std::string_view expression, std::string_view type_text) {
    std::string threw = "nothing";
    try {
        run();
    } catch (const E&) {
        return CheckResult::pass();
    } catch (...) {
        if (current_exception_is_harness_signal()) {
            throw;
        }
        threw = describe_current_exception();
    }
    return CheckResult::fail("expected `" + std::string(expression) + "` to throw " +
                             std::string(type_text) + "\n threw: " + threw);
}

CheckResult throws_with_result(std::string_view expression, std::string_view expected,
                               const std::string* what, const std::string& threw);

template <class F>
CheckResult throws_with(F&& run, std::string_view expression, std::string_view expected) {
    std::string threw = "nothing";
    try {
        run();
    } catch (const std::exception& e) {
        const std::string what = e.what();
        return throws_with_result(expression, expected, &what, describe_current_exception());
    } catch (...) {
        if (current_exception_is_harness_signal()) {
            throw;
        }
        threw = describe_current_exception();
    }
    return throws_with_result(expression, expected, nullptr, threw);
}

template <class F>
CheckResult no_throw(F&& run, std::string_view expression) {
    try {
        run();
    } catch (...) {
        if (current_exception_is_harness_signal()) {
            throw;
        }
        return CheckResult::fail("expected `" + std::string(expression) +
                                 "` not to throw\n threw: " + describe_current_exception());
    }
    return CheckResult::pass();
}

/// One entry of the calling thread's context stack (ZELK_CONTEXT). Scopes nest; a
/// failure report lists the active ones, outermost first.
class ContextScope {
public:
    explicit ContextScope(const Message& message);
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    ~ContextScope();

    const std::string& text() const { return text_; }
    const ContextScope* outer() const { return outer_; }

private:
    std::string text_;
    const ContextScope* outer_;
};

/// What ZELK_SKIP raises: the test ends and is reported as ignored with the reason.
class SkipRequest {
public:
    explicit SkipRequest(std::string reason) : reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

/// Reports `result` when it failed; raises when the check is fatal.
inline void settle(CheckResult result, CheckSeverity severity, zelk::SourceLocation where) {
    if (!result.passed) {
        report_check_failure(std::move(result.message), severity, where);
    }
}

} // namespace detail

} // namespace zelk
