/*
 * Checks the configuration reader with doctest: each case parses a small literal text and compares
 * what the getters return or throw. Cases with several inputs loop over them inside one test, and
 * CAPTURE adds the current input to a failed check's report. The cases share no parsed state, so
 * they can run in any order.
 */
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "config.hpp"

namespace conf::tests {

TEST_CASE("empty text has no sections") {
    const Config c = Config::parse("");
    CHECK(c.sections().empty());
    CHECK(c.size() == 0u);
}

TEST_CASE("reads keys before any section") {
    const Config c = Config::parse("name = demo\nlevel=3\n");
    CHECK(c.get("", "name") == "demo");
    CHECK(c.get("", "level") == "3");
}

TEST_CASE("sections keep their order") {
    // The padded [ net ] trims to net, so c joins the existing section and the order list gains no
    // second entry.
    const Config c = Config::parse("[net]\na = 1\n[disk]\nb = 2\n[ net ]\nc = 3\n");
    CHECK(c.sections() == std::vector<std::string>{"net", "disk"});
    CHECK(c.get("net", "c") == "3");
}

TEST_CASE("skips comments and blank lines") {
    for (const char* line : {"# note", "; note", "   ", "\t# note"}) {
        CAPTURE(line);
        const Config c = Config::parse(std::string(line) + "\nkey = value\n");
        CHECK(c.size() == 1u);
    }
}

TEST_CASE("quoted values") {
    struct Row {
        const char* text;
        const char* value;
    };
    // The backslashes in the raw strings reach the parser as they are, while the expected column
    // holds the real tab, newline and quotes.
    for (const Row& row : {Row{R"("  a b  ")", "  a b  "}, Row{R"("a\tb\n")", "a\tb\n"},
                           Row{R"("say \"hi\"")", "say \"hi\""}}) {
        CAPTURE(row.text);
        CHECK(Config::parse(std::string("k = ") + row.text).get("", "k") == row.value);
    }
}

TEST_CASE("integers") {
    struct Row {
        const char* text;
        long long value;
    };
    // 0x1F is 1 * 16 + 15 = 31. In +0x10 the prefix follows the sign, so the reader has to look
    // for 0x after it.
    for (const Row& row : {Row{"42", 42}, Row{"-7", -7}, Row{"0x1F", 31}, Row{"+0x10", 16}}) {
        CAPTURE(row.text);
        CHECK(Config::parse(std::string("n = ") + row.text).get_int("", "n") == row.value);
    }
}

TEST_CASE("doubles") {
    const Config c = Config::parse("a = 0.1\nb = 2.5e3\n");
    CHECK(c.get_double("", "a") == doctest::Approx(0.1).epsilon(1e-12));
    CHECK(c.get_double("", "b") == doctest::Approx(2500.0));
}

TEST_CASE("malformed lines name their line") {
    struct Row {
        const char* text;
        const char* message;
    };
    for (const Row& row :
         {Row{"a = 1\n[open", "line 2: section without ]"},
          Row{"key", "line 1: expected key = value"}, Row{"\n\n= v", "line 3: empty key"},
          Row{"k = \"x", "line 1: missing closing quote"}}) {
        CAPTURE(row.text);
        // Each text is parsed twice, once to check the message and once to check the type.
        CHECK_THROWS_WITH(Config::parse(row.text), doctest::Contains(row.message));
        CHECK_THROWS_AS(Config::parse(row.text), ParseError);
    }
}

TEST_CASE("missing key is named") {
    const Config c = Config::parse("[server]\nhost = a\n");
    CHECK_THROWS_WITH(c.get("server", "port"), doctest::Contains("no key server.port"));
    CHECK_THROWS_AS(c.get_int("server", "port"), std::out_of_range);
}

struct ServerConfig {
    Config config = Config::parse("[server]\nhost = example.org\ntls = yes\n"
                                  "debug = off\nworkers = 8\n");
};

TEST_CASE_FIXTURE(ServerConfig, "truth values and size") {
    CHECK(config.get_bool("server", "tls"));
    CHECK_FALSE(config.get_bool("server", "debug"));
    // example.org is none of the accepted words, so it throws instead of reading as false.
    CHECK_THROWS_AS(config.get_bool("server", "host"), std::invalid_argument);
    CHECK(config.size() == 4u);
}

} // namespace conf::tests
