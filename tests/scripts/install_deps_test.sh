#!/usr/bin/env bash
# The set-up decisions of scripts/install_deps, scripts/test and scripts/app_tests,
# tried against fake system commands put first on PATH: dpkg-query answers from a
# list of "installed" packages, apt-get and sudo only record their calls, id tells
# the user id the case asks for, and cmake/ctest record that something was
# configured. The scripts run from a copy of scripts/ in a scratch folder, so no real
# build folder is looked at or made.
#   install_deps_test.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
src=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/fake" "$scratch/repo"
cp -R "$src/scripts" "$scratch/repo/scripts"
repo=$scratch/repo
fake=$scratch/fake
log=$scratch/calls.log

# --- the fake commands -------------------------------------------------------------
cat >"$fake/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query -W -f=FORMAT PACKAGE...: "PACKAGE install ok installed" for each package
# named in $FAKE_INSTALLED; "no packages found" and status 1 for the others.
status=0
for arg in "$@"; do
    case "$arg" in -W | -f=* | --showformat=*) continue ;; esac
    if [[ " $FAKE_INSTALLED " == *" $arg "* ]]; then
        echo "$arg install ok installed"
    else
        echo "dpkg-query: no packages found matching $arg" >&2
        status=1
    fi
done
exit $status
EOF
cat >"$fake/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
echo "fake apt-get output for $1"
[[ " ${FAKE_APT_FAIL:-} " == *" $1 "* ]] && exit 100
exit 0
EOF
cat >"$fake/sudo" <<'EOF'
#!/usr/bin/env bash
# With FAKE_SUDO=yes a password-less sudo: runs the command. Otherwise asks for a
# password, which -n refuses.
if [[ ${FAKE_SUDO:-no} != yes ]]; then
    echo "sudo: a password is required" >&2
    exit 1
fi
[[ ${1:-} == -n ]] && shift
[[ ${1:-} == true ]] || echo "sudo -n $*" >>"$FAKE_LOG"
exec "$@"
EOF
cat >"$fake/id" <<'EOF'
#!/usr/bin/env bash
[[ ${1:-} == -u ]] && { echo "$FAKE_UID"; exit 0; }
exec /usr/bin/id "$@"
EOF
cat >"$fake/cmake" <<'EOF'
#!/usr/bin/env bash
# Records the call; "building" app_tests writes a progress line to standard output
# (as Ninja does) and makes a program that prints its arguments.
echo "cmake $*" >>"$FAKE_LOG"
if [[ "$*" == "--build --preset release --target app_tests" ]]; then
    echo "[1/1] Linking CXX executable crates/app/app_tests"
    mkdir -p build/release/crates/app
    printf '#!/bin/sh\necho "program output: $*"\n' >build/release/crates/app/app_tests
    chmod +x build/release/crates/app/app_tests
elif [[ "$*" == "--preset release" ]]; then
    mkdir -p build/release && : >build/release/build.ninja
    echo "-- Configuring done"
fi
exit 0
EOF
cp "$fake/cmake" "$fake/ctest"
chmod +x "$fake"/*

export FAKE_LOG=$log
export PATH="$fake:$PATH"
unset FAKE_APT_FAIL FAKE_SUDO
every_package=$("$repo/scripts/install_deps" --list app format gcc clang tidy asan tsan fuzz windows bench bazel | tr '\n' ' ')

failures=0
check() { # check DESCRIPTION CONDITION...
    local what=$1
    shift
    if "$@"; then
        echo "ok    $what"
    else
        echo "FAIL  $what"
        failures=$((failures + 1))
    fi
}
# run INSTALLED UID COMMAND...: runs the command with the fakes; leaves $status, $out
# (standard output) and $err (standard error), and the calls in $log.
run() {
    export FAKE_INSTALLED=$1 FAKE_UID=$2
    shift 2
    : >"$log"
    rm -rf "$repo/build"
    (cd "$scratch" && "$@" >"$scratch/out" 2>"$scratch/err")
    status=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
}
calls() { cat "$log"; }
show() { printf '  status %s\n  stdout: %s\n  stderr: %s\n  calls: %s\n' "$status" "$out" "$err" "$(calls)"; }
without() { # the packages of $every_package but the named ones
    local result=" $every_package " pkg
    for pkg in "$@"; do result=${result// $pkg / }; done
    echo "$result"
}

# --- packages missing, not root, no sudo: one line with the exact command ----------
run "$(without jq libgtest-dev)" 1000 "$repo/scripts/install_deps" gcc
check "install_deps: missing packages, no root, no sudo: status 1" test "$status" = 1
check "install_deps: one line naming the exact apt-get command" test "$err" = \
    "install_deps: missing Debian packages (libgtest-dev jq); install them with: sudo apt-get update && sudo apt-get install -y --no-install-recommends libgtest-dev jq"
check "install_deps: nothing installed" test -z "$(calls)"
[[ $failures == 0 ]] || show

run "$(without jq libgtest-dev)" 1000 "$repo/scripts/test" gcc
check "scripts/test gcc: stops with status 1 and the command" test "$status" = 1 -a "$err" = \
    "scripts/test: missing Debian packages (libgtest-dev jq); install them with: sudo apt-get update && sudo apt-get install -y --no-install-recommends libgtest-dev jq"
check "scripts/test gcc: nothing configured, nothing installed" test -z "$(calls)" -a ! -e "$repo/build"

run "$(without catch2)" 1000 "$repo/scripts/test" --skip format,gcc,clang,tidy,asan,tsan,fuzz,windows,bazel
check "scripts/test --skip: asks only for the remaining stage's packages" test "$status" = 1 -a "$err" = \
    "scripts/test: missing Debian packages (catch2); install them with: sudo apt-get update && sudo apt-get install -y --no-install-recommends catch2"

run "$(without ninja-build)" 1000 "$repo/scripts/app_tests" --list
check "scripts/app_tests: stops with status 1 and the command, nothing configured" \
    test "$status" = 1 -a -z "$out" -a -z "$(calls)" -a ! -e "$repo/build" -a "$err" = \
    "scripts/app_tests: missing Debian packages (ninja-build); install them with: sudo apt-get update && sudo apt-get install -y --no-install-recommends ninja-build"

run "$(without jq)" 0 "$repo/scripts/install_deps" --check gcc
check "install_deps --check: never installs, even as root" test "$status" = 1 -a -z "$(calls)"

# --- everything there: no installation, the build goes on ---------------------------
run "$every_package" 1000 "$repo/scripts/install_deps" format gcc clang tidy asan tsan fuzz windows bench bazel
check "all present: status 0, silent, no apt-get" test "$status" = 0 -a -z "$err" -a -z "$(calls)"

run "$every_package" 1000 "$repo/scripts/test" bench
check "scripts/test bench, all present: configures and builds, installs nothing" \
    test "$status" = 0 -a "$(calls | cut -d' ' -f1-3 | tr '\n' ';')" = "cmake -S bench;cmake --build build/bench-ci;"
[[ $status == 0 ]] || show

run "$every_package" 1000 "$repo/scripts/app_tests" --list
check "scripts/app_tests, first run: standard output is only the program's" \
    test "$status" = 0 -a "$out" = "program output: --list"
check "scripts/app_tests, first run: the build's progress on standard error" \
    grep -q '^\[1/1\] Linking CXX executable crates/app/app_tests$' "$scratch/err"
check "scripts/app_tests, first run: configured and built, nothing installed" \
    test "$(calls | tr '\n' ';')" = "cmake --preset release;cmake --build --preset release --target app_tests;"

# --- root, or sudo -n: apt-get update, then the install ------------------------------
run "$(without jq clang)" 0 "$repo/scripts/install_deps" clang
check "root: apt-get update, then install of exactly the missing packages" \
    test "$status" = 0 -a "$(calls | tr '\n' ';')" = "apt-get update;apt-get install -y --no-install-recommends jq clang;"
check "root: apt-get's output kept off standard output" test -z "$out"

FAKE_SUDO=yes run "$(without jq)" 1000 "$repo/scripts/install_deps" gcc
check "sudo -n: the same commands through sudo" \
    test "$status" = 0 -a "$(calls | tr '\n' ';')" = "sudo -n apt-get update;apt-get update;sudo -n apt-get install -y --no-install-recommends jq;apt-get install -y --no-install-recommends jq;"

# --- a failed installation: a clear error, non-zero, nothing configured --------------
FAKE_APT_FAIL=install run "$(without jq)" 0 "$repo/scripts/test" gcc
check "failed install: status 2" test "$status" = 2
check "failed install: the error names apt-get's status and the packages" \
    grep -qx 'scripts/test: error: apt-get install failed (status 100) for: jq; the command: sudo apt-get install -y --no-install-recommends jq' "$scratch/err"
check "failed install: nothing configured" test -z "$(calls | grep -v '^apt-get')" -a ! -e "$repo/build"

FAKE_APT_FAIL=update run "$(without cmake)" 0 "$repo/scripts/app_tests"
check "failed apt-get update: status 2, no install tried, nothing configured" \
    test "$status" = 2 -a "$(calls | tr '\n' ';')" = "apt-get update;" -a -z "$out"
check "failed apt-get update: the error says so" grep -q '^scripts/app_tests: error: apt-get update failed (status 100)' "$scratch/err"

# --- the command line of scripts/test ----------------------------------------------
run "$every_package" 1000 "$repo/scripts/test" --help
help_ok=1
for stage in format gcc clang tidy asan tsan fuzz windows bench bazel; do
    grep -q "^  $stage " <<<"$out" || help_ok=0
done
check "scripts/test --help: every stage, with what it needs" test "$status" = 0 -a "$help_ok" = 1 -a -z "$(calls)"
check "scripts/test --help: the packages of a stage" grep -q 'needs: g++ bazel-bootstrap libxml2-utils$' "$scratch/out"

run "$every_package" 1000 "$repo/scripts/test" --skip windows,nosuch
check "scripts/test: an unknown stage is refused before anything" \
    test "$status" = 64 -a -z "$(calls)" -a "$err" = "scripts/test: unknown stage: nosuch (stages: format gcc clang tidy asan tsan fuzz windows bench bazel)"

echo "$failures failed"
[[ $failures == 0 ]]
