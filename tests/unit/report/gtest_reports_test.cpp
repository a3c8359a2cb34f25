// GoogleTest's XML and JSON reports: names split as GoogleTest's suite and test, the
// failed checks read back from captured output, GoogleTest's forms of times, and the
// whole documents for a run with every outcome, tests finishing out of order and a
// result without a start (as a crash reports the tests it cut short).

#include <regex>

#include "report/gtest_reports.hpp"
#include "report_support.hpp"

namespace report_test {
namespace {

// Checks the pure helpers first (name split, seconds, timestamp, failures read from output), then
// whole documents. For those, a Driver plays the harness: it starts the run, hands a writer starts
// and results, and ends the run. The writer fills a memory stream whose record stays with the
// test. The XML and JSON writers get the same run from one function, so the two expected texts can
// be compared side by side. Clock values differ between runs, so they are masked or kept out of
// the searched text. The list of declared tests given to the writer, not the order of results,
// decides the order in the document.
TEST(GtestReports, SuiteAndNameSplit) {
    struct Case {
        std::string full;
        std::string suite;
        std::string name;
    };
    // The rows fix which separator wins. A dot ends the suite even when "::" follows, so
    // "Suite.Name::Inner" gives "Suite" and "Name::Inner". Without a dot the last "::" counts, so
    // "outer::inner::test" keeps "outer::inner" as its suite, but one inside angle brackets does
    // not: "Typed::Test<std::string>" splits after "Typed". Prefixes and "/0" suffixes stay with
    // the half they stand in, and a name without a separator has an empty suite.
    const std::vector<Case> cases = {
        {"Suite.Name", "Suite", "Name"},
        {"Suite::Name", "Suite", "Name"},
        {"Prefix/Suite.Name/0", "Prefix/Suite", "Name/0"},
        {"Prefix/Suite::Name/0", "Prefix/Suite", "Name/0"},
        {"Suite.Name::Inner", "Suite", "Name::Inner"},
        {"outer::inner::test", "outer::inner", "test"},
        {"Typed::Test<std::string>", "Typed", "Test<std::string>"},
        {"plain", "", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        const auto [suite, name] = gtest_suite_and_name(c.full);
        EXPECT_EQ(suite, c.suite);
        EXPECT_EQ(name, c.name);
    }
}

TEST(GtestReports, SecondsAsGoogleTestWritesThem) {
    // Milliseconds become seconds with trailing zeros dropped and no point on whole seconds: 1250
    // gives "1.25", 10 gives "0.01" and 2000 gives just "2".
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"}, {4, "0.004"}, {10, "0.01"}, {1250, "1.25"}, {2000, "2"}, {61001, "61.001"}};
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(gtest_seconds(ms), text) << ms;
    }
}

TEST(GtestReports, TimestampsInLocalTime) {
    // The value ends in 123 milliseconds, which the XML form must show as ".123" and the JSON form
    // must drop. The hour and even the date depend on the machine's time zone, so the checks below
    // test the shape and not a fixed text.
    const std::int64_t ms = 1700000000123;
    const std::string xml = gtest_timestamp(ms, true);
    const std::string json = gtest_timestamp(ms, false);
    // regex_match needs the whole string to fit, so an extra zone or a missing fraction fails
    // here.
    EXPECT_TRUE(std::regex_match(xml, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.123)"))) << xml;
    EXPECT_TRUE(std::regex_match(json, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << json;
    // The first 19 characters run from the year to the seconds. Both forms must show the same
    // clock reading and may differ only in what follows.
    EXPECT_EQ(xml.substr(0, 19), json.substr(0, 19));
}

TEST(GtestReports, FailuresReadFromTheCapturedOutput) {
    // The descriptor's own place, dir/t.cpp:7, is the location expected when the output names
    // none.
    TestDescriptor d = descriptor("S.t");
    d.source_path = "dir/t.cpp";
    d.start_line = 7;
    // Each expected failure is a pair of location and text, in the order the checks were reported.
    struct Case {
        std::string label;
        TestOutcome outcome;
        std::string output;
        std::vector<std::pair<std::string, std::string>> failures;
    };
    // In the first row the text before the first report is dropped, while "more printed" stays
    // with the first check, because a check's text runs up to the next report. The column is cut
    // from the location (9:5 becomes 9), and the colon after the drive letter in the second path
    // must survive that cut. Line breaks at the end of a text are trimmed. A failed test always
    // has at least one failure: its message, or a fixed sentence when there is neither message nor
    // report. A passed test has none, whatever it printed.
    const std::vector<Case> cases = {
        {"two checks among the test's own output",
         TestOutcome::failed(),
         "printed\n\nthread 'S.t' (12) panicked at dir/t.cpp:9:5:\nExpected equality\n  a\n"
         "more printed\n\nthread 'S.t' (12) panicked at C:\\src\\t.cpp:11:3:\nsecond\n",
         {{"dir/t.cpp:9", "Expected equality\n  a\nmore printed"},
          {"C:\\src\\t.cpp:11", "second"}}},
        {"a message and no report",
         TestOutcome::failed_with_message("did not panic"),
         "",
         {{"dir/t.cpp:7", "did not panic"}}},
        {"nothing to go by",
         TestOutcome::failed(),
         "just output\n",
         {{"dir/t.cpp:7", "the test failed"}}},
        {"a passed test's output", TestOutcome::ok(), "printed\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<GtestFailure> got = gtest_failures(d, c.outcome, c.output);
        // This must stop the test on a mismatch, since the loop uses one index for both lists.
        ASSERT_EQ(got.size(), c.failures.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].location, c.failures[i].first);
            EXPECT_EQ(got[i].text, c.failures[i].second);
        }
    }
}

/// The document with every time and timestamp value replaced by "T".
std::string without_times(const std::string& text) {
    static const std::regex xml_times(R"re((time|timestamp)="[^"]*")re");
    // The raw string needs its own delimiter here, because the pattern contains a closing bracket
    // followed by a quote, which would end a plain raw string.
    static const std::regex json_times(R"re("(time|timestamp)": "[^"]*")re");
    // Both patterns run over either format. An XML attribute has "=" after its name and a JSON key
    // has a quote and a colon, so each pattern leaves the other format alone. For example,
    // time="0.004" becomes time="T".
    return std::regex_replace(std::regex_replace(text, xml_times, "$1=\"T\""), json_times,
                              "\"$1\": \"T\"");
}

// Gives a test a fixed file and a chosen line, so that the expected documents can name both.
TestDescriptor located(std::string name, std::uint64_t line) {
    TestDescriptor d = descriptor(std::move(name));
    d.source_path = "t.cpp";
    d.start_line = line;
    return d;
}

/// The program's order of tests without parameters.
GtestTestOrder declared(const std::vector<std::string>& names) {
    GtestTestOrder order;
    for (const std::string& name : names) {
        // The second and third fields are the type and value parameters, as DeclaredOrder below
        // shows; left empty, they add nothing to the document. The position in the list is what
        // matters here.
        order.push_back(GtestTestInfo{name, "", "", "", 0});
    }
    return order;
}

// What a finished run leaves to check: its document with the times masked, and the verdict
// returned by the run's end. The verdict starts as true, so a test expecting false sees that the
// run really set it.
struct Written {
    std::string document;
    bool passed = true;
};

/// The run above, through the writer `make` makes over a memory stream.
using WriterMaker = std::unique_ptr<ReportWriter> (*)(std::unique_ptr<OutputStream>,
                                                      const GtestTestOrder&, GtestPropertyLookup);

// Plays one run of five tests in two suites for whichever writer it is given. Math::Fails starts
// before Io.Reads but reports after it, so a writer that listed tests as they finish would put
// Io's test between Math's and miss the expected text.
Written every_outcome(WriterMaker make) {
    // The writer takes the stream, while the record stays here to read what was written.
    auto [stream, record] = memory_stream();
    Written written;
    Driver run(
        make(std::move(stream),
             declared({"Math.Adds", "Math::Fails", "Math.Skips", "Io.Reads", "Io.DISABLED_Writes"}),
             nullptr));
    run.start(5);
    // The output of a passed test appears in neither expected document.
    run.run(finished(located("Math.Adds", 3), TestOutcome::ok(), "printed"));
    // Both tests are now started and unfinished, so the writer has to keep the two apart until
    // their results come.
    run.wait(located("Math::Fails", 8));
    run.wait(located("Io.Reads", 20));
    run.result(finished(located("Io.Reads", 20), TestOutcome::ok()));
    // The output holds a quote, "<", "&", "/" and "]]>", so that each format has something to
    // escape. The test is named with "::" while its neighbours use a dot, and still lands in the
    // same suite.
    run.result(
        finished(located("Math::Fails", 8), TestOutcome::failed(),
                 "\nthread 'x' (1) panicked at t.cpp:9:1:\nValue of: a < \"b/d\" & ]]> c\n"));
    // This test and the disabled one below both end as ignored. This one carries a reason and no
    // ignore flag, and is expected as run and skipped; the other has the flag set and is expected
    // as not run and suppressed.
    TestDescriptor skipped = located("Math.Skips", 12);
    skipped.ignore_message = "not today";
    run.run(finished(skipped, TestOutcome::ignored()));
    TestDescriptor disabled = located("Io.DISABLED_Writes", 30);
    disabled.ignore = true;
    run.run(finished(disabled, TestOutcome::ignored()));
    // Nothing is written before the run ends.
    EXPECT_EQ(record->bytes(), "");
    // The end of the run writes the document, so the record is read only after it.
    written.passed = run.end();
    written.document = without_times(record->bytes());
    return written;
}

TEST(GtestReports, XmlDocument) {
    const Written written = every_outcome(&make_gtest_xml_writer);
    EXPECT_FALSE(written.passed);
    // The failure's text contains "]]>", which would close its CDATA section early. The section is
    // therefore closed before it, the characters are written outside as "]]&gt;", and a new
    // section is opened for the rest. In the message attribute the line break becomes "&#x0A;".
    // The skipped test is counted by its suite but has no count on the root element, and it is not
    // added to the disabled ones.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<testsuites tests=\"5\" failures=\"1\" disabled=\"1\" errors=\"0\" time=\"T\" "
        "timestamp=\"T\" name=\"AllTests\">\n"
        "  <testsuite name=\"Math\" tests=\"3\" failures=\"1\" disabled=\"0\" skipped=\"1\" "
        "errors=\"0\" time=\"T\" timestamp=\"T\">\n"
        "    <testcase name=\"Adds\" file=\"t.cpp\" line=\"3\" status=\"run\" "
        "result=\"completed\" time=\"T\" timestamp=\"T\" classname=\"Math\" />\n"
        "    <testcase name=\"Fails\" file=\"t.cpp\" line=\"8\" status=\"run\" "
        "result=\"completed\" time=\"T\" timestamp=\"T\" classname=\"Math\">\n"
        "      <failure message=\"t.cpp:9&#x0A;Value of: a &lt; &quot;b/d&quot; &amp; ]]&gt; c\" "
        "type=\"\"><![CDATA[t.cpp:9\nValue of: a < \"b/d\" & ]]>]]&gt;<![CDATA[ c]]></failure>\n"
        "    </testcase>\n"
        "    <testcase name=\"Skips\" file=\"t.cpp\" line=\"12\" status=\"run\" "
        "result=\"skipped\" time=\"T\" timestamp=\"T\" classname=\"Math\">\n"
        "      <skipped message=\"t.cpp:12&#x0A;not today\"><![CDATA[t.cpp:12\nnot "
        "today]]></skipped>\n"
        "    </testcase>\n"
        "  </testsuite>\n"
        "  <testsuite name=\"Io\" tests=\"2\" failures=\"0\" disabled=\"1\" skipped=\"0\" "
        "errors=\"0\" time=\"T\" timestamp=\"T\">\n"
        "    <testcase name=\"Reads\" file=\"t.cpp\" line=\"20\" status=\"run\" "
        "result=\"completed\" time=\"T\" timestamp=\"T\" classname=\"Io\" />\n"
        "    <testcase name=\"DISABLED_Writes\" file=\"t.cpp\" line=\"30\" status=\"notrun\" "
        "result=\"suppressed\" time=\"T\" timestamp=\"T\" classname=\"Io\" />\n"
        "  </testsuite>\n"
        "</testsuites>\n";
    EXPECT_EQ(written.document, expected);
}

TEST(GtestReports, JsonDocument) {
    const Written written = every_outcome(&make_gtest_json_writer);
    EXPECT_FALSE(written.passed);
    // Builds one test's object at its depth in the document. The last argument goes straight after
    // the class name, which is where a failed test's list of failures belongs.
    const auto test = [](std::string name, int line, std::string status, std::string result,
                         std::string suite, std::string rest) {
        return "        {\n          \"name\": \"" + name +
               "\",\n          \"file\": \"t.cpp\",\n          \"line\": " + std::to_string(line) +
               ",\n          \"status\": \"" + status + "\",\n          \"result\": \"" + result +
               "\",\n          \"timestamp\": \"T\",\n          \"time\": \"T\",\n"
               "          \"classname\": \"" +
               suite + "\"" + rest + "\n        }";
    };
    // JSON has no count of skipped tests and gives no reason for one; only the result "SKIPPED"
    // tells it apart. The slash in the failure is expected as "\/", while "&" and "]]>" stay as
    // they are. The timestamp comes before the time, the reverse of the XML.
    const std::string expected =
        "{\n  \"tests\": 5,\n  \"failures\": 1,\n  \"disabled\": 1,\n  \"errors\": 0,\n"
        "  \"timestamp\": \"T\",\n  \"time\": \"T\",\n  \"name\": \"AllTests\",\n"
        "  \"testsuites\": [\n"
        "    {\n      \"name\": \"Math\",\n      \"tests\": 3,\n      \"failures\": 1,\n"
        "      \"disabled\": 0,\n      \"errors\": 0,\n      \"timestamp\": \"T\",\n"
        "      \"time\": \"T\",\n      \"testsuite\": [\n" +
        test("Adds", 3, "RUN", "COMPLETED", "Math", "") + ",\n" +
        test("Fails", 8, "RUN", "COMPLETED", "Math",
             ",\n          \"failures\": [\n            {\n              \"failure\": "
             "\"t.cpp:9\\nValue of: a < \\\"b\\/d\\\" & ]]> c\",\n              \"type\": \"\"\n"
             "            }\n          ]") +
        ",\n" + test("Skips", 12, "RUN", "SKIPPED", "Math", "") +
        "\n      ]\n    },\n"
        "    {\n      \"name\": \"Io\",\n      \"tests\": 2,\n      \"failures\": 0,\n"
        "      \"disabled\": 1,\n      \"errors\": 0,\n      \"timestamp\": \"T\",\n"
        "      \"time\": \"T\",\n      \"testsuite\": [\n" +
        test("Reads", 20, "RUN", "COMPLETED", "Io", "") + ",\n" +
        test("DISABLED_Writes", 30, "NOTRUN", "SUPPRESSED", "Io", "") +
        "\n      ]\n    }\n  ]\n}\n";
    EXPECT_EQ(written.document, expected);
}

/// A crash ends the run with a test started and never reported and a result for a
/// test that was never started; both documents are still whole, the reported tests
/// in them and the cut-short one left out.
TEST(GtestReports, RunCutShort) {
    for (WriterMaker make : {&make_gtest_xml_writer, &make_gtest_json_writer}) {
        auto [stream, record] = memory_stream();
        Driver run(make(std::move(stream), declared({"A.started", "B.culprit"}), nullptr));
        // Three tests are announced but one result arrives. The counts checked at the end must be
        // 1, so they have to come from the results and not from this number.
        run.start(3);
        run.wait(located("A.started", 1));
        // No start came before this result, so the writer must accept a test it has never seen and
        // has no start time for.
        run.result(finished(located("B.culprit", 2),
                            TestOutcome::failed_with_message("the process crashed: SIGSEGV")));
        EXPECT_FALSE(run.end());
        const std::string text = record->bytes();
        SCOPED_TRACE(text);
        // The word occurs only in the name of the unfinished test, so finding it anywhere would
        // mean that test was listed.
        EXPECT_EQ(text.find("started"), std::string::npos);
        EXPECT_NE(text.find("culprit"), std::string::npos);
        EXPECT_NE(text.find("the process crashed: SIGSEGV"), std::string::npos);
        // The two formats are told apart by their first characters, and each must still end with
        // its own closing lines.
        const bool xml = text.starts_with("<?xml");
        EXPECT_TRUE(xml ? text.ends_with("</testsuites>\n") : text.ends_with("]\n}\n"));
        EXPECT_NE(
            text.find(xml ? "tests=\"1\" failures=\"1\"" : "\"tests\": 1,\n  \"failures\": 1"),
            std::string::npos);
    }
}

/// Without measured times the writer measures from the test's start; a measured time
/// is taken as it is.
TEST(GtestReports, MeasuredTimeIsKept) {
    auto [stream, record] = memory_stream();
    // The declared order is empty here, and the test must be written all the same.
    Driver run(make_gtest_xml_writer(std::move(stream), {}, nullptr));
    run.start(1);
    // The 1250 milliseconds must appear as "1.25". A time measured by the writer itself would be
    // close to zero, as the result follows the start at once.
    run.run(finished(located("S.t", 1), TestOutcome::ok(), "", Duration::from_millis(1250)));
    run.end();
    EXPECT_NE(record->bytes().find("result=\"completed\" time=\"1.25\""), std::string::npos)
        << record->bytes();
}

// Stands in for the program's recorded properties. The scope says what the name means: a test's
// full name, a suite's name, or an empty name for the run. Anything else, such as the test S.u,
// has no properties.
GtestProperties recorded(int scope, std::string_view name) {
    if (scope == kGtestTestProperties && name == "S.t") {
        return {{"colour", "<red>"}, {"count", "3"}};
    }
    if (scope == kGtestSuiteProperties && name == "S") {
        return {{"suite_note", "up"}};
    }
    if (scope == kGtestRunProperties && name.empty()) {
        return {{"run_note", "all"}};
    }
    return {};
}

/// The properties the program recorded and a shuffled run's seed, where GoogleTest
/// writes them: a test's as elements after its failures (XML) or keys after its
/// classname (JSON), a suite's and the run's as attributes or keys after their times.
TEST(GtestReports, PropertiesAndTheShuffleSeed) {
    struct Case {
        WriterMaker make;
        // Pieces of the document that must occur somewhere in it. Each spans the neighbouring
        // keys, so it checks the place of a property as well as its value.
        std::vector<std::string> present;
    };
    // Some JSON pieces begin with the "s" that ends a time value, which fixes the position right
    // after the time without naming its digits. The seed is a bare number in JSON, while a
    // recorded "3" stays a string. In XML the value "<red>" is escaped, and the last piece shows
    // that a passed test without properties remains a single closed element.
    const Case cases[] = {
        {&make_gtest_xml_writer,
         {" random_seed=\"77\" run_note=\"all\" name=\"AllTests\">\n", " suite_note=\"up\">\n",
          " classname=\"S\">\n      <failure message=",
          "</failure>\n      <properties>\n        <property name=\"colour\" "
          "value=\"&lt;red&gt;\"/>\n"
          "        <property name=\"count\" value=\"3\"/>\n      </properties>\n    </testcase>\n",
          "classname=\"S\" />\n"}},
        {&make_gtest_json_writer,
         {"\"errors\": 0,\n  \"random_seed\": 77,\n  \"timestamp\"",
          "s\",\n  \"run_note\": \"all\",\n  \"name\": \"AllTests\"",
          "s\",\n      \"suite_note\": \"up\",\n      \"testsuite\": [",
          "\"classname\": \"S\",\n          \"colour\": \"<red>\",\n          \"count\": \"3\",\n"
          "          \"failures\""}},
    };
    for (const Case& c : cases) {
        auto [stream, record] = memory_stream();
        Driver run(c.make(std::move(stream), declared({"S.t", "S.u"}), &recorded));
        // The second argument is the shuffle seed, expected in the document as 77.
        run.start(2, 77);
        run.run(finished(located("S.t", 1), TestOutcome::failed(),
                         "\nthread 'x' (1) panicked at t.cpp:2:1:\nno\n"));
        run.run(finished(located("S.u", 3), TestOutcome::ok()));
        run.end();
        const std::string text = record->bytes();
        for (const std::string& piece : c.present) {
            EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
        }
    }
    // Not shuffled: no seed.
    auto [stream, record] = memory_stream();
    Driver run(make_gtest_xml_writer(std::move(stream), declared({"S.u"}), nullptr));
    run.start(1);
    run.run(finished(located("S.u", 3), TestOutcome::ok()));
    run.end();
    EXPECT_EQ(record->bytes().find("random_seed"), std::string::npos) << record->bytes();
}

/// The harness runs tests in its own order; the document has GoogleTest's: suites by
/// their first declared test, tests as declared, a test the order lacks last.
TEST(GtestReports, DeclaredOrder) {
    auto [stream, record] = memory_stream();
    // The first names declared are B.z and then A.y, so suite B comes before A, and z before a
    // within it. The order is deliberately not alphabetical, and the suites alternate, so that
    // grouping is tested too.
    Driver run(make_gtest_json_writer(
        std::move(stream),
        {GtestTestInfo{"B.z", "", "", "", 0}, GtestTestInfo{"A.y", "", "7", "", 0},
         GtestTestInfo{"B.a", "int", "", "", 0}, GtestTestInfo{"A.b", "", "", "", 0}},
        nullptr));
    run.start(5);
    // These run in alphabetical order, the opposite of what the document must show, and A.extra is
    // not declared at all.
    for (const char* name : {"A.b", "A.extra", "A.y", "B.a", "B.z"}) {
        run.run(finished(located(name, 1), TestOutcome::ok()));
    }
    run.end();
    std::vector<std::string> names;
    // The quote before "name" keeps "classname" from matching, so each test is collected once.
    static const std::regex name_key(R"re("name": "([^"]*)")re");
    // The iterators below point into this string, so it has to be a named copy that outlives the
    // loop.
    const std::string text = record->bytes();
    for (std::sregex_iterator it(text.begin(), text.end(), name_key), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    // The run's own name leads, then each suite's name followed by its tests. A.extra ran second
    // but is last in its suite, since the declared order does not know it.
    const std::vector<std::string> expected = {"AllTests", "B", "z", "a", "A", "y", "b", "extra"};
    EXPECT_EQ(names, expected);
    // The parameters follow the test's name, as GoogleTest writes them.
    EXPECT_NE(text.find("\"name\": \"y\",\n          \"value_param\": \"7\",\n"
                        "          \"file\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"name\": \"a\",\n          \"type_param\": \"int\",\n"),
              std::string::npos)
        << text;
    // An empty parameter must leave its key out altogether, not write it with an empty value.
    EXPECT_EQ(text.find("_param\": \"\""), std::string::npos) << text;
}

} // namespace
} // namespace report_test
