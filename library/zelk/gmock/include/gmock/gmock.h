#pragma once
/// gMock over the GoogleTest front end: the matchers and EXPECT_THAT / ASSERT_THAT,
/// mocks (MOCK_METHOD, EXPECT_CALL, ON_CALL) and their actions. A
/// target gets this header as <gmock/gmock.h> only by linking zelk::gmock
/// (docs/GOOGLETEST.md, "gMock").

#include "gtest/gtest.h"

#include "gmock/gmock-actions.h"
#include "gmock/gmock-cardinalities.h"
#include "gmock/gmock-function-mocker.h"
#include "gmock/gmock-matchers.h"
#include "gmock/gmock-more-matchers.h"
#include "gmock/gmock-nice-strict.h"
#include "gmock/gmock-spec-builders.h"

namespace testing {

/// Takes gMock's flags (--gmock_*) out of the arguments, then GoogleTest's.
void InitGoogleMock(int* argc, char** argv);
void InitGoogleMock(int* argc, wchar_t** argv);
void InitGoogleMock();

} // namespace testing
