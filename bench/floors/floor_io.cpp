/*
 * Writes text straight to standard output with write(2) and formats the line for one test's
 * result.
 */
#include <cerrno>
#include <unistd.h>

#include "floor.hpp"

namespace bench {

void write_line(const std::string& line) {
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // a closed reader ends the report, not the run
        }
        // A short write is resumed: 4 of 10 bytes written leaves 6 to go from data + 4.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string result_line(const char* name, bool passed) {
    std::string line = "test ";
    line += name;
    line += passed ? " ... ok\n" : " ... FAILED\n";
    return line;
}

} // namespace bench
