#!/usr/bin/env bash
# Builds the Windows x86-64 executables with mingw-w64 and checks them under Wine.
#
#   1. build      the windows-ci preset (harness, unit tests, fixtures, app_tests.exe)
#                 and the helper tools/windows/spawn_unpaired.cpp;
#   2. unit       every tests/unit_*.exe, the Windows platform checks
#                 (unit_platform_windows.exe, tests/unit/platform/windows/) among
#                 them; then the platform's console checks again inside a
#                 pseudo-terminal, where Wine gives them a console;
#   3. compare    app_tests.exe against the Linux app_tests for a set of command
#                 lines: standard output, standard error, exit status and log file
#                 must match once times (and the program path in --help) are masked;
#                 the same for two thread-heavy fixtures, run repeatedly; each
#                 test's capture holds only its own output (fixture_capture_isolation);
#   4. errors     a closed pipe and a full disk as standard output end with 101 and
#                 the Windows error; an argument with an unpaired UTF-16 surrogate
#                 ends with 101 and the unwrap failure;
#   4b. crashes   tests that crash (access violation, stack overflow, division by
#                 zero, illegal instruction, abort(), std::terminate, beside a running
#                 test) are reported and the process ends with the exception code;
#                 with a process per test the same faults fail their tests alone and
#                 the run goes on;
#   5. console    inside a pseudo-terminal Wine gives the program a real console:
#                 coloured words go through SetConsoleTextAttribute (Wine draws the
#                 attribute changes as escape sequences) and reset brings back the
#                 attribute found at start; redirected output holds no control bytes.
#
# Usage: tools/windows/run_tests.sh [--no-build]
# Environment: ZELK_WINDOWS_BUILD_DIR (default build/windows-ci),
#              ZELK_NATIVE_BUILD_DIR (default build/ci, the native CI build; configured
#              with the ci preset when missing), WINE (default
#              /usr/lib/wine/wine64), JOBS (default 2). Wine runs in a prefix of
#              the stage's own, $ZELK_WINDOWS_BUILD_DIR/wine-prefix, made and fully
#              set up before the build (WINEPREFIX is set; the home folder is unused).
# Needs: cmake, ninja, g++-mingw-w64-x86-64, wine64, googletest (/usr/src/googletest),
#        script (util-linux), python3, and the native toolchain for the reference build.

set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${ZELK_WINDOWS_BUILD_DIR:-$ROOT/build/windows-ci}
NATIVE=${ZELK_NATIVE_BUILD_DIR:-$ROOT/build/ci}
WINE=${WINE:-/usr/lib/wine/wine64}
JOBS=${JOBS:-2}
CXX_WIN=x86_64-w64-mingw32-g++-posix
WORK=$BUILD/windows-checks
BUILD_FIRST=1
[[ ${1:-} == --no-build ]] && BUILD_FIRST=0

export WINEDEBUG=-all
# The stage's own Wine prefix, inside its build folder: nothing here depends on a prefix
# that earlier runs (or the user) left in the home folder, and nothing is written there.
export WINEPREFIX=$BUILD/wine-prefix
WINESERVER=$(dirname "$WINE")/wineserver
[[ -x $WINESERVER ]] || WINESERVER=wineserver

failures=0
checks=0
pass() {
    checks=$((checks + 1))
    printf '  ok    %s\n' "$1"
}
fail() {
    checks=$((checks + 1))
    failures=$((failures + 1))
    printf '  FAIL  %s\n' "$1"
    [[ -n ${2:-} ]] && printf '%s\n' "$2" | sed 's/^/        /'
    return 0
}
section() { printf '\n== %s\n' "$1"; }
die() {
    printf 'run_tests.sh: %s\n' "$1" >&2
    exit 2
}

# The process environment both builds run in: no terminal description, no harness
# variables, so that only the arguments of each check decide the output.
CLEAN_ENV=(env -u TERM -u TERMINFO -u TERMINFO_DIRS -u MSYSCON -u ZELKC_BOOTSTRAP
    -u ZELK_TEST_NOCAPTURE -u ZELK_TEST_SHUFFLE -u ZELK_TEST_SHUFFLE_SEED
    -u ZELK_TEST_TIME_UNIT -u ZELK_TEST_TIME_INTEGRATION -u ZELK_TEST_TIME_DOCTEST
    -u ZELK_TEST_THREADS -u ZELK_MIN_STACK)

# ---------------------------------------------------------------------------------
section "build"

command -v "$CXX_WIN" > /dev/null || die "$CXX_WIN not found (apt-get install g++-mingw-w64-x86-64)"
[[ -x $WINE ]] || die "$WINE not found (apt-get install wine64)"
[[ -d /usr/src/googletest ]] || die "/usr/src/googletest not found (apt-get install googletest)"

# Makes the prefix, unless a complete one is there, before anything runs under Wine: the
# build itself starts Windows programs (every test program's registry check), many at
# once, and several of them creating a prefix at the same time fail (`could not load
# kernel32.dll`). wineboot --init creates it; `wineserver -w` waits until Wine has
# finished writing it. A prefix without the mark of a finished set-up (an interrupted
# one) is made again from nothing.
prepare_wine_prefix() {
    local done_mark=$WINEPREFIX/.zelk-prefix-ready
    [[ -e $done_mark ]] && return 0
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    echo "creating the Wine prefix $WINEPREFIX"
    "$WINE" wineboot --init > "$BUILD.wineboot.log" 2>&1 ||
        { cat "$BUILD.wineboot.log"; return 1; }
    "$WINESERVER" -w || return 1
    [[ -f $WINEPREFIX/system.reg ]] || { cat "$BUILD.wineboot.log"; return 1; }
    touch "$done_mark"
}
mkdir -p "$(dirname "$BUILD")"
prepare_wine_prefix || die "creating the Wine prefix $WINEPREFIX failed"

if ((BUILD_FIRST)); then
    # The test programs with line tables only, as scripts/test's other stages build them.
    cmake --preset windows-ci -B "$BUILD" -DZELK_TESTS_LINE_TABLES_ONLY=ON \
        > "$BUILD.configure.log" 2>&1 ||
        { cat "$BUILD.configure.log"; die "configuring the windows-ci preset failed"; }
    cmake --build "$BUILD" -j "$JOBS" || die "the Windows build failed"
    if [[ ! -x $NATIVE/crates/app/app_tests ]]; then
        cmake --preset ci -B "$NATIVE" > "$NATIVE.configure.log" 2>&1 ||
            { cat "$NATIVE.configure.log"; die "configuring the native reference failed"; }
    fi
    # Usually built already by the native test stage; then this finds nothing to do.
    cmake --build "$NATIVE" -j "$JOBS" || die "the native reference build failed"
fi

mkdir -p "$WORK"
WIN_APP=$BUILD/crates/app/app_tests.exe
LINUX_APP=$NATIVE/crates/app/app_tests
PLATFORM_TESTS=$BUILD/tests/unit_platform_windows.exe
for f in "$WIN_APP" "$LINUX_APP" "$PLATFORM_TESTS"; do
    [[ -e $f ]] || die "missing $f (run without --no-build)"
done

# The helper is not part of the product, so it is compiled here rather than in the
# project's CMake files. It is fully static like the rest.
helper_flags=(-std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -static)
"$CXX_WIN" "${helper_flags[@]}" -I "$ROOT/library/zelk/platform/src" \
    "$ROOT/tools/windows/spawn_unpaired.cpp" -o "$WORK/spawn_unpaired.exe" ||
    die "building spawn_unpaired.exe failed"
echo "built $(cd "$BUILD" && ls tests/unit_*.exe crates/app/app_tests.exe | wc -l) executables"

# The prefix exists (above). One wineserver serves all the runs below; it leaves by
# itself a minute after the last Windows process ends.
"$WINE" cmd /c exit 0 > /dev/null 2>&1 || die "Wine cannot start a program"
"$WINESERVER" -p60 > /dev/null 2>&1 || true

# ---------------------------------------------------------------------------------
section "unit tests under Wine"

shopt -s nullglob
unit_exes=("$BUILD"/tests/unit_*.exe)
((${#unit_exes[@]} > 0)) || fail "unit test executables" "none found in $BUILD/tests"
for exe in "${unit_exes[@]}"; do
    name=$(basename "$exe" .exe)
    log=$WORK/$name.log
    # The unit tests find their data through absolute Linux paths, which Wine
    # resolves on drive Z:.
    if (cd "$BUILD/tests" && timeout 900 "${CLEAN_ENV[@]}" "$WINE" "$exe" --gtest_brief=1) \
        > "$log" 2>&1; then
        pass "$name ($(grep -Eo '[0-9]+ tests? from [0-9]+ test suites? ran' "$log" | head -1))"
    else
        fail "$name" "$(grep -E '^\[  FAILED  \]|Failure|^.*: error' "$log" | head -20)"
    fi
done

# Above, without a terminal, the platform's console tests were skipped. Inside a
# pseudo-terminal Wine attaches a console, so there they must run instead.
log=$WORK/unit_platform_windows_console.log
if timeout 300 script -qec "$(printf '%q ' "${CLEAN_ENV[@]}" \
    ZELK_REQUIRE_CONSOLE=1 "$WINE" "$PLATFORM_TESTS" \
    --gtest_filter='WindowsConsole.*')" /dev/null > "$log" 2>&1; then
    pass "unit_platform_windows, console tests inside a pseudo-terminal"
else
    fail "unit_platform_windows, console tests inside a pseudo-terminal" \
        "$(tr -d '\r' < "$log" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | grep -E 'FAILED|Failure|Skipped' | head -10)"
fi

# ---------------------------------------------------------------------------------
section "app_tests.exe against the Linux build"

# Masks what legitimately differs from run to run or between the two systems.
normalise() {
    sed -E \
        -e 's/finished in [0-9]+\.[0-9]{2}s/finished in <T>s/g' \
        -e 's/"exec_time": ?[0-9.e+-]+/"exec_time": <T>/g' \
        -e 's/ time="[0-9.e+-]+"/ time="<T>"/g' \
        -e 's/<[0-9]+\.[0-9]{3}s>/<T>/g' \
        -e 's/^(thread .*) \([0-9]+\) panicked/\1 (<tid>) panicked/' \
        -e 's/^Usage: .* \[OPTIONS\] \[FILTERS\.\.\.\]$/Usage: <PROGRAM> [OPTIONS] [FILTERS...]/'
}

# compare NAME SORT ENV... -- ARGS...: runs both builds in $WORK/compare (so that a
# relative --logfile lands there) and compares everything they leave behind.
# SORT=sorted compares standard output as sorted lines, for runs on several threads
# whose completion order is free.
compare() {
    local name=$1 sort=$2
    shift 2
    local -a vars=()
    while [[ $1 != -- ]]; do
        vars+=("$1")
        shift
    done
    shift
    local dir=$WORK/compare/$name
    rm -rf "$dir"
    mkdir -p "$dir/linux" "$dir/windows"
    local status_linux status_windows
    (cd "$dir/linux" && timeout "$COMPARE_TIMEOUT" "${CLEAN_ENV[@]}" "${vars[@]}" "$LINUX_EXE" "$@" > ../linux.out 2> ../linux.err)
    status_linux=$?
    (cd "$dir/windows" && timeout "$COMPARE_TIMEOUT" "${CLEAN_ENV[@]}" "${vars[@]}" "$WINE" "$WINDOWS_EXE" "$@" > ../windows.out 2> ../windows.err)
    status_windows=$?
    local side
    for side in linux windows; do
        normalise < "$dir/$side.out" > "$dir/$side.out.n"
        normalise < "$dir/$side.err" > "$dir/$side.err.n"
        if [[ $sort == sorted ]]; then
            sort "$dir/$side.out.n" -o "$dir/$side.out.n"
        fi
    done
    local problems=""
    [[ $status_linux == "$status_windows" ]] ||
        problems+="exit status: linux $status_linux, windows $status_windows"$'\n'
    cmp -s "$dir/linux.out.n" "$dir/windows.out.n" ||
        problems+="standard output differs:"$'\n'"$(diff "$dir/linux.out.n" "$dir/windows.out.n" | head -20)"$'\n'
    cmp -s "$dir/linux.err.n" "$dir/windows.err.n" ||
        problems+="standard error differs:"$'\n'"$(diff "$dir/linux.err.n" "$dir/windows.err.n" | head -20)"$'\n'
    local file
    for file in "$dir/linux"/*; do
        [[ -e $file ]] || continue
        local twin=$dir/windows/$(basename "$file")
        if [[ ! -e $twin ]]; then
            problems+="windows left no $(basename "$file")"$'\n'
        elif ! cmp -s <(normalise < "$file") <(normalise < "$twin"); then
            problems+="$(basename "$file") differs:"$'\n'"$(diff "$file" "$twin" | head -10)"$'\n'
        fi
    done
    if [[ -z $problems ]]; then
        pass "$name (status $status_windows)"
    else
        fail "$name: $(basename "$LINUX_EXE") $*" "$problems"
    fi
}

# use_program NAME: the executable the next comparisons run, app_tests or a fixture.
use_program() {
    if [[ $1 == app_tests ]]; then
        LINUX_EXE=$LINUX_APP
        WINDOWS_EXE=$WIN_APP
    else
        LINUX_EXE=$NATIVE/tests/fixtures/$1
        WINDOWS_EXE=$BUILD/tests/fixtures/$1.exe
    fi
}

use_program app_tests
# Seconds a compared run may take; a hang shows as exit status 124.
COMPARE_TIMEOUT=300

compare default sorted --
compare serial plain -- --test-threads 1
compare filter_exact plain -- --exact tests::dashboard_refresh_tests_ui_refresh_all_path
compare skip plain -- --skip optimistic --test-threads 1
compare list plain -- --list
compare list_terse plain -- --list --format terse
compare help plain -- --help
compare terse plain -- -q --test-threads 1
compare json plain ZELKC_BOOTSTRAP=1 -- -Z unstable-options --format json --test-threads 1
compare junit plain ZELKC_BOOTSTRAP=1 -- -Z unstable-options --format junit --test-threads 1
compare report_time plain ZELKC_BOOTSTRAP=1 -- -Z unstable-options --report-time --test-threads 1
compare shuffle_seed plain ZELKC_BOOTSTRAP=1 -- -Z unstable-options --shuffle-seed 7 --test-threads 1
compare logfile plain -- --test-threads 1 --logfile run.log
compare show_output plain -- --test-threads 1 --show-output
compare nocapture_env plain ZELK_TEST_NOCAPTURE=1 -- --test-threads 1
compare unknown_option plain -- --bogus
compare threads_zero plain -- --test-threads 0
compare threads_env_invalid plain ZELK_TEST_THREADS=8x --
compare colour_always_pipe plain -- --color always --test-threads 1
# With TERM set, both find the same compiled terminfo file (under Wine the Unix root is
# drive Z:, the current drive), so both write the same "setaf"/"sgr0" bytes.
compare colour_always_terminfo plain TERM=xterm-256color -- --color always --test-threads 1

# Many short-lived test threads that start threads of their own and print: on
# mingw-w64 this is where thread-exit clean-up problems (deadlocks, heap damage) show,
# so these runs are repeated. The terse report is the same whatever the order.
fixtures_built=1
for fixture in fixture_concurrency fixture_robust_many; do
    if [[ ! -x $NATIVE/tests/fixtures/$fixture || ! -e $BUILD/tests/fixtures/$fixture.exe ]]; then
        fail "$fixture" "not built in both $NATIVE and $BUILD"
        fixtures_built=0
    fi
done
if ((fixtures_built)); then
    COMPARE_TIMEOUT=60
    use_program fixture_concurrency
    for round in 1 2 3 4 5; do
        compare "concurrency_8_threads_round_$round" plain -- -q --test-threads 8
    done
    compare concurrency_16_threads plain -- -q --test-threads 16
    use_program fixture_robust_many
    compare many_tests_smallest_stacks plain ZELK_MIN_STACK=1 -- -q --test-threads 8
    COMPARE_TIMEOUT=300
fi
use_program app_tests

# Sixteen tests print at once through iostreams and C stdio, from their own thread
# and from threads started with std::thread, std::jthread, std::async, pthread_create,
# _beginthreadex and CreateThread: each test's capture must hold exactly its own
# lines, in order, but those of the two Windows API threads, which are not captured:
# those must reach the process's own output, none of them inside any test's capture.
log=$WORK/capture_isolation.log
if [[ -e $BUILD/tests/fixtures/fixture_capture_isolation.exe ]] &&
    timeout 300 python3 "$ROOT/tests/e2e/check_capture_isolation.py" --platform windows \
        --runner "$WINE" --strip-cr "$BUILD/tests/fixtures/fixture_capture_isolation.exe" > "$log" 2>&1; then
    pass "capture isolation: $(tail -n 1 "$log")"
else
    fail "capture isolation (fixture_capture_isolation.exe)" "$(head -c 3000 "$log")"
fi

# No control bytes at all when the console back end writes to a pipe or a file.
out=$WORK/compare/colour_always_pipe/windows.out
if [[ -s $out ]] && ! LC_ALL=C grep -q $'\x1b' "$out"; then
    pass "--color always into a pipe: no control bytes"
else
    fail "--color always into a pipe: no control bytes" "$(head -5 "$out" | cat -v)"
fi
out=$WORK/compare/colour_always_terminfo/windows.out
if LC_ALL=C grep -q $'\x1b\\[32mok' "$out"; then
    pass "--color always with TERM set: terminfo colour sequences"
else
    fail "--color always with TERM set: terminfo colour sequences" "$(head -5 "$out" | cat -v)"
fi

# ---------------------------------------------------------------------------------
section "errors"

# Standard output is a pipe whose reader is gone, or a full disk: the first write
# fails, and the run ends with 101 and the Windows error. The message text is the
# system's own, so only its frame and code are checked.
# expect_io_error NAME STDOUT_KIND CODES_REGEX
expect_io_error() {
    local name=$1 kind=$2 codes=$3
    local err=$WORK/$name.err status
    python3 - "$kind" "$err" "$WINE" "$WIN_APP" <<'EOF'
import os, subprocess, sys
kind, err_path, *command = sys.argv[1:]
if kind == "closed-pipe":
    read_end, write_end = os.pipe()
    os.close(read_end)
    stdout = write_end
else:
    stdout = os.open("/dev/full", os.O_WRONLY)
with open(err_path, "wb") as err:
    status = subprocess.call(command + ["--test-threads", "1"], stdout=stdout, stderr=err)
sys.exit(status)
EOF
    status=$?
    local text
    text=$(cat "$err")
    if [[ $status == 101 && $text =~ ^error:\ io\ error\ when\ listing\ tests:\ .+\ \(os\ error\ ($codes)\)$ ]]; then
        pass "$name: status 101, $text"
    else
        fail "$name" "status $status, standard error: $text"
    fi
}
# A closed pipe is ERROR_NO_DATA 232 on Windows (ERROR_BROKEN_PIPE 109 for some pipe
# kinds) and ERROR_PIPE_NOT_CONNECTED 233 under Wine; a full disk is ERROR_DISK_FULL 112
# or ERROR_HANDLE_DISK_FULL 39.
expect_io_error "stdout is a closed pipe" closed-pipe '109|232|233'
expect_io_error "stdout is a full disk" full '112|39'

# No shell can type an unpaired surrogate; spawn_unpaired.exe passes "bad" U+D800 "arg"
# through CreateProcessW.
err=$WORK/unpaired.err
"${CLEAN_ENV[@]}" "$WINE" "$WORK/spawn_unpaired.exe" "$WIN_APP" --list > "$WORK/unpaired.out" 2> "$err"
status=$?
expected='called `Result::unwrap()` on an `Err` value: "bad\u{d800}arg"'
if [[ $status == 101 && $(tail -n 1 "$err") == "$expected" && ! -s $WORK/unpaired.out ]] &&
    grep -q "^thread 'main' ([0-9]*) panicked at " "$err"; then
    pass "argument with an unpaired surrogate: status 101, $expected"
else
    fail "argument with an unpaired surrogate" "status $status, standard error:"$'\n'"$(cat "$err")"
fi

# ---------------------------------------------------------------------------------
section "crashes"

# A test that crashes is reported with its output and the exception in plain words,
# a test still running as not finished, the summary written; the process ends with the
# exception code (a shell sees its low byte: 5 for 0xC0000005) or abort()'s 3.
# expect_crash NAME STATUS NOTE TESTS...
WIN_CRASH=$BUILD/tests/fixtures/fixture_crash.exe
expect_crash() {
    local name=$1 expected_status=$2 note=$3
    shift 3
    local out=$WORK/crash_$name.out status
    "${CLEAN_ENV[@]}" timeout 60 "$WINE" "$WIN_CRASH" --exact crash::a_passes "$@" \
        > "$out" 2> "$WORK/crash_$name.err"
    status=$?
    if [[ $status == "$expected_status" ]] && grep -qF "note: $note" "$out" &&
        grep -q '^test result: FAILED\. 1 passed; ' "$out"; then
        pass "crash $name: status $status, $note"
    else
        fail "crash $name" "status $status, standard output:"$'\n'"$(cat "$out")"
    fi
}
if [[ -e $WIN_CRASH ]]; then
    expect_crash null_write 5 'the test crashed: access violation (0xC0000005)' \
        --test-threads 1 crash::null_deref crash::z_after
    expect_crash stack_overflow 253 'the test crashed: stack overflow (0xC00000FD)' \
        --test-threads 1 crash::stack_overflow
    expect_crash divide_by_zero 148 'the test crashed: integer division by zero (0xC0000094)' \
        --test-threads 1 crash::divide_by_zero
    expect_crash illegal_instruction 29 'the test crashed: illegal instruction (0xC000001D)' \
        --test-threads 1 crash::illegal_instruction
    expect_crash abort 3 'the test crashed: abort() called' --test-threads 1 crash::abort_called
    expect_crash terminate 3 'the test crashed: abort() called' \
        --test-threads 1 crash::terminate_noexcept
    expect_crash beside_neighbour 5 'not finished: the process crashed in crash::crash_beside_neighbour' \
        --test-threads 4 crash::crash_beside_neighbour crash::still_running
else
    fail "crashes" "$WIN_CRASH was not built"
fi

# The same faults with a process per test (ZELK_TEST_ISOLATION=process): each fails
# its test alone, in the same words, and the run goes on to its summary (status 101).
# expect_isolated NAME PROGRAM SUMMARY NOTES(|-separated) ARGUMENTS...
expect_isolated() {
    local name=$1 program=$2 summary=$3 notes=$4
    shift 4
    local out=$WORK/isolated_$name.out status note missing=""
    "${CLEAN_ENV[@]}" ZELK_TEST_ISOLATION=process timeout 120 "$WINE" "$program" "$@" \
        > "$out" 2> "$WORK/isolated_$name.err"
    status=$?
    IFS='|' read -r -a note_list <<< "$notes"
    for note in "${note_list[@]}"; do
        grep -qF "note: $note" "$out" || missing+=" [$note]"
    done
    if [[ $status == 101 && -z $missing ]] && grep -qF "test result: FAILED. $summary" "$out"; then
        pass "process per test, $name: status 101, the run went on"
    else
        fail "process per test, $name" "status $status, missing:$missing, standard output:"$'\n'"$(cat "$out")"
    fi
}
if [[ -e $WIN_CRASH && -e $BUILD/tests/fixtures/fixture_exit.exe ]]; then
    expect_isolated crashes "$WIN_CRASH" '2 passed; 4 failed' \
        'the test crashed: access violation (0xC0000005)|the test crashed: stack overflow (0xC00000FD)|the test crashed: integer division by zero (0xC0000094)|the test crashed: abort() called' \
        --test-threads 2 --exact crash::a_passes crash::null_deref crash::stack_overflow \
        crash::divide_by_zero crash::abort_called crash::z_after
    expect_isolated exits "$BUILD/tests/fixtures/fixture_exit.exe" '1 passed; 2 failed' \
        'the test ended the process (exit status' \
        --test-threads 1 --exact ends::a_passes ends::calls_exit ends::calls_exit_zero
else
    fail "process per test" "fixture_crash.exe or fixture_exit.exe was not built"
fi

# ---------------------------------------------------------------------------------
section "console inside a pseudo-terminal"

# Runs a Windows command line inside a pseudo-terminal (where Wine gives it a console)
# with TERM unset, so the harness takes the console back end. Wine's console draws
# text attributes as escape sequences and adds cursor show/hide sequences, which are
# dropped here. Prints the transcript.
in_console() {
    local command
    command=$(printf '%q ' "${CLEAN_ENV[@]}" "$WINE" "$@")
    timeout 120 script -qec "$command" /dev/null | sed 's/\x1b\[?25[lh]//g'
}
APP_WIN_PATH="Z:$(printf '%s' "$WIN_APP" | tr / '\\')"

# count_coloured FILE COLOUR_SGR AFTER_SGR: how many times "ok" is drawn in the colour
# and then followed by the other attribute. Wine draws an attribute change only when
# the next character comes, so line breaks may stand between "ok" and the reset.
count_coloured() {
    COLOUR=$2 AFTER=$3 perl -0777 -ne \
        'my $n = () = /\e\[$ENV{COLOUR}mok[\r\n]*\e\[$ENV{AFTER}m/g; print $n' "$1"
}

transcript=$WORK/console_always.txt
in_console "$WIN_APP" --color always --test-threads 1 > "$transcript"
# Green (attribute 2 on black: ESC[32m) for each "ok", then back to the attribute
# found at start, white on black, which Wine draws as ESC[m.
green=$(count_coloured "$transcript" 32 '')
if ((green >= 3)) && grep -q 'test result: ' "$transcript"; then
    pass "--color always: $green green words, each followed by the saved attribute"
else
    fail "--color always on the console" "$(cat -v "$transcript" | tail -8)"
fi

transcript=$WORK/console_auto.txt
in_console "$WIN_APP" --test-threads 1 > "$transcript"
if (($(count_coloured "$transcript" 32 '') >= 3)); then
    pass "--color auto: the console counts as a terminal, so colour is on"
else
    fail "--color auto on the console" "$(cat -v "$transcript" | tail -8)"
fi

transcript=$WORK/console_never.txt
in_console "$WIN_APP" --color never --test-threads 1 > "$transcript"
if grep -q 'test result: ok' "$transcript" && ! LC_ALL=C grep -aq $'\x1b\\[3[0-9]m' "$transcript"; then
    pass "--color never: no attribute changes"
else
    fail "--color never on the console" "$(cat -v "$transcript" | tail -8)"
fi

# The console starts bright yellow on blue (cmd's "color 1E", attribute 0x1E): green
# keeps the blue background (0x12) and reset restores 0x1E, which Wine draws as
# ESC[93m, instead of some fixed default.
transcript=$WORK/console_saved_attribute.txt
in_console cmd /c "color 1E && $APP_WIN_PATH --color always --test-threads 1" > "$transcript"
if (($(count_coloured "$transcript" 32 93) >= 3)); then
    pass "reset restores the attribute saved at start (0x1E)"
else
    fail "reset restores the saved attribute" "$(cat -v "$transcript" | tail -8)"
fi

# Standard output redirected while the console is there: the attribute calls fail and
# the file and the pipe get plain text only, the same as on Linux without colour.
plain=$WORK/compare/serial/linux.out.n
for target in file pipe; do
    out=$WORK/console_redirected_$target.out
    rm -f "$out"
    if [[ $target == file ]]; then
        in_console cmd /c "$APP_WIN_PATH --color always --test-threads 1 > Z:$(printf '%s' "$out" | tr / '\\')" > /dev/null
    else
        timeout 120 script -qec "$(printf '%q ' "${CLEAN_ENV[@]}" "$WINE" "$WIN_APP" --color always --test-threads 1) | cat > $(printf '%q' "$out")" /dev/null > /dev/null
    fi
    if [[ -s $out ]] && ! LC_ALL=C grep -q $'\x1b' "$out" && cmp -s <(normalise < "$out") "$plain"; then
        pass "--color always on a console session, output to a $target: plain text only"
    else
        fail "--color always on a console session, output to a $target" "$(head -8 "$out" | cat -v)"
    fi
done

# ---------------------------------------------------------------------------------
printf '\n%d checks, %d failed\n' "$checks" "$failures"
((failures == 0))
