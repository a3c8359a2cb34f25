// A fixture test declared inside a function: the same one error as a plain test's.

#include "zelk/declare.hpp"

struct Accounts {
    int opened = 0;
};

void register_helpers() {
    ZELK_TEST_F(Accounts, opens_none) {
        ZELK_CHECK_EQ(opened, 0);
    }
}
