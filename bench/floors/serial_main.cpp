// The serial floor: every test called in turn on the main thread, one line written
// (one write(2), so a reader sees each result at once) per test.

#include <csignal>
#include <string>

#include "floor.hpp"

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    bench::write_line("\nrunning " + std::to_string(bench::kFloorTestCount) + " tests\n");
    std::size_t failed = 0;
    for (std::size_t f = 0; f < bench::kFloorFileCount; ++f) {
        const bench::FloorFile& file = bench::kFloorFiles[f];
        for (std::size_t i = 0; i < file.count; ++i) {
            std::string out;
            const bool passed = file.tests[i].fn(out);
            failed += passed ? 0 : 1;
            bench::write_line(bench::result_line(file.tests[i].name, passed));
        }
    }
    bench::write_line("\ntest result: " + std::string(failed == 0 ? "ok" : "FAILED") + ". " +
                      std::to_string(bench::kFloorTestCount - failed) + " passed; " +
                      std::to_string(failed) + " failed\n\n");
    return failed == 0 ? 0 : 101;
}
