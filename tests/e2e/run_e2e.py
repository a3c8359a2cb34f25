#!/usr/bin/env python3
"""End-to-end scenarios: run the built executables and compare standard output,
standard error, exit status and (optionally) the log file with expected files.

Each line of scenarios.txt is one scenario:

    name | program | arguments | environment | status | options

- program: app_tests or a fixture name (fixture_outcomes, ...).
- arguments: shell words; {TMP} is a fresh temporary directory, {LOG} = {TMP}/log.txt.
- environment: shell words NAME=VALUE added to a clean base environment.
- status: the expected exit status.
- options (comma separated): sorted (compare output lines as a sorted multiset, for
  concurrent runs), stdout=full (standard output is /dev/full), stdout=closed (a pipe
  whose reading end is already closed), log (compare {LOG} with <name>.log), json
  (every stdout line must parse as JSON), xml (stdout must be well-formed XML),
  argv0=TEXT (the program is started with TEXT as its first argument),
  stdout=reader:N (a reader takes N lines of standard output, then closes the pipe
  while the program still writes), expect=NAME (compare with the expected files of
  scenario NAME, which --update leaves alone: another build of the same program must
  give the same output).
- placeholders in arguments and environment values: {TMP}, {LOG}, {SRC} (the source
  tree), {XFF} (the single
  byte 0xFF, not valid UTF-8), {HUGE} (100000 nines: a large value that the kernel
  still passes; shown as <HUGE> in the compared output). An argument that is exactly
  {REPEAT:N:TEXT} stands for N arguments TEXT0, TEXT1, ...
- --env NAME=VALUE adds a variable to every scenario's base environment (the
  scenario's own settings win): the thread modes run the same table this way.
- sanitizer settings (ASAN_OPTIONS, UBSAN_OPTIONS, TSAN_OPTIONS, LSAN_OPTIONS) pass
  through from the runner's own environment.

Expected files live in expected/<name>.out, .err and .log. Only times, thread ids and
the build's own paths are normalised. Run with --update to rewrite the expected files
(review the diff before committing).
"""

import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading

try:
    import fcntl
except ImportError:  # not on Windows
    fcntl = None
import xml.dom.minidom

HERE = os.path.dirname(os.path.abspath(__file__))


SANITIZER_VARIABLES = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS")
HUGE = "9" * 100000


def substitute(text, tmp, log, source_dir):
    return (text.replace("{TMP}", tmp).replace("{LOG}", log).replace("{XFF}", "\udcff")
            .replace("{HUGE}", HUGE).replace("{SRC}", source_dir))


def no_core_files():
    """The crash scenarios end by signals; they leave no core files behind."""
    try:
        import resource
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    except (ImportError, ValueError, OSError):
        pass


def run_with_early_close(command, env, lines, timeout):
    """Runs the command with a reader that takes `lines` lines of its standard output
    and then closes the pipe, as `head -n` does, while standard error is collected.

    The pipe is made as small as the system allows (one page on Linux) and read without
    a buffer of the reader's own, so that a program whose output is larger than that
    is still writing when the reader closes, however few writes it makes."""
    read_end, write_end = os.pipe()
    if fcntl is not None and hasattr(fcntl, "F_SETPIPE_SZ"):
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
    try:
        proc = subprocess.Popen(command, stdout=write_end, stderr=subprocess.PIPE, env=env)
    finally:
        os.close(write_end)
    stderr_chunks = []
    collector = threading.Thread(target=lambda: stderr_chunks.append(proc.stderr.read()))
    collector.start()
    reader = os.fdopen(read_end, "rb", buffering=0)
    taken = b"".join(reader.readline() for _ in range(lines))
    reader.close()
    try:
        proc.wait(timeout=timeout)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        collector.join()
    return subprocess.CompletedProcess(command, proc.returncode, taken, b"".join(stderr_chunks))


def parse_scenarios(path):
    scenarios = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = [p.strip() for p in line.split("|")]
            if len(parts) != 6:
                raise SystemExit(f"{path}:{number}: expected 6 fields, got {len(parts)}")
            name, program, args, env, status, options = parts
            scenarios[name] = {
                "program": program,
                "args": shlex.split(args),
                "env": shlex.split(env),
                "status": int(status),
                "options": [o for o in options.split(",") if o],
            }
    return scenarios


def normalise(text, replacements):
    for old, new in replacements:
        if old:
            text = text.replace(old, new)
    text = re.sub(r"finished in \d+\.\d\ds", "finished in <T>s", text)
    text = re.sub(r"<\d+\.\d{3}s>", "<T>", text)
    text = re.sub(r'"exec_time": [0-9.]+', '"exec_time": <T>', text)
    text = re.sub(r'time="[0-9.]+"', 'time="<T>"', text)
    # A user program's JUnit document says when and where the run was.
    text = re.sub(r'timestamp="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d"', 'timestamp="<TIMESTAMP>"', text)
    text = re.sub(r'hostname="[^"]*"', 'hostname="<HOST>"', text)
    text = re.sub(r"' \(\d+\) panicked at", "' (<TID>) panicked at", text)
    # Benchmark measurements are times too.
    text = re.sub(r" *[\d,]+\.\d\d ns/iter \(\+/- [\d,]+\.\d\d\)", " <N> ns/iter (+/- <N>)", text)
    text = re.sub(r" = \d+ MB/s", " = <N> MB/s", text)
    text = re.sub(r'"(median|deviation|mib_per_second)": [0-9.]+', r'"\1": <N>', text)
    # Line and column inside the project's own sources move whenever the code changes:
    # those of the harness's sources always (their paths are relative to the root, as
    # the compiler's prefix mapping writes them), those of the fixtures where the
    # expected file says <L>:<C> (see matches).
    text = re.sub(r"(<ROOT>/[^\s:]+):\d+:\d+:", r"\1:<L>:<C>:", text)
    text = re.sub(r"(?<![\w/.<>-])(library/zelk/[^\s:]+):\d+:\d+:", r"\1:<L>:<C>:", text)
    return text


# A source position in a failure report: a project-relative path, its line and column.
POSITION = re.compile(r"(?<![\w/.<>-])((?:library|tests|crates|examples)/[^\s:]+):(?:\d+|<L>):(?:\d+|<C>):")


def matches(actual, expected):
    """Whether the output is the expected one, where <L> and <C> in the expected text
    stand for any line and column."""
    if actual == expected:
        return True
    if "<L>" not in expected:
        return False
    pattern = re.escape(expected).replace(re.escape("<L>"), r"\d+").replace(re.escape("<C>"), r"\d+")
    return re.fullmatch(pattern, actual, re.S) is not None


def compare(kind, name, actual, expected_path, update, sort_lines=False):
    try:
        with open(expected_path, encoding="utf-8", newline="") as f:
            expected = f.read()
    except FileNotFoundError:
        expected = ""
    a, e = actual, expected
    if sort_lines:
        # Lines in any order: positions are masked before sorting, so that a line's
        # place does not depend on its numbers.
        a = "\n".join(sorted(POSITION.sub(r"\1:<L>:<C>:", actual).split("\n")))
        e = "\n".join(sorted(POSITION.sub(r"\1:<L>:<C>:", expected).split("\n")))
    if update:
        # An expected file that still matches keeps its <L>:<C> placeholders.
        if not matches(a, e):
            with open(expected_path, "w", encoding="utf-8", newline="") as f:
                f.write(actual)
        return True
    if not matches(a, e):
        import difflib
        diff = difflib.unified_diff(e.splitlines(True), a.splitlines(True),
                                    f"expected {kind}", f"actual {kind}")
        sys.stdout.write(f"--- {name}: {kind} differs\n" + "".join(diff) + "\n")
        return False
    return True


def run_scenario(name, sc, args):
    program = sc["program"]
    if program == "app_tests":
        if not args.app:
            print(f"--- {name}: runs app_tests, and no --app was given")
            return False
        exe = args.app
    else:
        exe = os.path.join(args.fixtures, program + args.exe_suffix)
    tmp = tempfile.mkdtemp(prefix="e2e-")
    try:
        log = os.path.join(tmp, "log.txt")
        argv = []
        for a in sc["args"]:
            repeat = re.fullmatch(r"\{REPEAT:(\d+):(.*)\}", a)
            if repeat:
                argv += [repeat.group(2) + str(i) for i in range(int(repeat.group(1)))]
            else:
                argv.append(substitute(a, tmp, log, args.source_dir))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": tmp, "LANG": "C.UTF-8"}
        for extra in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES") + SANITIZER_VARIABLES:
            if extra in os.environ:
                env[extra] = os.environ[extra]
        for item in args.env:
            key, _, value = item.partition("=")
            env[key] = value
        for item in sc["env"]:
            key, _, value = item.partition("=")
            env[key] = substitute(value, tmp, log, args.source_dir)
        command = args.runner + [exe] + argv
        options = sc["options"]
        stdout_target = subprocess.PIPE
        closed_pipe = None
        if "stdout=full" in options:
            stdout_target = open("/dev/full", "wb")
        elif "stdout=closed" in options:
            read_end, write_end = os.pipe()
            os.close(read_end)
            stdout_target = write_end
            closed_pipe = write_end
        executable = None
        for option in options:
            if option.startswith("argv0="):
                executable = command[len(args.runner)]
                command[len(args.runner)] = option[len("argv0="):]
        if executable is not None and args.runner:
            command[len(args.runner)] = executable  # a loader cannot take a foreign argv[0]
            executable = None
        reader_lines = None
        for option in options:
            if option.startswith("stdout=reader:"):
                reader_lines = int(option.split(":", 1)[1])
        if reader_lines is not None:
            proc = run_with_early_close(command, env, reader_lines, args.timeout)
        else:
            proc = subprocess.run(command, executable=executable if not args.runner else None,
                                  stdout=stdout_target, stderr=subprocess.PIPE, env=env,
                                  timeout=args.timeout,
                                  preexec_fn=no_core_files if os.name == "posix" else None)
        if closed_pipe is not None:
            os.close(closed_pipe)
        stdout = proc.stdout if proc.stdout is not None else b""
        stderr = proc.stderr
        replacements = [(os.path.abspath(exe), "<PROGRAM>"), (exe, "<PROGRAM>"),
                        (args.source_dir, "<ROOT>"), (tmp, "<TMP>"), (HUGE, "<HUGE>")]
        out = normalise(stdout.decode("utf-8", "replace"), replacements)
        err = normalise(stderr.decode("utf-8", "replace"), replacements)
        if args.strip_cr:
            out = out.replace("\r\n", "\n")
            err = err.replace("\r\n", "\n")
        ok = True
        if proc.returncode != sc["status"]:
            print(f"--- {name}: exit status {proc.returncode}, expected {sc['status']}")
            ok = False
        base = os.path.join(HERE, "expected", name)
        update = args.update
        for option in options:
            if option.startswith("expect="):
                base = os.path.join(HERE, "expected", option[len("expect="):])
                update = False
        sort_lines = "sorted" in options
        ok &= compare("stdout", name, out, base + ".out", update, sort_lines)
        ok &= compare("stderr", name, err, base + ".err", update, sort_lines)
        if "log" in options:
            try:
                with open(log, encoding="utf-8", newline="") as f:
                    log_text = normalise(f.read(), replacements)
            except FileNotFoundError:
                log_text = "<no log file>"
            ok &= compare("log", name, log_text, base + ".log", update, sort_lines)
        if "json" in options:
            for line in stdout.decode("utf-8").splitlines():
                try:
                    json.loads(line)
                except ValueError as error:
                    print(f"--- {name}: stdout line is not JSON ({error}): {line!r}")
                    ok = False
        if "xml" in options:
            try:
                xml.dom.minidom.parseString(stdout)
            except Exception as error:  # the parser raises several kinds
                print(f"--- {name}: stdout is not well-formed XML: {error}")
                ok = False
        return ok
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", help="the app_tests executable (needed by its scenarios)")
    parser.add_argument("--fixtures", required=True, help="directory of fixture executables")
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--scenario", action="append", help="run only these (default: all)")
    parser.add_argument("--update", action="store_true", help="rewrite the expected files")
    parser.add_argument("--runner", default="", help="command prefix, e.g. a Wine loader")
    parser.add_argument("--exe-suffix", default="")
    parser.add_argument("--strip-cr", action="store_true")
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="a variable for every scenario (the scenario's own win)")
    args = parser.parse_args()
    args.runner = shlex.split(args.runner)
    args.source_dir = os.path.abspath(args.source_dir)
    scenarios = parse_scenarios(os.path.join(HERE, "scenarios.txt"))
    names = args.scenario or list(scenarios)
    failed = [n for n in names if not run_scenario(n, scenarios[n], args)]
    if failed:
        print("failed scenarios: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
