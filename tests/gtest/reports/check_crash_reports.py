#!/usr/bin/env python3
"""Runs a GoogleTest front-end program whose test crashes the process, with each of
--gtest_output=xml:FILE, --gtest_output=json:FILE and XML_OUTPUT_FILE, and once more
with the test hanging until the program gets SIGTERM, and checks that
each document is whole and well-formed: the test that passed before the crash as
passed, the crashing one as failed with a failure element, the one never started
left out, the run failed. The tests run one at a time.

usage: check_crash_reports.py PROGRAM
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time
import tempfile
import xml.etree.ElementTree as ET


def stopped_run(command, env, folder):
    """Runs the program with the crashing test hanging instead, sends it SIGTERM once
    that test has begun to hang (it creates a file then), and returns its exit status."""
    started = os.path.join(folder, "started")
    env = dict(env, ZELK_REPORT_HANG=started)
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=env)
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(started) and process.poll() is None:
            if time.monotonic() > deadline:
                break
            time.sleep(0.01)
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        return process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    args = parser.parse_args()
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for kind in ("xml", "json", "bazel", "sigterm"):
            path = os.path.join(folder, kind + "." + ("json" if kind == "json" else "xml"))
            env = dict(os.environ)
            env.pop("XML_OUTPUT_FILE", None)
            command = [args.program, "--test-threads", "1"]
            if kind == "bazel":
                env["XML_OUTPUT_FILE"] = path
            else:
                command.append("--gtest_output=%s:%s" % ("json" if kind == "json" else "xml",
                                                         path))
            if kind == "sigterm":
                status = stopped_run(command, env, folder)
            else:
                status = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env, timeout=120, check=False).returncode
            if status == 0:
                problems.append(kind + ": the run passed")
            try:
                if kind == "json":
                    with open(path, encoding="utf-8") as f:
                        document = json.load(f)
                    tests = {s["name"] + "." + t["name"]: bool(t.get("failures"))
                             for s in document["testsuites"] for t in s["testsuite"]}
                    failed = document["failures"]
                else:
                    root = ET.parse(path).getroot()
                    tests = {c.get("classname") + "." + c.get("name"):
                             c.find("failure") is not None for c in root.iter("testcase")}
                    failed = int(root.get("failures"))
            except (OSError, ValueError, ET.ParseError, KeyError) as error:
                problems.append("%s: not a whole document (%s)" % (kind, error))
                continue
            if tests.get("Crash.Passes") is not False:
                problems.append(kind + ": Crash.Passes not reported as passed: %r" % tests)
            if tests.get("Crash.Segfaults") is not True:
                problems.append(kind + ": Crash.Segfaults not reported as failed: %r" % tests)
            if "Crash.Unreached" in tests:
                problems.append(kind + ": Crash.Unreached reported though it never ran")
            if failed != 1:
                problems.append(kind + ": %d failures counted" % failed)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
