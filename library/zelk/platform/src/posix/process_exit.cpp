#include "platform/process_exit.hpp"

#include <cstdlib>
#include <pthread.h>

namespace zelk::detail::platform {

namespace {

ProcessExitHook exit_hook = nullptr;
ProcessExitHook quick_exit_hook = nullptr;
bool forked_child = false;

#if defined(__GLIBC__)
void call_exit_hook(int status, void*) {
    if (exit_hook != nullptr) {
        exit_hook(status);
    }
}
#else
void call_exit_hook() {
    if (exit_hook != nullptr) {
        exit_hook(std::nullopt);
    }
}
#endif

void call_quick_exit_hook() {
    if (quick_exit_hook != nullptr) {
        quick_exit_hook(std::nullopt);
    }
}

/// A child that a test forked is not the run: its exit is its own business (the test
/// that forked it judges its status), so the hooks are off in it.
void forget_hooks_in_forked_child() {
    exit_hook = nullptr;
    quick_exit_hook = nullptr;
    forked_child = true;
}

} // namespace

void on_process_exit(ProcessExitHook hook) {
    exit_hook = hook;
    quick_exit_hook = hook;
    (void)::pthread_atfork(nullptr, nullptr, &forget_hooks_in_forked_child);
    // Each registration runs once: a second thread calling exit while the first is
    // still in the hook goes on with the handlers left. Several registrations give
    // that many threads ending the process at once the hook each.
    for (int i = 0; i < kExitHookRegistrations; ++i) {
#if defined(__GLIBC__)
        // glibc's on_exit passes the status on; atexit does not.
        (void)::on_exit(&call_exit_hook, nullptr);
#else
        (void)std::atexit(&call_exit_hook);
#endif
        (void)std::at_quick_exit(&call_quick_exit_hook);
    }
}

bool in_forked_child() {
    return forked_child;
}

} // namespace zelk::detail::platform
