// The JSON writer: escaping, the float form, every object's exact text and key
// order, one write per object, and validity under a real JSON parser.

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "base/utf8.hpp"
#include "report_support.hpp"

namespace report_test {
namespace {

TEST(JsonEscape, ByteTable) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The first input gives its length explicitly, since a string built from the bare literal
    // would end at the leading NUL byte and come out empty.
    const Case cases[] = {
        {std::string("\x00\x01\x07", 3), "\\u0000\\u0001\\u0007"},
        {"\x08\x09\x0a\x0b\x0c\x0d", "\\b\\t\\n\\u000b\\f\\r"},
        {"\x0e\x1b\x1f", "\\u000e\\u001b\\u001f"},
        {"say \"hi\" \\ now", "say \\\"hi\\\" \\\\ now"},
        {"\x7f", "\\u007f"},
        {"a/b", "a/b"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"C:\\src\\main", "C:\\\\src\\\\main"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_escape(c.input), c.expected);
    }
}

// The text carries the fewest digits that identify the double, written out without an exponent.
// Large values are therefore padded with zeros instead of showing their exact integer value:
// 2720304603577990144 ends in 990000, and 1e23 is a one followed by 23 zeros although the stored
// double is slightly below that.
TEST(FloatText, ShortestPlainDecimal) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {1.0, "1"},
        {2.0, "2"},
        {0.0, "0"},
        {0.5, "0.5"},
        {0.25, "0.25"},
        {0.1, "0.1"},
        {1e-7, "0.0000001"},
        {-1e-7, "-0.0000001"},
        {1.5e-5, "0.000015"},
        {1e21, "1000000000000000000000"},
        {1.25e22, "12500000000000000000000"},
        {1e16, "10000000000000000"},
        {1e23, "100000000000000000000000"},
        {2720304603577990144.0, "2720304603577990000"},
        {123456.789, "123456.789"},
        {0.015, "0.015"},
        {1234567.5, "1234567.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(float_text(c.value), c.expected) << c.value;
    }
}

TEST(FloatText, ReadsBackAsTheSameValueWithoutExponent) {
    // The extremes come first: the smallest subnormal, the smallest normal and the largest finite
    // double. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the value tested is
    // 9007199254740992. The sum 0.1 + 0.2 needs 17 significant digits. Every value in this list is
    // positive and non-zero, and the digit counting below relies on that.
    std::vector<double> values = {5e-324,
                                  2.2250738585072014e-308,
                                  1.7976931348623157e308,
                                  9007199254740993.0,
                                  0.1 + 0.2,
                                  1e23,
                                  3.0e-10,
                                  299792458.0};
    // The fixed seed makes a failing value come up again on the next run with the same standard
    // library.
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> exponent(-30, 30);
    // Drawing the exponent uniformly spreads the samples evenly over the magnitudes from 1e-30 to
    // about 1e31; a uniform draw over the values themselves would almost never give a small one.
    for (int i = 0; i < 2000; ++i) {
        values.push_back(std::pow(10.0, exponent(random)) *
                         std::uniform_real_distribution<double>(1, 10)(random));
    }
    for (double v : values) {
        const std::string text = float_text(v);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
        // The size check guards the subtraction: for a one-character text such as "1", size() - 2
        // would wrap around and substr would throw.
        EXPECT_FALSE(text.size() >= 2 && text.substr(text.size() - 2) == ".0");
        double back = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(ec, std::errc{});
        // from_chars stops at the first character it cannot use and still reports success, so the
        // end pointer has to be compared to prove that the whole text is a number.
        EXPECT_EQ(end, text.data() + text.size());
        // Exact equality is intended here: the text must identify this very double, not one close
        // to it.
        EXPECT_EQ(back, v);
        // No more significant digits than the shortest form needs.
        char shortest[64];
        // Without a precision argument, to_chars yields the shortest digits that read back to the
        // same value, which makes it the yardstick for float_text.
        const auto r =
            std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific);
        // to_chars writes no terminating NUL, so the length comes from the returned pointer.
        const std::string_view sci(shortest, static_cast<std::size_t>(r.ptr - shortest));
        // The position of the 'e' equals the length of the mantissa, less one if it has a point.
        // For 1.25e+22 that is 4 - 1 = 3 digits, for 1e+23 it is 1. A minus sign would be counted
        // as a digit, so this holds for positive values only.
        const std::size_t sig_sci =
            sci.find('e') - (sci.find('.') == std::string_view::npos ? 0 : 1);
        std::string digits;
        for (char c : text) {
            if (c >= '0' && c <= '9') {
                digits += c;
            }
        }
        // Zeros at either end only place the decimal point and are not significant. For "0.000015"
        // the digits are 0000015, first is 5 and last is 6, which gives 2, the same as for
        // 1.5e-05. A zero value would have no such digit and break the subtraction.
        const std::size_t first = digits.find_first_not_of('0');
        const std::size_t last = digits.find_last_not_of('0');
        EXPECT_LE(last - first + 1, sig_sci);
    }
}

// One writer call paired with the exact text it must produce, newline included. The operation
// returns only a status, so cases whose call yields a verdict check that themselves.
struct ObjectCase {
    const char* what;
    std::function<IoStatus(ReportWriter&)> operation;
    std::string expected;
};

// The name, the ignore message and the path each contain a character that needs escaping, so a
// field written raw would show in the expected text.
TestDescriptor discovered_descriptor() {
    TestDescriptor d = descriptor("a \"q\" \\ b");
    d.ignore = true;
    d.ignore_message = "say \"hi\"";
    d.source_path = "C:\\src\\main.rs";
    d.start_line = 3;
    d.start_col = 5;
    d.end_line = 3;
    d.end_col = 9;
    return d;
}

// The four fixed counts differ from one another, so two of them written under each other's key
// would not go unnoticed. A failed count above zero is what turns the suite's event to "failed"
// and its verdict to false.
RunTally tally_with(bool show_output, std::uint64_t failed, std::optional<Duration> exec) {
    RunTally t;
    t.show_output = show_output;
    t.passed = 2;
    t.failed = failed;
    t.ignored = 1;
    t.measured = 3;
    t.filtered_out = 4;
    t.exec_time = exec;
    return t;
}

// Both the exact-text test and the jq test run this table, so a row added here must be right on
// its own and also produce output that parses as JSON.
std::vector<ObjectCase> object_cases() {
    auto result = [](TestDescriptor d, TestOutcome o, std::optional<Duration> time, std::string out,
                     bool show_output) {
        // Everything is captured by copy because the returned callable runs long after the
        // arguments of this helper are gone.
        return [=](ReportWriter& w) {
            return w.on_test_result(d, o, time, out, tally_with(show_output, 0, std::nullopt));
        };
    };
    // The message of an ignored test is taken from the descriptor, as TestOutcome::ignored()
    // carries none.
    TestDescriptor ignored_with = descriptor("m::ig");
    ignored_with.ignore = true;
    ignored_with.ignore_message = "slow \"net\"";
    BenchMeasurement bench;
    // The deviation in the output is max minus min, here 3000.25 - 1000 = 2000.25.
    bench.summary.median = 1234.5;
    bench.summary.min = 1000;
    bench.summary.max = 3000.25;
    bench.megabytes_per_second = 500;
    BenchMeasurement bench_no_rate = bench;
    // A rate of zero means that the mib_per_second key is left out, not written as 0.
    bench_no_rate.megabytes_per_second = 0;
    // JSON has no NaN or infinity: such a number is written as null.
    BenchMeasurement bench_nan = bench_no_rate;
    bench_nan.summary.median = std::numeric_limits<double>::quiet_NaN();
    // The deviation is infinity minus 0, so it is infinite itself and becomes null.
    bench_nan.summary.min = 0;
    bench_nan.summary.max = std::numeric_limits<double>::infinity();
    BenchMeasurement bench_negative_infinity = bench_no_rate;
    bench_negative_infinity.summary.median = -std::numeric_limits<double>::infinity();
    // Infinity minus infinity is NaN, so the deviation turns null by another path than in the case
    // above.
    bench_negative_infinity.summary.min = std::numeric_limits<double>::infinity();
    bench_negative_infinity.summary.max = std::numeric_limits<double>::infinity();

    return {
        {"discovery start", [](ReportWriter& w) { return w.on_discovery_start(); },
         "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"},
        {"discovered",
         [](ReportWriter& w) { return w.on_test_discovered(discovered_descriptor(), "test"); },
         "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"a \\\"q\\\" \\\\ b\", "
         "\"ignore\": true, \"ignore_message\": \"say \\\"hi\\\"\", \"source_path\": "
         "\"C:\\\\src\\\\main.rs\", \"start_line\": 3, \"start_col\": 5, \"end_line\": 3, "
         "\"end_col\": 9 }\n"},
        {"discovered benchmark without ignore",
         [](ReportWriter& w) { return w.on_test_discovered(descriptor("b"), "benchmark"); },
         "{ \"type\": \"benchmark\", \"event\": \"discovered\", \"name\": \"b\", \"ignore\": "
         "false, \"ignore_message\": \"\", \"source_path\": \"\", \"start_line\": 0, "
         "\"start_col\": 0, \"end_line\": 0, \"end_col\": 0 }\n"},
        {"completed",
         [](ReportWriter& w) {
             DiscoveryTally t;
             // The total is tests plus benchmarks, 2 + 1 = 3; ignored entries are not added on
             // top.
             t.tests = 2;
             t.benchmarks = 1;
             t.ignored = 1;
             return w.on_discovery_end(t);
         },
         "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 2, \"benchmarks\": 1, "
         "\"total\": 3, \"ignored\": 1 }\n"},
        {"started with seed", [](ReportWriter& w) { return w.on_run_start(2, 42); },
         "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2, \"shuffle_seed\": 42 "
         "}\n"},
        {"started", [](ReportWriter& w) { return w.on_run_start(0, std::nullopt); },
         "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0 }\n"},
        {"test started", [](ReportWriter& w) { return w.on_test_start(descriptor("m::a")); },
         "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"m::a\" }\n"},
        {"test started, name escaped",
         [](ReportWriter& w) { return w.on_test_start(descriptor("m::\"q\"\t")); },
         "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"m::\\\"q\\\"\\t\" }\n"},
        {"timeout", [](ReportWriter& w) { return w.on_test_timeout(descriptor("m::a")); },
         "{ \"type\": \"test\", \"event\": \"timeout\", \"name\": \"m::a\" }\n"},
        {"ok hides output",
         result(descriptor("m::a"), TestOutcome::ok(), Duration{1, 0}, "x", false),
         "{ \"type\": \"test\", \"name\": \"m::a\", \"event\": \"ok\", \"exec_time\": 1 }\n"},
        {"ok hides output, without time",
         result(descriptor("m::a"), TestOutcome::ok(), std::nullopt, "x", false),
         "{ \"type\": \"test\", \"name\": \"m::a\", \"event\": \"ok\" }\n"},
        {"ok, name escaped",
         result(descriptor("m::\\b\x01"), TestOutcome::ok(), std::nullopt, "", false),
         "{ \"type\": \"test\", \"name\": \"m::\\\\b\\u0001\", \"event\": \"ok\" }\n"},
        {"ok shows output on request",
         result(descriptor("m::a"), TestOutcome::ok(), std::nullopt, "x\n", true),
         "{ \"type\": \"test\", \"name\": \"m::a\", \"event\": \"ok\", \"stdout\": \"x\\n\" }\n"},
        {"ok with empty output on request",
         result(descriptor("m::a"), TestOutcome::ok(), std::nullopt, "", true),
         "{ \"type\": \"test\", \"name\": \"m::a\", \"event\": \"ok\" }\n"},
        {"failed with output, lossy",
         result(descriptor("m::f"), TestOutcome::failed(), Duration::from_millis(250),
                "\t\x1b\x7f\xc3\xa9\xff", false),
         "{ \"type\": \"test\", \"name\": \"m::f\", \"event\": \"failed\", \"exec_time\": 0.25, "
         "\"stdout\": \"\\t\\u001b\\u007f\xc3\xa9\xef\xbf\xbd\" }\n"},
        {"failed without output",
         result(descriptor("m::f"), TestOutcome::failed(), std::nullopt, "", false),
         "{ \"type\": \"test\", \"name\": \"m::f\", \"event\": \"failed\" }\n"},
        {"failed with message",
         result(descriptor("m::f"), TestOutcome::failed_with_message("bad \"x\""), std::nullopt, "",
                false),
         "{ \"type\": \"test\", \"name\": \"m::f\", \"event\": \"failed\", \"message\": \"bad "
         "\\\"x\\\"\" }\n"},
        {"ignored with message",
         result(ignored_with, TestOutcome::ignored(), std::nullopt, "", false),
         "{ \"type\": \"test\", \"name\": \"m::ig\", \"event\": \"ignored\", \"message\": \"slow "
         "\\\"net\\\"\" }\n"},
        {"ignored without message",
         result(descriptor("m::ig"), TestOutcome::ignored(), std::nullopt, "", false),
         "{ \"type\": \"test\", \"name\": \"m::ig\", \"event\": \"ignored\" }\n"},
        {"time limit",
         result(descriptor("m::t"), TestOutcome::timed_out(), Duration::from_millis(150), "late",
                false),
         "{ \"type\": \"test\", \"name\": \"m::t\", \"event\": \"failed\", \"exec_time\": 0.15, "
         "\"stdout\": \"late\", \"reason\": \"time limit exceeded\" }\n"},
        {"bench",
         result(descriptor("m::b"), TestOutcome::bench_result(bench), std::nullopt, "out", true),
         "{ \"type\": \"bench\", \"name\": \"m::b\", \"median\": 1234.5, \"deviation\": 2000.25, "
         "\"mib_per_second\": 500 }\n"},
        {"bench without rate",
         result(descriptor("m::b"), TestOutcome::bench_result(bench_no_rate), std::nullopt, "",
                false),
         "{ \"type\": \"bench\", \"name\": \"m::b\", \"median\": 1234.5, \"deviation\": 2000.25 "
         "}\n"},
        {"bench with NaN and infinity",
         result(descriptor("m::b"), TestOutcome::bench_result(bench_nan), std::nullopt, "", false),
         "{ \"type\": \"bench\", \"name\": \"m::b\", \"median\": null, \"deviation\": null "
         "}\n"},
        {"bench with negative infinity and infinity minus infinity",
         result(descriptor("m::b"), TestOutcome::bench_result(bench_negative_infinity),
                std::nullopt, "", false),
         "{ \"type\": \"bench\", \"name\": \"m::b\", \"median\": null, \"deviation\": null "
         "}\n"},
        {"run end ok",
         [](ReportWriter& w) -> IoStatus {
             // The verdict has to be checked inside the lambda, because the status it returns has
             // no room for it. 1500 milliseconds come out as 1.5, since exec_time is in seconds.
             IoResult<bool> r = w.on_run_end(tally_with(false, 0, Duration::from_millis(1500)));
             EXPECT_TRUE(r && r.value());
             return {};
         },
         "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 2, \"failed\": 0, \"ignored\": "
         "1, \"measured\": 3, \"filtered_out\": 4, \"exec_time\": 1.5 }\n"},
        {"run end failed",
         [](ReportWriter& w) -> IoStatus {
             IoResult<bool> r = w.on_run_end(tally_with(false, 1, std::nullopt));
             // A failed run is not a failed write: the result must hold a value, and that value
             // must be false.
             EXPECT_TRUE(r && !r.value());
             return {};
         },
         "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 2, \"failed\": 1, "
         "\"ignored\": 1, \"measured\": 3, \"filtered_out\": 4 }\n"},
    };
}

TEST(JsonWriter, EveryObjectInOneWriteWithExactKeysAndNoFlush) {
    for (const ObjectCase& c : object_cases()) {
        SCOPED_TRACE(c.what);
        // A fresh stream and writer for each case keep the byte and call counts down to a single
        // event. The record stays readable after the stream has moved into the writer.
        auto [stream, record] = memory_stream();
        auto writer = make_json_writer(std::move(stream));
        ASSERT_TRUE(c.operation(*writer));
        EXPECT_EQ(record->bytes(), c.expected);
        // An object put together from several writes would give a higher count here even if its
        // bytes were right.
        EXPECT_EQ(record->write_calls(), 1u);
        EXPECT_EQ(record->flush_calls(), 0u);
    }
}

TEST(JsonWriter, WriteErrorIsReturned) {
    auto [stream, record] = memory_stream();
    // One event makes one write, so failing call 0 hits the run_start object, and its error kind
    // must reach the caller.
    record->fail_write_call(0);
    auto writer = make_json_writer(std::move(stream));
    IoStatus status = writer->on_run_start(1, std::nullopt);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
}

TEST(JsonWriter, LinesParseWithARealParser) {
    if (!have_tool("jq")) {
        GTEST_SKIP() << "jq is not installed";
    }
    // Holds all 256 byte values in ascending order: NUL and the other control bytes, the quote and
    // the backslash, and the bytes from 0x80 up, which in this order never form valid UTF-8.
    std::string every_byte;
    for (int b = 0; b < 256; ++b) {
        every_byte += static_cast<char>(b);
    }
    auto [stream, record] = memory_stream();
    // All events go through one writer here, so the record gathers a file with one object per
    // line.
    auto writer = make_json_writer(std::move(stream));
    for (const ObjectCase& c : object_cases()) {
        ASSERT_TRUE(c.operation(*writer));
    }
    RunTally tally;
    TestDescriptor odd = descriptor(every_byte);
    odd.ignore_message = "\"]]>\n";
    ASSERT_TRUE(writer->on_test_discovered(odd, "test"));
    // This event has to stay last, because the checks below pick it out with tail. A failed
    // outcome is used since its output is written even when the tally does not ask for output.
    ASSERT_TRUE(writer->on_test_result(odd, TestOutcome::failed_with_message(every_byte),
                                       std::nullopt, every_byte, tally));

    const std::string& lines = record->bytes();
    const auto line_count = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    test_support::TempDir dir;
    const std::string file = dir.write("lines.json", lines);
    auto [compact, ok] = run_command("jq -c . " + file);
    ASSERT_TRUE(ok) << lines;
    // jq -c prints each parsed value on a line of its own, so equal counts mean that every line
    // held exactly one object.
    EXPECT_EQ(static_cast<std::size_t>(std::count(compact.begin(), compact.end(), '\n')),
              line_count);

    // The strings read back as the lossily decoded bytes.
    auto [name, name_ok] = run_command("tail -n 1 " + file + " | jq -j .name");
    ASSERT_TRUE(name_ok);
    EXPECT_EQ(name, utf8::decode_lossy(every_byte));
    auto [output, output_ok] = run_command("tail -n 1 " + file + " | jq -j .stdout");
    ASSERT_TRUE(output_ok);
    // The same bytes went in as captured output, so stdout must replace invalid bytes in the same
    // way as the name does.
    EXPECT_EQ(output, utf8::decode_lossy(every_byte));
}

} // namespace
} // namespace report_test
