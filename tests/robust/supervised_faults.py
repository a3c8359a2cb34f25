#!/usr/bin/env python3
"""The faults a test can do to its own process, under the supervisor: each case runs
fixture_supervised in one mode (a thread per test or reused threads), serially or on
four threads, in one format (JSON or JUnit on standard output), with the log file and
XML_OUTPUT_FILE, and checks what the issue of a supervisor is about:

- the status is never 0;
- the document on standard output and the XML_OUTPUT_FILE document are well-formed and
  complete, and every test of the fixture is in each exactly once;
- every fault is a failed test, named in the log file too; serially, each with its own
  cause in words, and the tests without a fault pass.

A second check per format runs the passing tests only: the program's exit handler and
static destructor, which print after the report, do not reach standard output.

    supervised_faults.py --fixtures DIR --case MODE-THREADS-FORMAT | passing-FORMAT
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

SANITIZER_VARIABLES = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS")

PASSING = ["faults::a_passes", "faults::closes_stdout_and_stderr", "faults::redirects_stdout",
           "faults::z_passes"]
# Each fault and the words that name it when it ran alone.
FAULTS = {
    "faults::abort_without_handler": "the test crashed: abort() called (SIGABRT)",
    "faults::closes_descriptors": "the test closed the harness's pipe to the report",
    "faults::exec_replaces_process": "the test replaced the process (exec)",
    "faults::hangs_up": "the test crashed: SIGHUP",
    "faults::leaks_until_bad_alloc": None,  # the body's own std::bad_alloc, or the death
    "faults::quick_exit_status_3": "the test ended the process (exit status 3)",
}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def sanitized():
    return any(name in os.environ for name in SANITIZER_VARIABLES)


def base_env(**extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "HOME": "/",
           "ZELKC_BOOTSTRAP": "1"}
    for name in SANITIZER_VARIABLES:
        if name in os.environ:
            env[name] = os.environ[name]
    env.update(extra)
    return env


def read_json(text):
    """The results of a JSON event stream: name -> (event, message). Every line must be
    one JSON object, and the stream must end with the suite's end."""
    results = {}
    lines = [line for line in text.split("\n") if line]
    check(lines, "no JSON output at all")
    for line in lines:
        try:
            event = json.loads(line)
        except ValueError as error:
            raise Failure("a line of standard output is not JSON (%s): %r" % (error, line))
        if event.get("type") == "test" and event.get("event") in ("ok", "failed", "ignored"):
            name = event["name"]
            check(name not in results, "%s reported twice" % name)
            results[name] = (event["event"], event.get("message", ""))
    last = json.loads(lines[-1])
    check(last.get("type") == "suite" and last.get("event") in ("ok", "failed"),
          "the JSON stream does not end with the suite's end: %r" % lines[-1])
    return results


def read_junit(text, what):
    """The results of a JUnit document: name -> (event, message)."""
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        raise Failure("%s is not a well-formed document (%s): %r" % (what, error, text[-300:]))
    results = {}
    for case in root.iter("testcase"):
        name = "%s::%s" % (case.get("classname"), case.get("name"))
        check(name not in results, "%s reported twice in %s" % (name, what))
        failure = case.find("failure")
        results[name] = ("ok", "") if failure is None else ("failed", failure.get("message", ""))
    return results


def check_results(results, expected_names, serial, what):
    check(sorted(results) == sorted(expected_names),
          "%s: the tests reported are %s, not %s" % (what, sorted(results), sorted(expected_names)))
    for name in expected_names:
        event, message = results[name]
        if name in FAULTS:
            check(event == "failed", "%s: the fault %s is reported as %s" % (what, name, event))
            words = FAULTS[name]
            if serial and words is not None:
                check(message == words,
                      "%s: %s failed with %r, not %r" % (what, name, message, words))
        elif serial:
            check(event == "ok", "%s: %s is reported as %s (%s)" % (what, name, event, message))


def run_faults(fixtures, mode, threads, report_format):
    names = PASSING + sorted(FAULTS)
    arguments = ["--test-threads", str(threads), "-Z", "unstable-options", "--format",
                 report_format]
    left_out = []
    if sanitized():
        # A sanitizer's runtime maps far more than a memory limit leaves room for.
        left_out.append("faults::leaks_until_bad_alloc")
    if "TSAN_OPTIONS" in os.environ:
        # Closing the descriptors other threads of the process read is a data race, which
        # ThreadSanitizer reports (and ends the worker with its own status).
        left_out.append("faults::closes_descriptors")
    for name in left_out:
        names.remove(name)
        arguments += ["--skip", name]
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "log.txt")
        xml_file = os.path.join(folder, "report.xml")
        env = base_env(XML_OUTPUT_FILE=xml_file)
        if mode == "reused":
            env["ZELK_TEST_REUSE_THREADS"] = "1"
        proc = subprocess.run([os.path.join(fixtures, "fixture_supervised")] + arguments +
                              ["--logfile", log], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, timeout=120)
        out = proc.stdout.decode("utf-8", "replace")
        check(proc.returncode != 0, "the run's status is 0")
        serial = threads == 1
        results = read_json(out) if report_format == "json" else read_junit(out, "stdout")
        check_results(results, names, serial, "standard output")
        with open(xml_file, encoding="utf-8") as f:
            check_results(read_junit(f.read(), "XML_OUTPUT_FILE"), names, serial,
                          "XML_OUTPUT_FILE")
        with open(log, encoding="utf-8") as f:
            logged = f.read()
        for name in names:
            word = "failed" if name in FAULTS else ("ok" if serial else "")
            check(any(line.startswith(word) and line.endswith(" " + name)
                      for line in logged.split("\n")),
                  "the log file has no %r line for %s:\n%s" % (word, name, logged))


def run_passing(fixtures, report_format):
    proc = subprocess.run([os.path.join(fixtures, "fixture_supervised"), "-Z", "unstable-options",
                           "--format", report_format, "--exact"] + PASSING,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=base_env(),
                          timeout=120)
    out = proc.stdout.decode("utf-8", "replace")
    err = proc.stderr.decode("utf-8", "replace")
    check(proc.returncode == 0, "the passing tests' run ended with %d" % proc.returncode)
    results = read_json(out) if report_format == "json" else read_junit(out, "stdout")
    check(sorted(results) == sorted(PASSING), "the passing run reported %s" % sorted(results))
    for line in ("exit handler: goodbye", "static destructor: goodbye"):
        check(line not in out, "%r reached standard output" % line)
        check(line in err, "%r is not on standard error:\n%s" % (line, err))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--case", required=True)
    args = parser.parse_args()
    try:
        parts = args.case.split("-")
        if parts[0] == "passing":
            run_passing(args.fixtures, parts[1])
        else:
            run_faults(args.fixtures, parts[0], int(parts[1]), parts[2])
    except Failure as failure:
        print("FAILED %s: %s" % (args.case, failure))
        return 1
    print("ok %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
