#!/usr/bin/env python3
"""Robustness checks that a fixed expected output cannot express: properties over ten
thousand concurrent tests, threads that outlive their tests, runs in which no thread
can be created, and a log file the user may not write. Each case is one CTest test:

    robust_test.py --app APP --fixtures DIR --case NAME

Linux only: the thread limit and the read-only file need a second user (nobody, or a
user id of its own where a process limit applies) through setpriv and prlimit, because
root is exempt from both.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SANITIZER_VARIABLES = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS")
NOBODY = ("65534", "65534")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def app_tests(args):
    """The app_tests executable, for the cases that run it."""
    check(args.app, "this case runs app_tests, and no --app was given")
    return args.app


def base_env(**extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "HOME": "/"}
    for name in SANITIZER_VARIABLES:
        if name in os.environ:
            env[name] = os.environ[name]
    env.update(extra)
    return env


def run(command, env, timeout=600, cwd=None):
    proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                          timeout=timeout, cwd=cwd)
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), \
        proc.stderr.decode("utf-8", "replace")


def unused_uid():
    """A user id that no account names and no process runs as: the process limit counts
    every process of the user, so a limited run as nobody would fail its own exec
    (EAGAIN) whenever another case, or anything else on the machine, runs as nobody at
    the same moment."""
    taken = set()
    with open("/etc/passwd") as f:
        for line in f:
            fields = line.split(":")
            if len(fields) > 2 and fields[2].isdigit():
                taken.add(int(fields[2]))
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/status" % entry) as f:
                for line in f:
                    if line.startswith("Uid:"):
                        taken.update(int(part) for part in line.split()[1:])
                        break
        except OSError:
            pass
    # Start at a place that depends on this process, so two runs at once differ.
    start = os.getpid() % 4096
    for step in range(4096):
        uid = 60000 + (start + step) % 4096
        if uid not in taken:
            return str(uid)
    raise Failure("no unused user id between 60000 and 64095")


def as_nobody(command, nproc=None):
    """The command run as an unprivileged user, with an optional process and thread
    limit: nobody without a limit, a user id of its own with one."""
    if os.geteuid() != 0:
        prefix = []
    else:
        if shutil.which("setpriv") is None:
            raise Failure("setpriv (util-linux) is needed to drop root's exemptions")
        uid = NOBODY[0] if nproc is None else unused_uid()
        prefix = ["setpriv", "--reuid", uid, "--regid", NOBODY[1], "--clear-groups"]
    if nproc is not None:
        prefix = ["prlimit", "--nproc=%d" % nproc] + prefix
    return prefix + command


def many_results_json(args):
    """Ten thousand tests at once, each printing one line naming itself: every captured
    output is exactly its own line, and every test reports exactly once."""
    exe = os.path.join(args.fixtures, "fixture_robust_many")
    status, out, err = run([exe, "-Z", "unstable-options", "--format", "json", "--show-output",
                            "--test-threads", "32"], base_env(ZELKC_BOOTSTRAP="1"))
    check(status == 0, "exit status %d, stderr: %s" % (status, err[-2000:]))
    check(err == "", "standard error: " + err[-2000:])
    seen = {}
    for line in out.splitlines():
        event = json.loads(line)
        if event.get("type") == "test" and event.get("event") == "ok":
            name = event["name"]
            check(name not in seen, "two results for " + name)
            seen[name] = event.get("stdout")
    check(len(seen) == 10000, "%d results instead of 10000" % len(seen))
    wrong = [(n, o) for n, o in seen.items() if o != "line of %s\n" % n]
    check(not wrong, "%d tests captured another output, e.g. %r" % (len(wrong), wrong[:3]))


def many_results_pretty(args):
    """The same through the pretty report's successes section."""
    exe = os.path.join(args.fixtures, "fixture_robust_many")
    status, out, err = run([exe, "--show-output", "--test-threads", "64"], base_env())
    check(status == 0 and err == "", "exit status %d, stderr: %s" % (status, err[-2000:]))
    sections = re.findall(r"^---- (\S+) stdout ----\n(.*?)\n(?=\n)", out, re.M | re.S)
    check(len(sections) == 10000, "%d output sections instead of 10000" % len(sections))
    wrong = [(n, o) for n, o in sections if o != "line of " + n]
    check(not wrong, "%d tests captured another output, e.g. %r" % (len(wrong), wrong[:3]))
    check(len(re.findall(r"^test many::t\d{5} \.\.\. ok$", out, re.M)) == 10000,
          "not every test has its result line")


def lingering_threads(args, no_capture=False):
    """Threads that keep printing after their test ended (detached, nested, outliving the
    run): the run completes with the right results, and no late line lands in another
    test's report."""
    exe = os.path.join(args.fixtures, "fixture_robust_threads")
    command = [exe, "--test-threads", "4", "linger"]
    if no_capture:
        command.append("--no-capture")
    else:
        command.append("--show-output")
    status, out, err = run(command, base_env())
    check(status == 101, "exit status %d, stderr: %s" % (status, err[-2000:]))
    if no_capture:
        # Uncaptured lines of the lingering threads, and the tests' own lines (the tests
        # run at once), may land between any two pieces of the report (even inside a
        # line, between its separately flushed pieces).
        out = re.sub(r"(detached|child|grandchild|outliver|behind a failure) still printing "
                     r"\d+\n", "", out)
        out = re.sub(r"(before the detached thread|the failing test's own line)\n", "", out)
    for name, result in (("detached_printer", "ok"), ("nested_detached_printers", "ok"),
                         ("outlives_the_run", "ok"), ("failing_with_lingering_printer", "FAILED")):
        check(re.search(r"^test linger::%s \.\.\. %s$" % (name, result), out, re.M),
              "no result line for %s in:\n%s" % (name, out[-3000:]))
        check("linger::%s" % name in out, "%s is missing from the report" % name)
    check(re.search(r"^test result: FAILED\. 3 passed; 1 failed;", out, re.M),
          "summary line missing:\n" + out[-3000:])
    if no_capture:
        return
    # Captured output: each section holds only lines of its own test and its threads
    # (which may print before the test's output is taken, so they may show up).
    own = {
        "linger::detached_printer": ("before the detached thread", "detached "),
        "linger::failing_with_lingering_printer": ("the failing test's own line",
                                                   "behind a failure ", "thread '",
                                                   "failed on purpose"),
        "linger::nested_detached_printers": ("child ", "grandchild "),
        "linger::outlives_the_run": ("outliver ",),
    }
    sections = re.findall(r"^---- (\S+) stdout ----\n(.*?)\n\n(?=---- |\nsuccesses:|\nfailures:)",
                          out, re.M | re.S)
    check(sections, "no captured output sections in:\n" + out[-3000:])
    for name, text in sections:
        allowed = own.get(name)
        check(allowed is not None, "%s shows output it should not have:\n%s" % (name, text))
        for line in text.split("\n"):
            check(line == "" or line.startswith(allowed),
                  "%s shows a line that is not its own: %r" % (name, line))
    check(err == "", "standard error: " + err[-2000:])


def concurrent_terminate(args):
    """Three tests call std::terminate at about the same time: the first abort() is
    reported as the crash of its test with its whole captured output, the tests started
    by then as not finished with what they had printed, no captured byte twice; the
    reports are finished and the process ends by SIGABRT."""
    exe = os.path.join(args.fixtures, "fixture_robust_terminate")
    printers = {"abort::exception_through_noexcept": ["noexcept"],
                "abort::terminate_directly": ["direct"],
                "abort::terminate_on_child_thread": ["parent", "child"]}
    for attempt in range(5):
        status, out, err = run([exe, "--test-threads", "3"], base_env())
        what = "attempt %d" % attempt
        check(status == -6, "%s: exit status %d, stderr: %s" % (what, status, err))
        sections = re.findall(r"^---- (\S+) stdout ----\n(.*?)note: ([^\n]*)$", out,
                              re.M | re.S)
        crashed = [name for name, _, note in sections
                   if note == "the test crashed: abort() called (SIGABRT)"]
        check(len(crashed) == 1, "%s: not one crashed test:\n%s" % (what, out))
        for name, body, note in sections:
            check(note == "the test crashed: abort() called (SIGABRT)" or
                  note == "not finished: the process crashed in " + (crashed or ["?"])[0],
                  "%s: %s: unexpected note %r" % (what, name, note))
            for who in printers.get(name, []):
                block = ("{0}: first line through std::cout\n{0}: second line through "
                         "test::print\n{0}: third line through std::cerr\n{0}: unterminated "
                         "last piece").format(who)
                if name in crashed:
                    check(block in body, "%s: %s's output incomplete:\n%s" % (what, who, out))
            for line in body.splitlines():
                for part in re.findall(r"(\w+: [a-z ]+through [\w:]+|\w+: unterminated last piece)",
                                       line):
                    check(out.count(part) == 1, "%s: %r written twice:\n%s" % (what, part, out))
        reported = re.findall(r"^test (\S+) \.\.\. FAILED$", out, re.M)
        check(sorted(reported) == sorted(name for name, _, _ in sections),
              "%s: the results and the failures differ:\n%s" % (what, out))
        check(re.search(r"\ntest result: FAILED\. 0 passed; %d failed; 0 ignored; 0 measured; "
                        r"0 filtered out; finished in \d+\.\d\ds\n\n\Z" % len(reported), out),
              "%s: the summary does not end the report:\n%s" % (what, out))


def terminfo_fifo(args):
    """A named pipe where the terminfo description should be: opening it must not wait
    for a writer; the description is unusable, so the console writer takes over."""
    tmp = tempfile.mkdtemp(prefix="robust-")
    try:
        os.makedirs(os.path.join(tmp, "f"))
        os.mkfifo(os.path.join(tmp, "f", "fifo"))
        status, out, err = run([app_tests(args), "--color", "always", "--test-threads", "1"],
                               base_env(TERM="fifo", TERMINFO=tmp), timeout=20)
        check(status == 0, "exit status %d, stderr: %s" % (status, err))
        check(re.search(r"^test result: ok\. 2 passed;", out, re.M), "no summary:\n" + out)
        check("\x1b" not in out, "colour codes without a usable description:\n" + out)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def thread_limit(args):
    """No thread can be created (the process limit of an unprivileged user is
    exhausted): pthread_create fails with EAGAIN, the "would block" kind, and every test
    runs on the calling thread instead; the run completes normally."""
    where = os.path.join(args.fixtures, "fixture_robust_threads")
    # Leak checking at exit needs a thread of its own, which the limit forbids.
    env = base_env(ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    status, out, err = run(as_nobody([where, "--show-output", "where"], nproc=1), env)
    check(status == 0, "exit status %d, stdout:\n%s\nstderr:\n%s" % (status, out, err))
    check("ran on the calling thread" in out,
          "the test did not run on the calling thread:\n" + out)
    many = os.path.join(args.fixtures, "fixture_robust_many")
    status, out, err = run(as_nobody([many, "-q", "--test-threads", "8", "many::t001"], nproc=1),
                           env)
    check(status == 0, "exit status %d, stderr: %s" % (status, err[-2000:]))
    check(re.search(r"^test result: ok\. 100 passed; 0 failed;", out, re.M),
          "summary missing:\n" + out[-2000:])


def thread_limit_control(args):
    """Without the limit, the same test runs on a thread of its own (so the check above
    is not vacuous)."""
    where = os.path.join(args.fixtures, "fixture_robust_threads")
    status, out, err = run(as_nobody([where, "--show-output", "where"]), base_env())
    check(status == 0, "exit status %d, stderr: %s" % (status, err))
    check("ran on a thread of its own" in out, "unexpected output:\n" + out)


def read_only_log(args):
    """A log file the user may not write: the run ends before any report output with
    the open error."""
    tmp = tempfile.mkdtemp(prefix="robust-")
    try:
        os.chmod(tmp, 0o755)
        log = os.path.join(tmp, "log.txt")
        with open(log, "w") as f:
            f.write("kept\n")
        os.chmod(log, 0o444)
        status, out, err = run(as_nobody([app_tests(args), "--logfile", log]), base_env())
        check(status == 101, "exit status %d" % status)
        check(out == "", "standard output: " + out)
        check(err == "warning: `--logfile` is deprecated"
              "error: io error when listing tests: Permission denied (os error 13)\n",
              "standard error: " + err)
        with open(log) as f:
            check(f.read() == "kept\n", "the read-only file was changed")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


CASES = {
    "many_results_json": many_results_json,
    "many_results_pretty": many_results_pretty,
    "lingering_threads": lingering_threads,
    "lingering_threads_no_capture": lambda a: lingering_threads(a, no_capture=True),
    "concurrent_terminate": concurrent_terminate,
    "terminfo_fifo": terminfo_fifo,
    "thread_limit": thread_limit,
    "thread_limit_control": thread_limit_control,
    "read_only_log": read_only_log,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", help="the app_tests executable (needed by some cases)")
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--case", action="append", choices=sorted(CASES))
    args = parser.parse_args()
    failed = []
    for name in args.case or sorted(CASES):
        try:
            CASES[name](args)
            print("ok: " + name)
        except (Failure, subprocess.TimeoutExpired, ValueError) as error:
            print("FAILED: %s: %s" % (name, error))
            failed.append(name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
