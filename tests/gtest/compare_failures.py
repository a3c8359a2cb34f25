#!/usr/bin/env python3
"""Compares the failures of a suite under the front end with real GoogleTest's: both
programs write GoogleTest's JSON report, and every test must have the same outcome
and the same failures, each the same text at the same line of the same file (the
file's folder left out).

Values are printed in GoogleTest's forms by both; only addresses, which differ from
run to run, are masked: those printed as such, and the 8-byte words of an object's
bytes ("16-byte object <...>") that hold one. Real GoogleTest's JSON report writes
each byte of a non-ASCII UTF-8 text as a character of its own; its texts are read back
as the UTF-8 they were.

usage: compare_failures.py --real PROGRAM --front PROGRAM [--runner PREFIX]
"""

import json
import os
import re
import shlex
import sys
import tempfile

from compare_samples import pair_parser, report_problems, run

LOCATION = re.compile(r"^(?:.*[/\\])?([^/\\]+):(\d+)$")
ADDRESS = re.compile(r"0x[0-9a-fA-F]+")
BYTES = re.compile(r"(\d+)-byte object <([0-9A-F -]*)>")


def masked_bytes(match):
    """An object's bytes with each aligned 8-byte word that holds an address (a
    little-endian value from 2^40 to 2^48, where programs' memory lies) masked."""
    separators = re.findall(r"[ -]", match.group(2))
    values = re.findall(r"[0-9A-F]{2}", match.group(2))
    for at in range(0, len(values) - 7, 8):
        word = values[at:at + 8]
        if word[6] == word[7] == "00" and word[5] != "00":
            values[at:at + 8] = ["##"] * 8
    out = values[:1]
    for separator, value in zip(separators, values[1:]):
        out += [separator, value]
    return f"{match.group(1)}-byte object <{''.join(out)}>"


def as_utf8(text):
    """A text whose UTF-8 bytes were written one character each, read back."""
    try:
        return text.encode("latin-1").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        return text


def failures(program, runner, decode=lambda text: text):
    """Name -> (outcome, [failure texts]) from the program's JSON report."""
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.json")
        run(runner + [program, "--gtest_output=json:" + report])
        with open(report, encoding="utf-8") as f:
            document = json.load(f)
    tests = {}
    for suite in document["testsuites"]:
        for test in suite["testsuite"]:
            texts = []
            for failure in test.get("failures", []):
                where, _, text = failure["failure"].partition("\n")
                match = LOCATION.match(where)
                if match:
                    where = f"{match.group(1)}:{match.group(2)}"
                text = BYTES.sub(masked_bytes, ADDRESS.sub("0x#", decode(text)))
                texts.append(where + "\n" + text)
            outcome = "failed" if texts else "ok"
            if test.get("result") == "SKIPPED" or test.get("status") == "NOTRUN":
                outcome = "ignored"
            tests[suite["name"] + "." + test["name"]] = (outcome, texts)
    return tests


def main():
    args = pair_parser().parse_args()
    runner = shlex.split(args.runner)
    expected = failures(args.real, runner, as_utf8)
    got = failures(args.front, runner)
    problems = []
    if not expected:
        problems.append("real GoogleTest ran no tests")
    for name in sorted(set(expected) | set(got)):
        if name not in got:
            problems.append(f"{name}: not run by the front end")
            continue
        if name not in expected:
            problems.append(f"{name}: not run by real GoogleTest")
            continue
        (real_outcome, real_texts), (outcome, texts) = expected[name], got[name]
        if real_outcome != outcome:
            problems.append(f"{name}: {outcome}, real GoogleTest: {real_outcome}")
        for i in range(max(len(real_texts), len(texts))):
            want = real_texts[i] if i < len(real_texts) else "(no failure)"
            have = texts[i] if i < len(texts) else "(no failure)"
            if want != have:
                problems.append(f"{name}: failure #{i} differs\n--- real GoogleTest:\n{want}\n"
                                f"--- front end:\n{have}")
    name = os.path.basename(args.front)
    if report_problems(f"{name}: failures differ from real GoogleTest's", problems):
        return 1
    count = sum(len(texts) for _, texts in expected.values())
    print(f"{name}: the same {len(expected)} outcomes and {count} failure texts as real "
          f"GoogleTest")
    return 0


if __name__ == "__main__":
    sys.exit(main())
