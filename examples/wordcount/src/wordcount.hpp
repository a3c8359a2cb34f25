#pragma once

#include <cstddef>
#include <string_view>

namespace wordcount {

/// The number of words in `text`: runs of characters other than blanks, tabs and
/// line breaks.
std::size_t count_words(std::string_view text);

} // namespace wordcount
