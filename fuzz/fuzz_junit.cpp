// Fuzz target: the JUnit XML writer, checked with a real XML parser (libxml2, no
// recovery, no network).
// Input: the first byte picks each test's outcome and kind and the show-output
// switch; then texts separated by NUL bytes, three per test (name, message, captured
// output), for up to four tests.
// Properties: the document is well-formed XML on one line; every test case that is
// written carries, once parsed, the classname and name of split_class_and_name and
// the message as xml_character_text renders them (characters XML cannot hold become
// visible stand-ins, everything else reads back unchanged); its system-out element
// reads back as the lossily decoded output with those stand-ins.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "fuzz_support.hpp"
#include "report/colour.hpp"
#include "report/formats.hpp"
#include "report/tally.hpp"
#include "report/xml_text.hpp"

namespace {

// Drops libxml2's own diagnostics; malformed XML still shows up as a null document from
// xmlReadMemory.
void ignore_xml_message(void*, const char*, ...) {}

// What one written test case must read back as. An absent message or output means no such
// attribute or element, which differs from an empty one: failing with an empty message still
// requires the attribute.
struct Expected {
    std::string classname;
    std::string name;
    std::optional<std::string> message;
    std::optional<std::string> output;
    // Empty when the test case must have no failure element.
    std::string failure_type;
};

/// XML parsers turn every raw carriage return in text into a line feed (a pair of
/// carriage return and line feed into one line feed). The writer leaves no raw line
/// feed in a CDATA section, so each carriage return reads back as one line feed.
std::string end_of_line_normalised(std::string text) {
    // Replaces one for one, so the length stays the same: "a\r\nb" becomes "a\n\nb", not "a\nb".
    for (char& c : text) {
        if (c == '\r') {
            c = '\n';
        }
    }
    return text;
}

std::string attribute(xmlNode* node, const char* name) {
    // xmlGetProp returns a copy that the caller owns, so the text is copied into a string before
    // xmlFree.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        fuzz::property_failed("attribute present", name);
    }
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool named(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Gives between one and `count` views into `bytes`: empty input yields one empty field, and the
// last field keeps any NUL bytes left once the limit is reached. Missing fields are not padded, so
// callers must check the size.
std::vector<std::string_view> fields(std::string_view bytes, std::size_t count) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < count) {
        const std::size_t nul = bytes.find('\0');
        if (nul == std::string_view::npos) {
            break;
        }
        out.push_back(bytes.substr(0, nul));
        bytes.remove_prefix(nul + 1);
    }
    out.push_back(bytes);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer calls this function many times in one process; the static makes the library
    // set-up run once.
    static const bool initialised = [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, &ignore_xml_message);
        return true;
    }();
    (void)initialised;
    if (size < 2) {
        return 0;
    }
    // The second byte serves twice: its low bit is the show-output switch, and its whole value is
    // also added to each test's pick below.
    const std::uint8_t choice = data[0];
    const bool show_output = (data[1] & 1) != 0;
    const auto parts =
        fields(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2), 12);

    auto sink = std::make_shared<std::string>();
    auto writer = zelk::detail::make_junit_writer(
        zelk::detail::terminal_output(std::make_unique<fuzz::MemoryTerminal>(sink), false).stream);
    zelk::detail::RunTally tally;
    tally.show_output = show_output;

    // Rounds up, so a last test with only some of its three texts still runs: 1 to 3 parts give
    // one test, 4 give two, 12 give four.
    const std::size_t tests = (parts.size() + 2) / 3;
    std::vector<Expected> expected;
    const auto ok = [](zelk::detail::IoStatus status) { FUZZ_CHECK(status.has_value(), ""); };
    ok(zelk::detail::apply_event(zelk::detail::FilteredOutEvent{0}, tally, *writer));
    ok(zelk::detail::apply_event(zelk::detail::FilteredEvent{tests, std::nullopt}, tally, *writer));
    for (std::size_t t = 0; t < tests; ++t) {
        const std::string_view name = parts[3 * t];
        const std::string_view message = 3 * t + 1 < parts.size() ? parts[3 * t + 1] : "";
        const std::string_view output = 3 * t + 2 < parts.size() ? parts[3 * t + 2] : "";
        // Each test sees the first byte shifted by two more bits. With a first byte of 27 and a
        // second of 1, test 0 gets 28 (kind 0, outcome case 1) and test 1 gets 6 + 1 + 1 = 8 (kind
        // 0, outcome case 2).
        const unsigned pick = (choice >> (2 * t)) + static_cast<unsigned>(t) + data[1];

        zelk::detail::FinishedTest finished;
        finished.descriptor.name = zelk::TestLabel::from_owned(std::string(name));
        finished.descriptor.kind = static_cast<zelk::TestKind>(pick % 4);
        finished.output = std::string(output);
        // The pick is at most 255 + 255 = 510, so the product peaks at 509991330 and stays below
        // one second in nanoseconds.
        finished.exec_time = zelk::Duration{size * t, static_cast<std::uint32_t>(pick * 999983)};
        switch ((pick / 4) % 6) {
        case 0:
            finished.outcome = zelk::detail::TestOutcome::ok();
            break;
        case 1:
            finished.outcome = zelk::detail::TestOutcome::failed();
            break;
        case 2:
            finished.outcome = zelk::detail::TestOutcome::failed_with_message(std::string(message));
            break;
        case 3:
            finished.outcome = zelk::detail::TestOutcome::ignored();
            break;
        case 4:
            finished.outcome = zelk::detail::TestOutcome::timed_out();
            break;
        default: {
            zelk::BenchMeasurement m;
            m.summary.sum = static_cast<double>(pick) * 1e-9;
            finished.outcome = zelk::detail::TestOutcome::bench_result(m);
            break;
        }
        }

        // The expectation is built before the events are sent, because `finished` is moved into
        // the ResultEvent at the end of the loop body.
        const auto [classname, short_name] =
            zelk::detail::split_class_and_name(finished.descriptor);
        Expected e;
        e.classname = zelk::detail::xml_character_text(classname);
        e.name = zelk::detail::xml_character_text(short_name);
        const zelk::detail::TestOutcome::Kind kind = finished.outcome.kind;
        if (kind == zelk::detail::TestOutcome::Kind::Bench) {
            e.classname = "benchmark::" + e.classname;
        }
        if (kind == zelk::detail::TestOutcome::Kind::FailedWithMessage) {
            e.message = zelk::detail::xml_character_text(message);
        }
        // Captured output is expected for both kinds of plain failure, and for a pass only with
        // the switch on. Timed-out tests and benchmarks expect none, even when output was
        // captured.
        const bool output_shown =
            !output.empty() && (kind == zelk::detail::TestOutcome::Kind::Failed ||
                                kind == zelk::detail::TestOutcome::Kind::FailedWithMessage ||
                                (kind == zelk::detail::TestOutcome::Kind::Ok && show_output));
        if (output_shown) {
            e.output = end_of_line_normalised(zelk::detail::xml_character_text(output));
        }
        // The timeout is tested first, so it gets its own type whatever is_failure() answers for
        // it.
        e.failure_type = kind == zelk::detail::TestOutcome::Kind::TimedOut ? "timeout"
                         : finished.outcome.is_failure()                   ? "assert"
                                                                           : "";
        // An ignored test still goes through the writer but must leave no test case; if one
        // appeared, the comparison below would go out of step or find too many.
        if (kind != zelk::detail::TestOutcome::Kind::Ignored) {
            expected.push_back(std::move(e));
        }
        ok(zelk::detail::apply_event(zelk::detail::WaitEvent{finished.descriptor}, tally, *writer));
        ok(zelk::detail::apply_event(zelk::detail::ResultEvent{std::move(finished)}, tally,
                                     *writer));
    }
    tally.exec_time = zelk::Duration{1, 0};
    FUZZ_CHECK(writer->on_run_end(tally).has_value(), "");

    const std::string& document = *sink;
    // The first line feed must be the last byte, so a raw one inside a name, message or output
    // fails here. The empty test comes first because size() - 1 would wrap to npos and match a
    // failed find.
    FUZZ_CHECK(!document.empty() && document.find('\n') == document.size() - 1, document);

    // Without the recover option, a document that is not well-formed gives null instead of a
    // repaired tree.
    xmlDoc* doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "junit.xml",
                                nullptr, XML_PARSE_NONET);
    FUZZ_CHECK(doc != nullptr, document);
    xmlNode* root = xmlDocGetRootElement(doc);
    FUZZ_CHECK(root != nullptr && named(root, "testsuites"), document);
    // The suite must be the very first child: even a blank text node before it would fail the
    // check.
    xmlNode* suite = root->children;
    FUZZ_CHECK(suite != nullptr && named(suite, "testsuite"), document);

    std::size_t index = 0;
    // Test cases are matched to expectations by position, so they must appear in the order the
    // results were sent; other children of the suite are skipped.
    for (xmlNode* node = suite->children; node != nullptr; node = node->next) {
        if (!named(node, "testcase")) {
            continue;
        }
        FUZZ_CHECK(index < expected.size(), document);
        const Expected& e = expected[index++];
        FUZZ_CHECK(attribute(node, "classname") == e.classname, document);
        FUZZ_CHECK(attribute(node, "name") == e.name, document);
        std::optional<std::string> message;
        std::optional<std::string> output;
        std::string failure_type;
        for (xmlNode* child = node->children; child != nullptr; child = child->next) {
            if (named(child, "failure")) {
                failure_type = attribute(child, "type");
                // Read directly, not through attribute(), because a missing message is a valid
                // result here and must stay distinct from an empty one.
                xmlChar* m = xmlGetProp(child, reinterpret_cast<const xmlChar*>("message"));
                if (m != nullptr) {
                    message = reinterpret_cast<const char*>(m);
                    xmlFree(m);
                }
            } else if (named(child, "system-out")) {
                // The content joins all text and CDATA sections under the element, so output split
                // over several sections compares as one string. Null content counts as empty,
                // which still records that the element exists.
                xmlChar* content = xmlNodeGetContent(child);
                output = content != nullptr ? reinterpret_cast<const char*>(content) : "";
                xmlFree(content);
            }
        }
        FUZZ_CHECK(failure_type == e.failure_type, document);
        FUZZ_CHECK(message == e.message, document);
        FUZZ_CHECK(output == e.output, document);
    }
    // Catches expected test cases that were never written; surplus ones already fail inside the
    // loop.
    FUZZ_CHECK(index == expected.size(), document);
    // The tree belongs to this call and is released here so that memory does not grow from input
    // to input.
    xmlFreeDoc(doc);
    return 0;
}
