#pragma once
/// The library's one way of returning a value or an error: Expected<T, E>, and
/// ZELK_TRY to hand an error on to the caller. I/O results (base/io.hpp), terminal
/// description lookups, number parsing and thread creation all return one.

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace zelk::detail {

/// An error on its way into an Expected; see unexpected().
template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

/// A value of type T or an error of type E.
///
/// A value converts implicitly, and so does an error when it cannot be mistaken for
/// a value (E not convertible to T); unexpected(error) always works. ok() and fail()
/// name the two cases where a call site reads better with them.
template <class T, class E>
class Expected;

/// Whether a type is some Expected.
template <class X>
inline constexpr bool is_expected_v = false;
template <class T, class E>
inline constexpr bool is_expected_v<Expected<T, E>> = true;

template <class T, class E>
class [[nodiscard]] Expected {
public:
    // Never for an Expected of any kind: an Expected<U, E> handed to an Expected<bool, E>
    // would otherwise become a value made by its explicit operator bool, and a copy of
    // the same type likewise. (clang-tidy 14 does not read the requires-clause that
    // says so.)
    // NOLINTBEGIN(bugprone-forwarding-reference-overload)
    template <class U = T>
    requires(!is_expected_v<std::remove_cvref_t<U>> && std::is_constructible_v<T, U&&>)
        Expected(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    // NOLINTEND(bugprone-forwarding-reference-overload)
    Expected(const E& error) requires(!std::is_convertible_v<const E&, T>)
        : state_(std::in_place_index<1>, error) {}
    Expected(E&& error) requires(!std::is_convertible_v<E&&, T>)
        : state_(std::in_place_index<1>, std::move(error)) {}
    template <class G>
    Expected(Unexpected<G> error) : state_(std::in_place_index<1>, std::move(error.error)) {}

    static Expected ok(T value) { return Expected(std::in_place_index<0>, std::move(value)); }
    static Expected fail(E error) { return Expected(std::in_place_index<1>, std::move(error)); }

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const E& error() const& { return std::get<1>(state_); }
    E&& error() && { return std::get<1>(std::move(state_)); }

private:
    template <std::size_t I, class V>
    Expected(std::in_place_index_t<I> index, V&& value) : state_(index, std::forward<V>(value)) {}
    std::variant<T, E> state_;
};

/// Success or an error of type E.
template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    Expected(E error) : error_(std::move(error)) {}
    template <class G>
    Expected(Unexpected<G> error) : error_(std::move(error.error)) {}

    static Expected ok() { return Expected(); }
    static Expected fail(E error) { return Expected(std::move(error)); }

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const E& error() const& { return *error_; }
    E&& error() && { return std::move(*error_); }

private:
    std::optional<E> error_;
};

} // namespace zelk::detail

/// Evaluates `expr` (an Expected) and, when it holds an error, returns that error from
/// the enclosing function, whose Expected must accept it.
#define ZELK_TRY(expr)                                                                             \
    do {                                                                                           \
        if (auto&& zelk_try_result_ = (expr); !zelk_try_result_) {                                 \
            return ::zelk::detail::unexpected(std::move(zelk_try_result_).error());                \
        }                                                                                          \
    } while (false)
