// The JUnit writer: CDATA wrapping, class and name per kind, attribute text, the
// document of an empty run and of every outcome, and well-formedness under xmllint
// whatever bytes names, messages and output hold.

#include <algorithm>
#include <cstdint>

#include "base/utf8.hpp"
#include "report_support.hpp"

namespace report_test {
namespace {

// Tests the JUnit writer from its text helpers up to complete documents compared byte for byte.
// The helpers come first: CDATA wrapping, the split into class and name, and escaping. Then a
// Driver feeds runs to a writer over a memory stream, and the record of that stream is compared
// with the expected text. The writer puts out the declaration when the run starts and holds
// everything else back until the run ends, so the tests look at the record at both moments. The
// last test passes arbitrary bytes through and lets xmllint judge and read back the result.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// The closing part is the same for each document here, and holds its only line feed.
constexpr std::string_view kSuiteEnd = "<system-out/><system-err/></testsuite></testsuites>\n";

TEST(CdataWrap, Cases) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Text that would end a section is split across two: "a]]>b" puts "]]" at the end of the first
    // and ">" at the start of the next. "<?" is split the same way. A line feed leaves the section
    // and becomes "&#xA;" between two sections; in a row of them, no empty section stands between,
    // so "\n\n" gives two references side by side. An empty section does remain at the start or
    // end of the text, and empty text is one empty section.
    const Case cases[] = {
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"x\n", "<![CDATA[x]]>&#xA;<![CDATA[]]>"},
        {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
        {"", "<![CDATA[]]>"},
        {"plain", "<![CDATA[plain]]>"},
        {"a<?b", "<![CDATA[a<]]><![CDATA[?b]]>"},
        {"\n\n", "<![CDATA[]]>&#xA;&#xA;<![CDATA[]]>"},
        {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
        {"]]>\n", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[]]>"},
        {"]]><?", "<![CDATA[]]]]><![CDATA[><]]><![CDATA[?]]>"},
        {"]]]>>", "<![CDATA[]]]]]><![CDATA[>>]]>"},
        // The text's own section opener before a line feed is content, not an empty
        // section to drop (found by fuzzing: dropping it unbalanced the document).
        {"<![CDATA[\n", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[]]>"},
        {"a<![CDATA[\n\nb", "<![CDATA[a<![CDATA[]]>&#xA;&#xA;<![CDATA[b]]>"},
        {"\n<![CDATA[\n", "<![CDATA[]]>&#xA;<![CDATA[<![CDATA[]]>&#xA;<![CDATA[]]>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cdata_wrap(c.text), c.expected) << c.text;
    }
}

TEST(SplitClassAndName, ByKind) {
    struct Case {
        std::string name;
        TestKind kind;
        std::string classname;
        std::string test_name;
    };
    // A unit test splits at its last "::" outside angle brackets, or gets the class "crate" when
    // there is none. In "a:::b" the first two colons are the separator, so the name is ":b". An
    // unmatched ">" as in "s::odd>" must not hide the separator before it. A documentation test
    // splits at the dash, with the spaces around both halves trimmed, and its "::" is left alone.
    // Integration and unknown tests keep their whole name under a fixed class.
    const Case cases[] = {
        {"tests::dashboard_refresh_tests_ui_refresh_all_path", TestKind::Unit, "tests",
         "dashboard_refresh_tests_ui_refresh_all_path"},
        {"optimistic_update_tests::optimistic_update_helpers_exist_and_compile", TestKind::Unit,
         "optimistic_update_tests", "optimistic_update_helpers_exist_and_compile"},
        {"a::b::c", TestKind::Unit, "a::b", "c"},
        {"solo", TestKind::Unit, "crate", "solo"},
        {"a:::b", TestKind::Unit, "a", ":b"},
        // Typed tests and table rows: the type's own separators stay in the name.
        {"s::holds<std::vector<std::string>>", TestKind::Unit, "s",
         "holds<std::vector<std::string>>"},
        {"holds<std::string>", TestKind::Unit, "crate", "holds<std::string>"},
        {"s::table::row", TestKind::Unit, "s::table", "row"},
        {"s::odd>", TestKind::Unit, "s", "odd>"},
        {"x::y", TestKind::Integration, "integration", "x::y"},
        {"src/lib.rs - foo::bar (line 5)", TestKind::Documentation, "src/lib.rs",
         "foo::bar (line 5)"},
        {"  a  -  b  ", TestKind::Documentation, "a", "b"},
        {"x::y", TestKind::Unknown, "unknown", "x::y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [classname, name] = split_class_and_name(descriptor(c.name, c.kind));
        EXPECT_EQ(classname, c.classname);
        EXPECT_EQ(name, c.test_name);
    }
}

// A front end that names its tests without "::" (GoogleTest's "Suite.Name") says where
// the class ends; the split honours it whatever the name holds.
TEST(SplitClassAndName, AtTheRegisteredClassLength) {
    struct Case {
        std::string name;
        std::uint32_t class_length;
        std::string classname;
        std::string test_name;
    };
    // The length counts the characters of the class, and the one character after it is dropped as
    // the separator: 12 covers "Prefix/Suite", the dot goes, and "Name/0" is left. In "a::b.c::d"
    // the length 4 overrules both "::". A length of 4 for the four characters of "a::b" leaves no
    // room for a name, and 9 lies past its end, so both fall back to the split by kind.
    const Case cases[] = {
        {"Suite.Name", 5, "Suite", "Name"},
        {"Prefix/Suite.Name/0", 12, "Prefix/Suite", "Name/0"},
        {"Typed/0.Zero", 7, "Typed/0", "Zero"},
        {"a::b.c::d", 4, "a::b", "c::d"},
        // Out of range: split as the kind says.
        {"a::b", 4, "a", "b"},
        {"a::b", 9, "a", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDescriptor d = descriptor(c.name);
        d.class_length = c.class_length;
        const auto [classname, name] = split_class_and_name(d);
        EXPECT_EQ(classname, c.classname);
        EXPECT_EQ(name, c.test_name);
    }
}

TEST(XmlText, AttributeAndCharacterEscapes) {
    struct Case {
        std::string input;
        std::string attribute;
        std::string character;
    };
    const Case cases[] = {
        {"a&b<c>d\"e'f", "a&amp;b&lt;c>d&quot;e'f", "a&b<c>d\"e'f"},
        {"l1\nl2\r\tx", "l1&#xA;l2&#xD;&#x9;x", "l1\nl2\r\tx"},
        {std::string("\x00\x01\x1b\x1f\x0b\x0c", 6), "\\u{0}\\u{1}\\u{1b}\\u{1f}\\u{b}\\u{c}",
         "\\u{0}\\u{1}\\u{1b}\\u{1f}\\u{b}\\u{c}"},
        {"\xff", "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"\xef\xbf\xbe|\xef\xbf\xbf", "\\u{fffe}|\\u{ffff}", "\\u{fffe}|\\u{ffff}"},
        {"\xef\xbf\xbd\xc3\xa9\x7f", "\xef\xbf\xbd\xc3\xa9\x7f", "\xef\xbf\xbd\xc3\xa9\x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(xml_attribute_text(c.input), c.attribute);
        EXPECT_EQ(xml_character_text(c.input), c.character);
    }
}

TEST(JunitWriter, EmptyRunDocument) {
    auto [stream, record] = memory_stream();
    Driver run(make_junit_writer(std::move(stream)));
    run.start(0);
    // The declaration is written by the start of the run, before any test is known.
    EXPECT_EQ(record->bytes(), kDeclaration);
    EXPECT_TRUE(run.end(Duration::from_millis(3)));
    // The 3 milliseconds of the run appear nowhere in this document. The space before the closing
    // ">" of the suite is part of the expected bytes.
    EXPECT_EQ(record->bytes(), std::string(kDeclaration) +
                                   "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" "
                                   "errors=\"0\" failures=\"0\" tests=\"0\" skipped=\"0\" >" +
                                   std::string(kSuiteEnd));
}

/// A run with every outcome; returns the document.
std::string every_outcome_document(bool show_output, bool* success) {
    auto [stream, record] = memory_stream();
    Driver run(make_junit_writer(std::move(stream)), show_output);
    run.start(8);
    run.run(
        finished(descriptor("tests::a"), TestOutcome::ok(), "printed", Duration::from_millis(15)));
    run.run(finished(descriptor("tests::quiet"), TestOutcome::ok()));
    // A failure without message or output gives a bare failure element with no message attribute.
    run.run(finished(descriptor("m::f"), TestOutcome::failed()));
    run.run(finished(descriptor("m::g"), TestOutcome::failed_with_message("line1\nline2 <&\">"),
                     "x\n"));
    // The output "late" is expected in neither document, unlike that of the failed test before it.
    run.run(
        finished(descriptor("m::t"), TestOutcome::timed_out(), "late", Duration::from_millis(200)));
    // An ignored test is counted but gets no element of its own: the document says 8 tests and 1
    // skipped, and lists 7 cases.
    TestDescriptor ignored = descriptor("m::i");
    ignored.ignore = true;
    run.run(finished(ignored, TestOutcome::ignored()));
    // The benchmark is reported without a start before it.
    run.result(finished(descriptor("m::b"), TestOutcome::bench_result(flat_bench(12.25))));
    run.run(finished(descriptor("it", TestKind::Integration), TestOutcome::ok()));
    // Nothing but the declaration is written before the run ends.
    EXPECT_EQ(record->bytes(), kDeclaration);
    *success = run.end();
    return record->bytes();
}

TEST(JunitWriter, DocumentWithEveryOutcome) {
    // The three failures are the two failed tests and the one that timed out.
    const std::string head =
        std::string(kDeclaration) +
        "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
        "failures=\"3\" tests=\"8\" skipped=\"1\" >";
    // Everything after the first test is the same whether or not output is shown; only the passed
    // test that printed something differs. The benchmark's class gets "benchmark::" in front, and
    // its time is 24.5 for the 12.25 passed in above.
    const std::string rest =
        "<testcase classname=\"tests\" name=\"quiet\" time=\"0\"/>"
        "<testcase classname=\"m\" name=\"f\" time=\"0\"><failure type=\"assert\"/></testcase>"
        "<testcase classname=\"m\" name=\"g\" time=\"0\"><failure "
        "message=\"line1&#xA;line2 &lt;&amp;&quot;>\" type=\"assert\"/>"
        "<system-out><![CDATA[x]]>&#xA;<![CDATA[]]></system-out></testcase>"
        "<testcase classname=\"m\" name=\"t\" time=\"0.2\"><failure "
        "type=\"timeout\"/></testcase>"
        "<testcase classname=\"benchmark::m\" name=\"b\" time=\"24.5\" />"
        "<testcase classname=\"integration\" name=\"it\" time=\"0\"/>" +
        std::string(kSuiteEnd);

    // Starts as true, so the check for false below proves that the run's end set it.
    bool success = true;
    EXPECT_EQ(every_outcome_document(false, &success),
              head + "<testcase classname=\"tests\" name=\"a\" time=\"0.015\"/>" + rest);
    EXPECT_FALSE(success);
    // With output shown, the passed test is no longer a single closed element but holds what it
    // printed. The other passed test printed nothing and stays closed.
    EXPECT_EQ(every_outcome_document(true, &success),
              head +
                  "<testcase classname=\"tests\" name=\"a\" time=\"0.015\"><system-out><![CDATA["
                  "printed]]></system-out></testcase>" +
                  rest);
}

TEST(JunitWriter, RecordsAreEmptiedByTheRunEnd) {
    auto [stream, record] = memory_stream();
    auto writer = make_junit_writer(std::move(stream));
    RunTally tally;
    // The writer is called directly, without a Driver, because the test has to end the same run
    // twice.
    ASSERT_TRUE(
        writer->on_test_result(descriptor("a::b"), TestOutcome::ok(), std::nullopt, "", tally));
    ASSERT_TRUE(writer->on_run_end(tally));
    // Marks where the first document ends, so that the two can be searched separately.
    const std::size_t first = record->bytes().size();
    ASSERT_TRUE(writer->on_run_end(tally));
    // The second end must not list the test again. The check after it shows that the first
    // document did list it, so this one cannot pass merely because nothing was ever written.
    EXPECT_EQ(record->bytes().substr(first).find("<testcase"), std::string::npos);
    EXPECT_NE(record->bytes().substr(0, first).find("<testcase"), std::string::npos);
}

TEST(JunitWriter, WriteErrorIsReturned) {
    auto [stream, record] = memory_stream();
    // The start of the run must still succeed with this setting, so the failure strikes only when
    // the end writes the rest of the document.
    record->fail_write_call(1);
    auto writer = make_junit_writer(std::move(stream));
    ASSERT_TRUE(writer->on_run_start(0, std::nullopt));
    RunTally tally;
    IoResult<bool> end = writer->on_run_end(tally);
    // The error may be read only when the result holds one, so the test stops here otherwise.
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().kind, IoErrorKind::BrokenPipe);
}

/// The result of an XPath string expression over the document in the file.
std::pair<std::string, bool> xpath_string(const std::string& file, const std::string& expression) {
    // The single quotes keep the shell from touching the double quotes inside the expression, so
    // an expression must not contain a single quote itself.
    auto [text, ok] = run_command("xmllint --xpath '" + expression + "' " + file);
    // xmllint ends a string result with a line break of its own.
    if (!text.empty() && text.back() == '\n') {
        // Just one line break is removed, so a value that ends in its own keeps it.
        text.pop_back();
    }
    return {text, ok};
}

TEST(JunitWriter, WellFormedWhateverTheBytes) {
    if (!have_tool("xmllint")) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    std::string every_byte;
    // The counter is an int, because a char could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        every_byte += static_cast<char>(b);
    }
    // Gathers the sequences that clash with XML: a section's end and opener, "<?", quotes, all
    // three kinds of white space, and U+FFFE, which XML does not allow.
    const std::string tricky = "a]]>b<?xml c\nd\r\ne\tf&g\"h'<![CDATA[i]]>\xef\xbf\xbe";
    // Contains only characters that XML can carry unchanged, so that it can be compared exactly
    // after reading back. The string of all bytes could not, since some of them are replaced or
    // spelled out.
    const std::string readable = "x]]>y<?pi\n\nz&<\"]]]>";

    auto [stream, record] = memory_stream();
    // Output of passed tests is shown, or the text to be read back would not be in the document.
    Driver run(make_junit_writer(std::move(stream)), true);
    run.start(6);
    run.run(finished(descriptor("m::" + every_byte), TestOutcome::ok(), every_byte));
    // The same awkward text serves as class, name, message and output, so that attributes and
    // sections are both exercised.
    run.run(finished(descriptor(tricky + "::" + tricky),
                     TestOutcome::failed_with_message(every_byte + tricky), tricky));
    run.run(finished(descriptor(every_byte, TestKind::Documentation), TestOutcome::failed(),
                     every_byte));
    run.run(finished(descriptor("ok::read"), TestOutcome::ok(), readable));
    run.run(finished(descriptor("attr::a&b<c\"d\ne\tf"), TestOutcome::ok()));
    run.result(finished(descriptor(tricky), TestOutcome::bench_result(flat_bench(1e-7))));
    EXPECT_FALSE(run.end());

    const std::string& document = record->bytes();
    // Line feeds in names, messages and output are all written as references, so the one at the
    // very end is the only raw one left.
    EXPECT_EQ(std::count(document.begin(), document.end(), '\n'), 1);
    EXPECT_EQ(document.back(), '\n');

    test_support::TempDir dir;
    const std::string file = dir.write("junit.xml", document);
    // The error stream is joined to the output, so that a failed check shows what xmllint
    // complained about.
    auto [lint_output, well_formed] = run_command("xmllint --noout " + file + " 2>&1");
    EXPECT_TRUE(well_formed) << lint_output << "\n" << document;

    // The CDATA sections read back as the captured text, line breaks and "]]>" included.
    auto [text, text_ok] = xpath_string(file, "string(//testcase[@name=\"read\"]/system-out)");
    // The text means nothing if the command failed, so the test stops before comparing it.
    ASSERT_TRUE(text_ok);
    EXPECT_EQ(text, readable);
    // Attribute values keep their line break and tab through attribute normalisation.
    auto [name, name_ok] = xpath_string(file, "string(//testcase[@classname=\"attr\"]/@name)");
    ASSERT_TRUE(name_ok);
    EXPECT_EQ(name, "a&b<c\"d\ne\tf");
}

} // namespace
} // namespace report_test
