// Panics: assertion messages, payload kinds, type identities and the
// failure report written when a test panics.

#include <gtest/gtest.h>

#include "zelk/source_location.hpp"
#include <any>
#include <cstddef>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "output/thread_name.hpp"
#include "platform/thread.hpp"
#include "support/raised.hpp"
#include "zelk/panic.hpp"

namespace {

using test_support::Raised;
using test_support::raised_by;
using zelk::PanicPayload;

// Checks what a panic carries and what it prints. Most tests run a panicking lambda under
// raised_by and then look at the payload it returns (kind, text, type identity, value) or at the
// captured report. The report tests pass that text through parse_report, which takes out the
// thread id, and compare the rest with expected_report, built from a source location the test
// knows. The other tests give fixed inputs to the rendering of values, type identities and type
// names and compare the resulting strings.
TEST(Assertions, AssertNamesTheFailedExpression) {
    const bool ready = false;
    auto raised = raised_by([&] { ZELK_ASSERT(ready); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->payload.kind(), PanicPayload::Kind::OwnedText);
    EXPECT_EQ(raised->text(), "assertion failed: ready");
}

TEST(Assertions, AssertKeepsTheExpressionTextVerbatim) {
    const std::vector<int> values{1, 2};
    // The size is 2, so the first half is already false; the message still has to quote the whole
    // condition, with both halves and their spacing.
    auto raised = raised_by([&] { ZELK_ASSERT(values.size() == 3 && !values.empty()); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->text(), "assertion failed: values.size() == 3 && !values.empty()");
}

TEST(Assertions, PassingAssertionsRaiseNothing) {
    const std::vector<std::string> list{"refresh-all"};
    EXPECT_FALSE(raised_by([&] {
                     ZELK_ASSERT(!list.empty());
                     ZELK_ASSERT_EQ(list, std::vector<std::string>{"refresh-all"});
                     ZELK_ASSERT_NE(list.size(), 2u);
                 }).has_value());
}

struct EqualityMessageCase {
    const char* what;
    // A plain function pointer, so each row holds a lambda without captures and nothing is raised
    // until the loop calls it.
    std::optional<Raised> (*raise)();
    std::string expected;
};

TEST(Assertions, EqualityMessagesShowBothSidesInDiagnosticForm) {
    const EqualityMessageCase cases[] = {
        {"string lists",
         [] {
             return raised_by([] {
                 // The outer parentheses keep the commas inside the braces from splitting the
                 // macro's arguments.
                 ZELK_ASSERT_EQ((std::vector<std::string>{"a", "b"}),
                                (std::vector<std::string>{"refresh-all"}));
             });
         },
         "assertion `left == right` failed\n  left: [\"a\", \"b\"]\n right: [\"refresh-all\"]"},
        {"strings that need escaping",
         [] {
             return raised_by([] {
                 // The left strings hold a tab, two quotes and a backslash, and each must be shown
                 // as its escape.
                 ZELK_ASSERT_EQ((std::vector<std::string>{"tab\there", "say \"x\"\\"}),
                                (std::vector<std::string>{}));
             });
         },
         "assertion `left == right` failed\n  left: [\"tab\\there\", \"say \\\"x\\\"\\\\\"]\n "
         "right: []"},
        {"numbers", [] { return raised_by([] { ZELK_ASSERT_EQ(1 + 1, 3); }); },
         "assertion `left == right` failed\n  left: 2\n right: 3"},
        {"inequality", [] { return raised_by([] { ZELK_ASSERT_NE(std::string("x"), "x"); }); },
         "assertion `left != right` failed\n  left: \"x\"\n right: \"x\""},
        {"null character pointers",
         [] {
             return raised_by([] {
                 const char* none = nullptr;
                 // A pointer never differs from itself, so the check fails, and the message must
                 // show null without reading through the pointer.
                 ZELK_ASSERT_NE(none, none);
             });
         },
         "assertion `left != right` failed\n  left: null\n right: null"},
        {"the null pointer constant",
         [] { return raised_by([] { ZELK_ASSERT_NE(nullptr, nullptr); }); },
         "assertion `left != right` failed\n  left: nullptr\n right: nullptr"},
    };
    for (const EqualityMessageCase& c : cases) {
        std::optional<Raised> raised = c.raise();
        // The optional is dereferenced below, so an empty one has to end the test here.
        ASSERT_TRUE(raised.has_value()) << c.what;
        EXPECT_EQ(raised->payload.kind(), PanicPayload::Kind::OwnedText) << c.what;
        EXPECT_EQ(raised->text(), c.expected) << c.what;
    }
}

TEST(Assertions, DebugFormOfCharacterPointers) {
    // A writable array, so that it can be passed as char*, which must be shown as text just as
    // const char* is.
    char writable[] = "w\tx";
    // The forms are computed while the table is built, and the loop only compares them. A null
    // pointer gives null without quotes, which keeps it apart from an empty text, shown as a pair
    // of quotes.
    const std::pair<std::string, std::string> cases[] = {
        {zelk::debug_form(static_cast<const char*>(nullptr)), "null"},
        {zelk::debug_form(static_cast<char*>(nullptr)), "null"},
        {zelk::debug_form(static_cast<const char*>("a\"b")), "\"a\\\"b\""},
        {zelk::debug_form(static_cast<char*>(writable)), "\"w\\tx\""},
        {zelk::debug_form(std::optional<const char*>(nullptr)), "Some(null)"},
        {zelk::debug_form(std::vector<const char*>{nullptr, "", "z"}), "[null, \"\", \"z\"]"},
        // The null pointer constant is no text at all (it once went to strlen).
        {zelk::debug_form(nullptr), "nullptr"},
        {zelk::debug_form(std::tuple<std::nullptr_t, const char*>{}), "(nullptr, null)"},
        {zelk::debug_form(std::optional<std::nullptr_t>(nullptr)), "Some(nullptr)"},
    };
    for (const auto& [form, expected] : cases) {
        EXPECT_EQ(form, expected);
    }
}

TEST(Payloads, PanicCarriesOwnedText) {
    auto raised = raised_by([] { zelk::panic("disk " + std::string("full")); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->payload.kind(), PanicPayload::Kind::OwnedText);
    EXPECT_EQ(raised->payload.text(), "disk full");
    // An owned text reports std::string as its type, so it can be told from other payloads by
    // identity as well as by kind.
    EXPECT_EQ(raised->payload.type(), zelk::type_identity_of<std::string>());
}

TEST(Payloads, PanicStaticCarriesTheStaticTextItself) {
    // Static storage keeps the array alive after the throw and lets the lambda name it without a
    // capture.
    static const char kMessage[] = "static failure";
    auto raised = raised_by([] { zelk::panic_static(kMessage); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->payload.kind(), PanicPayload::Kind::StaticText);
    ASSERT_TRUE(raised->payload.text().has_value());
    // Compares addresses, not characters: the payload must point at this very array, and a copy
    // with equal text would fail.
    EXPECT_EQ(raised->payload.text()->data(), kMessage);
    EXPECT_EQ(*raised->payload.text(), "static failure");
}

TEST(Payloads, PanicAnyCarriesAValueOfItsType) {
    auto raised = raised_by([] { zelk::panic_any(42); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->payload.kind(), PanicPayload::Kind::Other);
    EXPECT_EQ(raised->payload.text(), std::nullopt);
    EXPECT_EQ(raised->payload.type(), zelk::type_identity_of<int>());
    // int and long are distinct types even on platforms where they have the same size.
    EXPECT_NE(raised->payload.type(), zelk::type_identity_of<long>());
    // Checked first because any_cast to the wrong type throws, which would hide the plain
    // mismatch.
    ASSERT_EQ(raised->payload.value().type(), typeid(int));
    EXPECT_EQ(std::any_cast<int>(raised->payload.value()), 42);
}

// Runs the thrower and converts what it throws inside the catch block, because the exception is
// current only while it is being handled. If nothing is thrown the test is marked as failed and an
// empty owned payload is returned, so the caller still has an object to examine.
template <class F>
PanicPayload payload_of_thrown(F&& thrower) {
    try {
        thrower();
    } catch (...) {
        return zelk::payload_from_current_exception();
    }
    ADD_FAILURE() << "nothing was thrown";
    return PanicPayload::owned("");
}

TEST(Payloads, ForeignExceptionsBecomePayloads) {
    // A standard exception is reduced to the text of its what(), held as an owned string.
    PanicPayload from_std = payload_of_thrown([] { throw std::runtime_error("out of range"); });
    EXPECT_EQ(from_std.kind(), PanicPayload::Kind::OwnedText);
    EXPECT_EQ(from_std.text(), "out of range");

    // A thrown value that is neither text nor a standard exception has no text, but its type can
    // still be recognised.
    PanicPayload from_int = payload_of_thrown([] { throw 7; });
    EXPECT_EQ(from_int.kind(), PanicPayload::Kind::Other);
    EXPECT_EQ(from_int.text(), std::nullopt);
    EXPECT_EQ(from_int.type(), zelk::type_identity_of<int>());

    // A Panic gives back the payload it was made with: the kind stays StaticText instead of
    // becoming OwnedText as for the runtime_error above.
    PanicPayload from_panic =
        payload_of_thrown([] { throw zelk::Panic(PanicPayload::static_text("inner")); });
    EXPECT_EQ(from_panic.kind(), PanicPayload::Kind::StaticText);
    EXPECT_EQ(from_panic.text(), "inner");
}

TEST(TypeIdentity, RendersAs32LowercaseHexDigits) {
    // The two fields print as one number with the first field in front: 0x1 fills the first 16
    // digits and 0xAB the last 16, each padded with zeros.
    EXPECT_EQ((zelk::TypeIdentity{0x1, 0xAB}).to_string(),
              "TypeId(0x000000000000000100000000000000ab)");
    // The first field uses all of its 64 bits here, and the zero in the second still takes 16
    // digits.
    EXPECT_EQ((zelk::TypeIdentity{0xFEDCBA9876543210ull, 0}).to_string(),
              "TypeId(0xfedcba98765432100000000000000000)");

    const std::regex shape("TypeId\\(0x[0-9a-f]{32}\\)");
    for (const zelk::TypeIdentity& id :
         {zelk::type_identity_of<int>(), zelk::type_identity_of<std::string>(),
          zelk::type_identity_of<std::vector<double>>()}) {
        EXPECT_TRUE(std::regex_match(id.to_string(), shape)) << id.to_string();
    }
}

TEST(TypeIdentity, DistinguishesTypesAndIsStable) {
    EXPECT_EQ(zelk::type_identity_of<int>(), zelk::type_identity_of<int>());
    EXPECT_NE(zelk::type_identity_of<int>(), zelk::type_identity_of<unsigned>());
    EXPECT_NE(zelk::type_identity_of<std::string>(), zelk::type_identity_of<const char*>());
}

namespace signature_names {
// Lies in a named namespace inside the anonymous one, so that its full name has to show both.
struct Point {};
} // namespace signature_names

// Without RTTI a type's name is read from a function signature; each compiler writes
// its own form.
TEST(SignatureTypeName, ReadsTheTypeFromEachCompilersSignature) {
    // The signatures are plain strings, so one build checks the forms of several compilers. A name
    // cannot simply end at the first closing bracket, as int (*)[3] contains one, nor at the first
    // closing angle bracket, as nested templates show. The words struct and class are dropped,
    // inside template arguments too, and {anonymous} becomes (anonymous namespace). A text of
    // unknown shape comes back unchanged.
    const struct {
        const char* signature;
        const char* name;
    } cases[] = {
        {"constexpr std::string_view zelk::detail::signature_naming() [with T = my::Point; "
         "std::string_view = std::basic_string_view<char>]",
         "my::Point"},
        {"constexpr std::string_view zelk::detail::signature_naming() [with T = "
         "std::map<int, std::pair<int, char> >; std::string_view = "
         "std::basic_string_view<char>]",
         "std::map<int, std::pair<int, char> >"},
        {"constexpr std::string_view zelk::detail::signature_naming() [with T = "
         "{anonymous}::Tag; std::string_view = std::basic_string_view<char>]",
         "(anonymous namespace)::Tag"},
        {"std::string_view zelk::detail::signature_naming() [T = int]", "int"},
        {"std::string_view zelk::detail::signature_naming() [T = int (*)[3]]", "int (*)[3]"},
        {"class std::basic_string_view<char,struct std::char_traits<char> > __cdecl "
         "zelk::detail::signature_naming<struct my::Point>(void)",
         "my::Point"},
        {"class std::basic_string_view<char,struct std::char_traits<char> > __cdecl "
         "zelk::detail::signature_naming<class std::vector<class my::Item,class "
         "std::allocator<class my::Item> > >(void)",
         "std::vector<my::Item,std::allocator<my::Item> >"},
        {"a signature of some other shape", "a signature of some other shape"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zelk::detail::type_name_in_signature(c.signature), c.name) << c.signature;
    }
    // And this compiler's own signature, which names a user's type as RTTI does.
    EXPECT_EQ(zelk::detail::signature_type_name<signature_names::Point>(),
              "(anonymous namespace)::signature_names::Point");
    // Both ways of naming a type must agree, so that names stay the same with and without RTTI.
    EXPECT_EQ(zelk::detail::signature_type_name<signature_names::Point>(),
              zelk::type_name<signature_names::Point>());
}

/// Splits a captured report into the thread id and the rest, with the id replaced by "ID".
struct ParsedReport {
    // Stays false when the report has no header of the expected form, and the other fields are
    // then empty.
    bool matched = false;
    std::string thread_id;
    std::string with_id_replaced;
};

// Looks for the header with the quoted thread name and the id in digits. For "thread 'main' (123)
// panicked at" it gives the thread id 123 and the same report with (ID) in place of (123), which
// can be compared whole.
ParsedReport parse_report(const std::string& report) {
    static const std::regex pattern("^\nthread '[^']*' \\(([0-9]+)\\) panicked at ");
    std::smatch m;
    ParsedReport parsed;
    if (!std::regex_search(report, m, pattern)) {
        return parsed;
    }
    parsed.matched = true;
    parsed.thread_id = m[1].str();
    parsed.with_id_replaced = report;
    // The offsets were found in report, and they fit here because the copy is still identical to
    // it.
    parsed.with_id_replaced.replace(static_cast<std::size_t>(m.position(1)),
                                    static_cast<std::size_t>(m.length(1)), "ID");
    return parsed;
}

std::string expected_report(std::string_view thread, const zelk::SourceLocation& at,
                            std::string_view message) {
    return "\nthread '" + std::string(thread) + "' (ID) panicked at " + at.file_name() + ":" +
           std::to_string(at.line()) + ":" + std::to_string(at.column()) + ":\n" +
           std::string(message) + "\n";
}

TEST(FailureReport, LayoutOnTheMainThread) {
    // GoogleTest runs tests on the process's main thread.
    ASSERT_EQ(zelk::detail::current_thread_name(), "main");
    // Passed to the panic explicitly, so the test knows the exact line and column the report has
    // to show.
    const zelk::SourceLocation here = zelk::SourceLocation::current();
    auto raised = raised_by([&] { zelk::panic("first line\nsecond line", here); });
    ASSERT_TRUE(raised.has_value());

    ParsedReport parsed = parse_report(raised->report);
    ASSERT_TRUE(parsed.matched) << raised->report;
    EXPECT_EQ(parsed.with_id_replaced, expected_report("main", here, "first line\nsecond line"));
    // The panic was raised on the thread running this test, so the id that was cut out must be
    // this thread's.
    EXPECT_EQ(parsed.thread_id, std::to_string(zelk::detail::platform::current_thread_id()));
}

TEST(FailureReport, AssertionReportsTheCallSite) {
    // Filled inside the lambda, one line above the assertion, so the assertion's line is known as
    // this line plus one. The column is not compared.
    std::optional<zelk::SourceLocation> call_site;
    auto raised = raised_by([&] {
        call_site = zelk::SourceLocation::current();
        ZELK_ASSERT(1 > 2); // must stay on the line right after call_site
    });
    ASSERT_TRUE(raised.has_value() && call_site.has_value());
    ParsedReport parsed = parse_report(raised->report);
    ASSERT_TRUE(parsed.matched) << raised->report;
    // The closing colon makes the number match as a whole: ":36:" is not found in ":365:".
    const std::string line_part = ":" + std::to_string(call_site->line() + 1) + ":";
    EXPECT_NE(parsed.with_id_replaced.find(std::string(call_site->file_name()) + line_part),
              std::string::npos)
        << parsed.with_id_replaced;
    EXPECT_TRUE(parsed.with_id_replaced.ends_with(":\nassertion failed: 1 > 2\n"))
        << parsed.with_id_replaced;
}

TEST(FailureReport, NamesOtherThreads) {
    struct ThreadReport {
        std::string report;
        std::string thread_id;
    };
    const zelk::SourceLocation here = zelk::SourceLocation::current();
    // Raises a panic on a new thread, which stays unnamed when name is null, and brings back the
    // report and the id as that thread saw them. The result is written by the worker and read only
    // after join, so it needs no lock.
    auto raise_on_thread = [&](const char* name) {
        ThreadReport result;
        std::thread worker([&] {
            if (name != nullptr) {
                zelk::detail::set_current_thread_name(name);
            }
            // The failure has to be caught within the worker, since an exception that leaves a
            // thread's function ends the program.
            auto raised = raised_by([&] { zelk::panic_static("worker failed", here); });
            result.report = raised ? raised->report : std::string();
            // Asked on the worker itself, because the call gives the id of the thread that makes
            // it.
            result.thread_id = std::to_string(zelk::detail::platform::current_thread_id());
            // The name lives on the heap; the harness's own threads release it the same way.
            zelk::detail::forget_current_thread_name();
        });
        worker.join();
        return result;
    };

    // The long name exceeds the 15 characters Linux keeps for a thread, so a report that took its
    // name from the system would show it cut short. The cast gives both list elements the same
    // type.
    for (const char* name : {static_cast<const char*>(nullptr),
                             "tests::a_long_test_name_that_the_os_would_truncate"}) {
        ThreadReport r = raise_on_thread(name);
        ParsedReport parsed = parse_report(r.report);
        ASSERT_TRUE(parsed.matched) << r.report;
        EXPECT_EQ(parsed.thread_id, r.thread_id);
        EXPECT_EQ(parsed.with_id_replaced,
                  expected_report(name != nullptr ? name : "<unnamed>", here, "worker failed"));
    }
}

} // namespace
