// Output that bypasses iostreams: the C standard streams, and threads started with
// std::thread, std::jthread, std::async and pthread_create, which take on their
// creator's capture like zelk::thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <future>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "output/capture.hpp"
#include "support/raised.hpp"

namespace {

using test_support::CaptureScope;
using zelk::detail::CaptureHandle;

/// Puts the dispatching C streams in place for one test and gives the originals back.
/// vprintf from a function of the program, as a logging helper would call it.
[[gnu::format(printf, 1, 2)]] void print_through_vprintf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

class StdioCaptureScope {
public:
    StdioCaptureScope() { zelk::detail::install_stdio_capture(); }
    StdioCaptureScope(const StdioCaptureScope&) = delete;
    StdioCaptureScope& operator=(const StdioCaptureScope&) = delete;
    ~StdioCaptureScope() { zelk::detail::remove_stdio_capture(); }
};

#if defined(__GLIBC__) || defined(__MINGW32__)

#if defined(__GLIBC__)
// The dispatching streams stand in for stdout and stderr while installed; removing
// them leaves them in place (a thread that outlived a run may still be using them), and
// from then on what they are given goes straight to the descriptor, unbuffered, as if
// they were not there.
TEST(StdioCapture, InstallPutsTheStreamsInPlaceAndRemoveMakesThemWriteThrough) {
    FILE* dispatch_out = nullptr;
    FILE* dispatch_err = nullptr;
    {
        StdioCaptureScope stdio;
        EXPECT_TRUE(zelk::detail::stdio_capture_installed());
        dispatch_out = stdout;
        dispatch_err = stderr;
        EXPECT_NE(stdout, stderr);
        EXPECT_EQ(::fileno(stdout), -1); // a stream of the harness's, not a file's
        EXPECT_EQ(::fileno(stderr), -1);
    }
    EXPECT_FALSE(zelk::detail::stdio_capture_installed());
    EXPECT_EQ(stdout, dispatch_out);
    EXPECT_EQ(stderr, dispatch_err);

    const int descriptors[] = {STDOUT_FILENO, STDERR_FILENO};
    for (const int fd : descriptors) {
        SCOPED_TRACE(fd);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        const int saved = ::dup(fd);
        ASSERT_GE(saved, 0);
        ASSERT_EQ(::dup2(::fileno(file), fd), fd);
        std::fputs("after the run, ", fd == STDOUT_FILENO ? stdout : stderr);
        std::fprintf(fd == STDOUT_FILENO ? stdout : stderr, "no flush needed");
        ::dup2(saved, fd);
        ::close(saved);
        std::rewind(file);
        char buffer[64] = {};
        const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        EXPECT_EQ(std::string(buffer, n), "after the run, no flush needed");
    }
}

#endif // __GLIBC__

// Whether the streams are in place may be asked on any thread while another installs
// or removes them (the failure hook removes them from whichever thread calls
// std::terminate): under ThreadSanitizer this shows a race if the flag is a plain read.
TEST(StdioCapture, InstalledMayBeAskedWhileAnotherThreadSwapsTheStreams) {
    std::atomic<bool> stop{false};
    std::atomic<long> answers{0};
    std::atomic<long> installed_seen{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                if (zelk::detail::stdio_capture_installed()) {
                    installed_seen.fetch_add(1);
                }
                answers.fetch_add(1);
            }
        });
    }
    // The streams change over and over while the readers are known to be asking.
    while (answers.load() == 0) {
        std::this_thread::yield();
    }
    const long before = answers.load();
    for (int round = 0; round < 200 || answers.load() < before + 1000; ++round) {
        zelk::detail::install_stdio_capture();
        EXPECT_TRUE(zelk::detail::stdio_capture_installed());
        zelk::detail::remove_stdio_capture();
        EXPECT_FALSE(zelk::detail::stdio_capture_installed());
    }
    stop.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_LE(installed_seen.load(), answers.load());
}

TEST(StdioCapture, EveryFunctionLandsInTheCaptureInProgramOrder) {
    StdioCaptureScope stdio;
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"printf", [] { std::printf("%d-%s\n", 42, "x"); }, "42-x\n"},
        {"puts", [] { std::puts("line"); }, "line\n"},
        {"putchar",
         [] {
             std::putchar('a');
             std::putchar('\n');
         },
         "a\n"},
        {"fprintf stdout", [] { std::fprintf(stdout, "o%c", '!'); }, "o!"},
        {"fwrite stdout", [] { std::fwrite("abc", 1, 3, stdout); }, "abc"},
        {"fputs stdout", [] { std::fputs("fp", stdout); }, "fp"},
        {"fputc stdout", [] { std::fputc('c', stdout); }, "c"},
        {"fprintf stderr", [] { std::fprintf(stderr, "e%d\n", 1); }, "e1\n"},
        {"fwrite stderr", [] { std::fwrite("ew", 1, 2, stderr); }, "ew"},
        {"fputs stderr", [] { std::fputs("es", stderr); }, "es"},
#if defined(__GLIBC__)
        // perror is not wrapped with mingw-w64 (docs/WINDOWS.md).
        {"perror",
         [] {
             errno = EINVAL;
             std::perror("p");
         },
         "p: Invalid argument\n"},
#endif
        {"vprintf through a helper", [] { print_through_vprintf("%s=%d\n", "v", 7); }, "v=7\n"},
        {"putc stdout", [] { std::putc('u', stdout); }, "u"},
        {"a long line", [] { std::printf("%s\n", std::string(5000, 'x').c_str()); }, nullptr},
        // Interleaved with iostreams byte for byte, with no flush in between.
        {"printf then cout then printf",
         [] {
             std::printf("a");
             std::cout << "b";
             std::printf("c");
             std::cerr << "d";
             std::fputs("e\n", stderr);
         },
         "abcde\n"},
    };
    for (const Case& c : cases) {
        CaptureScope scope;
        c.write();
        EXPECT_EQ(scope.text(),
                  c.expected != nullptr ? std::string(c.expected) : std::string(5000, 'x') + "\n")
            << c.what;
    }
}

TEST(StdioCapture, EachThreadWritesToItsOwnCapture) {
    StdioCaptureScope stdio;
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::string> captured(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &captured] {
            CaptureScope scope;
            for (int i = 0; i < kLines; ++i) {
                std::printf("%d:%d\n", t, i);
                std::cout << t << '.' << i << '\n';
            }
            captured[static_cast<std::size_t>(t)] = scope.text();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        std::string expected;
        for (int i = 0; i < kLines; ++i) {
            expected += std::to_string(t) + ":" + std::to_string(i) + "\n" + std::to_string(t) +
                        "." + std::to_string(i) + "\n";
        }
        EXPECT_EQ(captured[static_cast<std::size_t>(t)], expected) << "thread " << t;
    }
}

#endif // __GLIBC__ || __MINGW32__

#if defined(__linux__) || defined(__MINGW32__)

void* record_capture(void* out) {
    *static_cast<CaptureHandle*>(out) = zelk::detail::current_capture();
    std::cout << "raw\n";
    return nullptr;
}

/// The ways a test may start a thread; each runs `child` on a new thread and waits.
struct Starter {
    const char* what;
    std::function<void(CaptureHandle&)> start;
};

std::vector<Starter> starters() {
    return {
        {"std::thread",
         [](CaptureHandle& seen) { std::thread([&seen] { record_capture(&seen); }).join(); }},
        {"std::jthread",
         [](CaptureHandle& seen) { std::jthread([&seen] { record_capture(&seen); }); }},
        {"std::async",
         [](CaptureHandle& seen) {
             std::async(std::launch::async, [&seen] { record_capture(&seen); }).get();
         }},
        {"pthread_create",
         [](CaptureHandle& seen) {
             pthread_t thread{};
             ASSERT_EQ(pthread_create(&thread, nullptr, &record_capture, &seen), 0);
             pthread_join(thread, nullptr);
         }},
        {"std::thread started by a std::thread",
         [](CaptureHandle& seen) {
             std::thread([&seen] {
                 std::thread([&seen] { record_capture(&seen); }).join();
             }).join();
         }},
    };
}

TEST(ThreadStart, ThreadsInheritTheCaptureWhileTheHookIsOn) {
    for (const Starter& starter : starters()) {
        CaptureScope scope(/*thread_start_hook=*/true);
        CaptureHandle seen;
        starter.start(seen);
        EXPECT_EQ(seen, scope.buffer()) << starter.what;
        EXPECT_EQ(scope.text(), "raw\n") << starter.what;
        // The creator keeps its own capture.
        EXPECT_EQ(zelk::detail::current_capture(), scope.buffer()) << starter.what;
    }
}

TEST(ThreadStart, ThreadsDoNotInheritWhileTheHookIsOff) {
    for (const Starter& starter : starters()) {
        CaptureScope scope(/*thread_start_hook=*/false);
        CaptureHandle seen = std::make_shared<zelk::detail::CaptureBuffer>();
        // The child has no capture: what it prints reaches the console, so keep it quiet.
        auto* const saved = std::cout.rdbuf(nullptr);
        starter.start(seen);
        std::cout.rdbuf(saved);
        std::cout.clear();
        EXPECT_EQ(seen, nullptr) << starter.what;
        EXPECT_EQ(scope.text(), "") << starter.what;
    }
}

TEST(ThreadStart, AThreadWithoutCaptureStartsThreadsWithout) {
    zelk::detail::set_thread_start_hook(true);
    CaptureHandle seen = std::make_shared<zelk::detail::CaptureBuffer>();
    std::thread([&seen] { seen = zelk::detail::current_capture(); }).join();
    zelk::detail::set_thread_start_hook(false);
    EXPECT_EQ(seen, nullptr);
}

#if defined(__linux__)
// pthread_exit unwinds the thread's stack on Linux; winpthreads ends the thread
// without running the destructors on it.
TEST(ThreadStart, TheInheritedCaptureIsRemovedWhenTheThreadEnds) {
    CaptureScope scope(/*thread_start_hook=*/true);
    std::thread([] {}).join();
    pthread_t thread{};
    ASSERT_EQ(pthread_create(
                  &thread, nullptr, [](void*) -> void* { pthread_exit(nullptr); }, nullptr),
              0);
    pthread_join(thread, nullptr);
    // Once the children are gone only the scope and this thread's installed capture
    // hold the buffer.
    EXPECT_EQ(scope.buffer().use_count(), 2);
}

#endif // __linux__

#endif // __linux__ || __MINGW32__

} // namespace
