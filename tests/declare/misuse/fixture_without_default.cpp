// A fixture that cannot be made without arguments: the build stops at the test.

#include "zelk/declare.hpp"

struct Connection {
    explicit Connection(int port) : port(port) {}
    int port;
};

ZELK_TEST_F(Connection, has_a_port) {
    ZELK_CHECK_GT(port, 0);
}
