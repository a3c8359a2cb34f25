// The JUnit writer's CI servers' document (a user program's): the suite named after
// the program with its counts, start time and host; every test with its place, an
// ignored one as skipped with its reason; each failure's message and whole text; real
// times without --report-time. The application's executable's document is
// junit_test.cpp's.

#include <regex>
#include <thread>

#include "report_support.hpp"

namespace report_test {
namespace {

JunitOptions ci_options() {
    JunitOptions options;
    options.ci_document = true;
    options.suite_name = "my_tests";
    options.host_name = "build-7";
    return options;
}

TestDescriptor placed(std::string name, std::string_view file, std::uint64_t line) {
    TestDescriptor d = descriptor(std::move(name));
    d.source_path = file;
    d.start_line = line;
    return d;
}

/// A check's report as the harness writes it into the output.
constexpr std::string_view kCheckReport = "thread 'm::eq' (77) panicked at t.cpp:9:5:\n"
                                          "assertion `left == right` failed\n"
                                          "  left: 4\n"
                                          " right: 5\n";

std::string every_outcome_document(bool* success) {
    auto [stream, record] = memory_stream();
    Driver run(make_junit_writer(std::move(stream), ci_options()));
    run.start(7);
    run.run(finished(placed("m::ok", "t.cpp", 3), TestOutcome::ok(), "printed",
                     Duration::from_millis(15)));
    run.run(finished(placed("m::eq", "t.cpp", 8), TestOutcome::failed(),
                     "before\n" + std::string(kCheckReport), Duration::from_millis(2)));
    run.run(finished(placed("m::no_panic", "t.cpp", 12),
                     TestOutcome::failed_with_message("test did not panic as expected\nat here"),
                     "", Duration::from_millis(1)));
    run.run(finished(descriptor("m::crash"), TestOutcome::failed(), "the test crashed: SIGSEGV\n",
                     Duration::from_millis(1)));
    run.run(finished(descriptor("m::slow"), TestOutcome::timed_out(), "", Duration::from_secs(3)));
    TestDescriptor ignored = placed("m::later", "t.cpp", 20);
    ignored.ignore = true;
    ignored.ignore_message = "needs <net> & \"dns\"";
    run.run(finished(ignored, TestOutcome::ignored()));
    run.run(finished(descriptor("top"), TestOutcome::ok(), "", Duration::from_millis(4)));
    *success = run.end(Duration::from_millis(500));
    return record->bytes();
}

TEST(JunitCiDocument, EveryOutcome) {
    bool success = true;
    const std::string document = every_outcome_document(&success);
    EXPECT_FALSE(success);
    // The start time is the run's local time, ISO 8601 without a zone.
    const std::regex stamp(R"( timestamp="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d")");
    EXPECT_TRUE(std::regex_search(document, stamp)) << document;
    const std::string masked = std::regex_replace(document, stamp, " timestamp=\"T\"");
    const std::string counts = "tests=\"7\" failures=\"4\" errors=\"0\" skipped=\"1\" time=\"0.5\"";
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<testsuites name=\"my_tests\" " +
        counts +
        ">\n"
        "<testsuite name=\"my_tests\" package=\"my_tests\" id=\"0\" " +
        counts +
        " timestamp=\"T\" hostname=\"build-7\">\n"
        "<testcase classname=\"m\" name=\"ok\" time=\"0.015\" file=\"t.cpp\" line=\"3\"/>\n"
        "<testcase classname=\"m\" name=\"eq\" time=\"0.002\" file=\"t.cpp\" line=\"8\">"
        "<failure message=\"assertion `left == right` failed\" type=\"assert\">"
        "<![CDATA[thread 'm::eq' (77) panicked at t.cpp:9:5:]]>&#xA;"
        "<![CDATA[assertion `left == right` failed]]>&#xA;<![CDATA[  left: 4]]>&#xA;"
        "<![CDATA[ right: 5]]></failure>"
        "<system-out><![CDATA[before]]>&#xA;<![CDATA[thread 'm::eq' (77) panicked at "
        "t.cpp:9:5:]]>&#xA;<![CDATA[assertion `left == right` failed]]>&#xA;"
        "<![CDATA[  left: 4]]>&#xA;<![CDATA[ right: 5]]>&#xA;<![CDATA[]]></system-out>"
        "</testcase>\n"
        "<testcase classname=\"m\" name=\"no_panic\" time=\"0.001\" file=\"t.cpp\" line=\"12\">"
        "<failure message=\"test did not panic as expected\" type=\"assert\">"
        "<![CDATA[note: test did not panic as expected]]>&#xA;<![CDATA[at here]]></failure>"
        "</testcase>\n"
        "<testcase classname=\"m\" name=\"crash\" time=\"0.001\">"
        "<failure message=\"the test crashed: SIGSEGV\" type=\"assert\">"
        "<![CDATA[the test crashed: SIGSEGV]]></failure>"
        "<system-out><![CDATA[the test crashed: SIGSEGV]]>&#xA;<![CDATA[]]></system-out>"
        "</testcase>\n"
        "<testcase classname=\"m\" name=\"slow\" time=\"3\">"
        "<failure message=\"the test ran longer than its time limit\" type=\"timeout\">"
        "<![CDATA[the test ran longer than its time limit]]></failure></testcase>\n"
        "<testcase classname=\"m\" name=\"later\" time=\"0\" file=\"t.cpp\" line=\"20\">"
        "<skipped message=\"needs &lt;net> &amp; &quot;dns&quot;\"/></testcase>\n"
        // A test outside any namespace is the program's.
        "<testcase classname=\"my_tests\" name=\"top\" time=\"0.004\"/>\n"
        "<system-out/>\n<system-err/>\n</testsuite>\n</testsuites>\n";
    EXPECT_EQ(masked, expected);
}

// Without --report-time the engine measures nothing; the document still gives each
// test the time from its start to its result, and an ignored test none.
TEST(JunitCiDocument, RealTimesWithoutReportTime) {
    auto [stream, record] = memory_stream();
    Driver run(make_junit_writer(std::move(stream), ci_options()));
    run.start(2);
    run.wait(descriptor("m::slow"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.result(finished(descriptor("m::slow"), TestOutcome::ok()));
    TestDescriptor ignored = descriptor("m::off");
    ignored.ignore = true;
    run.run(finished(ignored, TestOutcome::ignored()));
    EXPECT_TRUE(run.end());
    std::smatch match;
    const std::string& document = record->bytes();
    ASSERT_TRUE(
        std::regex_search(document, match, std::regex(R"re(name="slow" time="([0-9.e-]+)")re")))
        << document;
    const double seconds = std::stod(match[1].str());
    EXPECT_GE(seconds, 0.02);
    EXPECT_LT(seconds, 10.0);
    EXPECT_NE(document.find("name=\"off\" time=\"0\"><skipped message=\"\"/>"), std::string::npos)
        << document;
}

// A host without a name is "localhost", as the readers expect; counts follow the tests
// listed even when the run's tally says more were selected (a run a crash ended).
TEST(JunitCiDocument, CountsAndHostOfAnEndedRun) {
    JunitOptions options = ci_options();
    options.host_name.clear();
    auto [stream, record] = memory_stream();
    Driver run(make_junit_writer(std::move(stream), options));
    run.start(5);
    run.run(finished(descriptor("m::a"), TestOutcome::ok()));
    EXPECT_TRUE(run.end());
    const std::string& document = record->bytes();
    EXPECT_NE(document.find("tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"0\""),
              std::string::npos)
        << document;
    EXPECT_NE(document.find(" hostname=\"localhost\">"), std::string::npos) << document;
}

// The console's --format junit gets the same document as the report file, by the
// factory's options.
TEST(JunitCiDocument, ChosenByTheFormatOptions) {
    FormatOptions format;
    format.format = ReportFormat::Junit;
    format.junit = ci_options();
    auto [stream, record] = memory_stream();
    Driver run(
        make_report_writer(format, ConsoleOutput{std::move(stream), std::make_unique<NoColour>()}));
    run.start(0);
    EXPECT_TRUE(run.end());
    EXPECT_NE(record->bytes().find("<testsuite name=\"my_tests\""), std::string::npos)
        << record->bytes();
}

} // namespace
} // namespace report_test
