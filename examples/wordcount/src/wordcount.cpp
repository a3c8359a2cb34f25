/*
 * Counts words in one pass by counting each step from a blank to a non-blank, so "a  b" gives 2.
 */
#include "wordcount.hpp"

namespace wordcount {

std::size_t count_words(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (char c : text) {
        bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!blank && !in_word) {
            ++words;
        }
        in_word = !blank;
    }
    return words;
}

} // namespace wordcount
