#pragma once
/// JSON text: string escapes and the number form (the JUnit writer shares the latter
/// for its times).

#include <string>
#include <string_view>

namespace zelk::detail {

/// Escapes UTF-8 text byte by byte for a JSON string (without the quotes).
std::string json_escape(std::string_view text);

/// The shortest decimal text that reads back as the same double, in plain
/// positional notation, never with an exponent and without a trailing ".0".
std::string float_text(double value);

} // namespace zelk::detail
