#!/usr/bin/env python3
"""End-to-end checks of the build-system protocol: a suite split with TEST_TOTAL_SHARDS
and TEST_SHARD_INDEX, the shard status and premature-exit files, and the JUnit
document written to XML_OUTPUT_FILE.

    shard_e2e.py --fixtures DIR [--exe-suffix .exe] [--runner "wine"] [--only GROUP]

Groups: split (the shards of a run together make the unsharded run, every format,
with and without a shuffle seed, and the listing), malformed (bad variables end the
run before any test with a failure report naming the variable, a user program's with an
`error:` line), markers (the status and premature-exit files), xml (XML_OUTPUT_FILE
beside every console format).
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import xml.dom.minidom

FORMATS = ("pretty", "terse", "json", "junit")
SHARD_VARIABLES = ("TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE",
                   "TEST_PREMATURE_EXIT_FILE", "XML_OUTPUT_FILE")
SUMMARY = re.compile(r"test result: (\w+)\. (\d+) passed; (\d+) failed; (\d+) ignored; "
                     r"(\d+) measured; (\d+) filtered out")


class Checker:
    def __init__(self, fixtures, suffix, runner):
        self.fixtures = fixtures
        self.suffix = suffix
        self.runner = runner
        self.failures = []
        self.runs = 0

    def run(self, program, args, env=None):
        base = {k: v for k, v in os.environ.items() if k not in SHARD_VARIABLES}
        base["ZELKC_BOOTSTRAP"] = "1"
        base.update(env or {})
        self.runs += 1
        command = self.runner + [os.path.join(self.fixtures, program + self.suffix)] + args
        proc = subprocess.run(command, capture_output=True, env=base, timeout=120)
        return (proc.returncode, proc.stdout.decode("utf-8", "replace"),
                proc.stderr.decode("utf-8", "replace").replace("\r\n", "\n"))

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)
            print("FAIL: " + what, file=sys.stderr)
        return condition


def format_args(fmt):
    return ["-Z", "unstable-options", "--format", fmt]


def summary_of(fmt, out):
    """(passed, failed, ignored, measured, filtered_out) of a run's report."""
    if fmt == "json":
        suite = [json.loads(line) for line in out.splitlines() if line.strip()][-1]
        return tuple(suite[k] for k in ("passed", "failed", "ignored", "measured", "filtered_out"))
    if fmt == "junit":
        doc = xml.dom.minidom.parseString(out.strip())
        suite = doc.getElementsByTagName("testsuite")[0]
        tests, failures, skipped = (int(suite.getAttribute(a)) for a in ("tests", "failures",
                                                                          "skipped"))
        # The JUnit document counts neither measured nor filtered-out tests.
        return (tests - failures - skipped, failures, skipped, None, None)
    match = SUMMARY.search(out)
    return tuple(int(match.group(i)) for i in range(2, 7)) if match else None


def results_of(fmt, out):
    """The per-test records the report shows: name and outcome (terse: failures only)."""
    if fmt == "pretty":
        return sorted(re.findall(r"^test (\S+)(?: - should panic)? \.\.\. (\S+)", out, re.M))
    if fmt == "terse":
        return sorted(re.findall(r"^---- (\S+) stdout ----$", out, re.M))
    if fmt == "json":
        events = [json.loads(line) for line in out.splitlines() if line.strip()]
        return sorted((e["name"], e["event"]) for e in events
                      if e.get("type") in ("test", "bench") and e["event"] != "started")
    doc = xml.dom.minidom.parseString(out.strip())
    records = []
    for case in doc.getElementsByTagName("testcase"):
        kinds = [n.tagName for n in case.childNodes
                 if n.nodeType == n.ELEMENT_NODE and n.tagName != "system-out"]
        records.append((case.getAttribute("classname"), case.getAttribute("name"),
                        ",".join(kinds)))
    return sorted(records)


def names_of(fmt, out):
    if fmt == "pretty":
        return [name for name, _ in results_of(fmt, out)]
    if fmt == "json":
        return [name for name, _ in results_of(fmt, out)]
    return None


def check_split(c):
    cases = [
        ("fixture_outcomes", ["--test-threads", "1"]),
        ("fixture_outcomes", ["--test-threads", "3", "--include-ignored", "--skip", "late"]),
        ("fixture_bench", ["--test-threads", "1"]),
    ]
    for program, extra in cases:
        for seed in (None, "7"):
            seed_args = ["--shuffle-seed", seed] if seed else []
            for fmt in FORMATS:
                args = format_args(fmt) + seed_args + extra
                what = "%s %s" % (program, " ".join(args))
                status, whole, _ = c.run(program, args)
                whole_summary = summary_of(fmt, whole)
                whole_results = results_of(fmt, whole)
                whole_names = names_of(fmt, whole)
                if not c.expect(whole_summary is not None and whole_results is not None,
                                what + ": no report"):
                    continue
                selected = sum(whole_summary[:4] if whole_summary[3] is not None
                               else whole_summary[:3])
                for total in range(1, 5):
                    union = []
                    statuses = []
                    counted = [0, 0, 0, 0]
                    for index in range(total):
                        env = {"TEST_TOTAL_SHARDS": str(total), "TEST_SHARD_INDEX": str(index)}
                        label = "%s [shard %d of %d]" % (what, index, total)
                        st, out, _ = c.run(program, args, env)
                        statuses.append(st)
                        summary = summary_of(fmt, out)
                        if not c.expect(summary is not None, label + ": no summary"):
                            continue
                        for k in range(4):
                            counted[k] += summary[k] or 0
                        shard_selected = sum(x for x in summary[:4] if x is not None)
                        if summary[4] is not None:
                            # Tests of the other shards count as filtered out.
                            c.expect(summary[4] + shard_selected == whole_summary[4] + selected,
                                     label + ": filtered out %d" % summary[4])
                        union += results_of(fmt, out)
                        if whole_names is not None:
                            ordered = sorted(whole_names, key=lambda n: n.encode())
                            members = sorted(n for k, n in enumerate(ordered) if k % total == index)
                            c.expect(sorted(names_of(fmt, out)) == members,
                                     label + ": members %s, expected %s"
                                     % (sorted(names_of(fmt, out)), members))
                        if seed:
                            c.expect(("seed" in out) == ("seed" in whole) or fmt == "terse",
                                     label + ": seed shown differently")
                    c.expect(sorted(union) == whole_results,
                             "%s [%d shards]: results %s != %s"
                             % (what, total, sorted(union), whole_results))
                    c.expect(counted[:3] == list(whole_summary[:3]),
                             "%s [%d shards]: counts %s" % (what, total, counted))
                    failed_anywhere = any(s != 0 for s in statuses)
                    c.expect(failed_anywhere == (status != 0),
                             "%s [%d shards]: statuses %s, unsharded %d"
                             % (what, total, statuses, status))
    # The listing lists the shard.
    for program in ("fixture_outcomes", "fixture_bench"):
        _, whole, _ = c.run(program, ["--list"])
        whole_lines = sorted(l for l in whole.splitlines() if l.endswith((": test", ": benchmark")))
        for total in range(1, 5):
            union = []
            for index in range(total):
                env = {"TEST_TOTAL_SHARDS": str(total), "TEST_SHARD_INDEX": str(index)}
                _, out, _ = c.run(program, ["--list"], env)
                union += [l for l in out.splitlines() if l.endswith((": test", ": benchmark"))]
            c.expect(sorted(union) == whole_lines,
                     "%s --list [%d shards]: %s" % (program, total, sorted(union)))


def check_malformed(c):
    cases = [
        ({"TEST_TOTAL_SHARDS": "3"}, "TEST_TOTAL_SHARDS is `3`, but TEST_SHARD_INDEX is not set."),
        ({"TEST_SHARD_INDEX": "1"}, "TEST_SHARD_INDEX is `1`, but TEST_TOTAL_SHARDS is not set."),
        ({"TEST_TOTAL_SHARDS": "0", "TEST_SHARD_INDEX": "0"},
         "TEST_TOTAL_SHARDS is `0`, should be a positive integer."),
        ({"TEST_TOTAL_SHARDS": "3x", "TEST_SHARD_INDEX": "0"},
         "TEST_TOTAL_SHARDS is `3x`, should be a positive integer."),
        ({"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "-1"},
         "TEST_SHARD_INDEX is `-1`, should be a number."),
        ({"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "3"},
         "TEST_SHARD_INDEX is `3`, should be less than TEST_TOTAL_SHARDS (3)."),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for env, message in cases:
            for args in ([], ["--list"]):
                marker = os.path.join(tmp, "premature")
                full_env = dict(env, TEST_PREMATURE_EXIT_FILE=marker)
                status, out, err = c.run("fixture_outcomes", args, full_env)
                what = "%s %s" % (env, args)
                c.expect(status == 101, what + ": status %d" % status)
                c.expect(out == "", what + ": something ran: " + out[:200])
                c.expect(re.search(r"^thread 'main' \(\d+\) panicked at .*:\n" + re.escape(message)
                                   + "\n", err, re.M) is not None, what + ": stderr " + err)
                c.expect(not os.path.exists(marker), what + ": files created before the check")
                # A user program says the same in one `error:` line, and creates nothing either.
                user_message = message.replace(" is not set.", " is not set: set both or neither.")
                status, out, err = c.run("fixture_wordcount", args, full_env)
                c.expect(status == 101, "user program " + what + ": status %d" % status)
                c.expect(out == "", "user program " + what + ": something ran: " + out[:200])
                c.expect(err == "error: " + user_message + "\n",
                         "user program " + what + ": stderr " + err)
                c.expect(not os.path.exists(marker),
                         "user program " + what + ": files created before the check")


def check_markers(c):
    with tempfile.TemporaryDirectory() as tmp:
        status_file = os.path.join(tmp, "status")
        marker = os.path.join(tmp, "premature")
        for args, expected_status in ((["passes", "--exact", "outcomes::passes"], 0),
                                      (["--test-threads", "2"], 101), (["--list"], 0)):
            with open(status_file, "w") as f:
                f.write("stale")
            env = {"TEST_SHARD_STATUS_FILE": status_file, "TEST_PREMATURE_EXIT_FILE": marker}
            status, out, err = c.run("fixture_outcomes", args, env)
            what = "markers %s" % args
            c.expect(status == expected_status, what + ": status %d %s" % (status, err))
            c.expect(os.path.exists(status_file) and os.path.getsize(status_file) == 0,
                     what + ": status file not created empty")
            c.expect(not os.path.exists(marker), what + ": premature-exit file left behind")
        # A process that ends abnormally leaves the premature-exit file behind.
        status, _, _ = c.run("fixture_robust_terminate", ["--test-threads", "1",
                                                          "terminate_directly"],
                             {"TEST_PREMATURE_EXIT_FILE": marker})
        c.expect(status != 0 and os.path.exists(marker),
                 "terminated run: status %d, marker %s" % (status, os.path.exists(marker)))
        # So does a crash, though every report is finished; the status file is there.
        os.remove(marker)
        os.remove(status_file)
        status, _, _ = c.run("fixture_crash", ["--test-threads", "1", "--exact", "crash::a_passes",
                                               "crash::null_deref"],
                             {"TEST_PREMATURE_EXIT_FILE": marker, "TEST_SHARD_STATUS_FILE": status_file,
                              "ASAN_OPTIONS": "handle_segv=0", "TSAN_OPTIONS": "handle_segv=0"})
        c.expect(status == -11 and os.path.exists(marker) and os.path.exists(status_file),
                 "crashed run: status %d, marker %s" % (status, os.path.exists(marker)))
        # Files that cannot be created are I/O errors of the run, before any test.
        missing = os.path.join(tmp, "missing", "file")
        for variable in ("TEST_SHARD_STATUS_FILE", "TEST_PREMATURE_EXIT_FILE"):
            status, out, err = c.run("fixture_outcomes", ["--test-threads", "1"],
                                     {variable: missing})
            c.expect(status == 101 and err.startswith("error: io error when listing tests: ")
                     and "test outcomes::passes" not in out,
                     "%s unopenable: status %d, stderr %r" % (variable, status, err))


def mask(text):
    text = re.sub(r'time="[0-9.]+"', 'time="<T>"', text)
    text = re.sub(r'timestamp="[0-9T:-]+"', 'timestamp="<TIMESTAMP>"', text)
    text = re.sub(r"\(\d+\) panicked at", "(<TID>) panicked at", text)
    text = re.sub(r"finished in \d+\.\d\ds", "finished in <T>s", text)
    return re.sub(r'"exec_time": [0-9.]+', '"exec_time": <T>', text)


def check_xml(c):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "test.xml")
        for program, extra, env in (
                ("fixture_outcomes", ["--test-threads", "1"], {}),
                ("fixture_outcomes", ["--test-threads", "1", "--shuffle-seed", "3"],
                 {"TEST_TOTAL_SHARDS": "2", "TEST_SHARD_INDEX": "1"}),
                ("fixture_bench", ["--test-threads", "1"], {}),
                # A crash: the document is finished before the process ends by the signal.
                ("fixture_crash",
                 ["--test-threads", "1", "--exact", "crash::a_passes", "crash::null_deref"],
                 {"ASAN_OPTIONS": "handle_segv=0", "TSAN_OPTIONS": "handle_segv=0"})):
            _, junit, _ = c.run(program, format_args("junit") + extra, env)
            # The console formats, the plain ones also without the unstable switch.
            for console_args in [[], ["-q"]] + [format_args(fmt) for fmt in FORMATS]:
                if "--shuffle-seed" in extra and "-Z" not in console_args:
                    continue  # the seed needs the unstable switch
                what = "XML_OUTPUT_FILE %s %s %s" % (program, console_args + extra, env)
                if os.path.exists(path):
                    os.remove(path)
                s1, plain, _ = c.run(program, console_args + extra, env)
                s2, out, _ = c.run(program, console_args + extra,
                                   dict(env, XML_OUTPUT_FILE=path))
                c.expect(s1 == s2, what + ": status %d, without the file %d" % (s2, s1))
                c.expect(mask(out) == mask(plain), what + ": console output changed")
                if not c.expect(os.path.exists(path), what + ": no file"):
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    written = f.read()
                c.expect(mask(written) == mask(junit),
                         what + ": file differs from --format junit:\n%s\n%s"
                         % (written[:400], junit[:400]))
                try:
                    xml.dom.minidom.parseString(written.strip())
                except Exception as error:  # noqa: BLE001 - any parse error fails
                    c.expect(False, what + ": not XML: %s" % error)
        # A file that cannot be created is an I/O error of the run, before any test.
        status, out, err = c.run("fixture_outcomes", ["--test-threads", "1"],
                                 {"XML_OUTPUT_FILE": os.path.join(tmp, "missing", "test.xml")})
        c.expect(status == 101 and err.startswith("error: io error when listing tests: ")
                 and "test outcomes::passes" not in out,
                 "XML_OUTPUT_FILE unopenable: status %d, stderr %r" % (status, err))
        # A listing writes no document.
        if os.path.exists(path):
            os.remove(path)
        c.run("fixture_outcomes", ["--list"], {"XML_OUTPUT_FILE": path})
        c.expect(not os.path.exists(path), "XML_OUTPUT_FILE with --list: a document was written")


GROUPS = {"split": check_split, "malformed": check_malformed, "markers": check_markers,
          "xml": check_xml}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--exe-suffix", default="")
    parser.add_argument("--runner", default="")
    parser.add_argument("--only", choices=sorted(GROUPS), action="append")
    options = parser.parse_args()
    c = Checker(options.fixtures, options.exe_suffix, shlex.split(options.runner))
    for name in options.only or sorted(GROUPS):
        GROUPS[name](c)
    if c.failures:
        print("%d check(s) failed (%d runs)" % (len(c.failures), c.runs), file=sys.stderr)
        return 1
    print("all checks passed (%d runs)" % c.runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
