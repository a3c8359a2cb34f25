#include <string>

#include "wordcount.hpp"
#include "zelk/declare.hpp"
#include "zelk/panic.hpp"

namespace wordcount::tests {

ZELK_TEST(empty_text_has_no_words) {
    ZELK_ASSERT_EQ(count_words(""), 0u);
}

ZELK_TEST(blanks_separate_words) {
    ZELK_ASSERT_EQ(count_words("  one two\tthree\n"), 3u);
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
