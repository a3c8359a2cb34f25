#pragma once
/// A multi-producer, single-consumer channel over a mutex and a condition variable:
/// blocking receive, receive with a deadline and receiving what is queued without
/// waiting, one value or all of them; no polling.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/check.hpp"

namespace zelk::detail {

template <class T>
class Channel;

/// A first-in, first-out queue in a ring of reused slots. Once the ring has grown to
/// the most values ever queued at once, a steady flow of values allocates nothing: a
/// node-based queue would allocate on the sending thread and free on the receiving
/// thread for every value.
template <class T>
class RingQueue {
public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

    void push(T&& value) {
        if (count_ == slots_.size()) {
            grow();
        }
        slots_[(head_ + count_) % slots_.size()].emplace(std::move(value));
        ++count_;
    }

    /// The oldest value; the queue must not be empty.
    T pop() {
        T value = std::move(front());
        drop_front();
        return value;
    }

    /// The oldest value, in place; the queue must not be empty.
    T& front() { return *slots_[head_]; }

    /// Removes the oldest value; the queue must not be empty.
    void drop_front() {
        slots_[head_].reset();
        head_ = (head_ + 1) % slots_.size();
        --count_;
    }

    /// Exchanges the contents (values and slots) of two queues; nothing is moved.
    void swap(RingQueue& other) noexcept {
        slots_.swap(other.slots_);
        std::swap(head_, other.head_);
        std::swap(count_, other.count_);
    }

private:
    void grow() {
        std::vector<std::optional<T>> bigger(std::max<std::size_t>(8, slots_.size() * 2));
        for (std::size_t i = 0; i < count_; ++i) {
            bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        }
        slots_ = std::move(bigger);
        head_ = 0;
    }

    std::vector<std::optional<T>> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    RingQueue<T> queue;
    bool receiver_alive = true;
};
/// A sending end; copies share the channel.
template <class T>
class Sender {
public:
    /// Queues the value; false when the receiving end is gone (the value is dropped).
    bool send(T&& value) const {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) {
                return false;
            }
            state_->queue.push(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }

private:
    friend class Channel<T>;
    explicit Sender(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<ChannelState<T>> state_;
};

/// The channel itself is the receiving end.
template <class T>
class Channel {
public:
    Channel() : state_(std::make_shared<ChannelState<T>>()) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel() { close(); }

    Sender<T> sender() const { return Sender<T>(state_); }

    /// Blocks until a value arrives.
    T recv() {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty(); });
        return state_->queue.pop();
    }

    /// The oldest value when one is queued; never waits.
    std::optional<T> try_recv() {
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) {
            return std::nullopt;
        }
        return state_->queue.pop();
    }

    /// Takes every queued value, oldest first, into `out`, which must be empty, under
    /// one lock; never waits. The two rings change places, so no value is moved and the
    /// senders go on filling the slots `out` had. Returns how many were taken.
    std::size_t try_recv_all(RingQueue<T>& out) {
        ZELK_INTERNAL_CHECK(out.empty());
        std::lock_guard lock(state_->mutex);
        out.swap(state_->queue);
        return out.size();
    }

    /// Waits for a value until the deadline; nothing when it passes first.
    template <class Clock, class Duration>
    std::optional<T> recv_until(std::chrono::time_point<Clock, Duration> deadline) {
        std::unique_lock lock(state_->mutex);
        if (!state_->ready.wait_until(lock, deadline, [&] { return !state_->queue.empty(); })) {
            return std::nullopt;
        }
        return state_->queue.pop();
    }

    /// Closes the receiving end: later sends fail.
    void close() {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
    }

private:
    std::shared_ptr<ChannelState<T>> state_;
};

} // namespace zelk::detail
