#pragma once
/// The feature macros suites test with `#if`, each saying what the front end offers on
/// the platform being built for, as GoogleTest's own do: the operating system
/// (GTEST_OS_*, defined only where true), the language features of the build, and the
/// front end's facilities; and the capture of standard output and error GoogleTest
/// declares with them.

#if defined(_WIN32)
#define GTEST_OS_WINDOWS 1
#define GTEST_OS_WINDOWS_DESKTOP 1
#if defined(__MINGW32__) || defined(__MINGW64__)
#define GTEST_OS_WINDOWS_MINGW 1
#endif
#elif defined(__APPLE__)
#define GTEST_OS_MAC 1
#elif defined(__CYGWIN__)
#define GTEST_OS_CYGWIN 1
#elif defined(__FreeBSD__)
#define GTEST_OS_FREEBSD 1
#elif defined(__linux__)
#define GTEST_OS_LINUX 1
#if defined(__ANDROID__)
#define GTEST_OS_LINUX_ANDROID 1
#endif
#endif

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
#define GTEST_HAS_EXCEPTIONS 1
#else
#define GTEST_HAS_EXCEPTIONS 0
#endif

#if defined(__GXX_RTTI) || defined(_CPPRTTI)
#define GTEST_HAS_RTTI 1
#else
#define GTEST_HAS_RTTI 0
#endif

#if defined(_WIN32)
#define GTEST_HAS_PTHREAD 0
#else
#define GTEST_HAS_PTHREAD 1
#endif

// Structured exception handling is MSVC's; the front end does not catch it.
#define GTEST_HAS_SEH 0
#define GTEST_HAS_STD_WSTRING 1
#define GTEST_HAS_TYPED_TEST 1
#define GTEST_HAS_TYPED_TEST_P 1
#define GTEST_HAS_FILE_SYSTEM 1
#define GTEST_HAS_ABSL 0
#define GTEST_LANG_CXX11 1
// Checks and reports may be used from any thread.
#define GTEST_IS_THREADSAFE 1
// testing::internal::CaptureStdout and the rest (below).
#define GTEST_HAS_STREAM_REDIRECTION 1

#include <string>

namespace testing::internal {

/// Collects what the test writes to standard output (its own thread and the threads
/// it starts, while other tests run) until GetCapturedStdout, which returns it; the
/// bytes are not part of the test's output then.
void CaptureStdout();
std::string GetCapturedStdout();
/// The same for standard error.
void CaptureStderr();
std::string GetCapturedStderr();

} // namespace testing::internal
