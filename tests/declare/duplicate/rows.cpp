// A table whose two rows share a name: building the program fails, naming the table.

#include "zelk/declare.hpp"

namespace orders {
ZELK_TABLE(discounts, (int percent), zelk::row("ten", 10), zelk::row("twenty", 20),
           zelk::row("ten", 15)) {
    ZELK_CHECK_LE(percent, 100);
}
} // namespace orders
