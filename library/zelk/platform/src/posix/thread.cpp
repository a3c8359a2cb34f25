#include "platform/thread.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#elif defined(__FreeBSD__)
#include <pthread_np.h>
#elif !defined(__APPLE__)
#include <atomic>
#endif

namespace zelk::detail::platform {

Expected<NativeHandle, SpawnFailure> create_thread(std::size_t stack_size, ThreadEntry entry,
                                                   void* argument) {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) {
        return SpawnFailure{rc == EAGAIN, rc, std::strerror(rc)};
    }
    rc = pthread_attr_setstacksize(&attr, usable_stack_size(stack_size));
    if (rc != 0) {
        pthread_attr_destroy(&attr);
        return SpawnFailure{false, rc, std::strerror(rc)};
    }
    struct Start {
        ThreadEntry entry;
        void* argument;
    };
    pthread_t thread{};
    // The entry point signature differs from pthread's, so go through a trampoline
    // that owns a small heap block with the real entry and argument.
    auto* start = new Start{entry, argument};
    rc = pthread_create(
        &thread, &attr,
        [](void* raw) -> void* {
            Start s = *static_cast<Start*>(raw);
            delete static_cast<Start*>(raw);
            s.entry(s.argument);
            return nullptr;
        },
        start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return SpawnFailure{rc == EAGAIN, rc,
                            std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) +
                                ")"};
    }
    return NativeHandle{thread};
}

void join_thread(NativeHandle handle) {
    pthread_join(handle.value, nullptr);
}

void detach_thread(NativeHandle handle) {
    pthread_detach(handle.value);
}

void set_current_thread_name(std::string_view name) {
#if defined(__linux__)
    // Linux keeps at most 15 bytes; the full name lives in the harness's thread-local.
    char buffer[16] = {};
    std::size_t n = name.size() < 15 ? name.size() : 15;
    std::memcpy(buffer, name.data(), n);
    pthread_setname_np(pthread_self(), buffer);
#else
    (void)name;
#endif
}

std::uint64_t current_thread_id() {
#if defined(__linux__)
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
#elif defined(__APPLE__)
    std::uint64_t id = 0;
    pthread_threadid_np(nullptr, &id);
    return id;
#elif defined(__FreeBSD__)
    return static_cast<std::uint64_t>(pthread_getthreadid_np());
#else
    // No portable way to ask: each thread takes the next number the first time it asks.
    static std::atomic<std::uint64_t> next_id{1};
    thread_local const std::uint64_t id = next_id.fetch_add(1, std::memory_order_relaxed);
    return id;
#endif
}

std::size_t minimum_stack_size() {
    // Fixed for the life of the process; asked once, since every test thread needs it.
    static const std::size_t minimum = [] {
#ifdef PTHREAD_STACK_MIN
        long min = static_cast<long>(PTHREAD_STACK_MIN);
#else
        long min = 16384;
#endif
        long dynamic = ::sysconf(_SC_THREAD_STACK_MIN);
        if (dynamic > min) {
            min = dynamic;
        }
        return static_cast<std::size_t>(min);
    }();
    return minimum;
}

std::size_t usable_stack_size(std::size_t requested) {
    static const std::size_t page_size = [] {
        long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    std::size_t size = requested < minimum_stack_size() ? minimum_stack_size() : requested;
    std::size_t p = page_size;
    if (size % p != 0) {
        std::size_t rounded = (size / p + 1) * p;
        size = rounded < size ? size - size % p : rounded; // never wrap around
    }
    return size;
}

} // namespace zelk::detail::platform
