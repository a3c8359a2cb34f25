// One name declared twice in one file: the build stops at the second, naming it.

#include "zelk/declare.hpp"

namespace orders {
ZELK_TEST(totals_match) {}
ZELK_BENCH(totals_match, bencher) {
    bencher.iter([] { return 1; });
}
} // namespace orders
