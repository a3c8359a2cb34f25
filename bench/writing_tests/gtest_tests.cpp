/*
 * Checks the configuration reader with GoogleTest, each test parsing a small literal text and
 * comparing what the getters return or throw. Inputs that differ only in data use
 * value-parameterised suites: TEST_P holds the body, INSTANTIATE_TEST_SUITE_P supplies the values,
 * and each value runs as a test of its own. Where an error matters, the helper checks its message
 * and EXPECT_THROW its type.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "config.hpp"

namespace conf::tests {

// GoogleTest has no check for an exception's message: a helper.
template <class F>
void expect_throw_with(F&& f, const std::string& text) {
    // Only exceptions derived from std::exception are caught here; another type would leave the
    // helper. The text may stand anywhere in the message, so a longer message still passes.
    try {
        f();
        ADD_FAILURE() << "expected an exception whose message contains " << text;
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
}

TEST(Config, EmptyTextHasNoSections) {
    const Config c = Config::parse("");
    EXPECT_TRUE(c.sections().empty());
    EXPECT_EQ(c.size(), 0u);
}

TEST(Config, ReadsKeysBeforeAnySection) {
    const Config c = Config::parse("name = demo\nlevel=3\n");
    EXPECT_EQ(c.get("", "name"), "demo");
    EXPECT_EQ(c.get("", "level"), "3");
}

TEST(Config, SectionsKeepTheirOrder) {
    const Config c = Config::parse("[net]\na = 1\n[disk]\nb = 2\n[ net ]\nc = 3\n");
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(c.sections(), (std::vector<std::string>{"net", "disk"}));
    EXPECT_EQ(c.get("net", "c"), "3");
}

class SkipsCommentsAndBlankLines : public testing::TestWithParam<const char*> {};
TEST_P(SkipsCommentsAndBlankLines, Line) {
    // The key on the second line is the only one, so a size of 1 shows that the line under test
    // added nothing.
    const Config c = Config::parse(std::string(GetParam()) + "\nkey = value\n");
    EXPECT_EQ(c.size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(Config, SkipsCommentsAndBlankLines,
                         testing::Values("# note", "; note", "   ", "\t# note"));

class QuotedValues : public testing::TestWithParam<std::tuple<const char*, const char*>> {};
TEST_P(QuotedValues, Value) {
    auto [text, value] = GetParam();
    // The temporary Config lives until the whole comparison is done, so the reference returned by
    // get stays valid.
    EXPECT_EQ(Config::parse(std::string("k = ") + text).get("", "k"), value);
}
INSTANTIATE_TEST_SUITE_P(Config, QuotedValues,
                         testing::Values(std::make_tuple(R"("  a b  ")", "  a b  "),
                                         std::make_tuple(R"("a\tb\n")", "a\tb\n"),
                                         std::make_tuple(R"("say \"hi\"")", "say \"hi\"")));

class Integers : public testing::TestWithParam<std::tuple<const char*, long long>> {};
TEST_P(Integers, Value) {
    auto [text, value] = GetParam();
    EXPECT_EQ(Config::parse(std::string("n = ") + text).get_int("", "n"), value);
}
// LL gives the tuples the suite's own element type, long long.
INSTANTIATE_TEST_SUITE_P(Config, Integers,
                         testing::Values(std::make_tuple("42", 42LL), std::make_tuple("-7", -7LL),
                                         std::make_tuple("0x1F", 31LL),
                                         std::make_tuple("+0x10", 16LL)));

TEST(Config, Doubles) {
    const Config c = Config::parse("a = 0.1\nb = 2.5e3\n");
    // The narrow tolerance matters: a result scaled by 1.001, as the CONF_BUG build returns, is
    // off by 0.0001 and fails.
    EXPECT_NEAR(c.get_double("", "a"), 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(c.get_double("", "b"), 2500.0);
}

class MalformedLines : public testing::TestWithParam<std::tuple<const char*, const char*>> {};
TEST_P(MalformedLines, NameTheirLine) {
    auto [text, message] = GetParam();
    // The lambda captures text, a structured binding, which standard C++ allows only from C++20
    // on.
    expect_throw_with([&] { Config::parse(text); }, message);
    EXPECT_THROW(Config::parse(text), ParseError);
}
INSTANTIATE_TEST_SUITE_P(
    Config, MalformedLines,
    testing::Values(std::make_tuple("a = 1\n[open", "line 2: section without ]"),
                    std::make_tuple("key", "line 1: expected key = value"),
                    std::make_tuple("\n\n= v", "line 3: empty key"),
                    std::make_tuple("k = \"x", "line 1: missing closing quote")));

TEST(Config, MissingKeyIsNamed) {
    const Config c = Config::parse("[server]\nhost = a\n");
    expect_throw_with([&] { c.get("server", "port"); }, "no key server.port");
    EXPECT_THROW(c.get_int("server", "port"), std::out_of_range);
}

// GoogleTest builds a new fixture object for each test, so config is parsed afresh. It is
// protected because TEST_F derives the test's class from this one.
class ServerConfig : public testing::Test {
protected:
    Config config = Config::parse("[server]\nhost = example.org\ntls = yes\n"
                                  "debug = off\nworkers = 8\n");
};

TEST_F(ServerConfig, TruthValuesAndSize) {
    EXPECT_TRUE(config.get_bool("server", "tls"));
    EXPECT_FALSE(config.get_bool("server", "debug"));
    EXPECT_THROW(config.get_bool("server", "host"), std::invalid_argument);
    EXPECT_EQ(config.size(), 4u);
}

} // namespace conf::tests
