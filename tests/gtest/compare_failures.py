#!/usr/bin/env python3
"""Compares the failures of a suite under the front end with real GoogleTest's: both
programs write GoogleTest's JSON report, and every test must have the same outcome
and the same failures, each the same text at the same line of the same file (the
file's folder left out).

The front end shows values with its own printers (docs/GOOGLETEST.md, "gMock"), so
real GoogleTest's forms of a few values are first rewritten into the front end's:
a container's "{ 1, 2 }" is "[1, 2]", an engaged optional's "(1)" is "Some(1)", a NaN
"NaN", a pointer its address (a null one "0", a null C text "null"), a C text kept as a pointer its text
alone, an object without a printer (GoogleTest's bytes, the front end's type name), a
variant and a std::any "<an object>", and addresses are masked in both.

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


def real_forms(text):
    """Real GoogleTest's value forms rewritten into the front end's."""
    text = re.sub(r"\{ ", "[", text)
    text = re.sub(r" \}", "]", text)
    text = text.replace("{}", "[]")
    # A C text kept as a pointer shows its address before the text.
    text = text.replace("0x# pointing to ", "")
    text = re.sub(r"Actual: nan\b", "Actual: NaN", text)
    # An engaged optional, a null pointer (raw or smart).
    text = text.replace("(nullopt) (of type std::optional", "None (of type std::optional")
    text = re.sub(r"\(([^()]*)\) \(of type std::optional", r"Some(\1) (of type std::optional", text)
    text = re.sub(r"(Actual: |, )(NULL|\(nullptr\))$", r"\g<1>0", text, flags=re.M)
    # A smart pointer shows its address alone.
    text = re.sub(r"\(ptr = (0x#), value = [^)]*\)", r"\1", text)
    text = re.sub(r"Actual: NULL \(of type char", "Actual: null (of type char", text)
    return OBJECT_REAL.sub("<an object>", text)


def front_forms(text):
    """The front end's form of a value without a printer, as real_forms gives it."""
    out, at = [], 0
    while True:
        start = text.find("<value of type ", at)
        if start < 0:
            return "".join(out) + text[at:]
        depth, end = 0, start
        for end in range(start, len(text)):
            depth += {"<": 1, ">": -1}.get(text[end], 0)
            if depth == 0:
                break
        out.append(text[at:start] + "<an object>")
        at = end + 1


# GoogleTest's bytes of an object, its forms of a variant and of a std::any.
OBJECT_REAL = re.compile(r"\d+-byte object <[^>]*>|\('[^']*' with value [^)]*\)|"
                         r"(?<=Actual: )value of type \S+")


def failures(program, runner, rewrite):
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
                text = ADDRESS.sub("0x#", text)
                texts.append(where + "\n" + rewrite(text))
            outcome = "failed" if texts else "ok"
            if test.get("result") == "SKIPPED" or test.get("status") == "NOTRUN":
                outcome = "ignored"
            tests[suite["name"] + "." + test["name"]] = (outcome, texts)
    return tests


def main():
    args = pair_parser().parse_args()
    runner = shlex.split(args.runner)
    expected = failures(args.real, runner, real_forms)
    got = failures(args.front, runner, front_forms)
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
