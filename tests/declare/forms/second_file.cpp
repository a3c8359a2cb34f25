// A second file of the program: it includes the shared header too, and declares a
// test in a namespace the first file also opens.

#include "shared_tests.hpp"
#include "zelk/declare.hpp"

namespace shop {
ZELK_TEST(declared_in_a_second_file) {}
} // namespace shop
