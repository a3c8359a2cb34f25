#pragma once
/// A value or an error, for the terminal code's fallible steps (expansion, parsing,
/// lookup), whose errors are messages or small records rather than I/O errors.

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace zelk::term {

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    static Result ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result fail(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const E& error() const& { return std::get<1>(state_); }
    E&& error() && { return std::get<1>(std::move(state_)); }

private:
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> index, V&& value) : state_(index, std::forward<V>(value)) {}
    std::variant<T, E> state_;
};

} // namespace zelk::term
