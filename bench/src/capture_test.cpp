// One test that writes 256 MiB to std::cout while its output is captured: the
// harness keeps all of it in the test's buffer (and drops it, since the test passes).

#include <iostream>
#include <string>

#include "zelk/declare.hpp"
#include "zelk/panic.hpp"

namespace capture {

constexpr std::size_t kTotal = 256u * 1024 * 1024;
constexpr std::size_t kChunk = 4096;

ZELK_TEST(writes_256_mib) {
    const std::string chunk(kChunk, 'x');
    for (std::size_t written = 0; written < kTotal; written += kChunk) {
        std::cout.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    ZELK_ASSERT(std::cout.good());
}

} // namespace capture
