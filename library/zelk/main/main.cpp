// The main() of a test program whose tests are declared with zelk/declare.hpp: runs
// the program's registry with the harness's command line, showing the user programs'
// surface and on reused worker threads unless the program chose its own surface or
// thread mode (zelk/runtime.hpp: set_user_program_surface, set_test_thread_reuse_default).

#include "zelk/harness.hpp"
#include "zelk/registry.hpp"

int main() {
    zelk::detail::default_to_user_program_surface();
    zelk::detail::default_to_reused_threads();
    return zelk::run_main(zelk::declared_tests());
}
