#pragma once
// gMock is not part of the harness's GoogleTest front end (docs/GOOGLETEST.md).
// The message stays on the one line the compiler quotes.
// clang-format off
#error "gMock is not supported by the zelk GoogleTest front end (zelk::gtest): build this suite against real GoogleTest and gMock, or remove its use of <gmock/gmock.h>"
// clang-format on
