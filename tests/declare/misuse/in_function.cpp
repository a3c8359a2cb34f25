// A test declared inside a function: the build stops, saying where declarations go.

#include "zelk/declare.hpp"

void register_helpers() {
    ZELK_TEST(declared_in_a_function) {}
}
