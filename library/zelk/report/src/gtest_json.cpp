// GoogleTest's JSON report, key by key and with GoogleTest's indentation, from the run
// gathered by GtestReportWriter (gtest_results.cpp).

#include "report/gtest_reports.hpp"
#include "report/json_text.hpp"

namespace zelk::detail {

namespace {

/// JSON text with "/" escaped as well, as GoogleTest writes its strings.
std::string gtest_json_text(std::string_view value) {
    // Slashes are handled after json_escape, so the backslash added here is not escaped a second
    // time: "a/b" becomes "a\/b".
    const std::string escaped = json_escape(value);
    std::string out;
    out.reserve(escaped.size());
    for (const char c : escaped) {
        if (c == '/') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// Only the value is escaped. The key goes in as given, so it must already be fit to stand between
// JSON quotes. No comma or line end is added; the caller places the separators.
std::string text_key(std::string_view indent, std::string_view key, std::string_view value) {
    return std::string(indent) + "\"" + std::string(key) + "\": \"" + gtest_json_text(value) + "\"";
}

// The number is written without quotes, unlike the times, which go through text_key as strings
// such as "1.5s".
std::string number_key(std::string_view indent, std::string_view key, std::uint64_t value) {
    return std::string(indent) + "\"" + std::string(key) + "\": " + std::to_string(value);
}

/// Properties as keys of an object, each after a ",\n".
std::string property_keys(std::string_view indent, const GtestProperties& properties) {
    // Because the separator comes first, the result can be appended straight after a finished key,
    // and an empty set of properties adds nothing, not even a stray comma.
    std::string out;
    for (const auto& [key, value] : properties) {
        out += ",\n" + text_key(indent, key, value);
    }
    return out;
}

// Builds one test's object, ending at its closing brace with no comma or line end after it, since
// json_document puts the separators between tests.
std::string test_case(const GtestCase& test, std::string_view suite) {
    constexpr std::string_view kIndent = "          ";
    std::string out = "        {\n" + text_key(kIndent, "name", test.name) + ",\n";
    // An empty parameter means the test has none, and its key is then left out instead of being
    // written as an empty string.
    if (!test.value_param.empty()) {
        out += text_key(kIndent, "value_param", test.value_param) + ",\n";
    }
    if (!test.type_param.empty()) {
        out += text_key(kIndent, "type_param", test.type_param) + ",\n";
    }
    // A disabled test gives NOTRUN with SUPPRESSED, a skipped one RUN with SKIPPED. A failed test
    // is still RUN and COMPLETED; its failure shows only in the "failures" array below.
    out += text_key(kIndent, "file", test.file) + ",\n" + number_key(kIndent, "line", test.line) +
           ",\n" + text_key(kIndent, "status", test.disabled ? "NOTRUN" : "RUN") + ",\n" +
           text_key(kIndent, "result",
                    test.disabled  ? "SUPPRESSED"
                    : test.skipped ? "SKIPPED"
                                   : "COMPLETED") +
           ",\n" + text_key(kIndent, "timestamp", gtest_timestamp(test.start_ms, false)) + ",\n" +
           text_key(kIndent, "time", gtest_seconds(test.duration_ms) + "s") + ",\n" +
           text_key(kIndent, "classname", suite) + property_keys(kIndent, test.properties);
    // The array is the object's last key and is missing when there are no failures. That is why
    // the comma is written here, in front of it, and not after the keys above.
    if (!test.failures.empty()) {
        out += ",\n" + std::string(kIndent) + "\"failures\": [\n";
        bool first = true;
        for (const GtestFailure& failure : test.failures) {
            out += first ? "" : ",\n";
            first = false;
            // The indent is put together from parts: ten spaces from kIndent, two written here and
            // two from text_key make fourteen, the same depth as the "type" key, which gets ten
            // plus four.
            out += std::string(kIndent) + "  {\n" + std::string(kIndent) + "  " +
                   text_key("  ", "failure", failure.location + "\n" + failure.text) + ",\n" +
                   std::string(kIndent) + "    \"type\": \"\"\n" + std::string(kIndent) + "  }";
        }
        out += '\n';
        out += kIndent;
        out += ']';
    }
    return out + "\n        }";
}

// Passed to GtestReportWriter as its text function and called from on_run_end once the suites are
// pruned and sorted, so suites and tests are written here simply in the order they stand.
std::string json_document(const GtestDocument& document) {
    constexpr std::string_view kTop = "  ";
    constexpr std::string_view kSuite = "      ";
    // The "random_seed" key appears only when on_run_start was given a shuffle seed. The "errors"
    // count is a fixed 0, as the gathered run counts failures and no separate errors.
    std::string out =
        "{\n" + number_key(kTop, "tests", document.tests) + ",\n" +
        number_key(kTop, "failures", document.failed) + ",\n" +
        number_key(kTop, "disabled", document.disabled) + ",\n" + number_key(kTop, "errors", 0) +
        ",\n" +
        (document.random_seed ? number_key(kTop, "random_seed", *document.random_seed) + ",\n"
                              : std::string()) +
        text_key(kTop, "timestamp", gtest_timestamp(document.start_ms, false)) + ",\n" +
        text_key(kTop, "time", gtest_seconds(document.duration_ms) + "s") +
        property_keys(kTop, document.properties) + ",\n" + text_key(kTop, "name", "AllTests") +
        ",\n" + "  \"testsuites\": [\n";
    // The separator is written before each suite but the first, which leaves no trailing comma, as
    // JSON forbids one. The inner loop over tests does the same.
    bool first_suite = true;
    for (const GtestSuite& suite : document.suites) {
        out += first_suite ? "" : ",\n";
        first_suite = false;
        // A suite's time is the sum of its tests' durations, while the document's time above is
        // measured from the start to the end of the run, so the two need not add up.
        out += "    {\n" + text_key(kSuite, "name", suite.name) + ",\n" +
               number_key(kSuite, "tests", suite.cases.size()) + ",\n" +
               number_key(kSuite, "failures", suite.failed) + ",\n" +
               number_key(kSuite, "disabled", suite.disabled) + ",\n" +
               number_key(kSuite, "errors", 0) + ",\n" +
               text_key(kSuite, "timestamp", gtest_timestamp(suite.start_ms, false)) + ",\n" +
               text_key(kSuite, "time", gtest_seconds(suite.duration_ms()) + "s") +
               property_keys(kSuite, suite.properties) + ",\n" + std::string(kSuite) +
               "\"testsuite\": [\n";
        bool first_test = true;
        for (const GtestCase& test : suite.cases) {
            out += first_test ? "" : ",\n";
            first_test = false;
            out += test_case(test, suite.name);
        }
        out += '\n';
        out += kSuite;
        out += "]\n    }";
    }
    // The line feed in front ends the last suite's line; with no suites the array is just an empty
    // line between its brackets.
    return out + "\n  ]\n}\n";
}

} // namespace

std::unique_ptr<ReportWriter> make_gtest_json_writer(std::unique_ptr<OutputStream> output,
                                                     const GtestTestOrder& order,
                                                     GtestPropertyLookup properties) {
    return std::make_unique<GtestReportWriter>(std::move(output), order, properties,
                                               &json_document);
}

} // namespace zelk::detail
