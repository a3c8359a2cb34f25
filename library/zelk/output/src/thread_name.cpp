#include "output/thread_name.hpp"

#include <thread>

#include "platform/thread.hpp"

namespace zelk::detail {

namespace {
// A pointer, not a std::string: with mingw-w64 the storage of a thread_local with a
// destructor can be released before that destructor runs at thread exit.
thread_local std::string* tls_name = nullptr;
// Static initialisation runs on the main thread.
const std::thread::id main_thread_id = std::this_thread::get_id();
} // namespace

std::string_view current_thread_name() {
    if (tls_name != nullptr) {
        return *tls_name;
    }
    if (std::this_thread::get_id() == main_thread_id) {
        return "main";
    }
    return "<unnamed>";
}

void set_current_thread_name(std::string name) {
    platform::set_current_thread_name(name);
    if (tls_name == nullptr) {
        tls_name = new std::string(std::move(name));
    } else {
        *tls_name = std::move(name);
    }
}

void set_current_thread_display_name(std::string_view name) {
    if (tls_name == nullptr) {
        tls_name = new std::string(name);
    } else {
        tls_name->assign(name);
    }
}

void forget_current_thread_name() {
    delete tls_name;
    tls_name = nullptr;
}

} // namespace zelk::detail
