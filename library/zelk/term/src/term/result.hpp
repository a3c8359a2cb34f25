#pragma once
/// The terminal code's fallible steps (expansion, parsing, lookup) return an
/// Expected whose errors are messages or small records rather than I/O errors.

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

#include "base/expected.hpp"

namespace zelk::detail::term {

template <class T, class E = std::string>
using Result = Expected<T, E>;

} // namespace zelk::detail::term
