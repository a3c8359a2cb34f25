#!/usr/bin/env python3
"""Generates the benchmark suites: the same tests for every contender.

    generate.py --out DIR [--sizes 1000,10000,100000] [--work-sizes 64,1000]

For each size N it writes, under DIR/<kind>/<N>/<contender>/, N tests split into
source files of 1,000 tests each, for these contenders:

    zelk     this harness: ZELK_TEST declarations, built with zelk_add_test_executable
    gtest    GoogleTest TEST()s, linked with gtest_main
    catch2   Catch2 TEST_CASE()s, linked with a separately compiled main
    doctest  doctest TEST_CASE()s, linked with a separately compiled main
    serial   plain C++ floor: a loop calling the N test functions one after another,
             one line written per test
    thread   plain C++ floor: one thread per test (2 MiB stack), the body run into a
             string, the result sent through a mutex-and-condition-variable queue, at
             most the processor count at once, one line written per result

Two kinds of suites: "trivial" tests (one equality check each) for every --sizes
value, and "work" tests (the same check after burning the thread CPU time that the
environment variable BENCH_WORK_US asks for, see common/work.cpp) for every
--work-sizes value.

DIR/suites.cmake lists every suite as `bench_suite(<kind> <N> <contender> <sources>)`
for bench/CMakeLists.txt. Files are rewritten only when their text changes, so a
new configuration run rebuilds nothing that did not change.
"""

import argparse
import os
import sys

CONTENDERS = ("zelk", "gtest", "catch2", "doctest", "serial", "thread")
PER_FILE = 1000


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def chunks(n):
    """(file index, first test index, end test index) for each source file."""
    for k, first in enumerate(range(0, n, PER_FILE)):
        yield k, first, min(n, first + PER_FILE)


def body(kind, i):
    """The statements every contender's test runs, around its own check macro."""
    burn = "bench::burn();\n    " if kind == "work" else ""
    return burn, f"bench::identity({i})", str(i)


def zelk_file(kind, k, first, end):
    out = ['#include "bench_common.hpp"', '#include "zelk/declare.hpp"',
           '#include "zelk/panic.hpp"', "", f"namespace bench_f{k:03d} {{", ""]
    for i in range(first, end):
        burn, left, right = body(kind, i)
        out.append(f"ZELK_TEST(t{i:06d}) {{\n    {burn}ZELK_ASSERT_EQ({left}, {right});\n}}")
    out += ["", f"}} // namespace bench_f{k:03d}", ""]
    return "\n".join(out)


def gtest_file(kind, k, first, end):
    out = ['#include <gtest/gtest.h>', "", '#include "bench_common.hpp"', ""]
    for i in range(first, end):
        burn, left, right = body(kind, i)
        out.append(f"TEST(F{k:03d}, T{i:06d}) {{\n    {burn}ASSERT_EQ({left}, {right});\n}}")
    out.append("")
    return "\n".join(out)


def catch2_file(kind, k, first, end):
    out = ['#include <catch2/catch.hpp>', "", '#include "bench_common.hpp"', ""]
    for i in range(first, end):
        burn, left, right = body(kind, i)
        out.append(f'TEST_CASE("f{k:03d}::t{i:06d}") {{\n    {burn}REQUIRE({left} == {right});\n}}')
    out.append("")
    return "\n".join(out)


def doctest_file(kind, k, first, end):
    out = ['#include <doctest/doctest.h>', "", '#include "bench_common.hpp"', ""]
    for i in range(first, end):
        burn, left, right = body(kind, i)
        out.append(f'TEST_CASE("f{k:03d}::t{i:06d}") {{\n    {burn}REQUIRE({left} == {right});\n}}')
    out.append("")
    return "\n".join(out)


def floor_file(kind, k, first, end):
    """Test functions of the plain C++ floors: bool(std::string& out), true on success."""
    out = ['#include <string>', "", '#include "bench_common.hpp"', '#include "floor.hpp"', "",
           "namespace floor_tests {", ""]
    for i in range(first, end):
        burn, left, right = body(kind, i)
        out.append(f"bool t{i:06d}(std::string& out) {{\n    {burn}"
                   f"return bench::floor_check({left}, {right}, out);\n}}")
    out.append("")
    names = ", ".join(f'{{"f{k:03d}::t{i:06d}", &t{i:06d}}}' for i in range(first, end))
    out.append(f"extern const bench::FloorTest kFile{k:03d}[] = {{{names}}};")
    out += ["", "} // namespace floor_tests", ""]
    return "\n".join(out)


def floor_table(n):
    """The floor's table of all tests, in order, gathered from the per-file arrays."""
    files = list(chunks(n))
    out = ['#include <cstddef>', "", '#include "floor.hpp"', "", "namespace floor_tests {"]
    for k, first, end in files:
        out.append(f"extern const bench::FloorTest kFile{k:03d}[{end - first}];")
    out += ["} // namespace floor_tests", "", "namespace bench {", "",
            f"extern const std::size_t kFloorTestCount = {n};",
            "extern const FloorFile kFloorFiles[] = {"]
    for k, first, end in files:
        out.append(f"    {{floor_tests::kFile{k:03d}, {end - first}}},")
    out += ["};", f"extern const std::size_t kFloorFileCount = {len(files)};", "",
            "} // namespace bench", ""]
    return "\n".join(out)


WRITERS = {
    "zelk": zelk_file,
    "gtest": gtest_file,
    "catch2": catch2_file,
    "doctest": doctest_file,
    "serial": floor_file,
    "thread": floor_file,
}


def generate_suite(out_dir, kind, n, contender):
    suite_dir = os.path.join(out_dir, kind, str(n), contender)
    sources = []
    for k, first, end in chunks(n):
        path = os.path.join(suite_dir, f"f{k:03d}.cpp")
        write_if_changed(path, WRITERS[contender](kind, k, first, end))
        sources.append(path)
    if contender in ("serial", "thread"):
        path = os.path.join(suite_dir, "table.cpp")
        write_if_changed(path, floor_table(n))
        sources.append(path)
    return sources


def sizes(text):
    values = [int(v) for v in text.split(",") if v.strip()]
    if any(v <= 0 for v in values):
        raise argparse.ArgumentTypeError("sizes must be positive")
    return values


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--sizes", type=sizes, default=[1000, 10000, 100000])
    parser.add_argument("--work-sizes", type=sizes, default=[64, 1000])
    args = parser.parse_args(argv)

    lines = ["# Generated by bench/generate.py; do not edit.", ""]
    for kind, ns in (("trivial", args.sizes), ("work", args.work_sizes)):
        for n in ns:
            for contender in CONTENDERS:
                sources = generate_suite(args.out, kind, n, contender)
                listed = " ".join(f'"{s}"' for s in sources)
                lines.append(f"bench_suite({kind} {n} {contender} {listed})")
    write_if_changed(os.path.join(args.out, "suites.cmake"), "\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
