// The startup reference: a statically linked program that prints one line.
#include <cstdio>

int main() {
    return std::puts("hello, world") < 0 ? 1 : 0;
}
