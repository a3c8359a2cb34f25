#include "base/check.hpp"

#include <cstdio>
#include <cstdlib>

namespace zelk::detail {

void internal_check_failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "zelk: internal check failed at %s:%d: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace zelk::detail
