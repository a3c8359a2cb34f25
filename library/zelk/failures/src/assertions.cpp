#include "zelk/assertions.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/thread_handle.hpp"
#include "failures/failure_record.hpp"
#include "failures/failure_texts.hpp"

namespace zelk::detail {

namespace {

// Set once by the harness before any test runs, read by failing checks on any thread.
constinit std::atomic<bool> user_texts{false};

// The calling thread's record (trivially destructible: see ThreadHandle).
thread_local ThreadHandle<FailureRecord> tls_record;

std::shared_ptr<FailureRecord> get_record() {
    return tls_record.copy();
}

std::shared_ptr<FailureRecord> set_record(std::shared_ptr<FailureRecord> record) {
    return tls_record.set(std::move(record));
}
/// The innermost ZELK_CONTEXT scope of this thread.
thread_local const ContextScope* tls_context = nullptr;

/// `message` with the active contexts appended, one line each, outermost first.
std::string with_context(std::string message) {
    // The chain runs from the innermost scope outwards, so the texts are collected first and then
    // walked backwards. With an outer scope "file a" and an inner one "row 3", the message ends in
    // "\ncontext: file a\ncontext: row 3".
    std::vector<const std::string*> texts;
    for (const ContextScope* scope = tls_context; scope != nullptr; scope = scope->outer()) {
        texts.push_back(&scope->text());
    }
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        message += "\ncontext: ";
        message += **it;
    }
    return message;
}

/// The distance in representable values between two finite or infinite numbers of
/// the same sign, through their bit patterns (which order like the magnitudes).
template <class Float, class Bits>
std::uint64_t ulps_apart(Float left, Float right) {
    // Maps the bit patterns onto one rising unsigned scale with both zeros at the sign value. For
    // float, the smallest positive number gets 0x80000001 and the smallest negative one
    // 0x7fffffff, so they are 2 apart. The sum cannot overflow for double either, because the bits
    // added to 2^63 are below 2^63.
    const auto key = [](Float value) -> std::uint64_t {
        const Bits bits = std::bit_cast<Bits>(value);
        constexpr Bits sign = Bits{1} << (sizeof(Bits) * 8 - 1);
        // Negative numbers are mirrored below the positive ones, so -0 and +0 meet.
        return (bits & sign) != 0 ? static_cast<std::uint64_t>(sign) - (bits & ~sign)
                                  : static_cast<std::uint64_t>(sign) + bits;
    };
    const std::uint64_t a = key(left);
    const std::uint64_t b = key(right);
    // The keys are unsigned, so the smaller is taken from the larger to keep the difference from
    // wrapping.
    return a > b ? a - b : b - a;
}

template <class Float, class Bits>
CheckResult ulps_result(Float left, Float right, std::uint64_t max_ulps) {
    const std::string head =
        "assertion `left == right` (within " + std::to_string(max_ulps) + " ULPs) failed";
    std::string sides = "\n  left: " + debug_form(left) + "\n right: " + debug_form(right);
    if (std::isnan(left) || std::isnan(right)) {
        return CheckResult::fail(head + sides);
    }
    if (user_failure_texts()) {
        sides += "\n  diff: " + debug_form(left - right);
    }
    const std::uint64_t apart = ulps_apart<Float, Bits>(left, right);
    // An infinity is no number's neighbour: next to the largest finite value in the
    // bit patterns, it equals only itself.
    const bool infinite = std::isinf(left) || std::isinf(right);
    if (infinite ? left == right : apart <= max_ulps) {
        return CheckResult::pass();
    }
    return CheckResult::fail(head + sides + "\n  ulps: " + std::to_string(apart));
}

} // namespace

bool user_failure_texts() noexcept {
    return user_texts.load(std::memory_order_relaxed);
}

void set_user_failure_texts(bool user) noexcept {
    user_texts.store(user, std::memory_order_relaxed);
}

std::shared_ptr<FailureRecord> current_failure_record() {
    return get_record();
}

std::shared_ptr<FailureRecord> set_current_failure_record(std::shared_ptr<FailureRecord> record) {
    return set_record(std::move(record));
}

void lend_current_failure_record(std::shared_ptr<FailureRecord>* record) {
    tls_record.lend(record);
}

// The conversion to shared_ptr<void> keeps the same reference count, so the record stays alive
// while another thread holds it.
std::shared_ptr<void> inheritable_failure_record() {
    return get_record();
}

// The cast is unchecked: the pointer must be null or come from inheritable_failure_record.
void adopt_failure_record(std::shared_ptr<void> record) {
    set_record(std::static_pointer_cast<FailureRecord>(std::move(record)));
}

void report_check_failure(std::string message, CheckSeverity severity, zelk::SourceLocation where) {
    message = with_context(std::move(message));
    if (severity == CheckSeverity::NonFatal) {
        if (std::shared_ptr<FailureRecord> record = get_record()) {
            write_failure_report(message, where.file_name(), where.line(), where.column());
            record->mark();
            return;
        }
    }
    panic(std::move(message), where);
}

CheckResult::CheckResult() noexcept = default;
CheckResult::CheckResult(bool passed_, std::string message_) noexcept
    : passed(passed_), message(std::move(message_)) {}
CheckResult::CheckResult(const CheckResult& other) = default;
CheckResult::CheckResult(CheckResult&& other) noexcept = default;
CheckResult& CheckResult::operator=(const CheckResult& other) = default;
CheckResult& CheckResult::operator=(CheckResult&& other) noexcept = default;
CheckResult::~CheckResult() = default;

Message::Message() noexcept = default;
Message::~Message() = default;

void Message::append(std::string_view part) {
    text_ += part;
}

// The text moves to the heap and the verdict keeps a raw pointer to it; the begin_failure overload
// taking a pointer frees the text it receives.
CheckVerdict CheckVerdict::failed(std::string text) {
    CheckVerdict verdict;
    verdict.failure_ = new std::string(std::move(text));
    return verdict;
}

CheckVerdict verdict(CheckResult&& result) {
    return result.passed ? CheckVerdict() : CheckVerdict::failed(std::move(result.message));
}

namespace {

#if defined(__cpp_lib_source_location)
zelk::SourceLocation site_location(const CheckSite& site) noexcept {
    return zelk::SourceLocation::at(site.file_name(), site.line(), site.column());
}
#else
zelk::SourceLocation site_location(const CheckSite& site) noexcept {
    return site;
}
#endif

} // namespace

/// In a user program's report, the lines that name a comparison's operands (the
/// literal a comparison macro passes: the left one's text, a NUL, the right one's).
void append_operand_texts(std::string& text, const char* operands) {
    if (operands == nullptr || !user_failure_texts()) {
        return;
    }
    const std::string_view left(operands);
    const std::string_view right(operands + left.size() + 1);
    text += "\n left expr: ";
    text += left;
    text += "\nright expr: ";
    text += right;
}

/// A failed check between its verdict and its report.
class PendingFailure {
public:
    PendingFailure(std::string text, CheckSeverity severity, CheckSite site, const char* operands)
        : text_(std::move(text)), severity_(severity), site_(site) {
        append_operand_texts(text_, operands);
    }

    void append(std::string_view part) { context_ += part; }

    /// Writes the report: the context message, when there is one, ends the first line
    /// ("assertion ... failed: {message}").
    void report() {
        if (!context_.empty()) {
            const std::size_t end_of_line = text_.find('\n');
            text_.insert(end_of_line == std::string::npos ? text_.size() : end_of_line,
                         ": " + context_);
        }
        report_check_failure(std::move(text_), severity_, site_location(site_));
    }

private:
    std::string text_;
    std::string context_;
    CheckSeverity severity_;
    CheckSite site_;
};

FailedCheck begin_failure(std::string text, CheckSeverity severity, CheckSite site,
                          const char* operands) {
    return FailedCheck{new PendingFailure(std::move(text), severity, site, operands)};
}

FailedCheck begin_failure(std::string* text, CheckSeverity severity, CheckSite site,
                          const char* operands) {
    const std::unique_ptr<std::string> owned(text);
    return begin_failure(owned ? std::move(*owned) : std::string(), severity, site, operands);
}

void append_context(PendingFailure* pending, std::string_view part) {
    pending->append(part);
}

void operator&(CheckReport /*end*/, FailedCheck check) {
    // report() throws when the failure ends in a panic; the unique_ptr frees the pending failure
    // during unwinding too.
    const std::unique_ptr<PendingFailure> pending(check.pending);
    pending->report();
}

FailedCheck ConditionVerdict::failure(CheckSeverity severity, CheckSite site) const {
    return begin_failure(std::move(check_condition(false, expression).message), severity, site);
}

const char* comparison_text(Comparison op) {
    switch (op) {
    case Comparison::Eq:
        return "left == right";
    case Comparison::Ne:
        return "left != right";
    case Comparison::Lt:
        return "left < right";
    case Comparison::Le:
        return "left <= right";
    case Comparison::Gt:
        return "left > right";
    case Comparison::Ge:
        return "left >= right";
    }
    // Reached only by a value that no case names.
    return "";
}

CheckResult check_condition(bool condition, std::string_view expression) {
    if (condition) {
        return CheckResult::pass();
    }
    return CheckResult::fail("assertion failed: " + std::string(expression));
}

namespace {

/// Whether |left - right| <= tolerance holds of the exact difference, which the
/// subtraction rounds: the rounding's error (an exact sum's second half) decides where
/// the rounded difference equals the tolerance, and a difference of two finite numbers
/// that overflows is larger than every finite tolerance. Equal numbers (the same
/// infinity too) are 0 apart; NaN is near nothing.
bool near_exactly(double left, double right, double tolerance) {
    if (left == right) {
        return tolerance >= 0;
    }
    double difference = left - right;
    if (std::isinf(difference)) {
        return tolerance == std::numeric_limits<double>::infinity();
    }
    // left - right == difference + error exactly (Knuth's two-sum, the subtraction
    // being the sum with -right).
    const double moved = difference - left;
    double error = (left - (difference - moved)) + (-right - moved);
    if (difference < 0) {
        difference = -difference;
        error = -error;
    }
    return difference < tolerance || (difference == tolerance && error <= 0);
}

} // namespace

CheckResult compare_near(double left, double right, double tolerance) {
    const double difference = std::fabs(left - right);
    if (near_exactly(left, right, tolerance)) {
        return CheckResult::pass();
    }
    return CheckResult::fail(
        "assertion `|left - right| <= tolerance` failed\n     left: " + debug_form(left) +
        "\n    right: " + debug_form(right) + "\n     diff: " + debug_form(difference) +
        "\ntolerance: " + debug_form(tolerance));
}

CheckResult within_ulps(double left, double right, std::uint64_t max_ulps) {
    return ulps_result<double, std::uint64_t>(left, right, max_ulps);
}

// Floats are measured in float steps, not widened to double, where two neighbouring floats would
// lie many representable values apart. The integer type must match the size of the number for
// std::bit_cast.
CheckResult within_ulps(float left, float right, std::uint64_t max_ulps) {
    return ulps_result<float, std::uint32_t>(left, right, max_ulps);
}

CheckResult contains(std::string_view haystack, std::string_view needle) {
    // An empty needle is found at position 0, so it passes for every text.
    if (haystack.find(needle) != std::string_view::npos) {
        return CheckResult::pass();
    }
    return CheckResult::fail("assertion `text contains part` failed\n text: " + quoted(haystack) +
                             "\n part: " + quoted(needle));
}

CheckResult starts_with(std::string_view text, std::string_view prefix) {
    if (text.starts_with(prefix)) {
        return CheckResult::pass();
    }
    return CheckResult::fail("assertion `text starts with prefix` failed\n  text: " + quoted(text) +
                             "\nprefix: " + quoted(prefix));
}

CheckResult ends_with(std::string_view text, std::string_view suffix) {
    if (text.ends_with(suffix)) {
        return CheckResult::pass();
    }
    return CheckResult::fail("assertion `text ends with suffix` failed\n  text: " + quoted(text) +
                             "\nsuffix: " + quoted(suffix));
}

// Rethrows the exception being handled to learn its type, so it must be called inside a catch
// block; with no current exception, `throw;` terminates the process. The handlers here absorb the
// rethrow, and the caller's own handler keeps its exception.
bool current_exception_is_harness_signal() {
    try {
        throw;
    } catch (const Panic&) {
        return true;
    } catch (const SkipRequest&) {
        return true;
    } catch (...) {
        return false;
    }
}

CheckResult throws_with_result(std::string_view expression, std::string_view expected,
                               const std::string* what, const std::string& threw) {
    // A null `what` fails whatever was expected, while an empty `expected` accepts any message
    // that is present.
    if (what != nullptr && what->find(expected) != std::string::npos) {
        return CheckResult::pass();
    }
    return CheckResult::fail("expected `" + std::string(expression) +
                             "` to throw an exception whose message contains " + quoted(expected) +
                             "\n threw: " + threw);
}

// outer_ saves the previous head before this scope becomes the new one. The chain stores the
// object's address, so a scope must stay in place while it is active.
ContextScope::ContextScope(const Message& message) : text_(message.text()), outer_(tls_context) {
    tls_context = this;
}

// Scopes must end on the thread that created them and in reverse order of creation; otherwise
// tls_context could point at a destroyed scope.
ContextScope::~ContextScope() {
    tls_context = outer_;
}

} // namespace zelk::detail

namespace zelk {

// Leaves the body by an exception of its own type, not a Panic, and writes no failure report.
void skip(std::string reason) {
    throw detail::SkipRequest(std::move(reason));
}

void assertion_failed(std::string_view expression, zelk::SourceLocation location) {
    panic("assertion failed: " + std::string(expression), location);
}

} // namespace zelk
