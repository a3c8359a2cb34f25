// The helpers suites take from GoogleTest beyond its checks, built against real
// GoogleTest and against the front end: each test fails on purpose, showing a helper's
// value as the "Actual:" of a predicate that never holds, and compare_failures.py checks
// that both builds give the same values (CTest runs it with TEST_TMPDIR set). The
// tests are defined in name order, the order in which the front end runs them too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace {

using ::testing::Truly;

const auto never = [](const auto&) { return false; };

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// What the test writes to the stream asked for, through iostreams, C stdio and a
// thread it starts, and nothing of the other stream.
TEST(Capture, Fails) {
    CaptureStdout();
    std::cout << "to cout, ";
    std::printf("to printf, ");
    std::fputs("to fputs\n", stdout);
    EXPECT_THAT(GetCapturedStdout(), Truly(never));
    CaptureStdout();
    CaptureStderr();
    std::cerr << "to cerr, ";
    std::cout << "to cout";
    std::fprintf(stderr, "to fprintf");
    const std::string err = GetCapturedStderr();
    const std::string out = GetCapturedStdout();
    EXPECT_THAT(err, Truly(never));
    EXPECT_THAT(out, Truly(never));
    CaptureStdout();
    std::thread([] { std::cout << "from a thread"; }).join();
    EXPECT_THAT(GetCapturedStdout(), Truly(never));
    CaptureStdout();
    EXPECT_THAT(GetCapturedStdout(), Truly(never));
}

// Two tests that may run at once: each collects only what it writes itself.
void write_and_collect(char c) {
    CaptureStdout();
    for (int i = 0; i < 2000; ++i) {
        std::cout << c;
        if (i % 100 == 0) {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(GetCapturedStdout(), std::string(2000, c));
}

TEST(CaptureApart, First) {
    write_and_collect('a');
}

TEST(CaptureApart, Second) {
    write_and_collect('b');
}

TEST(Directories, Fails) {
    EXPECT_THAT(::testing::TempDir(), Truly(never));
#if defined(ZELK_GTEST_NONFATAL)
    // Not in GoogleTest 1.12: the folder of the data files, TEST_SRCDIR or the
    // program's own, always with its separator.
    const std::string sources = ::testing::SrcDir();
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources.back(), '/');
    const char* variable = std::getenv("TEST_SRCDIR");
    if (variable != nullptr && variable[0] != '\0') {
        EXPECT_EQ(sources, std::string(variable) + "/");
    } else {
        EXPECT_TRUE(std::filesystem::is_regular_file(sources + "gtest_helpers"));
    }
#endif
}

// GoogleTest writes some of its feature macros as expressions over others, which only
// an #if can read.
#if GTEST_HAS_STD_WSTRING
constexpr int has_std_wstring = 1;
#else
constexpr int has_std_wstring = 0;
#endif
#if GTEST_HAS_PTHREAD
constexpr int has_pthread = 1;
#else
constexpr int has_pthread = 0;
#endif
#if GTEST_IS_THREADSAFE
constexpr int is_threadsafe = 1;
#else
constexpr int is_threadsafe = 0;
#endif

TEST(Features, Fails) {
    EXPECT_THAT(GTEST_HAS_DEATH_TEST, Truly(never));
    EXPECT_THAT(GTEST_HAS_EXCEPTIONS, Truly(never));
    EXPECT_THAT(GTEST_HAS_RTTI, Truly(never));
    EXPECT_THAT(has_std_wstring, Truly(never));
    EXPECT_THAT(GTEST_HAS_TYPED_TEST, Truly(never));
    EXPECT_THAT(GTEST_HAS_TYPED_TEST_P, Truly(never));
    EXPECT_THAT(has_pthread, Truly(never));
    EXPECT_THAT(GTEST_HAS_SEH, Truly(never));
    EXPECT_THAT(is_threadsafe, Truly(never));
#if GTEST_OS_LINUX
    EXPECT_THAT(GTEST_OS_LINUX, Truly(never));
#endif
}

TEST(Flags, Fails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_THAT(GTEST_FLAG_GET(death_test_style), Truly(never));
    ::testing::GTEST_FLAG(repeat) = 1;
    EXPECT_THAT(::testing::GTEST_FLAG(repeat), Truly(never));
    EXPECT_THAT(GTEST_FLAG_GET(filter), Truly(never));
    EXPECT_THAT(GTEST_FLAG_GET(also_run_disabled_tests), Truly(never));
}

} // namespace
