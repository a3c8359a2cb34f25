#pragma once
/// The per-thread place of a shared handle (a test's capture buffer, its record of
/// non-fatal failures): either a handle of the thread's own on the heap, or one lent by
/// a caller that keeps it alive while it is installed, so that a runner installing one
/// per test allocates nothing and counts no reference.

#include <memory>
#include <utility>

namespace zelk::detail {

/// Meant as a thread_local: trivially destructible (with mingw-w64 the storage of a
/// thread_local with a destructor can be released before that destructor runs at thread
/// exit), so a handle of the thread's own is freed by set(nullptr) or release().
template <class T>
struct ThreadHandle {
    std::shared_ptr<T>* handle = nullptr;
    /// Whether `handle` is a lender's, not the thread's own.
    bool lent = false;

    T* get() const { return handle != nullptr ? handle->get() : nullptr; }
    std::shared_ptr<T> copy() const { return handle != nullptr ? *handle : nullptr; }

    /// Takes the handle off the thread: the thread's own is moved out and freed, a lent
    /// one copied and left with its lender.
    std::shared_ptr<T> release() {
        if (handle == nullptr) {
            return nullptr;
        }
        std::shared_ptr<T> previous;
        if (lent) {
            previous = *handle;
        } else {
            previous = std::move(*handle);
            delete handle;
        }
        handle = nullptr;
        lent = false;
        return previous;
    }

    /// Installs `value` as the thread's own (null removes it); returns the previous one.
    std::shared_ptr<T> set(std::shared_ptr<T> value) {
        if (handle != nullptr && !lent && value) {
            return std::exchange(*handle, std::move(value)); // the holder used again
        }
        std::shared_ptr<T> previous = release();
        if (value) {
            handle = new std::shared_ptr<T>(std::move(value));
        }
        return previous;
    }

    /// Installs the caller's `*value`, which stays alive and unchanged until it is
    /// replaced or removed (null, or a null handle, removes it).
    void lend(std::shared_ptr<T>* value) {
        (void)release();
        if (value != nullptr && *value) {
            handle = value;
            lent = true;
        }
    }
};

} // namespace zelk::detail
