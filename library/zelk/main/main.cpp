// The main() of a test program whose tests are declared with zelk/declare.hpp: runs
// the program's registry with the harness's command line.

#include "zelk/harness.hpp"
#include "zelk/registry.hpp"

int main() {
    return zelk::run_main(zelk::declared_tests());
}
