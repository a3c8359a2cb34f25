// CaptureStdout and its kin over the harness's capture of each test's output: the
// stream asked for is collected apart from the test's other output.

#include <cstdio>
#include <iostream>
#include <string>

#include "zelk/thread_capture.hpp"
#include "gtest/gtest.h"

namespace testing::internal {

namespace {

/// What the C library and std::cout still hold goes where it was written first.
void flush_streams() {
    std::cout.flush();
    std::fflush(nullptr);
}

} // namespace

void CaptureStdout() {
    flush_streams();
    ::zelk::detail::begin_stream_capture(true);
}

std::string GetCapturedStdout() {
    flush_streams();
    return ::zelk::detail::end_stream_capture(true);
}

void CaptureStderr() {
    flush_streams();
    ::zelk::detail::begin_stream_capture(false);
}

std::string GetCapturedStderr() {
    flush_streams();
    return ::zelk::detail::end_stream_capture(false);
}

} // namespace testing::internal
