#!/usr/bin/env python3
"""Runs one GoogleTest sample built against real GoogleTest and built against the
harness's front end (zelk::gtest), and checks that both ran the same tests with the
same outcomes: the front end's tests have GoogleTest's full names ("Suite.Name",
"Prefix/Suite.Name/0", "Suite/0.Name") in every report.

The front end's program is run in every report format, and each must tell the same
story: pretty ("test NAME ... ok"), terse (the summary's counts), JSON (one event per
test) and JUnit (one testcase per test that ran, the suite as its class and the test
as its name, the ignored ones counted as skipped).

Death tests need a process per test, which the harness does not have yet: a test
that contains one is reported as ignored with the reason "death tests need the process
mode". With --death-tests-ignored such tests may be ignored where real GoogleTest
passed them; they are counted and listed, never taken as passed.

usage: compare_samples.py --real PROGRAM --front PROGRAM [--runner PREFIX] [--strip-cr]
                          [--death-tests-ignored]
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

OUTCOMES = ("ok", "failed", "ignored")


def run(command, env=None):
    merged = dict(os.environ)
    merged.update(env or {})
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=merged, timeout=300, check=False)
    return done.returncode, done.stdout.decode("utf-8", "replace"), \
        done.stderr.decode("utf-8", "replace")


def real_outcomes(program, runner):
    """Name -> outcome from real GoogleTest's JSON report."""
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.json")
        status, out, err = run(runner + [program, "--gtest_output=json:" + report])
        with open(report, encoding="utf-8") as f:
            document = json.load(f)
    outcomes = {}
    for suite in document["testsuites"]:
        for test in suite["testsuite"]:
            name = suite["name"] + "." + test["name"]
            if test.get("failures"):
                outcomes[name] = "failed"
            elif test.get("status") == "NOTRUN" or test.get("result") == "SKIPPED":
                outcomes[name] = "ignored"
            else:
                outcomes[name] = "ok"
    return status, outcomes


DEATH_REASON = "death tests need the process mode"


def death_ignored(text):
    """Names of the tests the JSON report ignored for containing a death test."""
    names = set()
    for line in text.splitlines():
        if line.startswith("{"):
            event = json.loads(line)
            if event.get("event") == "ignored" and event.get("message") == DEATH_REASON:
                names.add(event["name"])
    return names


def json_outcomes(text):
    outcomes = {}
    for line in text.splitlines():
        if not line.startswith("{"):
            continue  # the program's own output before the run
        event = json.loads(line)
        if event.get("type") == "test" and event.get("event") in OUTCOMES:
            outcomes[event["name"]] = event["event"]
    return outcomes


def pretty_outcomes(text):
    outcomes = {}
    for match in re.finditer(r"^test (.+) \.\.\. (ok|FAILED|ignored)(, .*)?$", text, re.M):
        outcomes[match.group(1)] = {"FAILED": "failed"}.get(match.group(2), match.group(2))
    return outcomes


def summary_counts(text):
    match = re.search(r"test result: (?:ok|FAILED)\. (\d+) passed; (\d+) failed; (\d+) ignored",
                      text)
    if not match:
        return None
    return tuple(int(n) for n in match.groups())


def junit_outcomes(text, expected):
    """The harness's JUnit document lists the tests that ran as testcases and counts the
    ignored ones in the suite's skipped attribute; they are taken from there."""
    start = text.find("<?xml")
    root = ET.fromstring(text[start:])
    outcomes = {}
    skipped = sum(int(suite.get("skipped", "0")) for suite in root.iter("testsuite"))
    ignored = [name for name, outcome in expected.items() if outcome == "ignored"]
    if skipped == len(ignored):
        outcomes.update({name: "ignored" for name in ignored})
    for case in root.iter("testcase"):
        name = case.get("classname") + "." + case.get("name")
        if case.find("failure") is not None:
            outcomes[name] = "failed"
        elif case.find("skipped") is not None:
            outcomes[name] = "ignored"
        else:
            outcomes[name] = "ok"
    return outcomes


def counts_of(outcomes):
    values = list(outcomes.values())
    return (values.count("ok"), values.count("failed"), values.count("ignored"))


def report_problems(headline, problems):
    """Prints the headline and the problems, if any; whether there were any."""
    if problems:
        print(headline)
        for problem in problems:
            print("  " + problem)
    return bool(problems)


def pair_parser():
    """The options of a comparison of two builds of one suite: the programs, the
    runner that starts them, and whether their output has CRLF line ends."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--real", required=True)
    parser.add_argument("--front", required=True)
    parser.add_argument("--runner", default="")
    parser.add_argument("--strip-cr", action="store_true")
    return parser


def main():
    parser = pair_parser()
    parser.add_argument("--death-tests-ignored", action="store_true")
    args = parser.parse_args()
    runner = shlex.split(args.runner)
    problems = []

    real_status, expected = real_outcomes(args.real, runner)
    if not expected:
        problems.append("real GoogleTest ran no tests")

    unstable = {"ZELKC_BOOTSTRAP": "1"}
    deaths = set()
    if args.death_tests_ignored:
        _, out, _ = run(runner + [args.front, "-Z", "unstable-options", "--format", "json"],
                        unstable)
        deaths = {n for n in death_ignored(out) if expected.get(n) == "ok"}
        for name in deaths:
            expected[name] = "ignored"

    front = {}
    for fmt in ("pretty", "terse", "json", "junit"):
        command = runner + [args.front]
        if fmt in ("json", "junit"):
            command += ["-Z", "unstable-options"]
        command += ["--format", fmt]
        status, out, err = run(command, unstable)
        if args.strip_cr:
            out = out.replace("\r\n", "\n")
        if fmt == "pretty":
            got = pretty_outcomes(out)
        elif fmt == "json":
            got = json_outcomes(out)
        elif fmt == "junit":
            got = junit_outcomes(out, expected)
        else:
            got = None
            counts = summary_counts(out)
            if counts != counts_of(expected):
                problems.append(f"terse: summary counts {counts}, expected {counts_of(expected)}")
        if got is not None and got != expected:
            problems.append(f"{fmt}: outcomes differ from real GoogleTest's\n"
                            f"  expected: {sorted(expected.items())}\n"
                            f"       got: {sorted(got.items())}")
        failed = any(v == "failed" for v in expected.values())
        # The samples with their own main() decide the status themselves (sample9
        # discounts the test that is meant to fail); the others fail with a failing test.
        if (status == 0) != (real_status == 0):
            problems.append(f"{fmt}: status {status}, real GoogleTest's {real_status}"
                            f" (a test failed: {failed})\n{err}")
        front[fmt] = got

    name = os.path.basename(args.front)
    if report_problems(f"{name}: differs from real GoogleTest", problems):
        return 1
    print(f"{name}: the same {len(expected)} tests and outcomes as real GoogleTest "
          f"in every format ({counts_of(expected)[0]} ok, {counts_of(expected)[1]} failed, "
          f"{counts_of(expected)[2]} ignored)")
    if deaths:
        print(f"  {len(deaths)} tests passed under real GoogleTest are ignored here: "
              f"they contain death tests ({DEATH_REASON}):")
        for death in sorted(deaths):
            print("    " + death)
    return 0


if __name__ == "__main__":
    sys.exit(main())
