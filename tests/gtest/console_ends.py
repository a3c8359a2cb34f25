#!/usr/bin/env python3
"""A test that ends the process early still ends its block in GoogleTest's console
report with "[  FAILED  ]" and the reason, and the summary still comes: a crash, an
exit, a hang past ZELK_TEST_TIMEOUT and SIGTERM during a hang."""

import os
import re
import signal
import subprocess
import sys
import time

CASES = [
    # (GTEST_CONSOLE_END, the failed test, its reason, extra environment, SIGTERM after,
    #  thread counts)
    ("crash", "Ends.Crashes", r"the test crashed: .*SIGABRT", {}, None, ("1", "4")),
    # With several threads the results that came in before the exit are delivered, and
    # the run stops at the exiting test's own result.
    ("exit", "Ends.Exits", r"the test ended the process \(exit status 3\)", {}, None, ("1", "4")),
    ("hang", "Ends.Hangs", r"timed out after 1 s", {"ZELK_TEST_TIMEOUT": "1"}, None,
     ("1", "4")),
    ("hang", "Ends.Hangs", r"interrupted: the run received SIGTERM", {}, 1.0, ("1", "4")),
]


def check(program, end, failed, reason, extra, term_after, threads):
    env = dict(os.environ, GTEST_CONSOLE_END=end, **extra)
    process = subprocess.Popen([program, "--test-threads", threads], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if term_after is not None:
        time.sleep(term_after)
        process.send_signal(signal.SIGTERM)
    out, _ = process.communicate(timeout=60)
    problems = []
    block = re.search(r"\[ RUN      \] " + re.escape(failed) + r"\n(.*?)\[  FAILED  \] " +
                      re.escape(failed) + r" \(\d+ ms\)\n", out, re.S)
    if block is None:
        problems.append(f"no block of {failed} ending with [  FAILED  ]")
    elif not re.search(reason, block.group(1)):
        problems.append(f"the block of {failed} does not give the reason /{reason}/")
    if not re.search(r"\[==========\] 4 tests from 1 test suite ran\. \(\d+ ms total\)\n"
                     r"\[  PASSED  \] \d+ tests?\.\n", out):
        problems.append("no summary")
    if f"[  FAILED  ] {failed}\n" not in out:
        problems.append(f"{failed} is not in the summary's list of failed tests")
    if process.returncode == 0:
        problems.append("the run passed")
    # A test cut short by another's crash (with several threads, one still waiting for
    # its suite's turn) names the test that crashed by its GoogleTest name.
    if end == "crash":
        named = re.findall(r"not finished: the process crashed in (\S+)", out)
        if any(name != "Ends.Crashes" for name in named):
            problems.append("a test cut short names the crash as " + ", ".join(named))
    if problems:
        print(f"{end} ({threads} threads): " + "; ".join(problems) + "\n" + out)
    return not problems


def main():
    program = sys.argv[1]
    passed = True
    for *case, thread_counts in CASES:
        for threads in thread_counts:
            passed = check(program, *case, threads) and passed
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
