// Checks of the Windows platform layer that only Windows (or Wine) can run: text
// conversions, environment, arguments, files, threads, standard handles and the
// console. Built for Windows targets only; tools/windows/run_tests.sh runs it under
// Wine, the console checks a second time inside a pseudo-terminal.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_api.hpp"
#include "platform/env.hpp"
#include "platform/file.hpp"
#include "platform/stdio.hpp"
#include "platform/thread.hpp"
#include "platform/windows/win.hpp"
#include "support/temp_dir.hpp"

namespace zelk::detail::platform {
namespace {

// Builds a string from code unit numbers, because a universal character name cannot spell a lone
// surrogate. Each number must fit in 16 bits, the width of wchar_t on Windows; a character above
// that is given as its two surrogates.
std::wstring units(std::initializer_list<unsigned> list) {
    std::wstring out;
    for (unsigned u : list) {
        out += static_cast<wchar_t>(u);
    }
    return out;
}

// --- text -------------------------------------------------------------------------

struct TextCase {
    const char* label;
    std::wstring wide;
    std::string wtf8;
    // Tells whether wide is well-formed UTF-16, and so whether the strict conversion gives a value
    // at all.
    bool valid;
};

TEST(WindowsText, Utf16AndWtf8RoundTrip) {
    // The pair 0xD83D 0xDE00 is U+1F600 and takes four bytes. A surrogate without its partner is
    // encoded alone in three bytes, 0xD800 as ED A0 80, which strict UTF-8 does not allow. In the
    // wrong order the two halves stay separate, giving six bytes.
    const TextCase cases[] = {
        {"empty", L"", "", true},
        {"ascii", L"abc", "abc", true},
        {"two-byte", units({0xE9, 't', 0xE9}), "\xC3\xA9t\xC3\xA9", true},
        {"pair", units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80", true},
        {"lone high", units({'a', 0xD800, 'b'}),
         "a\xED\xA0\x80"
         "b",
         false},
        {"lone low at end", units({'a', 0xDC01}), "a\xED\xB0\x81", false},
        {"reversed pair", units({0xDE00, 0xD83D}), "\xED\xB8\x80\xED\xA0\xBD", false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(win::utf16_to_wtf8(c.wide), c.wtf8);
        std::optional<std::string> strict = win::utf16_to_utf8(c.wide);
        ASSERT_EQ(strict.has_value(), c.valid);
        if (strict) {
            EXPECT_EQ(*strict, c.wtf8);
        }
        // The way back is checked for the ill-formed strings too: WTF-8 has to return the same
        // lone surrogates, not replacement characters.
        EXPECT_EQ(win::utf8_to_utf16(c.wtf8), c.wide);
    }
}

TEST(WindowsText, InvalidUtf8BecomesReplacementCharacters) {
    // The literal is in two parts because a hex escape takes in every hex digit that follows, and
    // "b" is one.
    EXPECT_EQ(win::utf8_to_utf16("a\xFF"
                                 "b"),
              units({'a', 0xFFFD, 'b'}));
    // A truncated sequence is one maximal invalid piece, so one replacement.
    EXPECT_EQ(win::utf8_to_utf16("\xE2\x82"), units({0xFFFD}));
    // Valid UTF-8 just below the surrogates is not mistaken for WTF-8.
    EXPECT_EQ(win::utf8_to_utf16("\xED\x9F\xBF"), units({0xD7FF}));
}

TEST(WindowsText, ErrorCodesGetKindsAndSystemMessages) {
    // Several system codes share one kind, so callers can test for a closed pipe or a full disk
    // once. The last row is a code without a kind of its own, which has to end up as Other.
    const struct {
        DWORD code;
        IoErrorKind kind;
    } cases[] = {
        {ERROR_BROKEN_PIPE, IoErrorKind::BrokenPipe},
        {ERROR_NO_DATA, IoErrorKind::BrokenPipe},
        {ERROR_PIPE_NOT_CONNECTED, IoErrorKind::BrokenPipe},
        {ERROR_DISK_FULL, IoErrorKind::StorageFull},
        {ERROR_HANDLE_DISK_FULL, IoErrorKind::StorageFull},
        {ERROR_FILE_NOT_FOUND, IoErrorKind::NotFound},
        {ERROR_ACCESS_DENIED, IoErrorKind::PermissionDenied},
        {ERROR_INVALID_FUNCTION, IoErrorKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        IoError error = win::os_error(c.code);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.os_code, static_cast<int>(c.code));
        // Stops the test here because back() needs a non-empty string.
        ASSERT_FALSE(error.message.empty());
        // Windows ends its message texts with CR LF. Both have to be gone, or the suffix that
        // render adds would land on a new line.
        EXPECT_NE(error.message.back(), '\n');
        EXPECT_NE(error.message.back(), '\r');
        // Only the end of the text is compared, since the message itself depends on the system's
        // language. For ERROR_ACCESS_DENIED, code 5, the end is " (os error 5)".
        const std::string suffix = " (os error " + std::to_string(c.code) + ")";
        const std::string shown = render(error);
        EXPECT_EQ(shown.substr(shown.size() - suffix.size()), suffix);
    }
}

// --- environment and arguments ----------------------------------------------------

/// Restores the variables a test changes.
class WindowsEnv : public ::testing::Test {
protected:
    // Changes a variable, or removes it when value is null. The old value is saved only on the
    // first change of a name; a later call would otherwise save the test's own value, as in the
    // home directory test, which sets USERPROFILE three times.
    void set(const wchar_t* name, const wchar_t* value) {
        if (saved_.find(name) == saved_.end()) {
            // Large enough for the longest value Windows allows, so one call is enough and no
            // retry with a bigger buffer is needed.
            std::vector<wchar_t> buffer(32768);
            DWORD n =
                GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
            // A length of 0 can belong to an absent variable or to an empty one, and only the
            // error code tells them apart.
            if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                saved_[name] = std::nullopt;
            } else {
                saved_[name] = std::wstring(buffer.data(), n);
            }
        }
        SetEnvironmentVariableW(name, value);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // A null value deletes the variable, which is how one that was absent before the test
            // becomes absent again.
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
        }
    }

private:
    // The original value by name. An empty optional means the variable did not exist, which
    // differs from an empty string.
    std::map<std::wstring, std::optional<std::wstring>> saved_;
};

TEST_F(WindowsEnv, UnpairedSurrogateIsNotTextButKeepsItsPathForm) {
    // The high surrogate 0xD800 is followed by "y" and not by a low one, so the value has no UTF-8
    // form. A path must still lead back to the same file, which is why env_path gives the WTF-8
    // bytes ED A0 80.
    const std::wstring value = units({'x', 0xD800, 'y'});
    set(L"ZELK_WIN_PROBE", value.c_str());
    EXPECT_EQ(env_text("ZELK_WIN_PROBE"), std::nullopt);
    EXPECT_TRUE(env_present("ZELK_WIN_PROBE"));
    EXPECT_EQ(env_path("ZELK_WIN_PROBE"), std::optional<std::string>("x\xED\xA0\x80y"));
}

TEST_F(WindowsEnv, ValuesComeBackAsUtf8) {
    const std::wstring long_value(5000, L'v');
    const struct {
        std::wstring value;
        std::string expected;
    } cases[] = {
        {units({'c', 'a', 'f', 0xE9}), "caf\xC3\xA9"},
        {L"", ""},
        {long_value, std::string(5000, 'v')}, // longer than the first buffer
    };
    for (const auto& c : cases) {
        set(L"ZELK_WIN_PROBE", c.value.c_str());
        // For the empty value this asks for an optional that holds "", since a variable set to
        // nothing still counts as present.
        EXPECT_EQ(env_text("ZELK_WIN_PROBE"), std::optional<std::string>(c.expected));
        EXPECT_TRUE(env_present("ZELK_WIN_PROBE"));
    }
}

TEST_F(WindowsEnv, AbsentVariable) {
    set(L"ZELK_WIN_PROBE", nullptr);
    EXPECT_EQ(env_text("ZELK_WIN_PROBE"), std::nullopt);
    EXPECT_FALSE(env_present("ZELK_WIN_PROBE"));
    EXPECT_EQ(env_path("ZELK_WIN_PROBE"), std::nullopt);
}

TEST_F(WindowsEnv, HomeDirectoryPrefersUserProfile) {
    const std::wstring profile = units({'C', ':', '\\', 'U', '\\', 't', 0xE9});
    set(L"USERPROFILE", profile.c_str());
    set(L"HOMEDRIVE", L"D:");
    set(L"HOMEPATH", L"\\home");
    // USERPROFILE wins although HOMEDRIVE and HOMEPATH are set as well.
    EXPECT_EQ(home_directory(), std::optional<std::string>("C:\\U\\t\xC3\xA9"));

    set(L"USERPROFILE", L"");
    // An empty USERPROFILE counts as missing here, and the other two are put together as they are:
    // "D:" and "\home".
    EXPECT_EQ(home_directory(), std::optional<std::string>("D:\\home"));

    set(L"USERPROFILE", nullptr);
    set(L"HOMEDRIVE", nullptr);
    set(L"HOMEPATH", nullptr);
    EXPECT_EQ(home_directory(), std::nullopt);
}

TEST(WindowsArguments, MatchTheRuntimesArguments) {
    std::vector<RawArgument> args = process_arguments();
    // Equal counts are required before the loop, which uses one index for both lists.
    ASSERT_EQ(args.size(), static_cast<std::size_t>(__argc));
    EXPECT_FALSE(args[0].bytes.empty());
    for (std::size_t i = 0; i < args.size(); ++i) {
        EXPECT_TRUE(args[i].valid);
        // The program name is only required to be non-empty. The other arguments must match the
        // runtime's own byte for byte.
        if (i > 0) {
            EXPECT_EQ(args[i].bytes, __argv[i]);
        }
    }
}

TEST(WindowsMachine, HasLogicalProcessors) {
    EXPECT_GE(logical_processor_count(), 1u);
}

// --- threads ----------------------------------------------------------------------

TEST(WindowsThread, RunsEntryOnAnotherThreadAndJoins) {
    struct Shared {
        std::atomic<std::uint64_t> id{0};
    } shared;
    auto created = create_thread(
        65536, [](void* raw) { static_cast<Shared*>(raw)->id = current_thread_id(); }, &shared);
    // Leaving the test here is possible only when there is no thread. Once one exists, it must be
    // joined before shared goes out of scope.
    ASSERT_TRUE(created.has_value());
    join_thread(created.value());
    EXPECT_NE(shared.id.load(), 0u);
    EXPECT_NE(shared.id.load(), current_thread_id());
}

#if defined(__GNUC__)
// Keeps the block in a frame of its own instead of the caller's.
__attribute__((noinline))
#endif
void use_stack(std::size_t bytes) {
    // The compiler probes every page of the frame, so this fails on a smaller stack.
    std::vector<char> unused; // keeps the frame from being optimised into a tail call
    // The writes go through a volatile pointer so that they are not dropped as unused.
    auto* block = static_cast<volatile char*>(__builtin_alloca(bytes));
    for (std::size_t i = 0; i < bytes; i += 4096) {
        block[i] = 1;
    }
}

TEST(WindowsThread, ReservesTheRequestedStack) {
    // 6 MiB of locals need more than the executable's default 2 MiB stack.
    std::atomic<bool> done{false};
    auto created = create_thread(
        8u << 20,
        [](void* raw) {
            // Leaves 2 MiB of the 8 MiB for the other frames. Overflowing the stack ends the
            // process, so done is set only after every write went through.
            use_stack(6u << 20);
            *static_cast<std::atomic<bool>*>(raw) = true;
        },
        &done);
    ASSERT_TRUE(created.has_value());
    join_thread(created.value());
    EXPECT_TRUE(done.load());
}

TEST(WindowsThread, NameIsVisibleToTheSystemWhereSupported) {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // The function is looked up at run time because older Windows versions lack it, and a direct
    // import would keep the whole test program from starting there. The module handle is borrowed
    // and needs no release.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC proc = kernel ? GetProcAddress(kernel, "GetThreadDescription") : nullptr;
    if (proc == nullptr) {
        GTEST_SKIP() << "GetThreadDescription is not available here";
    }
    // The step through void (*)() avoids the compiler's warning about casting between unrelated
    // function types.
    auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void (*)()>(proc));
    struct Shared {
        GetDescription get;
        std::wstring seen;
    } shared{get_description, {}};
    auto created = create_thread(
        65536,
        [](void* raw) {
            auto* s = static_cast<Shared*>(raw);
            // The name goes in as UTF-8, where the accented letter is the two bytes C3 A9. The
            // system must show it as the single unit U+00E9.
            set_current_thread_name("tests::caf\xC3\xA9_name");
            PWSTR text = nullptr;
            if (SUCCEEDED(s->get(GetCurrentThread(), &text)) && text != nullptr) {
                // The system allocated the text, so it is copied before LocalFree gives it back.
                s->seen = text;
                LocalFree(text);
            }
        },
        &shared);
    ASSERT_TRUE(created.has_value());
    join_thread(created.value());
    EXPECT_EQ(shared.seen, L"tests::caf\u00e9_name");
}

TEST(WindowsThread, StackSizesAreWholeAllocationUnits) {
    const std::size_t unit = minimum_stack_size();
    ASSERT_GT(unit, 0u);
    // Zero still gives one unit, and one byte over a unit gives two. The last row expects 2 MiB
    // unchanged, so it relies on the unit dividing 2 MiB; with 65536 bytes that is 32 units.
    const struct {
        std::size_t requested;
        std::size_t expected;
    } cases[] = {
        {0, unit},
        {unit, unit},
        {unit + 1, 2 * unit},
        {2u << 20, 2u << 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usable_stack_size(c.requested), c.expected) << c.requested;
    }
    const std::size_t huge = usable_stack_size(SIZE_MAX);
    // The size must fit in an unsigned int even where size_t has 64 bits, and still be a whole
    // number of units. With a unit of 65536 the largest such size is 4294901760.
    EXPECT_LE(huge, static_cast<std::size_t>(UINT_MAX));
    EXPECT_EQ(huge % unit, 0u);
}

// --- files ------------------------------------------------------------------------

std::string read_all(const std::string& path) {
    // The ASSERT macros need a void function, so this helper records a failure with EXPECT and
    // returns what it has.
    auto file = InputFile::open(path);
    EXPECT_TRUE(file.has_value());
    if (!file) {
        return {};
    }
    std::string out;
    char buffer[3]; // small, so that reading takes several calls
    for (;;) {
        auto n = file.value().read(buffer, sizeof(buffer));
        EXPECT_TRUE(n.has_value());
        // A read of 0 bytes is the end of the file. With full reads, the 7 bytes of "second\n"
        // arrive as 3, 3 and 1, followed by that 0.
        if (!n || n.value() == 0) {
            return out;
        }
        out.append(buffer, n.value());
    }
}

TEST(WindowsFile, CreateTruncatesAndReadsBackUnicodeNamedFile) {
    test_support::TempDir dir;
    // The name is split because "be" would otherwise be read as more hex digits of the escape
    // before it.
    const std::string path = dir / ("zelk_pr\xC3\xB6"
                                    "be.log");
    {
        auto first = OutputFile::create(path);
        ASSERT_TRUE(first.has_value()) << render(first.error());
        ASSERT_TRUE(first.value().write_all("first line\nlonger text").has_value());
    }
    EXPECT_TRUE(path_exists(path));
    {
        auto second = OutputFile::create(path);
        ASSERT_TRUE(second.has_value());
        OutputFile moved = std::move(second.value());
        // The moved-from file must let go of its handle, so that only one object is left to close
        // it.
        EXPECT_FALSE(second.value().is_open());
        // These 7 bytes are shorter than the 22 written before, so a create that did not truncate
        // would leave the old tail behind them.
        ASSERT_TRUE(moved.write_all("second\n").has_value());
    }
    EXPECT_EQ(read_all(path), "second\n"); // no carriage return added
    // Deleting by the converted wide name also shows that the file was created under that Unicode
    // name.
    ASSERT_TRUE(DeleteFileW(win::utf8_to_utf16(path).c_str()));
    EXPECT_FALSE(path_exists(path));
}

TEST(WindowsFile, MissingFilesAndDirectoriesAreNotFound) {
    test_support::TempDir dir;
    auto input = InputFile::open(dir / "zelk_no_such_file");
    ASSERT_FALSE(input.has_value());
    EXPECT_EQ(input.error().kind, IoErrorKind::NotFound);
    EXPECT_EQ(input.error().os_code, ERROR_FILE_NOT_FOUND);

    auto output = OutputFile::create(join_path(dir / "zelk_no_such_dir", "x.log"));
    ASSERT_FALSE(output.has_value());
    // Windows has a separate code for a missing directory, ERROR_PATH_NOT_FOUND, so this covers a
    // second way to reach NotFound.
    EXPECT_EQ(output.error().kind, IoErrorKind::NotFound);
}

TEST(WindowsFile, JoinPathUsesBackslash) {
    // A backslash is added only when the base is non-empty and does not already end in either kind
    // of slash. It is a backslash even after a base written with forward slashes.
    const struct {
        const char* base;
        const char* piece;
        const char* expected;
    } cases[] = {
        {"C:\\a", "b", "C:\\a\\b"},
        {"C:\\a\\", "b", "C:\\a\\b"},
        {"/usr/share/terminfo", "x", "/usr/share/terminfo\\x"},
        {"C:/a/", "b", "C:/a/b"},
        {"", "b", "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(join_path(c.base, c.piece), c.expected);
    }
}

// --- standard handles and the console ---------------------------------------------

/// Points standard output at another handle for one test, then puts it back.
class WindowsStdio : public ::testing::Test {
protected:
    // This is the process's own handle and not a duplicate, so TearDown puts it back but does not
    // close it.
    void SetUp() override { saved_ = GetStdHandle(STD_OUTPUT_HANDLE); }
    void TearDown() override {
        // Standard output leaves the test's handle before that handle is closed, so later output
        // does not go to a closed one.
        SetStdHandle(STD_OUTPUT_HANDLE, saved_);
        for (HANDLE h : owned_) {
            CloseHandle(h);
        }
    }
    void redirect(HANDLE h) { SetStdHandle(STD_OUTPUT_HANDLE, h); }
    // Leaves closing the handle to TearDown and passes it through, so that it can wrap the call
    // that creates it.
    HANDLE own(HANDLE h) {
        owned_.push_back(h);
        return h;
    }

    // Repeats write_some until everything is taken, since one call may accept only part: if 5 of
    // 17 bytes go through, the next round offers 12. The first error ends the loop and is
    // returned.
    IoStatus write_fully(std::string_view bytes) {
        while (!bytes.empty()) {
            auto n = write_some(StdHandle::Output, bytes.data(), bytes.size());
            if (!n) {
                return n.error();
            }
            // Without this check, a call that accepts nothing would make the loop run forever.
            if (n.value() == 0) {
                return IoError::custom(IoErrorKind::Other, "no progress");
            }
            bytes.remove_prefix(n.value());
        }
        return {};
    }

private:
    HANDLE saved_ = nullptr;
    std::vector<HANDLE> owned_;
};

TEST_F(WindowsStdio, FileGetsBytesUnchangedAndIsNoTerminal) {
    test_support::TempDir dir;
    const std::string path = dir / "zelk_stdout.txt";
    const std::wstring wide = win::utf8_to_utf16(path);
    HANDLE file = own(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    redirect(file);
    // The bare newline must not gain a carriage return, the existing CR LF must stay as it is, and
    // the byte \xFF must pass although it is not UTF-8. Conversion is for consoles only.
    const std::string bytes = "line\nraw \xFF byte\r\n";
    ASSERT_TRUE(write_fully(bytes).has_value());
    EXPECT_FALSE(is_terminal(StdHandle::Output));
    EXPECT_EQ(system_console().screen_buffer_attributes(), std::nullopt);
    system_console().set_text_attribute(0x1E); // no console: no effect, no bytes
    CloseHandle(file);
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    EXPECT_EQ(read_all(path), bytes);
    DeleteFileW(wide.c_str());
}

TEST_F(WindowsStdio, ClosedPipeIsBrokenPipe) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    own(write_end);
    // With the only read end gone, the write below has to fail. It is closed here, so only the
    // write end is handed to own().
    CloseHandle(read_end);
    redirect(write_end);
    EXPECT_FALSE(is_terminal(StdHandle::Output));
    auto n = write_some(StdHandle::Output, "x", 1);
    ASSERT_FALSE(n.has_value());
    // Only the kind is checked, since more than one system code stands for a closed pipe.
    EXPECT_EQ(n.error().kind, IoErrorKind::BrokenPipe);
}

TEST_F(WindowsStdio, MissingHandleSwallowsOutput) {
    redirect(nullptr);
    // Without a handle the bytes are dropped but reported as written. A count of 0 would make a
    // loop such as write_fully give up with an error.
    auto n = write_some(StdHandle::Output, "abc", 3);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n.value(), 3u);
    EXPECT_FALSE(is_terminal(StdHandle::Output));
}

TEST_F(WindowsStdio, PseudoTerminalPipesOfMsysAndCygwinCountAsTerminals) {
    // An accepted name has the prefix msys or cygwin, a pty with its number, and a direction to or
    // from the master. Each of the last three rows changes one of these parts and must be refused.
    const struct {
        const char* name;
        bool terminal;
    } cases[] = {
        {"msys-1888ae32e00d56aa-pty0-to-master", true},
        {"cygwin-e022582115c10879-pty4-from-master", true},
        {"msys-1888ae32e00d56aa-pty0-to-slave", false},
        {"msys-1888ae32e00d56aa-pipe-to-master", false},
        {"zelk-1888ae32e00d56aa-pty0-to-master", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The process id keeps test runs at the same time from sharing a pipe name. It also means
        // that the check has to accept further text after "master".
        const std::wstring name = L"\\\\.\\pipe\\" + win::utf8_to_utf16(c.name) + L"-" +
                                  std::to_wstring(GetCurrentProcessId());
        HANDLE server = own(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1,
                                             4096, 4096, 0, nullptr));
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        // Opening the client succeeds as soon as the pipe exists, so the server never has to wait
        // for a connection.
        HANDLE client = own(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        redirect(client);
        EXPECT_EQ(is_terminal(StdHandle::Output), c.terminal);
    }
}

/// A fresh console screen buffer as standard output; skipped where the process has
/// no console to make one in, unless ZELK_REQUIRE_CONSOLE is set.
class WindowsConsole : public WindowsStdio {
protected:
    void SetUp() override {
        // Runs first so that the original handle is saved on every path. TearDown also follows a
        // skipped or failed SetUp and puts back whatever was saved.
        WindowsStdio::SetUp();
        // A new buffer is empty and has its cursor at the top left, so what a test writes starts
        // at the place where screen_text reads.
        buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (buffer_ == INVALID_HANDLE_VALUE) {
            // run_tests.sh runs these inside a pseudo-terminal, where they must not skip.
            if (std::getenv("ZELK_REQUIRE_CONSOLE") != nullptr) {
                FAIL() << "no console attached (error " << GetLastError() << ")";
            }
            GTEST_SKIP() << "no console attached";
        }
        own(buffer_);
        redirect(buffer_);
    }
    // Reads up to length cells from the top left corner and cuts the result to the number that was
    // really read.
    std::wstring screen_text(std::size_t length) {
        std::wstring text(length, L'\0');
        DWORD got = 0;
        ReadConsoleOutputCharacterW(buffer_, text.data(), static_cast<DWORD>(length), {0, 0}, &got);
        text.resize(got);
        return text;
    }
    HANDLE buffer_ = INVALID_HANDLE_VALUE;
};

TEST_F(WindowsConsole, Utf8SplitAcrossWritesReachesTheConsoleAsUtf16) {
    EXPECT_TRUE(is_terminal(StdHandle::Output));
    // é and the emoji are cut between writes; \xFF is invalid on its own.
    for (const char* piece : {"caf", "\xC3", "\xA9 ok \xF0\x9F", "\x98", "\x80 x\xFFy"}) {
        // A piece may hold nothing but part of a character. write_some must still count it as
        // taken, or write_fully reports no progress, and keep it until the rest comes: C3 with A9,
        // then F0 9F with 98 and 80.
        ASSERT_TRUE(write_fully(piece).has_value());
    }
    // The emoji arrives as a surrogate pair and the stray \xFF as one replacement character,
    // making 14 units in all.
    const std::wstring expected =
        units({'c', 'a', 'f', 0xE9, ' ', 'o', 'k', ' ', 0xD83D, 0xDE00, ' ', 'x', 0xFFFD, 'y'});
    EXPECT_EQ(screen_text(expected.size()), expected);
}

TEST_F(WindowsConsole, TextAttributesRoundTrip) {
    ConsoleApi& console = system_console();
    ASSERT_TRUE(console.screen_buffer_attributes().has_value());
    console.set_text_attribute(0x1E);
    EXPECT_EQ(console.screen_buffer_attributes(), std::optional<std::uint16_t>(0x1E));
    // A second, different value shows that the query follows each change. The buffer belongs to
    // the test, so the user's own colours are not touched.
    console.set_text_attribute(0x07);
    EXPECT_EQ(console.screen_buffer_attributes(), std::optional<std::uint16_t>(0x07));
}

} // namespace
} // namespace zelk::detail::platform
