// The main() of gMock suites that have none of their own (zelk::gmock_main).

#include "gmock/gmock.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
