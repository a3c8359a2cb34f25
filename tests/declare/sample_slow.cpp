// A declared test that takes as long as ZELK_SLOW_SAMPLE_SECONDS says (no time when
// unset), for checking that a CTest TIMEOUT given to zelk_discover_tests reaches the
// registered tests.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "zelk/declare.hpp"

namespace slow {

ZELK_TEST(sleeps_as_told) {
    const char* seconds = std::getenv("ZELK_SLOW_SAMPLE_SECONDS");
    if (seconds != nullptr) {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(seconds)));
    }
}

} // namespace slow
