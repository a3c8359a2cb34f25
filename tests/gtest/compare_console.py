#!/usr/bin/env python3
"""Compares a suite's console report under the front end with real GoogleTest's, as
it is, without times (--gtest_print_time=0) and brief (--gtest_brief=1).

One thread: the same lines after masking the times, with the tests of each suite and
the suites themselves taken in name order (the harness runs tests by name, GoogleTest
in the order they were defined, and the summary lists the tests in the order they
ended), the typed suites' ", where TypeParam = ..." left
out (the harness does not know a suite's type), and the text of each failure (the
lines after "FILE:LINE: Failure" up to the test's end line) masked: the front end's
checks word their failures their own way. Several threads: the same blocks
(RUN line, what the test printed, its end line), in any order, and the same summary.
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
TYPE_PARAM = re.compile(r"(\[----------\] \d+ tests? from \S+), where TypeParam = .*")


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
        line = TYPE_PARAM.sub(r"\1", line)
        line = ADDRESS.sub("0x#", line)  # a mock's warning shows its arguments' addresses
        lines.append(line)
    return result.returncode, lines


def split_summary(lines):
    """The lines before the environment tear-down line, and the summary from it on."""
    for i, line in enumerate(lines):
        if line.startswith("[----------] Global test environment tear-down"):
            return lines[:i], lines[i:]
    return lines, []


def sections(lines):
    """The report as (head, suites, summary): each suite a list of test blocks."""
    body, summary = split_summary(lines)
    head, suites = [], []
    current = None
    block = None
    for line in body:
        if line.startswith("[----------] ") and " from " in line and "ms total" not in line:
            current = {"start": line, "blocks": [], "end": None}
            suites.append(current)
        elif current is not None and current["end"] is None and line.startswith("[ RUN      ] "):
            block = [line]
            current["blocks"].append(block)
        elif current is not None and current["end"] is None and line.startswith("[----------] "):
            current["end"] = line
            block = None
        elif block is not None and current["end"] is None:
            block.append(line)
        elif not suites:
            head.append(line)
    for suite in suites:
        suite["blocks"].sort()
    suites.sort(key=lambda s: s["start"])
    return head, suites, sorted_lists(summary)


def sorted_lists(summary):
    """The summary with each list of failed or skipped tests in name order."""
    out, run = [], []
    for line in summary + [""]:
        if LISTED.match(line) and "listed below:" not in line:
            run.append(line)
            continue
        out.extend(sorted(run))
        run = []
        out.append(line)
    return out[:-1]


def blocks(lines):
    """The test blocks as a sorted list, and the summary's lines sorted (its lists name
    the tests in the order they ended)."""
    body, summary = split_summary(lines)
    found, block = [], None
    for line in body:
        if line.startswith("[ RUN      ] "):
            block = [line]
            found.append(block)
        elif line.startswith("[----------] ") or line.startswith("[==========] "):
            block = None
        elif block is not None and line:
            block.append(line)
    return sorted(found), sorted(summary)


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
        # A brief report has no suite lines to place its blocks: its lines in any order.
        same = sorted(real) == sorted(front) if "--gtest_brief=1" in flags else (
            sections(real) == sections(front))
        if not same:
            problems.append(f"one thread {flags}: the reports differ\n--- real\n" +
                            "\n".join(real) + "\n--- front end\n" + "\n".join(front))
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
