/*
 * Sends text to the calling thread's capture, or else to the process's standard streams.
 */
#include "zelk/print.hpp"

#include <string>

#include "output/capture.hpp"

namespace zelk {

using namespace detail;

void print(std::string_view bytes) {
    print_stdout(bytes);
}
void println(std::string_view bytes) {
    // Joined into one call, since two would let another thread's output land before the line
    // break.
    print_stdout(std::string(bytes) + "\n");
}
void eprint(std::string_view bytes) {
    print_stderr(bytes);
}
void eprintln(std::string_view bytes) {
    print_stderr(std::string(bytes) + "\n");
}

} // namespace zelk
