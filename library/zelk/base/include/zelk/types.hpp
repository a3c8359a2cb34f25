#pragma once
/// The value types a test program hands the harness: test names, descriptors,
/// bodies and registry entries, and the benchmark statistics a Bencher keeps.

#include <cstdint>
#include <optional>
#include <ratio>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zelk {

namespace detail {
/// Whole nanoseconds of a std::chrono duration that converts to nanoseconds without
/// loss, as std::chrono::nanoseconds' own conversion accepts them. Read through the
/// duration's members, so that the headers every file of tests includes need no
/// <chrono>: with C++20's calendar and time zones it costs such a file more than its
/// own checks do.
template <class D>
concept ChronoLike = requires(const D& d) {
    typename D::rep;
    typename D::period;
    d.count();
};
template <class D>
concept NanosecondsExactly = ChronoLike<D> && std::is_integral_v<typename D::rep> &&
    (std::ratio_divide<typename D::period, std::nano>::den == 1);

template <NanosecondsExactly ChronoDuration>
constexpr std::int64_t nanoseconds_of(const ChronoDuration& d) {
    using Factor = std::ratio_divide<typename ChronoDuration::period, std::nano>;
    return static_cast<std::int64_t>(d.count()) * static_cast<std::int64_t>(Factor::num);
}
} // namespace detail

/// The exit status of a program whose run did not pass: a test failed, the command line
/// was rejected, an output could not be written or the registry is malformed.
inline constexpr int kFailureExitStatus = 101;

/// A span of time: whole seconds plus nanoseconds below one second.
struct Duration {
    std::uint64_t secs = 0;
    std::uint32_t nanos = 0;

    static constexpr Duration from_millis(std::uint64_t ms) {
        return Duration{ms / 1000, static_cast<std::uint32_t>((ms % 1000) * 1000000)};
    }
    static constexpr Duration from_secs(std::uint64_t s) { return Duration{s, 0}; }
    /// Converts a non-negative monotonic-clock difference (a std::chrono duration);
    /// negative spans become zero.
    template <class ChronoDuration>
    static constexpr Duration from_chrono(const ChronoDuration& d) {
        const std::int64_t count = detail::nanoseconds_of(d);
        if (count <= 0) {
            return Duration{};
        }
        auto n = static_cast<std::uint64_t>(count);
        return Duration{n / 1000000000u, static_cast<std::uint32_t>(n % 1000000000u)};
    }
    double as_secs_f64() const {
        return static_cast<double>(secs) + static_cast<double>(nanos) / 1e9;
    }
    // clang-tidy 14 finds a literal 0 in the defaulted comparison that it writes itself.
    // NOLINTNEXTLINE(modernize-use-nullptr)
    friend constexpr auto operator<=>(const Duration&, const Duration&) = default;
    friend constexpr bool operator==(const Duration&, const Duration&) = default;
};

/// Whether a shown name is filled with blanks up to a common width.
enum class LabelPadding : std::uint8_t { None = 0, OnRight = 1 };

/// A test's name: static text, owned text, or either of them with a padding mode.
class TestLabel {
public:
    /// The three forms, numbered as the shuffle hash expects.
    enum class Form : std::uint8_t { StaticText = 0, OwnedText = 1, Padded = 2 };

    constexpr TestLabel() = default;
    constexpr TestLabel(const TestLabel& other)
        : static_text_(other.static_text_),
          owned_text_(other.owned_text_ != nullptr ? new std::string(*other.owned_text_) : nullptr),
          padded_(other.padded_), padding_(other.padding_) {}
    constexpr TestLabel(TestLabel&& other) noexcept
        : static_text_(other.static_text_), owned_text_(std::exchange(other.owned_text_, nullptr)),
          padded_(other.padded_), padding_(other.padding_) {}
    constexpr TestLabel& operator=(const TestLabel& other) {
        if (this != &other) {
            TestLabel copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    constexpr TestLabel& operator=(TestLabel&& other) noexcept {
        if (this != &other) {
            delete owned_text_;
            static_text_ = other.static_text_;
            owned_text_ = std::exchange(other.owned_text_, nullptr);
            padded_ = other.padded_;
            padding_ = other.padding_;
        }
        return *this;
    }
    constexpr ~TestLabel() { delete owned_text_; }

    /// Static text: the referenced characters must live for the whole process.
    static constexpr TestLabel from_static(std::string_view text) {
        TestLabel l;
        l.static_text_ = text;
        return l;
    }
    static TestLabel from_owned(std::string text) {
        TestLabel l;
        l.owned_text_ = new std::string(std::move(text));
        return l;
    }

    constexpr std::string_view text() const {
        return owned_text_ != nullptr ? std::string_view(*owned_text_) : static_text_;
    }
    constexpr Form form() const {
        if (padded_) {
            return Form::Padded;
        }
        return owned_text_ != nullptr ? Form::OwnedText : Form::StaticText;
    }
    /// The padding mode of a padded label; `None` for the other forms.
    constexpr LabelPadding padding() const { return padded_ ? padding_ : LabelPadding::None; }
    /// A padded label with the same text; static text stays a reference, owned text moves.
    TestLabel with_padding(LabelPadding mode) && {
        TestLabel l = std::move(*this);
        l.padded_ = true;
        l.padding_ = mode;
        return l;
    }
    TestLabel with_padding(LabelPadding mode) const& {
        TestLabel copy = *this;
        return std::move(copy).with_padding(mode);
    }
    /// The text followed, for `OnRight`, by blanks up to `width` bytes.
    std::string padded_text(std::size_t width, LabelPadding mode) const {
        std::string out(text());
        if (mode == LabelPadding::OnRight && width > out.size()) {
            out.append(width - out.size(), ' ');
        }
        return out;
    }
    /// True when the label refers to static text without owning a copy.
    bool is_static_reference() const { return owned_text_ == nullptr; }

private:
    // Owned text lives on the heap so that a label of static text needs no
    // constructor work and a registry of labels can be constant-initialised.
    std::string_view static_text_{};
    std::string* owned_text_ = nullptr; // owned; null for static text
    bool padded_ = false;
    LabelPadding padding_ = LabelPadding::None;
};

/// Whether a test must panic to pass.
struct PanicExpectation {
    enum class Kind : std::uint8_t { None = 0, Any = 1, WithMessage = 2 };
    Kind kind = Kind::None;
    /// The static text the failure message must contain (`WithMessage` only).
    std::string_view expected{};

    static constexpr PanicExpectation none() { return {}; }
    static constexpr PanicExpectation any() { return PanicExpectation{Kind::Any, {}}; }
    static constexpr PanicExpectation with_message(std::string_view text) {
        return PanicExpectation{Kind::WithMessage, text};
    }
};

/// The kind of a test, chosen when the registry is built.
enum class TestKind : std::uint8_t { Unit = 0, Integration = 1, Documentation = 2, Unknown = 3 };

/// The static description of a test. Plain data, copied freely.
struct TestDescriptor {
    TestLabel name{};
    bool ignore = false;
    std::optional<std::string_view> ignore_message{};
    std::string_view source_path{};
    std::uint64_t start_line = 0;
    std::uint64_t start_col = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_col = 0;
    PanicExpectation panic_expectation{};
    bool compile_fail = false;
    bool build_only = false;
    TestKind kind = TestKind::Unit;
    /// A unit test's class in the JUnit report is the name's first `class_length`
    /// bytes, its name what follows the one separator after them; 0: split at "::".
    std::uint32_t class_length = 0;

    /// The mode word shown by the pretty and terse formats; empty when there is none.
    std::string_view mode_word() const {
        if (ignore) {
            return {};
        }
        if (panic_expectation.kind != PanicExpectation::Kind::None) {
            return "should panic";
        }
        if (compile_fail) {
            return "compile fail";
        }
        if (build_only) {
            return "compile";
        }
        return {};
    }
};

/// Success, or an owned error text. Returned by test and benchmark bodies.
class [[nodiscard]] TestResult {
public:
    TestResult() = default;
    static TestResult success() { return TestResult{}; }
    static TestResult failure(std::string text) {
        TestResult r;
        r.error_ = std::move(text);
        return r;
    }
    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const& { return *error_; }
    std::string take_error() && { return std::move(*error_); }

private:
    std::optional<std::string> error_;
};

class Bencher;

using TestFn = TestResult (*)();
using BenchFn = TestResult (*)(Bencher&);
/// A test body that needs data of its own (a table row, a fixture type, a test
/// registered at run time): the function is called with the entry's context.
using ContextTestFn = TestResult (*)(const void* context);
/// A test body that writes its result into the caller's (left as success when the
/// test returns nothing): the form declared tests take, as a function that returns
/// nothing is less for the compiler to make than one that returns a TestResult.
using SlotTestFn = void (*)(TestResult& result);

/// The runnable part of an entry: a function address of one of five kinds.
struct TestBody {
    enum class Kind : std::uint8_t {
        StaticTestFn = 0,
        StaticBenchFn = 1,
        StaticBenchAsTestFn = 2,
        ContextTestFn = 3,
        SlotTestFn = 4,
    };
    Kind kind = Kind::StaticTestFn;
    TestFn test_fn = nullptr;
    BenchFn bench_fn = nullptr;
    ContextTestFn context_fn = nullptr;
    /// What context_fn receives; it must live as long as the entry is used.
    const void* context = nullptr;
    SlotTestFn slot_fn = nullptr;

    static constexpr TestBody test(TestFn fn) { return TestBody{Kind::StaticTestFn, fn, nullptr}; }
    static constexpr TestBody bench(BenchFn fn) {
        return TestBody{Kind::StaticBenchFn, nullptr, fn};
    }
    static constexpr TestBody bench_as_test(BenchFn fn) {
        return TestBody{Kind::StaticBenchAsTestFn, nullptr, fn};
    }
    static constexpr TestBody with_context(ContextTestFn fn, const void* context) {
        return TestBody{Kind::ContextTestFn, nullptr, nullptr, fn, context};
    }
    static constexpr TestBody test_into(SlotTestFn fn) {
        return TestBody{Kind::SlotTestFn, nullptr, nullptr, nullptr, nullptr, fn};
    }
    /// Whether this is a test's body (any kind but the benchmark ones).
    constexpr bool is_test() const {
        return kind == Kind::StaticTestFn || kind == Kind::ContextTestFn ||
               kind == Kind::SlotTestFn;
    }
    /// Runs a test body (any kind but the benchmark ones).
    TestResult call_test() const {
        if (kind == Kind::SlotTestFn) {
            TestResult result;
            slot_fn(result);
            return result;
        }
        return kind == Kind::ContextTestFn ? context_fn(context) : test_fn();
    }
    LabelPadding padding() const {
        return kind == Kind::StaticBenchFn ? LabelPadding::OnRight : LabelPadding::None;
    }
};

/// A descriptor together with its body.
struct TestEntry {
    TestDescriptor descriptor{};
    TestBody body{};
};

/// Summary statistics of benchmark samples (nanoseconds per iteration).
struct SampleSummary {
    double sum = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double median = 0;
    double var = 0;
    double std_dev = 0;
    double std_dev_pct = 0;
    double median_abs_dev = 0;
    double median_abs_dev_pct = 0;
    double quartiles[3] = {0, 0, 0};
    double iqr = 0;
};

/// The measured result of a benchmark.
struct BenchMeasurement {
    SampleSummary summary{};
    std::uint64_t megabytes_per_second = 0;
};

} // namespace zelk
