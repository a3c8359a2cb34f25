#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A table: one test per row, named wordcount::tests::counts::<row>; a failing row's
// report shows its values.
ZELK_TABLE(counts, (std::string_view text, std::size_t words), zelk::row("empty", "", 0),
           zelk::row("one_word", "word", 1), zelk::row("leading_blanks", "   a b", 2),
           zelk::row("line_breaks", "a\r\nb\r\n", 2), zelk::row("only_blanks", " \t\r\n", 0)) {
    ZELK_CHECK_EQ(count_words(text), words);
}

// A fixture: the constructor writes a file (the set-up), the destructor removes it
// (the tear-down, which runs whether the test passed or failed); the tests use its
// members.
class TextFile {
public:
    TextFile() {
        std::ofstream out(path_);
        out << "the quick brown fox\njumps over\n\nthe lazy dog\n";
        ZELK_ASSERT(out.good()) << "cannot write " << path_.string();
    }
    ~TextFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

protected:
    std::string contents() const {
        std::ifstream in(path_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    // A name of its own for each fixture, so that tests may run at the same time.
    std::filesystem::path path_ =
        std::filesystem::temp_directory_path() /
        ("wordcount_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt");
};

ZELK_TEST_F(TextFile, counts_the_words_of_a_file) {
    const std::string text = contents();
    ZELK_CHECK_EQ(count_words(text), 9u);
    ZELK_CHECK_EQ(count_words(text.substr(0, text.find('\n'))), 4u) << "the first line";
}

// A typed test: the same body for each text type, named counts_any_text<std::string>, ...
ZELK_TYPED_TEST(counts_any_text, Text, std::string, std::string_view, const char*) {
    const Text text = "one two";
    ZELK_CHECK_EQ(count_words(text), 2u);
}

// Skipping at run time: the test decides while running that it does not apply.
ZELK_TEST(counts_a_corpus) {
    const char* corpus = std::getenv("WORDCOUNT_CORPUS");
    if (corpus == nullptr) {
        ZELK_SKIP("set WORDCOUNT_CORPUS to a text file to count");
    }
    std::ifstream in(corpus);
    ZELK_ASSERT(in.is_open()) << "cannot read " << corpus;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ZELK_CHECK_GT(count_words(text), 0u);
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
