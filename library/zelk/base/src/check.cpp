#include "base/check.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zelk::detail {

void internal_check_failed(const char* condition, const char* file, int line) {
    // Straight to file descriptor 2: while a test's output is captured, the C streams
    // and std::cerr lead into its capture buffer, which nobody reads after the abort.
    const std::string message = "zelk: internal check failed at " + std::string(file) + ":" +
                                std::to_string(line) + ": " + condition + "\n";
#if defined(_WIN32)
    (void)::_write(2, message.data(), static_cast<unsigned>(message.size()));
#else
    (void)!::write(2, message.data(), message.size());
#endif
    std::abort();
}

} // namespace zelk::detail
