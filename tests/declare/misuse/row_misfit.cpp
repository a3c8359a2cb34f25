// A table row whose values do not fit the body's parameters (a number where a text
// goes): the build stops with one error about the rows.

#include <string_view>

#include "zelk/declare.hpp"

ZELK_TABLE(word_counts, (std::string_view text, int words), zelk::row("one", "a", 1),
           zelk::row("swapped", 2, "a b")) {
    ZELK_CHECK_EQ(static_cast<int>(text.size()) > 0, words > 0);
}
