#!/usr/bin/env python3
"""Runs fixture_capture_isolation with 8 test threads and the JSON report showing every
test's output, and checks each test's captured output:

  - it holds only lines of that test (no other test's bytes, whatever the platform);
  - it holds exactly the lines the platform captures, in the order written;
  - every line the platform does not capture still reaches the process's standard
    output or error, outside any test's capture, exactly once.

Linux captures everything the fixture prints. Windows (mingw-w64) captures the same
but for threads started with _beginthreadex or CreateThread, whose output (iostreams
and C stdio) goes to the process's own streams (docs/WINDOWS.md).

  check_capture_isolation.py --platform linux|windows [--runner CMD] [--strip-cr] PROGRAM
"""

import argparse
import json
import os
import shlex
import subprocess
import sys

TESTS = 16
THREADS = ["std::thread", "std::jthread", "std::async", "pthread_create"]
WINDOWS_THREADS = ["_beginthreadex", "CreateThread"]


def written(me, platform):
    """Every line test `me` writes, in order, with the stream it goes to."""
    lines = [
        (f"{me} own cout", "out"),
        (f"{me} own printf", "out"),
        (f"{me} own puts", "out"),
        (f"{me} own fprintf-stderr", "err"),
        (f"{me} own cerr", "err"),
    ]
    for how in THREADS + (WINDOWS_THREADS if platform == "windows" else []):
        lines += [(f"{me} {how} cout", "out"), (f"{me} {how} printf", "out")]
    lines.append((f"{me} done cout", "out"))
    return lines


def captured_on(platform, line):
    if platform == "linux":
        return True
    # Windows: not from threads started through the Windows API.
    return line.split(" ")[1] not in WINDOWS_THREADS


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", choices=["linux", "windows"], required=True)
    parser.add_argument("--runner", default="")
    parser.add_argument("--strip-cr", action="store_true")
    parser.add_argument("program")
    args = parser.parse_args()

    command = shlex.split(args.runner) + [
        args.program, "-Z", "unstable-options", "--format", "json", "--show-output",
        "--test-threads", "8"]
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("ZELK_", "TEST_", "TERM")) and k not in ("XML_OUTPUT_FILE", "MSYSCON")}
    env["ZELKC_BOOTSTRAP"] = "1"
    env["WINEDEBUG"] = "-all"
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                         timeout=300)
    out = run.stdout.decode("utf-8")
    err = run.stderr.decode("utf-8")
    if args.strip_cr:
        out, err = out.replace("\r\n", "\n"), err.replace("\r\n", "\n")

    problems = []
    if run.returncode != 0:
        problems.append(f"exit status {run.returncode}")

    captures = {}
    stray_out = []
    for line in out.splitlines():
        try:
            event = json.loads(line)
        except ValueError:
            stray_out.append(line)
            continue
        if event.get("type") == "test" and event.get("event") in ("ok", "failed"):
            name = event["name"]
            if event["event"] != "ok":
                problems.append(f"{name}: {event['event']}")
            captures[name] = event.get("stdout", "")
    stray_err = [line for line in err.splitlines() if line]

    expected_stray_out, expected_stray_err = [], []
    for n in range(TESTS):
        me = f"t{n:02d}"
        name = f"isolation::{me}"
        if name not in captures:
            problems.append(f"{name}: no result with its output")
            continue
        own = [line for line, _ in written(me, args.platform) if captured_on(args.platform, line)]
        lines = captures[name].splitlines()
        foreign = [line for line in lines if not line.startswith(me + " ")]
        if foreign:
            problems.append(f"{name}: another test's output in its capture: {foreign}")
        if lines != own:
            problems.append(f"{name}: captured {lines}, expected {own}")
        for line, stream in written(me, args.platform):
            if not captured_on(args.platform, line):
                (expected_stray_out if stream == "out" else expected_stray_err).append(line)
    if sorted(stray_out) != sorted(expected_stray_out):
        problems.append(f"standard output outside the report: {sorted(stray_out)}, "
                        f"expected {sorted(expected_stray_out)}")
    if sorted(stray_err) != sorted(expected_stray_err):
        problems.append(f"standard error: {sorted(stray_err)}, expected {sorted(expected_stray_err)}")

    if problems:
        print("\n".join(problems))
        return 1
    uncaptured = len(expected_stray_out) + len(expected_stray_err)
    print(f"{TESTS} tests, each capture exactly its own lines; {uncaptured} uncaptured lines "
          f"outside every capture")
    return 0


if __name__ == "__main__":
    sys.exit(main())
