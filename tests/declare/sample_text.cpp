// Declared tests, a test kind and a benchmark of a small piece of text handling.

#include <string>
#include <string_view>

#include "zelk/declare.hpp"
#include "zelk/panic.hpp"

namespace text {

std::string upper(std::string_view in) {
    std::string out(in);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

} // namespace text

namespace text::tests {

ZELK_TEST(upper_keeps_other_bytes) {
    ZELK_ASSERT_EQ(text::upper("a-b ä"), std::string("A-B ä"));
}

ZELK_TEST(status_zero_is_success) {
    return static_cast<int>(text::upper("").size());
}

ZELK_TEST_KIND(Upper_round_trip, Integration) {
    if (text::upper(text::upper("xyz")) != "XYZ") {
        return zelk::TestResult::failure("upper is not idempotent");
    }
    return zelk::TestResult::success();
}

ZELK_BENCH(upper_of_a_line, bencher) {
    std::string line(80, 'q');
    bencher.iter([&] { return text::upper(*zelk::black_box(&line)); });
}

} // namespace text::tests
