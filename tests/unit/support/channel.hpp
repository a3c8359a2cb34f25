#pragma once
// Receiving from the harness's result channel without waiting, as tests do to see
// what has been sent so far.

#include <chrono>
#include <optional>

#include "base/channel.hpp"

namespace test_support {

/// A value already queued on the channel; nothing when none is. A deadline that has
/// passed when the wait starts makes recv_until look at the queue once.
template <class T>
std::optional<T> try_receive(zelk::detail::Channel<T>& channel) {
    return channel.recv_until(std::chrono::steady_clock::now());
}

} // namespace test_support
