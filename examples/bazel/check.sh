#!/usr/bin/env bash
# The "bazel" CI stage: builds the example with Bazel (offline, its output kept under
# build/bazel so a fresh clone starts clean), runs both test targets as three shards
# each, and checks Bazel's own outputs:
#   - every test of the passing suite ran in exactly one shard, and the shards' tests
#     together are the suite's listing;
#   - every shard's test.xml is the harness's JUnit document and parses (xmllint);
#   - the failing suite fails its target and its failure report, which names the source
#     as the workspace spells it, is in a test.log;
#   - no premature-exit marker is left behind.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root/examples/bazel"

out="$root/build/bazel"
mkdir -p "$out"
bazel=(bazel --output_user_root="$out/root" --batch)
flags=(--symlink_prefix=/ --test_output=errors --color=no --curses=no --noshow_progress)

fail() {
    echo "bazel stage: $*" >&2
    exit 1
}

# Debian's Bazel has its linux-sandbox write a debug trace (a line per step of every
# action's set-up: "<time>: src/main/tools/linux-sandbox.cc:152: calling pipe(2)...")
# to the action's standard error whatever --sandbox_debug says, and Bazel prints every
# action's standard error under an "INFO: From <action>:" line: thousands of lines a
# build. The trace lines are dropped, and the heading of an action that printed nothing
# else (the next line is another of Bazel's own); every other line (a compiler's
# warning or error, Bazel's messages) is kept.
drop_sandbox_trace() {
    awk '
        /^[0-9]+\.[0-9]+: src\/main\/tools\/[a-z0-9-]*\.cc:[0-9]+: / { next }
        /^INFO: From / { held = $0; next }
        /^(INFO|WARNING|ERROR): |^Target / { held = "" }
        { if (held != "") { print held; held = "" } print; fflush() }'
}

# A Bazel command with its standard error through the filter; its own status.
quiet_bazel() {
    { "${bazel[@]}" "$@" 2>&1 1>&3 3>&- | drop_sandbox_trace >&2; } 3>&1
}

start=$(date +%s)
quiet_bazel test "${flags[@]}" //:passing_tests
testlogs="$("${bazel[@]}" info "${flags[@]}" bazel-testlogs 2>/dev/null)"
bin="$("${bazel[@]}" info "${flags[@]}" bazel-bin 2>/dev/null)"

# The listing of the whole suite, from the built program itself.
"$bin/passing_tests" --list | sed -n 's/: test$//p' | sort >"$out/listed.txt"
[[ -s "$out/listed.txt" ]] || fail "the suite lists no tests"

: >"$out/ran.txt"
for k in 1 2 3; do
    dir="$testlogs/passing_tests/shard_${k}_of_3"
    [[ -f "$dir/test.xml" && -f "$dir/test.log" ]] || fail "no test.xml or test.log in $dir"
    xmllint --noout "$dir/test.xml" || fail "$dir/test.xml does not parse"
    # The harness's JUnit document: a user program's, as CI servers read it (the suite
    # named after the program, with its host), or the application's one-line form.
    grep -q -e '^<testsuite name="passing_tests" .* hostname="[^"]*">$' \
        -e '^<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test"' \
        "$dir/test.xml" || fail "$dir/test.xml is not the harness's JUnit document"
    sed -n 's/^test \([^ ]*\) .*\.\.\. .*$/\1/p' "$dir/test.log" >>"$out/ran.txt"
done
sort "$out/ran.txt" -o "$out/ran.txt"
if [[ -n "$(uniq -d "$out/ran.txt")" ]]; then
    fail "tests ran in more than one shard: $(uniq -d "$out/ran.txt" | tr '\n' ' ')"
fi
diff -u "$out/listed.txt" "$out/ran.txt" || fail "the shards' tests are not the suite"
# Each shard's document holds a test case for every test its log shows run, and a
# user program's for every ignored one too (as <skipped>; the application's one-line
# document leaves them out and only counts them).
for k in 1 2 3; do
    dir="$testlogs/passing_tests/shard_${k}_of_3"
    cases=$(xmllint --xpath 'count(//testcase)' "$dir/test.xml")
    if grep -q ' hostname="' "$dir/test.xml"; then
        lines=$(grep -c '^test .* \.\.\. ' "$dir/test.log")
    else
        lines=$(grep '^test .* \.\.\. ' "$dir/test.log" | grep -vc '\.\.\. ignored')
    fi
    [[ "$cases" == "$lines" ]] || fail "shard $k: $cases test cases in test.xml, $lines in test.log"
done

if quiet_bazel test "${flags[@]}" //:failing_tests >"$out/failing.txt" 2>&1; then
    fail "the failing suite passed under Bazel"
fi
grep -q '//:failing_tests .*FAILED' "$out/failing.txt" || fail "failing_tests is not reported as failed"
grep -l "assertion \`left == right\` failed" "$testlogs"/failing_tests/shard_*_of_3/test.log \
    >/dev/null || fail "no failure report in the failing suite's logs"
# The report names the source as the workspace spells it, not where it was compiled.
grep -l "panicked at tests/failing_tests.cpp:[0-9]*:[0-9]*:" \
    "$testlogs"/failing_tests/shard_*_of_3/test.log >/dev/null ||
    fail "the failure report does not name tests/failing_tests.cpp"
grep -l '<failure' "$testlogs"/failing_tests/shard_*_of_3/test.xml >/dev/null ||
    fail "no <failure> in the failing suite's documents"

# Bazel reports a left-behind premature-exit marker as a failure and keeps no file;
# the test's own outputs must not hold one either.
if find "$testlogs" -name '*premature*' | grep -q .; then
    fail "a premature-exit marker was left behind"
fi
echo "bazel stage passed in $(($(date +%s) - start))s"
