#pragma once
/// Expansion of terminfo parameterised strings: the "%" language of string
/// capabilities such as setaf, with its stack, parameters and variables.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "term/result.hpp"

namespace zelk::detail::term {

/// The only kind of value the language knows.
using Value = std::int32_t;

/// The 26 static ("A" to "Z") and 26 dynamic ("a" to "z") variables, changed in place
/// by an expansion. A default-constructed set has every variable 0.
struct VariableSet {
    std::array<Value, 26> static_variables{};
    std::array<Value, 26> dynamic_variables{};
};

/// Runs the capability with the parameters (the first nine are used, missing ones are
/// 0) and returns the bytes to send, or the message of the first error.
Result<std::string> expand_capability(std::string_view capability,
                                      std::span<const Value> parameters, VariableSet& variables);

} // namespace zelk::detail::term
