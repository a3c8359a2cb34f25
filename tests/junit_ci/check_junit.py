#!/usr/bin/env python3
"""Checks a user program's JUnit document as a CI server reads it.

Runs the fixture program once with XML_OUTPUT_FILE and ZELK_JSON_OUTPUT_FILE set
and once with the document on the console (--format junit), then checks that
  - xmllint validates the file against junit.xsd (written from the element and
    attribute lists of Jenkins' JUnit plugin and GitLab's unit test reports), and
    the schema rejects documents that break those lists;
  - the console document is the same document (times, start time and thread ids
    aside);
  - junitparser (Debian's python3-junitparser) reads it back into the run's outcomes:
    every test of the JSON events, each one's verdict, failure message, skip reason
    and place, and suite counts that agree with the test cases.

  check_junit.py --program PATH --schema junit.xsd --mode thread|process
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

try:
    import junitparser
except ImportError:
    # The Debian package installs into the system Python's folder, which another
    # interpreter on PATH (a pyenv one, say) does not search.
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import junitparser
    except ImportError:
        sys.exit("check_junit.py: junitparser is not installed "
                 "(Debian: apt-get install python3-junitparser)")

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)


def run(program, args, env_extra, mode):
    env = dict(os.environ)
    for name in ("XML_OUTPUT_FILE", "ZELK_JSON_OUTPUT_FILE", "ZELK_TEST_ISOLATION",
                 "ZELK_TEST_REUSE_THREADS"):
        env.pop(name, None)
    if mode == "process":
        env["ZELK_TEST_ISOLATION"] = "process"
    env.update(env_extra)
    return subprocess.run([program, "--test-threads", "1"] + args, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def json_outcomes(path):
    """name -> (event, message) from the run's JSON events."""
    outcomes = {}
    with open(path, encoding="utf-8") as events:
        for line in events:
            event = json.loads(line)
            if event.get("type") == "test" and event.get("event") != "started":
                outcomes[event["name"]] = (event["event"], event.get("message"))
    return outcomes


def masked(document):
    document = re.sub(r' (time|timestamp)="[^"]*"', r' \1="*"', document)
    return re.sub(r"' \(\d+\) panicked at", "' (*) panicked at", document)


def schema_rejects(schema, document, tmp, label):
    path = os.path.join(tmp, label + ".xml")
    with open(path, "w", encoding="utf-8") as out:
        out.write(document)
    lint = subprocess.run(["xmllint", "--noout", "--schema", schema, path],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return lint.returncode != 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--mode", choices=("thread", "process"), required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        xml_path = os.path.join(tmp, "report.xml")
        json_path = os.path.join(tmp, "events.json")
        result = run(args.program, [], {"XML_OUTPUT_FILE": xml_path,
                                        "ZELK_JSON_OUTPUT_FILE": json_path}, args.mode)
        # A crash ends a run in this process by its signal; with a process per test
        # the run goes on past it and fails.
        expected_status = -6 if args.mode == "thread" else 101
        check(result.returncode == expected_status,
              "status %d, expected %d" % (result.returncode, expected_status))
        with open(xml_path, encoding="utf-8") as report:
            document = report.read()

        lint = subprocess.run(["xmllint", "--noout", "--schema", args.schema, xml_path],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        check(lint.returncode == 0, "the document does not validate:\n" + lint.stdout)
        # The schema is not vacuous: what the readers' lists leave out is rejected.
        for label, broken in (
                ("no_tests_count", document.replace('<testsuite name="fixture_junit" '
                                                    'package="fixture_junit" id="0" tests="10"',
                                                    '<testsuite name="fixture_junit" '
                                                    'package="fixture_junit" id="0"', 1)),
                ("zoned_timestamp", re.sub(r'timestamp="([^"]*)"', r'timestamp="\1+01:00"',
                                           document, count=1)),
                ("two_verdicts", document.replace('<skipped message="needs the network"/>',
                                                  '<skipped message="x"/><failure/>', 1)),
                ("negative_time", re.sub(r' time="[^"]*"', ' time="-1"', document, count=1))):
            check(broken != document, "the mutation %s changed nothing" % label)
            check(schema_rejects(args.schema, broken, tmp, label),
                  "the schema accepts a document with " + label)

        console = run(args.program, ["-Z", "unstable-options", "--format", "junit"],
                      {"ZELKC_BOOTSTRAP": "1"}, args.mode)
        check(masked(console.stdout.decode("utf-8")) == masked(document),
              "the console's document differs from XML_OUTPUT_FILE's:\n%s\n----\n%s"
              % (console.stdout.decode("utf-8"), document))

        outcomes = json_outcomes(json_path)
        check(len(outcomes) == 10, "the JSON events name %d tests" % len(outcomes))
        root = ElementTree.fromstring(document.encode("utf-8"))
        suite_element = root.find("testsuite")
        check(suite_element.get("hostname") not in (None, ""), "no hostname")
        check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d",
                           suite_element.get("timestamp", "")) is not None,
              "timestamp %r" % suite_element.get("timestamp"))

        xml = junitparser.JUnitXml.fromfile(xml_path)
        suites = list(xml)
        check(len(suites) == 1, "%d suites" % len(suites))
        suite = suites[0]
        check(suite.name == "fixture_junit", "suite named %r" % suite.name)
        cases = list(suite)
        check(suite.tests == len(cases), "tests=%s for %d cases" % (suite.tests, len(cases)))
        failed = [c for c in cases if any(isinstance(r, junitparser.Failure) for r in c.result)]
        skipped = [c for c in cases if any(isinstance(r, junitparser.Skipped) for r in c.result)]
        check(suite.failures == len(failed), "failures=%s for %d" % (suite.failures, len(failed)))
        check(suite.skipped == len(skipped), "skipped=%s for %d" % (suite.skipped, len(skipped)))
        check(suite.errors == 0, "errors=%s" % suite.errors)

        seen = set()
        for case in cases:
            full = case.name if case.classname == "fixture_junit" else (
                case.classname + "::" + case.name)
            seen.add(full)
            if full not in outcomes:
                check(False, "%s is not in the JSON events" % full)
                continue
            event, message = outcomes[full]
            verdicts = list(case.result)
            check(len(verdicts) <= 1, "%s has %d verdicts" % (full, len(verdicts)))
            verdict = verdicts[0] if verdicts else None
            # A test that ran took real time; an ignored one none.
            check(case.time is not None and case.time >= 0, "%s time %r" % (full, case.time))
            raw = case._elem
            check(raw.get("file") == "tests/fixtures/fixture_junit.cpp",
                  "%s file %r" % (full, raw.get("file")))
            check(int(raw.get("line", "0")) > 0, "%s line %r" % (full, raw.get("line")))
            if event == "ok":
                check(verdict is None, "%s passed but has %r" % (full, verdict))
                check(case.time > 0, "%s passed in no time" % full)
            elif event == "ignored":
                check(isinstance(verdict, junitparser.Skipped), "%s not skipped" % full)
                if verdict is not None:
                    check((verdict.message or "") == (message or ""),
                          "%s skip reason %r, events say %r" % (full, verdict.message, message))
            elif event == "failed":
                check(isinstance(verdict, junitparser.Failure), "%s not failed" % full)
                if verdict is None:
                    continue
                check(bool(verdict.message) and "\n" not in verdict.message,
                      "%s message %r" % (full, verdict.message))
                check(bool(verdict.text) and verdict.message in verdict.text,
                      "%s: the text %r does not hold the message %r"
                      % (full, verdict.text, verdict.message))
                if message is not None:
                    check(verdict.message == message.split("\n")[0],
                          "%s message %r, events say %r" % (full, verdict.message, message))
            else:
                check(False, "%s: unexpected event %s" % (full, event))
        check(seen == set(outcomes), "tests in the events only: %s" % (set(outcomes) - seen))

        # The messages a CI server lists, as the fixture's tests give them.
        by_name = {(c.classname + "::" + c.name): c for c in cases}
        expected_messages = {
            "junit::fails_check": "assertion `left == right` failed",
            "junit::panics": 'the <data> & its "quotes" are wrong',
            "junit::zz_crashes": "the test crashed: abort() called (SIGABRT)",
        }
        for name, text in expected_messages.items():
            case = by_name.get(name)
            message = case.result[0].message if case is not None and case.result else None
            check(message == text, "%s message %r, expected %r" % (name, message, text))
        panics = by_name.get("junit::panics")
        if panics is not None and panics.result:
            check("second line of the message" in panics.result[0].text,
                  "the panic's whole text is not the failure's content")

    if FAILURES:
        for failure in FAILURES:
            print("FAIL: " + failure)
        return 1
    print("the JUnit document validates and reads back as the run's %d outcomes" % len(outcomes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
