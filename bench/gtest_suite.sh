#!/usr/bin/env bash
# One real GoogleTest suite's wall time under real GoogleTest and under this harness
# through the GoogleTest front end (docs/GOOGLETEST.md), measured in one hyperfine run
# so that the ratio compares numbers taken side by side. The suite is Microsoft GSL
# 4.0.0's tests as tests/gtest/debian/run.sh builds them (both programs from the same
# sources), less its death tests. Prints hyperfine's Markdown table and the load.
# usage: bench/gtest_suite.sh [DEBIAN_SUITES_BUILD_DIR]   (default build/gtest-debian)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/gtest-debian}"
for program in gsl_tests gsl_tests_real; do
    [[ -x "$build/$program" ]] || { echo "no $build/$program: run tests/gtest/debian/run.sh" >&2; exit 1; }
done
export ZELKC_BOOTSTRAP=1
# The tests with death tests are left out of both: GoogleTest forks a child for each,
# the front end reports them as ignored without running them.
deaths="$("$build/gsl_tests" -Z unstable-options --format json |
    python3 -c 'import json, sys
names = [e["name"].replace("::", ".") for e in map(json.loads, filter(lambda l: l.startswith("{"), sys.stdin))
         if e.get("event") == "ignored" and e.get("message") == "death tests need the process mode"]
print(":".join(names))')"
filter="--gtest_filter=-$deaths"
hyperfine -N --style none --warmup 5 --runs "${RUNS:-50}" --export-markdown "$build/gtest_suite.md" \
    -n "real GoogleTest" "$build/gsl_tests_real --gtest_brief=1 $filter" \
    -n "this harness, fresh threads" "$build/gsl_tests -q $filter" \
    -n "this harness, reused threads" "env ZELK_TEST_REUSE_THREADS=1 $build/gsl_tests -q $filter" \
    -n "this harness, one test thread" "$build/gsl_tests -q --test-threads 1 $filter" >/dev/null
cat "$build/gtest_suite.md"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
