#!/usr/bin/env python3
"""Runs one suite built against real GoogleTest and built against the harness's
GoogleTest front end with --gtest_output=xml:FILE and --gtest_output=json:FILE, and
checks that the two programs wrote documents of the same shape: the same elements with
the same attributes (XML) and the same keys in the same order (JSON), in the same
places, suites and tests in the same order. Values must be equal too, except for
times, timestamps, the form of file paths (compared by their last component), the
text of failure and skip messages (their number is compared) and a pointer parameter's
address.

XML_OUTPUT_FILE, which a build system sets, must get the same XML document as
--gtest_output=xml does. A shuffled run (--gtest_shuffle with a seed) must give the same
documents, random_seed among the attributes, once the suites and tests are taken in
name order (the order they ran in is the shuffle's).

usage: compare_reports.py --real PROGRAM --front PROGRAM [--runner PREFIX]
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

# Values that vary from run to run or between the two implementations.
FREE_VALUES = {"time", "timestamp"}
# Compared by the path's last component.
PATH_VALUES = {"file"}
# Nothing may be missing.
ALLOWED_ABSENT = set()


def run(command, env=None):
    merged = dict(os.environ)
    for name in ("XML_OUTPUT_FILE", "ZELK_JSON_OUTPUT_FILE", "GTEST_OUTPUT"):
        merged.pop(name, None)
    merged.update(env or {})
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=merged, timeout=300, check=False)


SHUFFLED = ["--gtest_shuffle", "--gtest_random_seed=4242"]


def reports(program, runner, folder, tag, flags=()):
    """The program's XML and JSON documents, and its XML through XML_OUTPUT_FILE."""
    xml_path = os.path.join(folder, tag + ".xml")
    json_path = os.path.join(folder, tag + ".json")
    bazel_path = os.path.join(folder, tag + "-bazel.xml")
    run(runner + [program, "--gtest_output=xml:" + xml_path] + list(flags))
    run(runner + [program, "--gtest_output=json:" + json_path] + list(flags))
    run(runner + [program] + list(flags), {"XML_OUTPUT_FILE": bazel_path})
    with open(json_path, encoding="utf-8") as f:
        document = json.load(f)
    return ET.parse(xml_path).getroot(), document, ET.parse(bazel_path).getroot()


def by_name_xml(element):
    """The document with every element's children in name order (a shuffled run)."""
    children = sorted(element, key=lambda c: (c.tag, c.get("name", "")))
    for child in list(element):
        element.remove(child)
    for child in children:
        element.append(by_name_xml(child))
    return element


def by_name_json(document):
    for suite in document.get("testsuites", []):
        suite["testsuite"].sort(key=lambda t: t["name"])
    document.get("testsuites", []).sort(key=lambda s: s["name"])
    return document


def same_value(key, real, front):
    if key in FREE_VALUES:
        return True
    if key == "value_param" and re.match(r"^(0x)?[0-9a-fA-F]{6,}$", str(real)):
        # A pointer, printed as an address: its value differs from run to run.
        return True
    if key in PATH_VALUES:
        return os.path.basename(str(real).replace("\\", "/")) == \
            os.path.basename(str(front).replace("\\", "/"))
    return real == front


class Differences:
    def __init__(self):
        self.found = []
        self.allowed = set()

    def add(self, where, what):
        self.found.append(where + ": " + what)


def compare_xml(real, front, where, diffs):
    if real.tag != front.tag:
        diffs.add(where, "element <%s> where GoogleTest has <%s>" % (front.tag, real.tag))
        return
    here = "%s/%s[%s]" % (where, real.tag, real.get("name", ""))
    missing = [k for k in real.attrib if k not in front.attrib]
    for key in missing:
        if key in ALLOWED_ABSENT:
            diffs.allowed.add(key)
        else:
            diffs.add(here, "attribute %s missing" % key)
    extra = [k for k in front.attrib if k not in real.attrib]
    if extra:
        diffs.add(here, "attributes GoogleTest does not write: " + ", ".join(extra))
    real_order = [k for k in real.attrib if k in front.attrib]
    front_order = [k for k in front.attrib if k in real.attrib]
    if real_order != front_order:
        diffs.add(here, "attributes in the order %s, GoogleTest's %s" % (front_order, real_order))
    for key in real_order:
        if real.tag in ("failure", "skipped") and key == "message":
            continue
        if not same_value(key, real.get(key), front.get(key)):
            diffs.add(here, "%s=%r where GoogleTest has %r" % (key, front.get(key), real.get(key)))
    if real.tag in ("failure", "skipped"):
        if not (front.text or "").strip():
            diffs.add(here, "no text")
        return
    real_children = list(real)
    front_children = list(front)
    if [c.tag for c in real_children] != [c.tag for c in front_children]:
        diffs.add(here, "children %s where GoogleTest has %s" % (
            [c.tag + ":" + c.get("name", "") for c in front_children],
            [c.tag + ":" + c.get("name", "") for c in real_children]))
        return
    for r, f in zip(real_children, front_children):
        compare_xml(r, f, here, diffs)


def compare_json(real, front, where, diffs):
    if isinstance(real, dict):
        if not isinstance(front, dict):
            diffs.add(where, "not an object")
            return
        for key in real:
            if key not in front:
                if key in ALLOWED_ABSENT:
                    diffs.allowed.add(key)
                else:
                    diffs.add(where, "key %s missing" % key)
        extra = [k for k in front if k not in real]
        if extra:
            diffs.add(where, "keys GoogleTest does not write: " + ", ".join(extra))
        real_order = [k for k in real if k in front]
        front_order = [k for k in front if k in real]
        if real_order != front_order:
            diffs.add(where, "keys in the order %s, GoogleTest's %s" % (front_order, real_order))
        here = where + "/" + str(real.get("name", ""))
        for key in real_order:
            if key == "failure":
                if not front[key]:
                    diffs.add(here, "an empty failure text")
                continue
            if isinstance(real[key], (dict, list)):
                compare_json(real[key], front[key], here + "." + key, diffs)
            elif not same_value(key, real[key], front[key]):
                diffs.add(here, "%s=%r where GoogleTest has %r" % (key, front[key], real[key]))
    elif isinstance(real, list):
        if not isinstance(front, list) or len(real) != len(front):
            diffs.add(where, "%s entries where GoogleTest has %d" % (
                len(front) if isinstance(front, list) else "no", len(real)))
            return
        for i, (r, f) in enumerate(zip(real, front)):
            compare_json(r, f, "%s[%d]" % (where, i), diffs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--real", required=True)
    parser.add_argument("--front", required=True)
    parser.add_argument("--runner", default="")
    args = parser.parse_args()
    runner = shlex.split(args.runner)
    with tempfile.TemporaryDirectory() as folder:
        real_xml, real_json, _ = reports(args.real, runner, folder, "real")
        front_xml, front_json, front_bazel = reports(args.front, runner, folder, "front")
        shuffled = [reports(program, runner, folder, tag + "-shuffled", SHUFFLED)
                    for program, tag in ((args.real, "real"), (args.front, "front"))]
    diffs = Differences()
    compare_xml(real_xml, front_xml, "xml", diffs)
    compare_json(real_json, front_json, "json", diffs)
    compare_xml(real_xml, front_bazel, "XML_OUTPUT_FILE", diffs)
    (real_sxml, real_sjson, _), (front_sxml, front_sjson, _) = shuffled
    compare_xml(by_name_xml(real_sxml), by_name_xml(front_sxml), "shuffled xml", diffs)
    compare_json(by_name_json(real_sjson), by_name_json(front_sjson), "shuffled json", diffs)
    if diffs.allowed:
        print("allowed: the front end does not write " + ", ".join(sorted(diffs.allowed)))
    if diffs.found:
        print("the front end's reports differ from GoogleTest's:")
        for line in diffs.found:
            print("  " + line)
        return 1
    suites = len(real_json["testsuites"])
    print("same reports: %d suites, %d tests" % (suites, real_json["tests"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
