#pragma once
/// A multi-producer, single-consumer channel over a mutex and a condition variable:
/// blocking receive and receive with a deadline; no polling.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace test {

template <class T>
class Channel;

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    bool receiver_alive = true;
};
} // namespace detail

/// A sending end; copies share the channel.
template <class T>
class Sender {
public:
    /// Queues the value; false when the receiving end is gone (the value is dropped).
    bool send(T value) const {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) {
                return false;
            }
            state_->queue.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }

private:
    friend class Channel<T>;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ChannelState<T>> state_;
};

/// The channel itself is the receiving end.
template <class T>
class Channel {
public:
    Channel() : state_(std::make_shared<detail::ChannelState<T>>()) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel() { close(); }

    Sender<T> sender() const { return Sender<T>(state_); }

    /// Blocks until a value arrives.
    T recv() {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty(); });
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

    /// Waits for a value until the deadline; nothing when it passes first.
    template <class Clock, class Duration>
    std::optional<T> recv_until(std::chrono::time_point<Clock, Duration> deadline) {
        std::unique_lock lock(state_->mutex);
        if (!state_->ready.wait_until(lock, deadline, [&] { return !state_->queue.empty(); })) {
            return std::nullopt;
        }
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

    /// Receives a value that is already queued, without waiting.
    std::optional<T> try_recv() {
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) {
            return std::nullopt;
        }
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

    /// Closes the receiving end: later sends fail.
    void close() {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
    }

private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

} // namespace test
