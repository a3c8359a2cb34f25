#pragma once
// EXPECT_FATAL_FAILURE, EXPECT_NONFATAL_FAILURE and the other checks of GoogleTest's
// own tests are not part of the front end (docs/GOOGLETEST.md).
// The message stays on the one line the compiler quotes.
// clang-format off
#error "<gtest/gtest-spi.h> (EXPECT_FATAL_FAILURE, EXPECT_NONFATAL_FAILURE) is not supported by the zelk GoogleTest front end (zelk::gtest)"
// clang-format on
