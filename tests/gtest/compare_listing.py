#!/usr/bin/env python3
"""Lists one suite's tests with --gtest_list_tests, built against real GoogleTest and
built against the harness's front end (zelk::gtest), and checks that the listings are
the same bytes, with and without a filter and the disabled tests, and that the listing
documents --gtest_output=xml:FILE and json:FILE write have the same elements,
attributes, keys and values (a file path may differ in its folder); and that the help
screens open with the same sentence.

Only two things are allowed to differ in the text: real GoogleTest's gtest_main writes
"Running main() from ..." first, and a value parameter that is an address differs from
one run to the next.

usage: compare_listing.py --real PROGRAM --front PROGRAM [--runner PREFIX] [--strip-cr]
"""

import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from compare_samples import pair_parser, report_problems

ADDRESS = re.compile(r"0x[0-9a-f]+")


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=120, check=False)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def listing_text(runner, program, arguments, strip_cr):
    return output_of(runner, program, ["--gtest_list_tests"] + arguments, strip_cr)


def output_of(runner, program, arguments, strip_cr):
    """The program's output, without gtest_main's first line."""
    status, out = run(runner + [program] + arguments)
    if strip_cr:
        out = out.replace("\r\n", "\n")
    if out.startswith("Running main() from "):
        out = out[out.index("\n") + 1:]
    return status, ADDRESS.sub("0xADDRESS", out)


def document(runner, program, kind):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "listing." + kind)
        status, _ = run(runner + [program, "--gtest_list_tests", f"--gtest_output={kind}:{path}"])
        if not os.path.exists(path):
            return status, None
        with open(path, encoding="utf-8") as f:
            text = f.read()
    return status, text


def comparable(value, key):
    if key == "file":
        return os.path.basename(value.replace("\\", "/"))
    return ADDRESS.sub("0xADDRESS", value) if isinstance(value, str) else value


def xml_shape(element):
    attributes = [(k, comparable(v, k)) for k, v in element.attrib.items()]
    return (element.tag, attributes, [xml_shape(child) for child in element])


def json_shape(value, key=None):
    if isinstance(value, dict):
        return [(k, json_shape(v, k)) for k, v in value.items()]
    if isinstance(value, list):
        return [json_shape(v) for v in value]
    return comparable(value, key)


def filters(text):
    """Filters that select part of the listing: one suite, everything but one test,
    and a pattern with '?' across suites."""
    suites = [line[:-1].split("  #")[0].rstrip(".") for line in text.splitlines()
              if line and not line.startswith(" ")]
    tests = [line.strip().split("  #")[0] for line in text.splitlines() if line.startswith("  ")]
    out = ["--gtest_filter=NoSuchSuite.*"]
    if suites:
        out.append(f"--gtest_filter={suites[0]}.*")
    if suites and tests:
        out.append(f"--gtest_filter=*-{suites[-1]}.{tests[-1]}")
        out.append(f"--gtest_filter=*.{tests[0][:-1]}?:{suites[0]}.*")
    return out


def main():
    args = pair_parser().parse_args()
    runner = shlex.split(args.runner)
    problems = []

    _, whole = listing_text(runner, args.real, [], args.strip_cr)
    if not whole.strip():
        problems.append("real GoogleTest listed no tests")
    cases = [[], ["--gtest_also_run_disabled_tests"]] + [[f] for f in filters(whole)]
    for arguments in cases:
        real_status, expected = listing_text(runner, args.real, arguments, args.strip_cr)
        status, got = listing_text(runner, args.front, arguments, args.strip_cr)
        if got != expected or status != real_status:
            problems.append(f"listing {arguments}: status {status} (real {real_status})\n"
                            f"--- real GoogleTest ---\n{expected}--- front end ---\n{got}")

    # The help screens open with the same sentence, and neither runs a test.
    for word in ("--help", "--gtest_help"):
        real_status, expected = output_of(runner, args.real, [word], args.strip_cr)
        status, got = output_of(runner, args.front, [word], args.strip_cr)
        if got.splitlines()[:2] != expected.splitlines()[:2] or status != real_status:
            problems.append(f"{word}: status {status} (real {real_status}), opening\n"
                            f"{got.splitlines()[:2]}\nreal:\n{expected.splitlines()[:2]}")

    for kind in ("xml", "json"):
        real_status, expected = document(runner, args.real, kind)
        status, got = document(runner, args.front, kind)
        if got is None or expected is None:
            problems.append(f"{kind}: no listing document (real: {expected is not None})")
            continue
        parse = (lambda t: xml_shape(ET.fromstring(t))) if kind == "xml" else \
            (lambda t: json_shape(json.loads(t)))
        if parse(got) != parse(expected) or status != real_status:
            problems.append(f"{kind} document differs: status {status} (real {real_status})\n"
                            f"--- real GoogleTest ---\n{expected}--- front end ---\n{got}")

    name = os.path.basename(args.front)
    if report_problems(f"{name}: its listing differs from real GoogleTest's", problems):
        return 1
    print(f"{name}: the same listing as real GoogleTest's ({len(cases)} command lines), "
          "and the same XML and JSON listing documents")
    return 0


if __name__ == "__main__":
    sys.exit(main())
