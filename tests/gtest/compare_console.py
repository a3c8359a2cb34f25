#!/usr/bin/env python3
"""Compares a suite's console report under the front end with real GoogleTest's, as
it is, without times (--gtest_print_time=0) and brief (--gtest_brief=1).

One thread: the same lines, in the same order, after masking the times and the text
of each failure (the lines after "FILE:LINE: Failure" up to the test's end line): the
front end's checks word their failures their own way. Several threads: the same
blocks (RUN line, what the test printed, its end line), in any order, and the same
summary, its lists in GoogleTest's order. The help words and an unknown flag with
GoogleTest's prefix: the help's opening lines, nothing run, the same status.
"""

import argparse
import re
import subprocess
import sys

FAILURE = re.compile(r"^(?:\S+:\d+|unknown file): Failure$")
END = re.compile(r"^\[ *(OK|FAILED|SKIPPED) *\] ")
LISTED = re.compile(r"^\[ *(FAILED|SKIPPED) *\] ")
ADDRESS = re.compile(r"0x[0-9a-fA-F]+")
TIME = re.compile(r"\((\d+) ms( total)?\)")


def run(command, env_threads):
    result = subprocess.run(command + env_threads, capture_output=True, text=True, timeout=60)
    lines = []
    in_failure = False
    for line in result.stdout.splitlines():
        if line.startswith("Running main() from "):
            continue  # gtest_main's own line, not the report's
        if END.match(line):
            in_failure = False
        elif FAILURE.match(line):
            in_failure = True
            lines.append(line)
            lines.append("<the failure's text>")
            continue
        elif in_failure:
            continue  # the front end words its failures its own way
        line = TIME.sub(lambda m: "(# ms" + (m.group(2) or "") + ")", line)
        line = ADDRESS.sub("0x#", line)  # a mock's warning shows its arguments' addresses
        lines.append(line)
    return result.returncode, lines


def split_summary(lines):
    """The lines before the environment tear-down line, and the summary from it on."""
    for i, line in enumerate(lines):
        if line.startswith("[----------] Global test environment tear-down"):
            return lines[:i], lines[i:]
    return lines, []


def blocks(lines):
    """The test blocks as a sorted list, and the summary."""
    body, summary = split_summary(lines)
    found, block = [], None
    for line in body:
        if line.startswith("[ RUN      ] "):
            block = [line]
            found.append(block)
        elif line.startswith("[ DISABLED ] "):
            found.append([line])  # a disabled test's line stands alone
            block = None
        elif line.startswith("[----------] ") or line.startswith("[==========] "):
            block = None
        elif block is not None and line:
            block.append(line)
    return sorted(found), summary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--real", required=True)
    parser.add_argument("--front", required=True)
    args = parser.parse_args()

    problems = []
    for flags in ([], ["--gtest_print_time=0"], ["--gtest_brief=1"]):
        real_status, real = run([args.real] + flags, [])
        front_status, front = run([args.front] + flags, ["--test-threads", "1"])
        if (real_status == 0) != (front_status == 0):
            problems.append(f"{flags}: exit status: real {real_status}, front end {front_status}")
        if real != front:
            problems.append(f"one thread {flags}: the reports differ\n--- real\n" +
                            "\n".join(real) + "\n--- front end\n" + "\n".join(front))
    # The help words, and a flag with GoogleTest's prefix that it does not know: the
    # help screen's opening, no test run, the same status.
    for word in ("--help", "--gtest_no_such_flag", "/gtest_no_such_flag"):
        real_status, real = run([args.real, word], [])
        front_status, front = run([args.front, word], [])
        if real_status != front_status or real[:2] != front[:2] or any(
                line.startswith("[ RUN      ]") for line in front):
            problems.append(f"{word}: status {front_status}, real {real_status}\n--- real\n" +
                            "\n".join(real[:2]) + "\n--- front end\n" + "\n".join(front))
    real_status, real = run([args.real], [])
    _, parallel = run([args.front], ["--test-threads", "4"])
    if blocks(real) != blocks(parallel):
        problems.append("four threads: the blocks differ\n--- real\n" + "\n".join(real) +
                        "\n--- front end\n" + "\n".join(parallel))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
