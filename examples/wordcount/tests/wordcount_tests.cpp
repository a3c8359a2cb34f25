#include <cstddef>
#include <string>
#include <string_view>

#include "wordcount.hpp"
#include "zelk/declare.hpp"
#include "zelk/panic.hpp"

namespace wordcount::tests {

ZELK_TEST(empty_text_has_no_words) {
    ZELK_ASSERT_EQ(count_words(""), 0u);
}

ZELK_TEST(blanks_separate_words) {
    ZELK_ASSERT_EQ(count_words("  one two\tthree\n"), 3u);
    // Non-fatal checks: every row is checked, and a failing one names its row.
    struct Row {
        std::string_view text;
        std::size_t words;
    };
    const Row rows[] = {{"one", 1}, {"\t\tone\n", 1}, {"one  two", 2}, {"\n\n", 0}};
    for (const Row& row : rows) {
        ZELK_CONTEXT("text " << zelk::debug_form(row.text));
        ZELK_CHECK_EQ(count_words(row.text), row.words);
    }
    ZELK_CHECK_LE(count_words("a b"), std::string_view("a b").size()) << "a word has a character";
}

ZELK_SHOULD_FAIL_WITH(assertions_report_both_sides, "right: 2") {
    ZELK_ASSERT_EQ(count_words("a b c"), 2u);
}

ZELK_IGNORE_BECAUSE(counts_a_large_file, "needs the corpus") {
    ZELK_ASSERT(false);
}

ZELK_BENCH(counts_a_paragraph, bencher) {
    std::string paragraph;
    for (int i = 0; i < 100; ++i) {
        paragraph += "lorem ipsum ";
    }
    bencher.iter([&] { return count_words(*zelk::black_box(&paragraph)); });
}

} // namespace wordcount::tests
