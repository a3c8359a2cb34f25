#!/usr/bin/env python3
"""Builds the project beside this script twice, against real GoogleTest and against
the harness's GoogleTest front end, and checks that CTest's gtest_discover_tests sees
the same tests in both (POST_BUILD and PRE_TEST discovery): `ctest -N` lists the same
names, `ctest -j` gives every test the same outcome, and `ctest -R` selects the same
tests.

usage: run_discovery.py --work FOLDER --zelk-dir BUILD_FOLDER [--generator G]
                        [--cxx COMPILER] [--build-type TYPE]
"""

import argparse
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from compare_samples import report_problems  # noqa: E402  (beside this folder)


def run(command, cwd=None, check=True):
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=600, check=False)
    out = done.stdout.decode("utf-8", "replace")
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({done.returncode}):\n{out}")
    return done.returncode, out


def build(args, front_end):
    folder = os.path.join(args.work, "front_end" if front_end else "googletest")
    configure = ["cmake", "-S", HERE, "-B", folder, f"-DFRONT_END={'ON' if front_end else 'OFF'}",
                 f"-DZelkTest_DIR={args.zelk_dir}", f"-DCMAKE_BUILD_TYPE={args.build_type}"]
    if args.generator:
        configure += ["-G", args.generator]
    if args.cxx:
        configure.append(f"-DCMAKE_CXX_COMPILER={args.cxx}")
    run(configure)
    run(["cmake", "--build", folder, "-j", "4"])
    return folder


def listed(folder, *selection):
    _, out = run(["ctest", "-N", *selection], cwd=folder)
    return re.findall(r"^\s*Test\s+#\d+: (.+)$", out, re.M)


def outcomes(folder):
    report = os.path.join(folder, "ctest.xml")
    run(["ctest", "-j", "4", "--output-junit", report], cwd=folder, check=False)
    root = ET.parse(report).getroot()
    return {case.get("name"): case.get("status") for case in root.iter("testcase")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--zelk-dir", required=True)
    parser.add_argument("--generator", default="")
    parser.add_argument("--cxx", default="")
    parser.add_argument("--build-type", default="RelWithDebInfo")
    args = parser.parse_args()

    real = build(args, front_end=False)
    front = build(args, front_end=True)
    problems = []

    names = listed(real)
    if not names:
        problems.append("real GoogleTest: ctest -N lists no tests")
    if listed(front) != names:
        problems.append(f"ctest -N differs\n  real: {names}\n front: {listed(front)}")

    expected = outcomes(real)
    got = outcomes(front)
    if got != expected:
        problems.append("outcomes differ\n" + "\n".join(
            f"  {name}: real {expected.get(name)}, front end {got.get(name)}"
            for name in sorted(set(expected) | set(got)) if expected.get(name) != got.get(name)))
    kinds = sorted(set(expected.values()))

    for pattern in ("^post_build:Plain\\.Passes$", "Square", "pre_test:Kinds\\.Equal<",
                    "All/Pair\\.Holds/"):
        chosen = listed(real, "-R", pattern)
        if not chosen or listed(front, "-R", pattern) != chosen:
            problems.append(f"ctest -R '{pattern}': real {chosen}, "
                            f"front end {listed(front, '-R', pattern)}")

    if report_problems("CTest discovery differs between real GoogleTest and the front end:",
                       problems):
        return 1
    print(f"CTest discovery: the same {len(names)} tests, outcomes ({', '.join(kinds)}) and "
          "selections with real GoogleTest and the front end")
    return 0


if __name__ == "__main__":
    sys.exit(main())
