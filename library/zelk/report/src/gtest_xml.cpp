// GoogleTest's XML report, element by element and attribute by attribute as GoogleTest
// writes it, from the run gathered by GtestReportWriter (gtest_results.cpp).

#include "report/gtest_reports.hpp"
#include "report/xml_text.hpp"

namespace zelk::detail {

namespace {

/// An attribute's value escaped as GoogleTest escapes it: the harness's attribute text
/// with ">" escaped too and the character references in two digits ("&#x0A;").
std::string attribute(std::string_view name, std::string_view value) {
    const std::string escaped = xml_attribute_text(value);
    std::string out = " ";
    out += name;
    out += "=\"";
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // One pass rewrites the already escaped text. A one-digit reference has its ";" four
        // characters after the "&", so "&#xA;" matches and becomes "&#x0A;". A reference with two
        // digits has a digit in that place and is copied unchanged.
        if (escaped[i] == '>') {
            out += "&gt;";
        } else if (escaped.compare(i, 3, "&#x") == 0 && i + 4 < escaped.size() &&
                   escaped[i + 4] == ';') {
            out += "&#x0";
            out += escaped[i + 3];
            out += ';';
            // This leaves i on the ";", and the loop's own increment then steps past it. A smaller
            // step would write part of the reference a second time.
            i += 4;
        } else {
            out += escaped[i];
        }
    }
    return out + "\"";
}

/// Text as one CDATA section; a "]]>" inside it ends the section and begins another.
std::string cdata(std::string_view bytes) {
    // The conversion comes before the search, so the split below works on exactly the text that is
    // written.
    const std::string text = xml_character_text(bytes);
    std::string out = "<![CDATA[";
    std::size_t from = 0;
    for (std::size_t hit = text.find("]]>"); hit != std::string::npos;
         hit = text.find("]]>", from)) {
        out.append(text, from, hit - from);
        // The terminator is written between the two sections as escaped character data: "a]]>b"
        // becomes "<![CDATA[a]]>]]&gt;<![CDATA[b]]>", which a parser reads back as "a]]>b".
        out += "]]>]]&gt;<![CDATA[";
        from = hit + 3;
    }
    // When the text ends in "]]>", from equals its size and nothing is appended, so the last
    // section is empty.
    out.append(text, from);
    return out + "]]>";
}

/// Properties as attributes of an element (a suite's, the run's).
std::string property_attributes(const GtestProperties& properties) {
    std::string out;
    for (const auto& [key, value] : properties) {
        out += attribute(key, value);
    }
    return out;
}

// Builds the opening tag without its end, because only the check for children decides between "
// />" and a full element.
std::string test_case(const GtestCase& test, std::string_view suite) {
    std::string out = "    <testcase" + attribute("name", test.name);
    if (!test.value_param.empty()) {
        out += attribute("value_param", test.value_param);
    }
    if (!test.type_param.empty()) {
        out += attribute("type_param", test.type_param);
    }
    // Disabled is tested before skipped, so a test with both flags set is reported as "notrun" and
    // "suppressed". A skipped test keeps the status "run", and a failed one still has the result
    // "completed": its failure shows only in the child elements.
    out += attribute("file", test.file) + attribute("line", std::to_string(test.line)) +
           attribute("status", test.disabled ? "notrun" : "run") +
           attribute("result", test.disabled  ? "suppressed"
                               : test.skipped ? "skipped"
                                              : "completed") +
           attribute("time", gtest_seconds(test.duration_ms)) +
           attribute("timestamp", gtest_timestamp(test.start_ms, true)) +
           attribute("classname", suite);
    // This condition has to name each kind of child written below; a kind left out would be lost
    // for a test that has no other children.
    if (test.failures.empty() && !test.skipped && test.properties.empty()) {
        return out + " />\n";
    }
    out += ">\n";
    for (const GtestFailure& failure : test.failures) {
        // The same text serves twice: escaped in the message attribute, and in CDATA as the
        // element's content.
        const std::string text = failure.location + "\n" + failure.text;
        out += "      <failure" + attribute("message", text) + " type=\"\">" + cdata(text) +
               "</failure>\n";
    }
    if (test.skipped) {
        // A skip has its location assembled here from the test's own file and line, such as
        // "a.cc:12" followed by a line feed and the reason.
        const std::string text =
            test.file + ":" + std::to_string(test.line) + "\n" + test.skip_reason;
        out += "      <skipped" + attribute("message", text) + ">" + cdata(text) + "</skipped>\n";
    }
    // A test's properties are elements of its own, after its failures.
    if (!test.properties.empty()) {
        out += "      <properties>\n";
        for (const auto& [key, value] : test.properties) {
            out +=
                "        <property" + attribute("name", key) + attribute("value", value) + "/>\n";
        }
        out += "      </properties>\n";
    }
    return out + "    </testcase>\n";
}

std::string xml_document(const GtestDocument& document) {
    // The totals come from the document's own counters, since these attributes precede the suites.
    // The seed is written whenever one is present, even if it is 0.
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" +
        attribute("tests", std::to_string(document.tests)) +
        attribute("failures", std::to_string(document.failed)) +
        attribute("disabled", std::to_string(document.disabled)) + attribute("errors", "0") +
        attribute("time", gtest_seconds(document.duration_ms)) +
        attribute("timestamp", gtest_timestamp(document.start_ms, true)) +
        (document.random_seed ? attribute("random_seed", std::to_string(*document.random_seed))
                              : std::string()) +
        property_attributes(document.properties) + attribute("name", "AllTests") + ">\n";
    for (const GtestSuite& suite : document.suites) {
        // The tests attribute is the number of cases listed below, so it includes disabled and
        // skipped ones, while the other counts are the suite's own counters.
        out += "  <testsuite" + attribute("name", suite.name) +
               attribute("tests", std::to_string(suite.cases.size())) +
               attribute("failures", std::to_string(suite.failed)) +
               attribute("disabled", std::to_string(suite.disabled)) +
               attribute("skipped", std::to_string(suite.skipped)) + attribute("errors", "0") +
               attribute("time", gtest_seconds(suite.duration_ms())) +
               attribute("timestamp", gtest_timestamp(suite.start_ms, true)) +
               property_attributes(suite.properties) + ">\n";
        for (const GtestCase& test : suite.cases) {
            out += test_case(test, suite.name);
        }
        out += "  </testsuite>\n";
    }
    return out + "</testsuites>\n";
}

} // namespace

std::unique_ptr<ReportWriter> make_gtest_xml_writer(std::unique_ptr<OutputStream> output,
                                                    const GtestTestOrder& order,
                                                    GtestPropertyLookup properties) {
    // The writer takes over the output stream and receives xml_document as the function that turns
    // the gathered run into text.
    return std::make_unique<GtestReportWriter>(std::move(output), order, properties, &xml_document);
}

} // namespace zelk::detail
