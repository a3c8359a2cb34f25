// --gtest_list_tests: the tests the filter selects, suite by suite in the order
// GoogleTest keeps them (the order of definition, the parameterised suites' instances
// after the others), in GoogleTest's layout; and with --gtest_output the listing
// document (XML or JSON) that tools which discover the tests read.

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "front_end.hpp"
#include "gtest/gtest.h"

namespace testing::internal {

namespace {

/// A type or value parameter on one line: new lines written as "\n", at most 250
/// characters then "...".
std::string one_line(std::string_view text) {
    // The limit counts characters of output, not of input, and is tested before each character, so
    // a text of exactly 250 plain characters comes out whole and the 251st brings the dots.
    constexpr std::size_t kLongest = 250;
    std::string out;
    std::size_t written = 0;
    for (const char c : text) {
        if (written >= kLongest) {
            out += "...";
            break;
        }
        if (c == '\n') {
            // A new line costs two towards the limit because two characters are written. One met
            // at a count of 249 takes it to 251, and the dots follow if more text remains.
            out += "\\n";
            written += 2;
        } else {
            out += c;
            ++written;
        }
    }
    return out;
}

// Escapes a text for use between the double quotes of an attribute. Bytes from 0x80 up pass
// unchanged, so multi-byte UTF-8 characters survive.
std::string xml_attribute(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
        case '\r':
        // Written as character references because an XML parser turns a literal tab or new line in
        // an attribute into a space. A new line gives "&#x0A;", six characters and the NUL, which
        // fits the eight bytes.
        case '\t': {
            char code[8];
            std::snprintf(code, sizeof code, "&#x%02X;", static_cast<unsigned>(c));
            out += code;
            break;
        }
        default:
            // Other control characters cannot appear in an XML document at all.
            if (static_cast<unsigned char>(c) >= 0x20) {
                out += c;
            }
        }
    }
    return out;
}

// Returns the text with its surrounding quotes, so callers add none.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\':
        case '"':
        case '/':
            out += '\\';
            out += c;
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
            // pass as below 0x20 and be escaped as a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u00%02x", static_cast<unsigned>(c));
                out += code;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Counts by the same should_run() test that the document writers use to skip tests, so a suite's
// "tests" figure matches the entries written under it.
int listed_count(const TestSuite& suite) {
    int count = 0;
    for (int i = 0; i < suite.total_test_count(); ++i) {
        count += suite.GetTestInfo(i)->should_run() ? 1 : 0;
    }
    return count;
}

std::string xml_document(const FrontEnd& all) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"" +
                      std::to_string(all.tests.size()) + "\" name=\"AllTests\">\n";
    // A suite with no selected test still gets its element here, with a count of 0, whereas the
    // text listing leaves it out.
    for (const std::unique_ptr<SuiteState>& state : all.suites) {
        const TestSuite& suite = state->reflection;
        out += "  <testsuite name=\"" + xml_attribute(suite.name()) + "\" tests=\"" +
               std::to_string(listed_count(suite)) + "\">\n";
        for (int i = 0; i < suite.total_test_count(); ++i) {
            const TestInfo& test = *suite.GetTestInfo(i);
            if (!test.should_run()) {
                continue;
            }
            out += "    <testcase name=\"" + xml_attribute(test.name()) + "\"";
            // A null parameter means the attribute is omitted; the check must come first, since a
            // string_view cannot be built from a null pointer.
            if (test.value_param() != nullptr) {
                out += " value_param=\"" + xml_attribute(test.value_param()) + "\"";
            }
            if (test.type_param() != nullptr) {
                out += " type_param=\"" + xml_attribute(test.type_param()) + "\"";
            }
            out += " file=\"" + xml_attribute(test.file()) + "\" line=\"" +
                   std::to_string(test.line()) + "\" />\n";
        }
        out += "  </testsuite>\n";
    }
    return out + "</testsuites>\n";
}

std::string json_document(const FrontEnd& all) {
    std::string out = "{\n  \"tests\": " + std::to_string(all.tests.size()) +
                      ",\n  \"name\": \"AllTests\",\n  \"testsuites\": [\n";
    // Empty before the first element and a comma afterwards, so no comma trails the last one,
    // which JSON forbids.
    const char* suite_separator = "";
    for (const std::unique_ptr<SuiteState>& state : all.suites) {
        const TestSuite& suite = state->reflection;
        out += suite_separator;
        suite_separator = ",\n";
        out += "    {\n      \"name\": " + json_string(suite.name()) +
               ",\n      \"tests\": " + std::to_string(listed_count(suite)) +
               ",\n      \"testsuite\": [\n";
        const char* test_separator = "";
        for (int i = 0; i < suite.total_test_count(); ++i) {
            const TestInfo& test = *suite.GetTestInfo(i);
            if (!test.should_run()) {
                continue;
            }
            // Written only once a test is known to be listed, so skipped tests leave no stray
            // comma.
            out += test_separator;
            test_separator = ",\n";
            out += "        {\n          \"name\": " + json_string(test.name()) + ",\n";
            if (test.value_param() != nullptr) {
                out += "          \"value_param\": " + json_string(test.value_param()) + ",\n";
            }
            if (test.type_param() != nullptr) {
                out += "          \"type_param\": " + json_string(test.type_param()) + ",\n";
            }
            // The line number closes the object without a comma. Being unconditional, these
            // members let the optional ones above end in one.
            out += "          \"file\": " + json_string(test.file()) +
                   ",\n          \"line\": " + std::to_string(test.line()) + "\n        }";
        }
        out += "\n      ]\n    }";
    }
    return out + "\n  ]\n}\n";
}

} // namespace

// Prints the text listing first, then writes the document if a path was given. Returns 0 on
// success and 1 if the document could not be written.
int list_tests(const FrontEnd& all, const ListingDocument& document) {
    std::string text;
    for (const std::unique_ptr<SuiteState>& state : all.suites) {
        const TestSuite& suite = state->reflection;
        bool suite_written = false;
        for (int i = 0; i < suite.total_test_count(); ++i) {
            const TestInfo& test = *suite.GetTestInfo(i);
            if (!test.should_run()) {
                continue;
            }
            // The heading waits for the first selected test, so a suite without one prints
            // nothing.
            if (!suite_written) {
                suite_written = true;
                text += std::string(suite.name()) + ".";
                // The type parameter appears once, on the suite's heading, while the documents
                // repeat it on each test.
                if (suite.type_param() != nullptr) {
                    text += "  # TypeParam = " + one_line(suite.type_param());
                }
                text += "\n";
            }
            text += std::string("  ") + test.name();
            if (test.value_param() != nullptr) {
                text += "  # GetParam() = " + one_line(test.value_param());
            }
            text += "\n";
        }
    }
    // Written by length and not as a format, so a percent sign in a name or parameter prints as it
    // is.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (document.path.empty()) {
        return 0;
    }
    const std::string body = document.json ? json_document(all) : xml_document(all);
    // Binary mode keeps "\n" as one byte on platforms that would otherwise translate it.
    std::ofstream file(document.path, std::ios::binary);
    file.write(body.data(), static_cast<std::streamsize>(body.size()));
    // Closing flushes what is still buffered, so the check comes after it: a failed open, write or
    // final flush all leave the stream in a failed state.
    file.close();
    if (!file) {
        std::fprintf(stderr, "Unable to write the listing to \"%s\"\n", document.path.c_str());
        std::fflush(stderr);
        return 1;
    }
    return 0;
}

} // namespace testing::internal
