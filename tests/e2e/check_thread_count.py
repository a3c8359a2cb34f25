#!/usr/bin/env python3
"""Checks how many tests a run has running at once when the command line and the
environment leave it to the harness: as many as the processors the process may run on
(its affinity mask, narrowed here with taskset), and what ZELK_TEST_THREADS and
--test-threads say when given. fixture_peak prints the most tests it has seen running
at once; its eight tests each stay long enough for every thread to take one.

  check_thread_count.py PROGRAM

Exits 77 (skipped) when taskset is missing or the process may use fewer than two
processors.
"""

import os
import re
import shutil
import subprocess
import sys

SKIP = 77


def most_at_once(command, env):
    run = subprocess.run(command + ["--show-output"], env=env, capture_output=True,
                         text=True, timeout=120, check=False)
    if run.returncode != 0:
        sys.exit(f"{' '.join(command)} ended with {run.returncode}:\n{run.stdout}{run.stderr}")
    counts = [int(n) for n in re.findall(r"^most at once: (\d+)$", run.stdout, re.M)]
    if len(counts) != 8:
        sys.exit(f"{' '.join(command)}: {len(counts)} counts instead of 8:\n{run.stdout}")
    return max(counts)


def main():
    program = sys.argv[1]
    if shutil.which("taskset") is None:
        print("taskset is not installed")
        return SKIP
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < 2:
        print("fewer than two processors")
        return SKIP
    two = f"{allowed[0]},{allowed[1]}"
    base = dict(os.environ)
    for name in ("ZELK_TEST_THREADS", "ZELK_TEST_REUSE_THREADS", "ZELK_TEST_ISOLATION"):
        base.pop(name, None)
    cases = [
        ("two processors", ["taskset", "-c", two, program], {}, 2),
        ("one processor", ["taskset", "-c", str(allowed[0]), program], {}, 1),
        ("two processors, reused threads", ["taskset", "-c", two, program],
         {"ZELK_TEST_REUSE_THREADS": "1"}, 2),
        ("ZELK_TEST_THREADS wins", ["taskset", "-c", two, program],
         {"ZELK_TEST_THREADS": "4"}, 4),
        ("--test-threads wins", ["taskset", "-c", two, program, "--test-threads", "3"],
         {"ZELK_TEST_THREADS": "4"}, 3),
    ]
    failed = False
    for label, command, extra, expected in cases:
        env = dict(base)
        env.update(extra)
        seen = most_at_once(command, env)
        if seen != expected:
            print(f"{label}: {seen} tests ran at once, expected {expected}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
