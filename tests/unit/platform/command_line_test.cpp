// The Windows command line of a child: each argument quoted so that the C runtime's
// parser (and CommandLineToArgvW) gives it back as it was. The quoting is plain text,
// checked on every system; on Windows each line is also parsed back by the system.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.hpp"

#if defined(_WIN32)
#include "platform/windows/win.hpp"

#include <shellapi.h>
#endif

namespace zelk::detail::platform {
namespace {

struct Case {
    std::wstring argument;
    std::wstring quoted;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {L"plain", L"plain"},
        {L"--exact", L"--exact"},
        {L"", L"\"\""},
        {L"two words", L"\"two words\""},
        {L"tab\there", L"\"tab\there\""},
        {L"line\nbreak", L"\"line\nbreak\""},
        {L"vertical\vtab", L"\"vertical\vtab\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\"b", L"\"a\\\"b\""},
        // Backslashes are doubled only before a quote or the closing quote.
        {L"C:\\path\\to\\prog.exe", L"C:\\path\\to\\prog.exe"},
        {L"C:\\a dir\\", L"\"C:\\a dir\\\\\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"a\\\\ b", L"\"a\\\\ b\""},
        {L"rows::a<int>", L"rows::a<int>"},
    };
    return all;
}

TEST(CommandLine, QuotesOnlyWhatTheParserWouldSplitOrStrip) {
    for (const Case& c : cases()) {
        std::wstring line = L"prefix ";
        append_quoted_argument(line, c.argument);
        EXPECT_EQ(line, L"prefix " + c.quoted) << c.quoted.size();
    }
}

TEST(CommandLine, JoinsTheQuotedArgumentsWithBlanks) {
    const std::vector<std::wstring> arguments{L"C:\\t\\prog.exe", L"--exact", L"--", L"a b", L""};
    EXPECT_EQ(quoted_command_line(arguments), L"C:\\t\\prog.exe --exact -- \"a b\" \"\"");
    EXPECT_EQ(quoted_command_line(std::vector<std::wstring>{}), L"");
}

#if defined(_WIN32)
TEST(CommandLine, TheSystemParsesEveryArgumentBackAsItWas) {
    std::vector<std::wstring> arguments{L"prog.exe"};
    for (const Case& c : cases()) {
        arguments.push_back(c.argument);
    }
    const std::wstring line = quoted_command_line(arguments);
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(count), arguments.size());
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(std::wstring(parsed[i]), arguments[static_cast<std::size_t>(i)]) << i;
    }
    LocalFree(parsed);
}
#endif

} // namespace
} // namespace zelk::detail::platform
