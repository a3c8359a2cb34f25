// Output capture across threads started through zelk::thread, and failures that
// end such a thread.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "output/capture.hpp"
#include "support/raised.hpp"
#include "zelk/panic.hpp"
#include "zelk/print.hpp"
#include "zelk/thread.hpp"
#include "zelk/thread_capture.hpp"

namespace {

using test_support::CaptureScope;

TEST(Capture, StandardStreamsAndPrintHelpersGoToTheInstalledBuffer) {
    CaptureScope scope;
    std::cout << "out " << 1 << '\n';
    std::cerr << "err\n";
    zelk::print("p");
    zelk::eprintln("e");
    EXPECT_EQ(scope.text(), "out 1\nerr\npe\n");
}

TEST(Capture, OneStreamCollectedApartFromTheTestsOtherOutput) {
    CaptureScope scope;
    std::cout << "before ";
    zelk::detail::begin_stream_capture(true);
    std::cout << "out";
    zelk::print(" print");
    std::cerr << "err ";
    zelk::detail::begin_stream_capture(false);
    zelk::eprint("apart");
    EXPECT_EQ(zelk::detail::end_stream_capture(false), "apart");
    EXPECT_EQ(zelk::detail::end_stream_capture(true), "out print");
    // Ended: nothing more is collected, and an end without a beginning gives nothing.
    std::cout << "after";
    EXPECT_EQ(zelk::detail::end_stream_capture(true), "");
    EXPECT_EQ(scope.text(), "before err after");
}

TEST(Capture, OneStreamCollectedOnAThreadWithoutCapture) {
    ASSERT_EQ(zelk::detail::current_capture(), nullptr);
    zelk::detail::begin_stream_capture(true);
    zelk::print("collected");
    EXPECT_EQ(zelk::detail::end_stream_capture(true), "collected");
    // The capture installed for the while is gone again.
    EXPECT_EQ(zelk::detail::current_capture(), nullptr);
}

TEST(Capture, ThreadsInheritTheCaptureWhileTheHookIsOn) {
    CaptureScope scope(/*thread_start_hook=*/true);
    zelk::detail::CaptureHandle seen_by_child;
    zelk::detail::CaptureHandle seen_by_grandchild;
    zelk::thread child([&] {
        seen_by_child = zelk::detail::current_capture();
        std::cout << "child\n" << std::flush;
        zelk::thread grandchild([&] {
            seen_by_grandchild = zelk::detail::current_capture();
            zelk::println("grandchild");
        });
        grandchild.join();
    });
    child.join();
    EXPECT_EQ(seen_by_child, scope.buffer());
    EXPECT_EQ(seen_by_grandchild, scope.buffer());
    EXPECT_EQ(scope.text(), "child\ngrandchild\n");
}

TEST(Capture, ThreadsDoNotInheritWhileTheHookIsOff) {
    CaptureScope scope(/*thread_start_hook=*/false);
    bool child_had_capture = true;
    zelk::thread child([&] { child_had_capture = zelk::detail::current_capture() != nullptr; });
    child.join();
    EXPECT_FALSE(child_had_capture);
}

TEST(Capture, ThreadsCreatedBeforeTheHookDoNotPickItUpLater) {
    // The capture is looked up when the thread is created, not when it runs.
    zelk::detail::CaptureHandle seen;
    {
        CaptureScope scope(/*thread_start_hook=*/false);
        zelk::thread child([&] { seen = zelk::detail::current_capture(); });
        zelk::detail::set_thread_start_hook(true);
        child.join();
    }
    EXPECT_EQ(seen, nullptr);
}

TEST(Capture, LentHandleCapturesWithoutAReferenceOfTheThreadAndStaysWithItsLender) {
    const zelk::detail::CaptureHandle before = zelk::detail::set_current_capture(nullptr);
    zelk::detail::set_thread_start_hook(true);
    zelk::detail::CaptureHandle lent = std::make_shared<zelk::detail::CaptureBuffer>();
    zelk::detail::lend_current_capture(&lent);
    EXPECT_EQ(lent.use_count(), 1); // the thread counts no reference of its own
    EXPECT_EQ(zelk::detail::current_capture(), lent);
    std::cout << "lender ";
    zelk::thread child([] { zelk::print("child "); });
    child.join();

    // Replacing it installs a handle of the thread's own; the lender's is left as it was.
    auto other = std::make_shared<zelk::detail::CaptureBuffer>();
    const zelk::detail::CaptureHandle replaced = zelk::detail::set_current_capture(other);
    std::cout << "other";
    EXPECT_EQ(replaced, lent);
    EXPECT_EQ(other.use_count(), 2);
    zelk::detail::lend_current_capture(&lent);
    EXPECT_EQ(other.use_count(), 1); // the thread's own handle was freed
    zelk::print("again");
    zelk::detail::lend_current_capture(nullptr);
    EXPECT_EQ(zelk::detail::current_capture(), nullptr);

    zelk::detail::set_thread_start_hook(false);
    zelk::detail::set_current_capture(before);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent->copy(), "lender child again");
    EXPECT_EQ(other->copy(), "other");
}

TEST(ThreadFailure, JoinRaisesTheFailureAgain) {
    CaptureScope scope(/*thread_start_hook=*/true);
    zelk::thread child([] { zelk::panic("child failed"); });
    bool raised = false;
    try {
        child.join();
    } catch (const zelk::Panic& p) {
        raised = true;
        EXPECT_EQ(p.payload().kind(), zelk::PanicPayload::Kind::OwnedText);
        EXPECT_EQ(p.payload().text(), "child failed");
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(child.joinable());
    // The report went to the inherited capture, naming the unnamed thread.
    const std::string captured = scope.text();
    EXPECT_EQ(captured.rfind("\nthread '<unnamed>' (", 0), 0u) << captured;
    EXPECT_TRUE(captured.ends_with(":\nchild failed\n")) << captured;
}

TEST(ThreadFailure, JoinRaisesOtherExceptionsAgain) {
    CaptureScope scope(/*thread_start_hook=*/true);
    zelk::thread child([] { throw std::runtime_error("io broke"); });
    EXPECT_THROW(
        {
            try {
                child.join();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "io broke");
                throw;
            }
        },
        std::runtime_error);
    // A thread that ends normally joins quietly.
    zelk::thread quiet([] {});
    EXPECT_NO_THROW(quiet.join());
}

} // namespace
