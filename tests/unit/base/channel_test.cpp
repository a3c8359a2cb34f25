// The result channel: first-in first-out across ring growth and wrap-around, values
// moved (never copied), deadlines, many senders on their own threads, and batches.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "support/channel.hpp"

namespace {

using zelk::detail::Channel;
using zelk::detail::RingQueue;

// Exercises the ring queue alone on one thread, then the channel with several threads sending into
// it. In the threaded tests a sender tags its values with its own number and a rising counter, and
// the receiver keeps one expected counter per sender in `next`; this checks order within a sender
// and leaves the interleaving between senders open. Both receive loops count up to the number of
// values sent before joining the threads, and a last non-blocking receive then shows that nothing
// was delivered twice.
TEST(RingQueue, KeepsOrderAcrossGrowthAndWrapAround) {
    RingQueue<std::string> queue;
    std::vector<std::string> expected;
    std::vector<std::string> popped;
    int next = 0;
    // Interleave pushes and pops so the head moves round the ring before it has to
    // grow while wrapped; the sizes cross the first capacities (8, 16, 32).
    for (int round = 0; round < 40; ++round) {
        // Three pushes to one pop add two values a round. In the fourth round the size reaches 9
        // with three values already popped, so the first growth happens with a moved head; the
        // loop ends with 80 of 120 values still queued for the drain below.
        for (int i = 0; i < 3; ++i) {
            expected.push_back("value " + std::to_string(next));
            queue.push("value " + std::to_string(next++));
        }
        popped.push_back(queue.pop());
    }
    while (!queue.empty()) {
        popped.push_back(queue.pop());
    }
    EXPECT_EQ(popped, expected);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(RingQueue, MovesOnlyValues) {
    RingQueue<std::unique_ptr<int>> queue;
    for (int i = 0; i < 20; ++i) {
        // A unique_ptr cannot be copied, so push, growth and pop must move for this to compile.
        queue.push(std::make_unique<int>(i));
    }
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<int> value = queue.pop();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, i);
    }
    EXPECT_TRUE(queue.empty());
}

TEST(ChannelTest, ReceiveWaysAndClose) {
    Channel<int> channel;
    auto sender = channel.sender();
    EXPECT_EQ(test_support::try_receive(channel), std::nullopt);
    const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    EXPECT_EQ(channel.recv_until(soon), std::nullopt);

    EXPECT_TRUE(sender.send(1));
    EXPECT_TRUE(sender.send(2));
    EXPECT_TRUE(sender.send(3));
    EXPECT_EQ(channel.recv(), 1);
    EXPECT_EQ(test_support::try_receive(channel), 2);
    // A deadline of now still hands over a value that is already queued.
    EXPECT_EQ(channel.recv_until(std::chrono::steady_clock::now()), 3);

    channel.close();
    // A send after the close reports false and drops the 4, as the empty receive that follows
    // shows.
    EXPECT_FALSE(sender.send(4));
    EXPECT_EQ(test_support::try_receive(channel), std::nullopt);
}

TEST(ChannelTest, EveryValueFromManySendersArrivesOnceInEachSendersOrder) {
    constexpr int senders = 8;
    constexpr int per_sender = 500;
    Channel<std::pair<int, int>> channel;
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([s, sender = channel.sender()] {
            for (int i = 0; i < per_sender; ++i) {
                ASSERT_TRUE(sender.send({s, i}));
            }
        });
    }
    std::vector<int> next(senders, 0);
    for (int received = 0; received < senders * per_sender; ++received) {
        auto [s, i] = channel.recv();
        ASSERT_EQ(i, next[s]) << "sender " << s;
        ++next[s];
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(test_support::try_receive(channel), std::nullopt);
    EXPECT_EQ(next, std::vector<int>(senders, per_sender));
}

TEST(ChannelTest, BatchesTakeEveryQueuedValueInOrderWhileSendersGoOn) {
    constexpr int senders = 4;
    constexpr int per_sender = 2000;
    Channel<std::pair<int, std::string>> channel;
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([s, sender = channel.sender()] {
            for (int i = 0; i < per_sender; ++i) {
                // Text beyond the short-string room: a value that moves its heap block.
                ASSERT_TRUE(sender.send({s, std::to_string(i) + std::string(40, 'x')}));
            }
        });
    }
    RingQueue<std::pair<int, std::string>> batch;
    std::vector<int> next(senders, 0);
    int received = 0;
    while (received < senders * per_sender) {
        // The batch is empty whenever this runs, so a result of zero means there is nothing to
        // check yet, and the blocking receive avoids spinning.
        if (channel.try_recv_all(batch) == 0) {
            batch.push(channel.recv()); // nothing queued: wait for the next one
        }
        for (; !batch.empty(); batch.drop_front()) {
            // Both names refer into the queue's front slot, so drop_front must wait until the body
            // is done with them.
            auto& [s, text] = batch.front();
            ASSERT_EQ(text, std::to_string(next[s]) + std::string(40, 'x')) << "sender " << s;
            ++next[s];
            ++received;
        }
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(channel.try_recv_all(batch), 0u);
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(next, std::vector<int>(senders, per_sender));
}

} // namespace
