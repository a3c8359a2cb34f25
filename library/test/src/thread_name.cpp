/*
 * Remembers a name per thread, which lookups return before falling back to "main" or a
 * placeholder.
 */
#include "thread_name.hpp"

#include <thread>

#include "platform/thread.hpp"

namespace test {

namespace {
thread_local std::string tls_name;
thread_local bool tls_named = false;
// Static initialisation runs on the main thread.
const std::thread::id main_thread_id = std::this_thread::get_id();
} // namespace

std::string_view current_thread_name() {
    if (tls_named) {
        // This view dangles once the thread sets another name or exits.
        return tls_name;
    }
    if (std::this_thread::get_id() == main_thread_id) {
        return "main";
    }
    return "<unnamed>";
}

void set_current_thread_name(std::string name) {
    // Runs before the move below, which leaves `name` unspecified.
    platform::set_current_thread_name(name);
    tls_name = std::move(name);
    tls_named = true;
}

} // namespace test
