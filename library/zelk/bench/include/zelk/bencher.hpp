#pragma once
/// The handle a benchmark body receives, and black_box for keeping benchmarked work
/// alive through the optimiser.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "zelk/types.hpp"

namespace zelk {

namespace detail {

/// Reads and writes nothing, but the compiler must assume it reads `*address`, and
/// every other memory too: the value has to exist and stores before it must happen.
void escape_fallback(const volatile void* address);

// __builtin_addressof is std::addressof without <memory> (GCC, Clang and MSVC).
template <class T>
inline void escape(const T& value) {
#if defined(__GNUC__) || defined(__clang__)
    __asm__ __volatile__("" : : "r"(__builtin_addressof(value)) : "memory");
#else
    escape_fallback(__builtin_addressof(value));
#endif
}

/// A barrier the compiler may not move memory accesses across or delete.
inline void clobber_memory() {
#if defined(__GNUC__) || defined(__clang__)
    __asm__ __volatile__("" : : : "memory");
#else
    escape_fallback(nullptr);
#endif
}

/// A type-erased "run the benchmarked function this many times".
struct Batch {
    void* context = nullptr;
    void (*run)(void* context, std::uint64_t iterations) = nullptr;
};

} // namespace detail

/// Returns its argument unchanged while hiding from the optimiser where it came from
/// and what becomes of it, so a computation feeding it cannot be folded away. The
/// argument is copied: pass large objects by pointer (`*black_box(&data)`), which also
/// makes the compiler assume the pointed-to memory may have changed.
template <class T>
inline T black_box(T value) {
    detail::escape(value);
    return value;
}

/// The handle passed to a benchmark body. In `Measure` mode `iter` times the given
/// function and stores a summary of nanoseconds per iteration; in `Once` mode it runs
/// the function a single time and stores nothing.
class Bencher {
public:
    enum class Mode : std::uint8_t { Measure, Once };

    /// How long one measuring pass may take at most (unless a single call runs longer).
    static constexpr std::int64_t kDefaultTimeBudgetNanoseconds = 2'000'000'000;

    Mode mode = Mode::Measure;
    /// Nanoseconds per iteration, set by a measuring `iter`.
    std::optional<SampleSummary> summary{};
    /// Bytes one iteration processes; 0 when the body does not say.
    std::uint64_t bytes_per_iteration = 0;

    Bencher() = default;
    explicit Bencher(Mode m) : mode(m) {}

    /// Limits the time one measuring `iter` may spend; it stops earlier once the
    /// samples have settled.
    /// `budget` is a std::chrono duration (`b.set_time_budget(200ms)`).
    template <class ChronoDuration>
    void set_time_budget(const ChronoDuration& budget) {
        time_budget_ = detail::nanoseconds_of(budget);
    }
    /// The budget in nanoseconds.
    std::int64_t time_budget_nanoseconds() const { return time_budget_; }

    /// Times `f` (called with no arguments; its result, if any, is kept alive with
    /// black_box). Exceptions from `f` propagate.
    template <class F>
    void iter(F&& f) {
        using Fn = std::remove_reference_t<F>;
        detail::Batch batch;
        batch.context =
            const_cast<void*>(static_cast<const volatile void*>(__builtin_addressof(f)));
        batch.run = [](void* context, std::uint64_t iterations) {
            Fn& fn = *static_cast<Fn*>(context);
            for (std::uint64_t i = 0; i < iterations; ++i) {
                if constexpr (std::is_void_v<decltype(fn())>) {
                    fn();
                    detail::clobber_memory();
                } else {
                    const auto& result = fn();
                    detail::escape(result);
                }
            }
        };
        run_batches(batch);
    }

private:
    /// Runs the batch once (`Once`) or measures it (`Measure`).
    void run_batches(detail::Batch batch);

    std::int64_t time_budget_ = kDefaultTimeBudgetNanoseconds;
};

} // namespace zelk
