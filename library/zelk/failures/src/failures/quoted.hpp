#pragma once
/// Quoted forms of texts that are not valid UTF-8 (the quoted form of valid text is
/// zelk::quoted, in zelk/panic.hpp).

#include <string>
#include <string_view>

namespace zelk::detail {

/// The quoted form of a WTF-8 text (UTF-8 in which unpaired UTF-16 surrogates appear
/// as three-byte sequences, as Windows arguments that are not valid Unicode are
/// converted): the valid stretches as quoted() writes them, each unpaired surrogate
/// as \u{xxxx} with four lowercase hexadecimal digits.
std::string quoted_wtf8(std::string_view text);

} // namespace zelk::detail
