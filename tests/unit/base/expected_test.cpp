// Expected<T, E>: a copy or a move keeps the side it holds, whatever T converts from.
// Expected<bool, E> (IoResult<bool>) is the case that once went wrong: its converting
// constructor took a non-const Expected as a value, through the explicit operator bool,
// so a copied error became the value true.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "base/expected.hpp"

namespace {

using zelk::detail::Expected;
using zelk::detail::unexpected;

template <class T>
struct Held {
    bool has_value;
    T value{};
    std::string error{};
};

template <class T>
Held<T> held(const Expected<T, std::string>& e) {
    if (e.has_value()) {
        return {true, e.value(), ""};
    }
    return {false, T{}, e.error()};
}

/// Every way to make one Expected from another: copied from a non-const lvalue (the
/// one that went wrong), from a const lvalue, moved, and assigned.
template <class T>
void expect_copies_keep_their_side(const Expected<T, std::string>& original) {
    const Held<T> expected = held(original);
    Expected<T, std::string> source = original;
    const Expected<T, std::string> from_lvalue = source;
    const Expected<T, std::string> from_const = original;
    Expected<T, std::string> moved_from = original;
    const Expected<T, std::string> moved = std::move(moved_from);
    Expected<T, std::string> assigned = T{};
    assigned = source;
    for (const auto& [how, copy] :
         {std::pair{"copied from an lvalue", held(from_lvalue)},
          std::pair{"copied from a const lvalue", held(from_const)},
          std::pair{"moved", held(moved)}, std::pair{"assigned", held(assigned)}}) {
        SCOPED_TRACE(how);
        EXPECT_EQ(copy.has_value, expected.has_value);
        EXPECT_EQ(copy.value, expected.value);
        EXPECT_EQ(copy.error, expected.error);
    }
}

TEST(Expected, CopiesAndMovesKeepAnErrorAnError) {
    expect_copies_keep_their_side<bool>(unexpected(std::string("disk full")));
    expect_copies_keep_their_side<int>(unexpected(std::string("no number")));
}

TEST(Expected, CopiesAndMovesKeepTheValue) {
    expect_copies_keep_their_side<bool>(false);
    expect_copies_keep_their_side<bool>(true);
    expect_copies_keep_their_side<int>(42);
}

TEST(Expected, AValueStillConvertsImplicitly) {
    const Expected<bool, std::string> flag = true;
    ASSERT_TRUE(flag.has_value());
    EXPECT_TRUE(flag.value());
    const Expected<std::string, int> text = "abc";
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text.value(), "abc");
}

// An Expected of another value type is never taken for a value: an IoResult<bool> made
// from an IoResult<SomeEnum> was once always true, whatever the other held.
enum class Side { Left, Right };
static_assert(!std::is_constructible_v<Expected<bool, std::string>, Expected<Side, std::string>>);
static_assert(
    !std::is_constructible_v<Expected<bool, std::string>, const Expected<int, std::string>&>);
static_assert(!std::is_convertible_v<Expected<int, std::string>, Expected<bool, std::string>>);
static_assert(std::is_constructible_v<Expected<bool, std::string>, bool>);

} // namespace
