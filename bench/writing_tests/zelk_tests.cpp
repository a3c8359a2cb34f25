/*
 * Checks the configuration reader with zelk's macros, each test parsing a small literal text and
 * comparing what the getters return or throw. Inputs that differ only in data are rows of a table:
 * the first argument of a row is its label, and the rest match the parenthesised parameters in
 * order. A new row therefore needs a label and one value per parameter.
 */
#include <string>

#include "config.hpp"
#include "zelk/declare.hpp"

namespace conf::tests {

ZELK_TEST(empty_text_has_no_sections) {
    const Config c = Config::parse("");
    ZELK_CHECK(c.sections().empty());
    ZELK_CHECK_EQ(c.size(), 0u);
}

ZELK_TEST(reads_keys_before_any_section) {
    const Config c = Config::parse("name = demo\nlevel=3\n");
    ZELK_CHECK_EQ(c.get("", "name"), "demo");
    ZELK_CHECK_EQ(c.get("", "level"), "3");
}

ZELK_TEST(sections_keep_their_order) {
    const Config c = Config::parse("[net]\na = 1\n[disk]\nb = 2\n[ net ]\nc = 3\n");
    // Two names for three headers: [ net ] is trimmed and reopens net. The outer parentheses keep
    // the comma in the braces from splitting the macro's arguments.
    ZELK_CHECK_EQ(c.sections(), (std::vector<std::string>{"net", "disk"}));
    ZELK_CHECK_EQ(c.get("net", "c"), "3");
}

ZELK_TABLE(skips_comments_and_blank_lines, (const char* line), zelk::row("hash", "# note"),
           zelk::row("semicolon", "; note"), zelk::row("blank", "   "),
           zelk::row("indented", "\t# note")) {
    const Config c = Config::parse(std::string(line) + "\nkey = value\n");
    ZELK_CHECK_EQ(c.size(), 1u);
}

// The raw strings hand the parser a backslash followed by a letter or quote; the last column holds
// the character each escape stands for.
ZELK_TABLE(quoted_values, (const char* text, const char* value),
           zelk::row("blanks", R"("  a b  ")", "  a b  "),
           zelk::row("escapes", R"("a\tb\n")", "a\tb\n"),
           zelk::row("quote", R"("say \"hi\"")", "say \"hi\"")) {
    ZELK_CHECK_EQ(Config::parse(std::string("k = ") + text).get("", "k"), value);
}

ZELK_TABLE(integers, (const char* text, long long value), zelk::row("decimal", "42", 42),
           zelk::row("negative", "-7", -7), zelk::row("hex", "0x1F", 31),
           zelk::row("signed_hex", "+0x10", 16)) {
    ZELK_CHECK_EQ(Config::parse(std::string("n = ") + text).get_int("", "n"), value);
}

ZELK_TEST(doubles) {
    const Config c = Config::parse("a = 0.1\nb = 2.5e3\n");
    // 0.1 has no exact binary form, so the check allows a tiny difference.
    ZELK_CHECK_NEAR(c.get_double("", "a"), 0.1, 1e-12);
    ZELK_CHECK_DOUBLE_EQ(c.get_double("", "b"), 2500.0);
}

ZELK_TABLE(malformed_lines_name_their_line, (const char* text, const char* message),
           zelk::row("open_section", "a = 1\n[open", "line 2: section without ]"),
           zelk::row("no_equals", "key", "line 1: expected key = value"),
           zelk::row("empty_key", "\n\n= v", "line 3: empty key"),
           zelk::row("open_quote", "k = \"x", "line 1: missing closing quote")) {
    ZELK_CHECK_THROWS_WITH(Config::parse(text), message);
    ZELK_CHECK_THROWS_AS(Config::parse(text), ParseError);
}

ZELK_TEST(missing_key_is_named) {
    const Config c = Config::parse("[server]\nhost = a\n");
    ZELK_CHECK_THROWS_WITH(c.get("server", "port"), "no key server.port");
    // get_int fetches the text through get, so a missing key throws out_of_range before any
    // conversion.
    ZELK_CHECK_THROWS_AS(c.get_int("server", "port"), std::out_of_range);
}

struct ServerConfig {
    Config config = Config::parse("[server]\nhost = example.org\ntls = yes\n"
                                  "debug = off\nworkers = 8\n");
};

ZELK_TEST_F(ServerConfig, truth_values_and_size) {
    ZELK_CHECK(config.get_bool("server", "tls"));
    ZELK_CHECK(!config.get_bool("server", "debug"));
    ZELK_CHECK_THROWS_AS(config.get_bool("server", "host"), std::invalid_argument);
    // The four keys are host, tls, debug and workers; the section itself is not counted.
    ZELK_CHECK_EQ(config.size(), 4u);
}

} // namespace conf::tests
