// A row of a fixture table with a value too few: the same one error about the rows.

#include "zelk/declare.hpp"

struct Scale {
    int factor = 2;
};

ZELK_TABLE_F(Scale, scaled, (int in, int out), zelk::row("two", 1, 2), zelk::row("short", 3)) {
    ZELK_CHECK_EQ(in * factor, out);
}
