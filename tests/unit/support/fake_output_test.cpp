// The fake output stream the other tests build on: what it keeps, counts and logs,
// and each way it can be told to fail.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fake_output.hpp"

namespace {

using test_support::FakeOutput;
using zelk::detail::IoError;
using zelk::detail::IoErrorKind;

// note() adds to the log alone, so its entry sits between the calls in the expected list while the
// write count stays at 2 and the flush count at 1.
TEST(FakeOutput, KeepsBytesCountsCallsAndLogsThemInOrder) {
    FakeOutput out;
    ASSERT_TRUE(out.write_all("ab"));
    ASSERT_TRUE(out.flush());
    out.note("attr:7");
    ASSERT_TRUE(out.write_all("c"));
    EXPECT_EQ(out.bytes(), "abc");
    EXPECT_EQ(out.write_calls(), 2U);
    EXPECT_EQ(out.flush_calls(), 1U);
    EXPECT_EQ(out.events(), (std::vector<std::string>{"write:ab", "flush", "attr:7", "write:c"}));
}

TEST(FakeOutput, FailsAsItIsTold) {
    const IoError full = IoError::from_os(28, "No space left on device", IoErrorKind::StorageFull);
    struct Case {
        const char* title;
        std::function<void(FakeOutput&)> setup;
        // Which of the four writes "ab", "cd", "ef", "gh" fail, and the bytes kept.
        std::vector<bool> failed;
        const char* kept;
    };
    // Calls are counted from 0, so write 1 is "cd" and write 2 is "ef". With a limit of 3, "cd"
    // finds room for one byte: "c" is kept, the call still fails, and later writes find no room.
    // With a limit of 4, "cd" fits exactly and passes, so the first failure is "ef", which keeps
    // nothing.
    const Case cases[] = {
        {"one call",
         [&](FakeOutput& o) { o.fail_write_call(1, full); },
         {false, true, false, false},
         "abefgh"},
        {"from a call on",
         [&](FakeOutput& o) { o.fail_writes_from(2, full); },
         {false, false, true, true},
         "abcd"},
        {"after a byte count, keeping what fits",
         [&](FakeOutput& o) { o.fail_after_bytes(3, full); },
         {false, true, true, true},
         "abc"},
        {"after a byte count on a call boundary",
         [&](FakeOutput& o) { o.fail_after_bytes(4, full); },
         {false, false, true, true},
         "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FakeOutput out;
        c.setup(out);
        const char* pieces[] = {"ab", "cd", "ef", "gh"};
        for (std::size_t i = 0; i < 4; ++i) {
            auto status = out.write_all(pieces[i]);
            ASSERT_EQ(!status, c.failed[i]) << "write " << i;
            if (!status) {
                EXPECT_EQ(status.error().kind, IoErrorKind::StorageFull);
                EXPECT_EQ(status.error().os_code, 28);
            }
        }
        EXPECT_EQ(out.bytes(), c.kept);
        // The counter goes up before a failure is decided, so refused writes count as well.
        EXPECT_EQ(out.write_calls(), 4U);
    }
}

TEST(FakeOutput, FlushesFailUntilToldOtherwise) {
    FakeOutput out;
    out.fail_flushes();
    auto failed = out.flush();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, IoErrorKind::BrokenPipe);
    out.flush_normally();
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(out.flush_calls(), 2U);
    // The log entry is made before the flush error is looked at, so a failed flush reads the same
    // here as one that succeeded.
    EXPECT_EQ(out.events(), (std::vector<std::string>{"flush", "flush"}));
}

TEST(FakeOutput, CountsTheBytesTakenSinceTheLastFlushThatSucceeded) {
    FakeOutput out;
    EXPECT_EQ(out.unflushed_bytes(), 0U);
    ASSERT_TRUE(out.write_all("abc"));
    ASSERT_TRUE(out.write_all("de"));
    EXPECT_EQ(out.unflushed_bytes(), 5U);
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(out.unflushed_bytes(), 0U);
    ASSERT_TRUE(out.write_all("f"));
    EXPECT_EQ(out.unflushed_bytes(), 1U);

    // A failed flush leaves the bytes unflushed; a failed write adds only what it kept.
    out.fail_flushes();
    ASSERT_FALSE(out.flush());
    EXPECT_EQ(out.unflushed_bytes(), 1U);
    out.flush_normally();
    // The limit covers the bytes taken since the stream was made, not from here on: "abcdef"
    // already uses 6 of the 8, so "ghij" leaves "gh" behind and the unflushed count goes from 1 to
    // 3.
    out.fail_after_bytes(8);
    ASSERT_FALSE(out.write_all("ghij"));
    EXPECT_EQ(out.bytes(), "abcdefgh");
    EXPECT_EQ(out.unflushed_bytes(), 3U);
    ASSERT_FALSE(out.write_all("k"));
    EXPECT_EQ(out.unflushed_bytes(), 3U);
    // The byte limit acts on writes only, so this flush succeeds and clears the count.
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(out.unflushed_bytes(), 0U);
}

} // namespace
