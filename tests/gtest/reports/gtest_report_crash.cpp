// A suite whose second test ends the process with a signal while the first has passed
// and the third is yet to run (one test at a time, in the order of their names): GoogleTest's
// reports must still be whole documents. check_crash_reports.py runs it.

#include <gtest/gtest.h>

#include <csignal>

TEST(Crash, Passes) {
    EXPECT_EQ(1 + 1, 2);
}

TEST(Crash, Segfaults) {
    std::raise(SIGSEGV);
}

TEST(Crash, Unreached) {
    EXPECT_TRUE(true);
}
