#!/usr/bin/env bash
# Runs every fuzz target for a fixed time (default 20 s each), starting from the
# committed seed corpus. New inputs go to a working corpus in the build tree, crashes
# and hangs to build/fuzz/artifacts/; the script fails when any target finds one.
#   fuzz/run_all.sh [SECONDS] [TARGET...]
# Needs the fuzz preset built: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
shift || true
build="$root/build/fuzz"
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=(terminfo_parse expand_capability command_line help json junit shuffle)
fi

mkdir -p "$build/artifacts"
# Each target is one process on one processor for its time: as many run at once as the
# processors this process may use (ZELK_FUZZ_JOBS to choose), so two processors fuzz
# the seven targets in four rounds of their time rather than seven.
jobs="${ZELK_FUZZ_JOBS:-$(nproc)}"
run_target() {
    local name="$1"
    local exe="$build/fuzz/fuzz_$name"
    local work="$build/corpus-work/$name"
    mkdir -p "$work"
    # -timeout: an input that runs longer than 10 s is a hang; -rss_limit_mb bounds
    # memory (a hostile terminfo file or capability must not exhaust it).
    "$exe" "$work" "$root/fuzz/corpus/$name" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/${name}-" \
        >"$build/artifacts/$name.log" 2>&1
}
declare -A pids=()
running=0
for name in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    echo "==> fuzz_$name for ${seconds}s"
    run_target "$name" &
    pids[$name]=$!
    running=$((running + 1))
done
# Each target's outcome, in the order given.
failed=()
for name in "${targets[@]}"; do
    if ! wait "${pids[$name]}"; then
        failed+=("$name")
        echo "==> fuzz_$name found a crash or hang:"
        tail -n 40 "$build/artifacts/$name.log"
    else
        echo "==> fuzz_$name:"
        grep -E "^stat::(number_of_executed_units|peak_rss_mb)" "$build/artifacts/$name.log" || true
    fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz targets that found a crash or hang: ${failed[*]} (inputs in $build/artifacts)"
    exit 1
fi
echo "==> all fuzz targets ran clean: ${targets[*]}"
