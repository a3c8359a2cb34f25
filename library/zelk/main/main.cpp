// The main() of a test program whose tests are declared with zelk/declare.hpp: runs
// the program's registry with the harness's command line, showing the user programs'
// surface unless the program chose its own (zelk/runtime.hpp, set_user_program_surface).

#include "zelk/harness.hpp"
#include "zelk/registry.hpp"

int main() {
    zelk::detail::default_to_user_program_surface();
    return zelk::run_main(zelk::declared_tests());
}
