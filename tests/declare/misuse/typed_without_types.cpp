// A typed test without types (its marks alone): the build stops, saying what to add.

#include "zelk/declare.hpp"

ZELK_TYPED_TEST(zero_is_falsy, T, (zelk::ignore("until the types are known"))) {
    ZELK_CHECK(!T{});
}
