// A suite whose second test ends the process with a signal (or, with ZELK_REPORT_HANG
// set, hangs until the process is stopped) while the first has passed and the third is
// yet to run (one test at a time, in the order they are defined): GoogleTest's reports
// must still be whole documents. check_crash_reports.py runs it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

TEST(Crash, Passes) {
    EXPECT_EQ(1 + 1, 2);
}

// With ZELK_REPORT_HANG set to a path it creates that file and hangs instead, until
// the process is stopped.
TEST(Crash, Segfaults) {
    if (const char* started = std::getenv("ZELK_REPORT_HANG")) {
        std::ofstream(started) << "started\n";
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    std::raise(SIGSEGV);
}

TEST(Crash, Unreached) {
    EXPECT_TRUE(true);
}
